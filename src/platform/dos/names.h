// 8.3 names: DOS's 11-byte name templates, wildcard matching, and the short
// names the entries of a host directory show as.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dosname {

// A name as a FAT directory stores it: 8 name bytes then 3 extension bytes,
// blank-padded, no dot. A pattern template may hold '?'.
using Template = std::array<char, 11>;

// The template of a name or pattern component: split at the first dot,
// upper-cased, blank-padded; characters beyond 8 (name) or 3 (extension) are
// dropped; '*' fills the rest of its own field with '?' and ends that field.
// "." and ".." are kept as they are, as DOS stores them.
Template MakeTemplate(std::string_view component);

// Whether a name template matches a pattern template: all 11 bytes equal,
// '?' in the pattern matching any byte (the padding blanks included).
bool TemplateMatches(const Template& pattern, const Template& name);

// Whether two templates are equal, in two loads of each (bytes 0-7 and 7-10):
// listings compare many.
inline bool SameTemplate(const Template& a, const Template& b) {
  std::uint64_t a_head = 0;
  std::uint64_t b_head = 0;
  std::uint32_t a_tail = 0;
  std::uint32_t b_tail = 0;
  std::memcpy(&a_head, a.data(), sizeof a_head);
  std::memcpy(&b_head, b.data(), sizeof b_head);
  std::memcpy(&a_tail, a.data() + 7, sizeof a_tail);
  std::memcpy(&b_tail, b.data() + 7, sizeof b_tail);
  return a_head == b_head && a_tail == b_tail;
}

// TemplateMatches for one pattern against many names: the pattern's fixed
// bytes as a mask and a value, compared in two loads (bytes 0-7 and 7-10).
class TemplatePattern {
 public:
  explicit TemplatePattern(const Template& pattern) {
    Template mask;
    Template value;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      const bool wild = pattern[i] == '?';
      mask[i] = wild ? '\0' : static_cast<char>(0xFF);
      value[i] = wild ? '\0' : pattern[i];
    }
    std::memcpy(&mask_head_, mask.data(), sizeof mask_head_);
    std::memcpy(&value_head_, value.data(), sizeof value_head_);
    std::memcpy(&mask_tail_, mask.data() + 7, sizeof mask_tail_);
    std::memcpy(&value_tail_, value.data() + 7, sizeof value_tail_);
  }
  bool Matches(const Template& name) const {
    std::uint64_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, name.data(), sizeof head);
    std::memcpy(&tail, name.data() + 7, sizeof tail);
    return (head & mask_head_) == value_head_ && (tail & mask_tail_) == value_tail_;
  }

 private:
  std::uint64_t mask_head_ = 0;
  std::uint64_t value_head_ = 0;
  std::uint32_t mask_tail_ = 0;
  std::uint32_t value_tail_ = 0;
};

// A hash of a template, for tables keyed by templates.
std::size_t TemplateHash(const Template& name);

// "NAME.EXT" of a template (no dot when the extension is blank), built in
// place: listings keep templates alone and spell a name only when it is
// shown or compared.
class ShortName {
 public:
  explicit ShortName(const Template& name);
  std::string_view view() const { return {text_.data(), size_}; }

 private:
  std::array<char, 12> text_;
  std::size_t size_ = 0;
};

// The same as a string.
inline std::string TemplateName(const Template& name) {
  return std::string(ShortName(name).view());
}

// Whether a path component holds a wildcard ('*' or '?').
bool HasWildcard(std::string_view component);

// ASCII upper case; other bytes are kept.
std::string UpperAscii(std::string_view text);

// ASCII case-insensitive equality.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Whether a host name can show as itself, upper-cased: a 1-8 byte name and an
// optional 1-3 byte extension of ASCII characters DOS allows in names.
bool IsShortName(std::string_view host_name);
// IsShortName, and when it is one, its template in `name_template` (the
// template of the name upper-cased), in one pass over the name.
bool ShortNameTemplate(std::string_view host_name, Template& name_template);

// The code page 437 form of a UTF-8 host name: each character past ASCII as
// the code page's character (0x80-0xFE) that shows it, "über" as "\x81ber";
// nothing when one has none or the bytes are not UTF-8.
std::optional<std::string> Cp437Form(std::string_view host_name);

// The 8.3 name of each host name of one directory (result parallel to the
// input). A short name shows as itself in upper case; when several differ
// only in case, the byte-smallest keeps it. A name past ASCII is taken in its
// code page 437 form where it has one ("über.pic" shows as "\x81BER.PIC");
// without one, each run of its other bytes is a '_' of its alias. Every
// other name gets an alias BASENA~N.EXT built from its own characters,
// numbered in byte order of the host names, so the result depends only on
// the set of names. An empty string when no alias is left (a million names
// on one basis).
std::vector<std::string> AssignShortNames(std::span<const std::string_view> host_names);
// The same, as templates (TemplateName gives the name): true for each name
// given one, false where no alias was left.
std::vector<bool> AssignShortNameTemplates(std::span<const std::string_view> host_names,
                                           std::vector<Template>& templates);

}  // namespace pc::dosname
