#include "platform/dos/names.h"

#include <algorithm>
#include <cstdint>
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

// The 8.3 names given out in one directory, by template: a valid 8.3 name
// and its template stand for each other, so no string keys are needed.
// Open addressing over a table sized once for every name of the directory
// (each claims one name at most).
class ClaimedNames {
 public:
  explicit ClaimedNames(std::size_t names) {
    std::size_t capacity = 16;
    while (capacity < 2 * names + 2) capacity *= 2;
    slots_.assign(capacity, 0);
    keys_.reserve(names);
    holders_.reserve(names);
  }
  // The holder of `name`, made `holder` when it had none (then true).
  std::pair<std::size_t*, bool> Claim(const Template& name, std::size_t holder) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = Hash(name) & mask;; slot = (slot + 1) & mask) {
      if (slots_[slot] == 0) {
        keys_.push_back(name);
        holders_.push_back(holder);
        slots_[slot] = static_cast<std::uint32_t>(keys_.size());
        return {&holders_.back(), true};
      }
      if (keys_[slots_[slot] - 1] == name) return {&holders_[slots_[slot] - 1], false};
    }
  }

 private:
  static std::size_t Hash(const Template& t) { return TemplateHash(t); }
  std::vector<std::uint32_t> slots_;  // claim + 1; 0 = free
  std::vector<Template> keys_;
  std::vector<std::size_t> holders_;
};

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

std::size_t TemplateHash(const Template& name) {
  std::uint64_t first = 0;
  std::uint32_t rest = 0;
  std::memcpy(&first, name.data(), sizeof first);
  std::memcpy(&rest, name.data() + sizeof first, name.size() - sizeof first);
  std::uint64_t hash = (first ^ (static_cast<std::uint64_t>(rest) << 29)) * 0x9E3779B97F4A7C15ULL;
  hash ^= hash >> 32;
  hash *= 0xBF58476D1CE4E5B9ULL;
  return static_cast<std::size_t>(hash ^ (hash >> 29));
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
  ClaimedNames claimed(count);
  std::vector<bool> is_short(count);
  std::vector<Template> templates(count);
  for (std::size_t i = 0; i < count; ++i) {
    is_short[i] = IsShortName(host_names[i]);
    if (!is_short[i]) continue;
    templates[i] = MakeTemplate(host_names[i]);
    const auto [holder, inserted] = claimed.Claim(templates[i], i);
    if (!inserted && host_names[i] < host_names[*holder]) *holder = i;
  }
  std::vector<std::size_t> need_alias;
  for (std::size_t i = 0; i < count; ++i) {
    if (is_short[i] && *claimed.Claim(templates[i], i).first == i) {
      result[i] = UpperAscii(host_names[i]);
      continue;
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
      if (claimed.Claim(MakeTemplate(candidate), i).second) {
        result[i] = std::move(candidate);
        break;
      }
    }
  }
  return result;
}

}  // namespace pc::dosname
