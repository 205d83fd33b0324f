#include "platform/dos/names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/pc/pc.h"

namespace pc::dosname {
namespace {

constexpr std::size_t kNameBytes = 8;
constexpr std::size_t kExtensionBytes = 3;
// An alias keeps at most this many characters of its basis, so that "~N"
// fits in the 8-byte name for N up to 9.
constexpr std::size_t kAliasBasisBytes = 6;

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Characters a FAT short name may hold: letters, digits and these. Blank,
// '.', the wildcards, the separators and " [ ] : | < > + = ; , are refused.
// A table, since every host name of a listing is checked byte by byte.
constexpr std::array<bool, 256> kNameChars = [] {
  std::array<bool, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (char c : std::string_view("!#$%&'()-@^_`{}~")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool IsNameChar(char c) { return kNameChars[static_cast<unsigned char>(c)]; }

// Each name character upper-cased, '\0' for any other byte: a short name's
// check and template in one look-up a byte.
constexpr std::array<char, 256> kNameCharsUpper = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (!kNameChars[c]) continue;
    table[c] = static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
  }
  return table;
}();

// The same for a name in its code page 437 form: the characters past ASCII
// (0x80-0xFE, the accented letters, Greek, symbols) are name characters too,
// as on a DOS disk, and have no case to change.
constexpr std::array<char, 256> kCp437NameCharsUpper = [] {
  std::array<char, 256> table = kNameCharsUpper;
  for (int c = 0x80; c < 0xFF; ++c) table[c] = static_cast<char>(c);
  return table;
}();

// One UTF-8 character at `text[at]`, advancing `at`; nothing for a byte
// sequence that is not one (stray, cut short, overlong, a surrogate).
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  std::size_t extra = 0;
  char32_t code_point = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, code_point = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, code_point = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, code_point = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  for (std::size_t k = 0; k < extra; ++k) {
    if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
      return std::nullopt;
    code_point = code_point << 6 | (static_cast<unsigned char>(text[at++]) & 0x3F);
  }
  if (code_point < least || (code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF)
    return std::nullopt;
  return code_point;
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

// The characters of a host name that an alias can keep: upper-cased, blanks
// and dots dropped, any other refused character (and, unless `text` is a
// name's code page 437 form, each run of non-ASCII bytes, one UTF-8
// character or more) turned into '_'. The first N of them are kept, all an
// alias shows; returns how many there are.
template <std::size_t N>
std::size_t AliasCharacters(std::string_view text, bool cp437, std::array<char, N>& out) {
  std::size_t size = 0;
  bool previous_non_ascii = false;
  for (char c : text) {
    if (size == N) break;
    if (cp437 && !IsAscii(c)) {  // a code page 437 character: kept
      out[size++] = c;
      continue;
    }
    if (!IsAscii(c)) {
      if (!previous_non_ascii) out[size++] = '_';
      previous_non_ascii = true;
      continue;
    }
    previous_non_ascii = false;
    if (c == ' ' || c == '.') continue;
    out[size++] = IsNameChar(c) ? UpperChar(c) : '_';
  }
  return size;
}

// What an alias is built from: the first characters of the cleaned name and
// the cleaned extension.
struct AliasBasis {
  std::array<char, kAliasBasisBytes> name{};
  std::size_t name_size = 0;
  std::array<char, kExtensionBytes> extension{};
  std::size_t extension_size = 0;
};

// Leading dots are not an extension; the extension is what follows the last
// dot of the rest.
AliasBasis MakeAliasBasis(std::string_view host_name, bool cp437) {
  std::string_view rest = host_name;
  while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  AliasBasis basis;
  const std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos) {
    basis.name_size = AliasCharacters(rest, cp437, basis.name);
  } else {
    basis.name_size = AliasCharacters(rest.substr(0, dot), cp437, basis.name);
    basis.extension_size = AliasCharacters(rest.substr(dot + 1), cp437, basis.extension);
  }
  if (basis.name_size == 0) basis.name[basis.name_size++] = '_';
  return basis;
}

// The template of the alias with basis `basis` and number suffix `suffix`
// ("~N"): as many basis characters as leave room for the suffix.
Template AliasTemplate(const AliasBasis& basis, std::string_view suffix) {
  Template t;
  t.fill(' ');
  const std::size_t keep = std::min(basis.name_size, kNameBytes - suffix.size());
  std::copy_n(basis.name.begin(), keep, t.begin());
  std::copy(suffix.begin(), suffix.end(), t.begin() + static_cast<std::ptrdiff_t>(keep));
  std::copy_n(basis.extension.begin(), basis.extension_size, t.begin() + kNameBytes);
  return t;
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
    skip_to_.reserve(names);
  }
  struct Claimed {
    std::size_t index;  // of the name, for holder() and skip_to()
    bool inserted;      // the name was free, and now is `holder`'s
  };
  // `name`, claimed for `holder` when it was free.
  Claimed Claim(const Template& name, std::size_t holder) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = Hash(name) & mask;; slot = (slot + 1) & mask) {
      if (slots_[slot] == 0) {
        keys_.push_back(name);
        holders_.push_back(holder);
        skip_to_.push_back(0);
        slots_[slot] = static_cast<std::uint32_t>(keys_.size());
        return {keys_.size() - 1, true};
      }
      if (keys_[slots_[slot] - 1] == name) return {slots_[slot] - 1, false};
    }
  }
  std::size_t& holder(std::size_t index) { return holders_[index]; }
  // For an alias: the alias number from which the numbers after this one
  // might be free (0 when not known). Names are never given back while a
  // directory is named, so what was found taken stays taken.
  std::size_t& skip_to(std::size_t index) { return skip_to_[index]; }

 private:
  static std::size_t Hash(const Template& t) { return TemplateHash(t); }
  std::vector<std::uint32_t> slots_;  // claim + 1; 0 = free
  std::vector<Template> keys_;
  std::vector<std::size_t> holders_;
  std::vector<std::size_t> skip_to_;
};

// Sorts `indexes` of `names` by the bytes of their names. The first 16
// bytes of each name, as two big-endian numbers, decide most comparisons
// without reaching the names themselves; a name shorter than that is padded
// with zeros, which order before any byte of a longer name.
void SortByHostName(std::span<const std::string_view> names, std::vector<std::size_t>& indexes) {
  struct Key {
    std::uint64_t first;
    std::uint64_t second;
    std::size_t index;
  };
  const auto word = [](std::string_view name, std::size_t from) {
    std::array<unsigned char, 8> bytes{};
    if (from < name.size()) {
      std::memcpy(bytes.data(), name.data() + from, std::min(bytes.size(), name.size() - from));
    }
    std::uint64_t value = 0;
    for (unsigned char b : bytes) value = value << 8 | b;
    return value;
  };
  std::vector<Key> keys;
  keys.reserve(indexes.size());
  for (std::size_t i : indexes) keys.push_back({word(names[i], 0), word(names[i], 8), i});
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.second != b.second) return a.second < b.second;
    return names[a.index] < names[b.index];
  });
  for (std::size_t k = 0; k < keys.size(); ++k) indexes[k] = keys[k].index;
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

ShortName::ShortName(const Template& name) {
  // The name field ends after its last byte that is not a blank; fixed-size
  // copies, since every listed entry is spelled when it is returned.
  std::size_t base = kNameBytes;
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t head = 0;
    std::memcpy(&head, name.data(), sizeof head);
    const std::uint64_t not_blank = head ^ 0x2020202020202020ULL;
    base = not_blank == 0 ? 0 : static_cast<std::size_t>(std::bit_width(not_blank) + 7) / 8;
  } else {
    while (base > 0 && name[base - 1] == ' ') --base;
  }
  const std::size_t extension = name[10] != ' ' ? 3 : name[9] != ' ' ? 2 : name[8] != ' ' ? 1 : 0;
  std::memcpy(text_.data(), name.data(), kNameBytes);
  size_ = base;
  if (extension > 0) {
    text_[base] = '.';
    std::memcpy(text_.data() + base + 1, name.data() + kNameBytes, kExtensionBytes);
    size_ = base + 1 + extension;
  }
}

bool HasWildcard(std::string_view component) {
  for (const char c : component) {
    if (c == '*' || c == '?') return true;
  }
  return false;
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

namespace {

// ShortNameTemplate over a table of name characters.
bool ShortTemplateWith(const std::array<char, 256>& name_chars_upper, std::string_view host_name,
                       Template& name_template) {
  // One look-up a byte upper-cases it and tells a name character; the only
  // other byte allowed is one dot. The fields are then cut out of the
  // blank-padded bytes with masks, in fixed-size moves: every name of every
  // listing passes here.
  const std::size_t size = host_name.size();
  if (size == 0 || size > kNameBytes + 1 + kExtensionBytes) return false;
  std::array<char, 16> upper;
  std::memset(upper.data(), ' ', upper.size());
  std::size_t dot = size;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = host_name[i];
    upper[i] = name_chars_upper[static_cast<unsigned char>(c)];
    if (upper[i] != '\0') continue;
    if (c != '.' || dot != size) return false;
    dot = i;
  }
  const std::size_t extension = dot == size ? 0 : size - dot - 1;
  if (dot == 0 || dot > kNameBytes || (dot != size && extension == 0) ||
      extension > kExtensionBytes) {
    return false;
  }
  // The name is the first `dot` bytes (the dot itself and the extension
  // after it are blanked); the extension the `extension` bytes after the dot,
  // followed by blanks that are there already.
  std::array<char, 16> fields;
  std::memcpy(fields.data(), upper.data(), kNameBytes);
  std::memset(fields.data() + dot, ' ', kNameBytes);
  std::memcpy(fields.data() + kNameBytes, upper.data() + (extension > 0 ? dot + 1 : size),
              kExtensionBytes + 1);
  std::memcpy(name_template.data(), fields.data(), name_template.size());
  return true;
}

}  // namespace

bool ShortNameTemplate(std::string_view host_name, Template& name_template) {
  return ShortTemplateWith(kNameCharsUpper, host_name, name_template);
}

std::optional<std::string> Cp437Form(std::string_view host_name) {
  std::string out;
  out.reserve(host_name.size());
  for (std::size_t at = 0; at < host_name.size();) {
    const std::optional<char32_t> code_point = NextUtf8(host_name, at);
    if (!code_point) return std::nullopt;
    if (*code_point < 0x80) {
      out += static_cast<char>(*code_point);
      continue;
    }
    // Past ASCII only the code page's own characters count, not the graphic
    // forms of control codes, nor 0xFF, a blank no one could tell apart.
    const std::optional<std::uint8_t> character = UnicodeToCp437(*code_point);
    if (!character || *character < 0x80 || *character == 0xFF) return std::nullopt;
    out += static_cast<char>(*character);
  }
  return out;
}

bool IsShortName(std::string_view host_name) {
  Template ignored;
  return ShortNameTemplate(host_name, ignored);
}

std::vector<bool> AssignShortNameTemplates(std::span<const std::string_view> host_names,
                                           std::vector<Template>& templates) {
  const std::size_t count = host_names.size();
  std::vector<bool> named(count);
  templates.resize(count);
  // Every 8.3 name given out so far, and the host name that holds it.
  ClaimedNames claimed(count);
  std::vector<bool> is_short(count);
  std::vector<std::size_t> claim_of(count);  // of each short name, in `claimed`
  // The code page 437 form of each name past ASCII that has one: it shows in
  // that form, as a DOS disk would hold it.
  std::vector<std::optional<std::string>> cp437(count);
  for (std::size_t i = 0; i < count; ++i) {
    is_short[i] = ShortNameTemplate(host_names[i], templates[i]);
    if (!is_short[i] && std::any_of(host_names[i].begin(), host_names[i].end(),
                                    [](char c) { return !IsAscii(c); })) {
      cp437[i] = Cp437Form(host_names[i]);
      if (cp437[i]) is_short[i] = ShortTemplateWith(kCp437NameCharsUpper, *cp437[i], templates[i]);
    }
    if (!is_short[i]) continue;
    const auto [index, inserted] = claimed.Claim(templates[i], i);
    claim_of[i] = index;
    std::size_t& holder = claimed.holder(index);
    if (!inserted && host_names[i] < host_names[holder]) holder = i;
  }
  std::vector<std::size_t> need_alias;
  for (std::size_t i = 0; i < count; ++i) {
    if (is_short[i] && claimed.holder(claim_of[i]) == i) {
      named[i] = true;
      continue;
    }
    need_alias.push_back(i);
  }
  // Byte order of the host names makes the numbering independent of the
  // order the host lists them in.
  SortByHostName(host_names, need_alias);
  // The last number tried per basis (its 6 name characters and extension,
  // as a template). Bases that agree in their first characters meet once
  // the number grows and the basis is cut ("PLOT10~9" and "PLOT11~9", then
  // both "PLOT1~10"): a basis then steps over the numbers the others took,
  // along the taken aliases' skip_to, which are pointed past each run
  // stepped over, so each alias costs a few probes however many bases meet.
  ClaimedNames last_number(need_alias.size());
  std::vector<std::size_t> stepped_over;
  for (std::size_t i : need_alias) {
    const AliasBasis basis =
        cp437[i] ? MakeAliasBasis(*cp437[i], true) : MakeAliasBasis(host_names[i], false);
    std::size_t& number =
        last_number.holder(last_number.Claim(AliasTemplate(basis, ""), 0).index);
    stepped_over.clear();
    ++number;
    for (;;) {
      std::array<char, 24> suffix{'~'};
      const auto converted = std::to_chars(suffix.data() + 1, suffix.data() + suffix.size(), number);
      const std::string_view text(suffix.data(),
                                  static_cast<std::size_t>(converted.ptr - suffix.data()));
      if (text.size() >= kNameBytes) break;  // no room left for a basis character
      const Template candidate = AliasTemplate(basis, text);
      const auto [index, inserted] = claimed.Claim(candidate, i);
      if (inserted) {
        templates[i] = candidate;
        named[i] = true;
        break;
      }
      stepped_over.push_back(index);
      const std::size_t skip_to = claimed.skip_to(index);
      number = skip_to > number ? skip_to : number + 1;
    }
    for (std::size_t index : stepped_over) claimed.skip_to(index) = number;
  }
  return named;
}

std::vector<std::string> AssignShortNames(std::span<const std::string_view> host_names) {
  std::vector<Template> templates;
  const std::vector<bool> named = AssignShortNameTemplates(host_names, templates);
  std::vector<std::string> result(host_names.size());
  for (std::size_t i = 0; i < result.size(); ++i) {
    if (named[i]) result[i] = TemplateName(templates[i]);
  }
  return result;
}

}  // namespace pc::dosname
