// Reading a DOS text file as the run-time did: CR or CR LF line ends, Ctrl-Z
// ends the file. A bare LF also ends a line, so that a file edited on the
// host reads the same.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pc {

class TextReader {
 public:
  // Fills the span it is given from the file and returns how many bytes it
  // put there; 0 at the end of the file. A read error is the caller's to
  // raise (a run-time error ends the program).
  using BlockReader = std::function<std::size_t(std::span<char>)>;
  // The run-time's text file buffer: the file is read a block of this size
  // at a time, never more than the reads so far need.
  static constexpr std::size_t kBlockBytes = 128;

  // Reads the file through `read_block`, a block at a time.
  explicit TextReader(BlockReader read_block);
  // `bytes` is the whole file, already in memory.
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
  bool AtEnd();

 private:
  // The character at the read position; nothing at the end of the file.
  std::optional<char> Peek();
  void Advance() { ++position_; }

  BlockReader read_block_;
  std::string buffer_;        // the block being read
  std::size_t position_ = 0;  // in buffer_
  bool ended_ = false;        // the end of the file (or a Ctrl-Z) was reached
};

// Number parsing shared by file and console input: the whole of `text` must
// be a number, without blanks. Integers accept a sign and "$" for
// hexadecimal, and must fit 32 bits.
std::optional<std::int32_t> ParseInteger(std::string_view text);
// Reals: [sign] digits [. digits] [e [sign] digits], where either side of
// the point may be empty (".5", "5."); too large is nullopt, too small 0.
std::optional<double> ParseReal(std::string_view text);

}  // namespace pc
