#include "platform/runtime/text_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/runtime/runtime.h"

namespace pc {

namespace {

constexpr char kCtrlZ = 26;  // DOS end-of-file mark in a text file
constexpr char kCr = 13;
constexpr char kLf = 10;

// Blanks and control characters separate numbers in a text file.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= ' '; }

// A number's text is kept up to the length of the longest string; a longer
// text is no number (and reading it takes no more memory than that).
constexpr std::size_t kLongestNumberText = 255;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

TextReader::TextReader(BlockReader read_block) : read_block_(std::move(read_block)) {}

TextReader::TextReader(std::string bytes) : buffer_(std::move(bytes)) {}

std::optional<char> TextReader::Peek() {
  if (ended_) return std::nullopt;
  if (position_ >= buffer_.size()) {
    buffer_.clear();
    position_ = 0;
    if (read_block_) {
      buffer_.resize(kBlockBytes);
      buffer_.resize(std::min(read_block_(std::span<char>(buffer_)), kBlockBytes));
    }
    if (buffer_.empty()) {
      ended_ = true;
      return std::nullopt;
    }
  }
  // Nothing after a Ctrl-Z is part of the file.
  if (buffer_[position_] == kCtrlZ) {
    ended_ = true;
    return std::nullopt;
  }
  return buffer_[position_];
}

bool TextReader::AtEnd() { return !Peek(); }

std::string TextReader::ReadString(std::size_t max_length) {
  std::string text;
  while (text.size() < max_length) {
    std::optional<char> c = Peek();
    // A bare LF ends a line too, so that a file written on the host reads
    // as the same lines; in a DOS file it only ever follows a CR.
    if (!c || *c == kCr || *c == kLf) break;
    text.push_back(*c);
    Advance();
  }
  return text;
}

std::int32_t TextReader::ReadInteger() {
  std::optional<char> c;
  while ((c = Peek()) && IsSeparator(*c)) Advance();
  if (!c) return 0;
  // The text of the number is consumed to its end, however long; a text
  // longer than any number is kept only far enough to fail.
  std::string text;
  for (; c && !IsSeparator(*c); c = Peek()) {
    if (text.size() <= kLongestNumberText) text.push_back(*c);
    Advance();
  }
  std::optional<std::int32_t> value = ParseInteger(text);
  if (!value) RunError(error::kInvalidNumber);
  return *value;
}

void TextReader::SkipLine() {
  std::optional<char> c;
  while ((c = Peek()) && *c != kCr && *c != kLf) Advance();
  if (!c) return;
  Advance();
  if (*c == kCr && Peek() == kLf) Advance();  // CR LF; a bare LF is a line end alone
}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  bool hex = !text.empty() && text.front() == '$';
  if (hex) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Accumulated as a magnitude; -2147483648 is the one value whose
  // magnitude does not fit the positive range.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (char c : text) {
    int digit = hex ? HexValue(c) : (IsDigit(c) ? c - '0' : -1);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * (hex ? 16 : 10) + digit;
    if (magnitude > kLimit) return std::nullopt;
  }
  if (!negative && magnitude == kLimit) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<double> ParseReal(std::string_view text) {
  // [sign] digits [. digits] [e|E [sign] digits], and also ".5" and "5.":
  // the forms a person types at a number prompt. Nothing else: no "inf",
  // "nan" or hexadecimal, whatever the host library would take.
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::size_t number_start = i;
  int digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  bool exponent_negative = false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    int exponent_digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // The text is now known to be plain decimal: the library converts it,
  // correctly rounded.
  double value = 0;
  const char* first = text.data() + number_start;
  const char* last = text.data() + text.size();
  // The text was checked above, so either reader takes all of it.
#if defined(__cpp_lib_to_chars)
  auto [end, status] = std::from_chars(first, last, value, std::chars_format::general);
  const bool out_of_range = status == std::errc::result_out_of_range;
  if (!out_of_range && (status != std::errc() || end != last)) return std::nullopt;
#else
  // A C++ library without floating-point from_chars (WebAssembly's): strtod
  // over a terminated copy; the program never changes the C locale, so the
  // decimal point is '.'.
  const std::string copy(first, last);
  char* end = nullptr;
  errno = 0;
  value = std::strtod(copy.c_str(), &end);
  const bool out_of_range = errno == ERANGE && (value == 0 || std::isinf(value));
  if (end != copy.c_str() + copy.size()) return std::nullopt;
#endif
  if (out_of_range) {
    // Too small to hold is zero; too large is not a number we can keep.
    if (!exponent_negative) return std::nullopt;
    value = 0;
  }
  return negative ? -value : value;
}

}  // namespace pc
