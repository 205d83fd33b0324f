#include "platform/dos/names.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace pc::dosname {
namespace {

constexpr std::size_t kNameBytes = 8;
constexpr std::size_t kExtensionBytes = 3;
// An alias keeps at most this many characters of its basis, so that "~N"
// fits in the 8-byte name for N up to 9.
constexpr std::size_t kAliasBasisBytes = 6;

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Characters a FAT short name may hold besides letters and digits. Blank,
// '.', the wildcards, the separators and " [ ] : | < > + = ; , are refused.
bool IsNameChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

void FillField(Template& t, std::size_t offset, std::size_t width, std::string_view text) {
  std::size_t position = 0;
  for (char c : text) {
    if (position == width) break;
    if (c == '*') {
      for (; position < width; ++position) t[offset + position] = '?';
      break;
    }
    t[offset + position++] = UpperChar(c);
  }
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The characters of a host name that an alias can keep: upper-cased, blanks
// and dots dropped, any other refused character (and each run of non-ASCII
// bytes, one UTF-8 character or more) turned into '_'.
std::string AliasCharacters(std::string_view text) {
  std::string out;
  bool previous_non_ascii = false;
  for (char c : text) {
    if (!IsAscii(c)) {
      if (!previous_non_ascii) out += '_';
      previous_non_ascii = true;
      continue;
    }
    previous_non_ascii = false;
    if (c == ' ' || c == '.') continue;
    out += IsNameChar(c) ? UpperChar(c) : '_';
  }
  return out;
}

struct AliasBasis {
  std::string name;       // cleaned name part, not yet cut
  std::string extension;  // cleaned, at most 3 bytes
};

// Leading dots are not an extension; the extension is what follows the last
// dot of the rest.
AliasBasis MakeAliasBasis(std::string_view host_name) {
  std::string_view rest = host_name;
  while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  AliasBasis basis;
  const std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos) {
    basis.name = AliasCharacters(rest);
  } else {
    basis.name = AliasCharacters(rest.substr(0, dot));
    basis.extension = AliasCharacters(rest.substr(dot + 1)).substr(0, kExtensionBytes);
  }
  if (basis.name.empty()) basis.name.push_back('_');
  return basis;
}

}  // namespace

Template MakeTemplate(std::string_view component) {
  Template t;
  t.fill(' ');
  if (component == "." || component == "..") {
    std::copy(component.begin(), component.end(), t.begin());
    return t;
  }
  const std::size_t dot = component.find('.');
  FillField(t, 0, kNameBytes, component.substr(0, dot));
  if (dot != std::string_view::npos) {
    FillField(t, kNameBytes, kExtensionBytes, component.substr(dot + 1));
  }
  return t;
}

bool TemplateMatches(const Template& pattern, const Template& name) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

std::string TemplateName(const Template& name) {
  const std::string_view view(name.data(), name.size());
  const std::string_view base = TrimBlanks(view.substr(0, kNameBytes));
  const std::string_view extension = TrimBlanks(view.substr(kNameBytes));
  std::string out(base);
  if (!extension.empty()) {
    out += '.';
    out += extension;
  }
  return out;
}

bool HasWildcard(std::string_view component) {
  return component.find_first_of("*?") != std::string_view::npos;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

bool IsShortName(std::string_view host_name) {
  const std::size_t dot = host_name.find('.');
  const std::string_view base = host_name.substr(0, dot);
  if (base.empty() || base.size() > kNameBytes) return false;
  if (dot != std::string_view::npos) {
    const std::string_view extension = host_name.substr(dot + 1);
    if (extension.empty() || extension.size() > kExtensionBytes) return false;
    if (!std::all_of(extension.begin(), extension.end(), IsNameChar)) return false;
  }
  return std::all_of(base.begin(), base.end(), IsNameChar);
}

std::vector<std::string> AssignShortNames(std::span<const std::string_view> host_names) {
  const std::size_t count = host_names.size();
  std::vector<std::string> result(count);
  // Every 8.3 name given out so far, and the host name that holds it.
  std::unordered_map<std::string, std::size_t> claimed;
  claimed.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!IsShortName(host_names[i])) continue;
    auto [it, inserted] = claimed.try_emplace(UpperAscii(host_names[i]), i);
    if (!inserted && host_names[i] < host_names[it->second]) it->second = i;
  }
  std::vector<std::size_t> need_alias;
  for (std::size_t i = 0; i < count; ++i) {
    if (IsShortName(host_names[i])) {
      const std::string upper = UpperAscii(host_names[i]);
      if (claimed.at(upper) == i) {
        result[i] = upper;
        continue;
      }
    }
    need_alias.push_back(i);
  }
  // Byte order of the host names makes the numbering independent of the
  // order the host lists them in.
  std::sort(need_alias.begin(), need_alias.end(),
            [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });
  // Next number to try per basis, so each alias costs a few probes at most
  // and a directory of many similar names stays linear.
  std::unordered_map<std::string, int> next_number;
  for (std::size_t i : need_alias) {
    const AliasBasis basis = MakeAliasBasis(host_names[i]);
    const std::string dotted_extension = basis.extension.empty() ? "" : "." + basis.extension;
    int& number = next_number[basis.name.substr(0, kAliasBasisBytes) + dotted_extension];
    for (;;) {
      std::string suffix(1, '~');
      suffix += std::to_string(++number);
      if (suffix.size() >= kNameBytes) break;  // no room left for a basis character
      const std::size_t keep = std::min(basis.name.size(), kNameBytes - suffix.size());
      std::string candidate = basis.name.substr(0, std::min(keep, kAliasBasisBytes)) + suffix +
                              dotted_extension;
      if (claimed.try_emplace(candidate, i).second) {
        result[i] = std::move(candidate);
        break;
      }
    }
  }
  return result;
}

}  // namespace pc::dosname
