// Reading a DOS text file as the run-time did: CR or CR LF line ends, Ctrl-Z
// ends the file. A bare LF also ends a line, so that a file edited on the
// host reads the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

class TextReader {
 public:
  // `bytes` is the whole file as read from disk.
  explicit TextReader(std::string bytes);

  // Reads the characters of the current line up to its end (not consumed),
  // at most `max_length` of them.
  std::string ReadString(std::size_t max_length);
  // Reads a decimal integer: skips blanks, control characters and line ends
  // before it; ends at a blank or control character (not consumed). A sign
  // and "$" for hexadecimal are accepted. End of file before any digit gives
  // 0. Bad text is consumed and ends the program with run-time error 106.
  std::int32_t ReadInteger();
  // Skips to the start of the next line (past CR and an optional LF).
  void SkipLine();
  // True at the end of the file (or at Ctrl-Z).
  bool AtEnd() const;

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

// Number parsing shared by file and console input: the whole of `text` must
// be a number, without blanks. Integers accept a sign and "$" for
// hexadecimal, and must fit 32 bits.
std::optional<std::int32_t> ParseInteger(std::string_view text);
// Reals: [sign] digits [. digits] [e [sign] digits], where either side of
// the point may be empty (".5", "5."); too large is nullopt, too small 0.
std::optional<double> ParseReal(std::string_view text);

}  // namespace pc
