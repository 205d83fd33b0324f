#include "picture/picture_format.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zorivan {

namespace {

// TypeWords the plotting program writes: the length of a raw file, or the
// first word of a compressed one.
constexpr std::uint16_t kTypeWordCga = 16384;      // 4000h
constexpr std::uint16_t kTypeWordHercEga = 32767;  // 7FFFh
constexpr std::uint16_t kTypeWordVga38500 = 38500;  // 9664h
constexpr std::uint16_t kTypeWordVga38559 = 38559;  // 969Fh
constexpr std::uint16_t kTypeWordVga38399 = 38399;  // 95FFh

// The extension is taken from the first dot of the last component and cut
// to four characters, dot included.
constexpr std::size_t kExtensionChars = 4;

// What ends a directory part: DOS's two separators and a drive's colon.
constexpr std::string_view kPathSeparators = "\\/:";

// A compressed file starts with its TypeWord; records follow.
constexpr std::size_t kHeaderBytes = 2;

}  // namespace

bool IsCompressedName(std::string_view file_name) {
  // DOS takes "/" as a path separator as well as "\\", and a name typed at a
  // prompt keeps the separators the user typed.
  std::size_t last_separator = file_name.find_last_of(kPathSeparators);
  std::string_view component =
      last_separator == std::string_view::npos ? file_name : file_name.substr(last_separator + 1);
  std::size_t dot = component.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view extension = component.substr(dot, kExtensionChars);
  if (extension.size() != 4) return false;
  const char* kCompressed = ".CMP";
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(extension[i])) != kCompressed[i]) return false;
  }
  return true;
}

std::optional<std::string> ClassifyTypeWord(std::uint16_t type_word) {
  switch (type_word) {
    case kTypeWordCga:
      return "cga";
    case kTypeWordHercEga:
      return "herc_ega";
    case kTypeWordVga38500:
    case kTypeWordVga38559:
    case kTypeWordVga38399:
      return "vga";
    default:
      return std::nullopt;
  }
}

void DecodeCompressed(std::span<const std::uint8_t> bytes, std::int32_t picture_bytes,
                      std::span<std::uint8_t> destination) {
  // Never write past the destination, whatever size the caller claims.
  const std::size_t size = std::min<std::size_t>(
      picture_bytes < 0 ? 0 : static_cast<std::size_t>(picture_bytes), destination.size());
  std::fill_n(destination.begin(), size, std::uint8_t{0});

  const std::size_t n = bytes.size();
  std::uint16_t offset = 0;  // wraps modulo 65536, as the 16-bit counter did
  std::size_t position = kHeaderBytes;
  while (position < n) {
    const std::uint8_t skip = bytes[position];
    // A record cut short by the end of the bytes read: its count byte is
    // missing, so it can only have been a skip; nothing more to copy.
    if (position + 1 >= n) break;
    const std::uint8_t count = bytes[position + 1];
    offset = static_cast<std::uint16_t>(offset + skip);
    const std::size_t literal_start = position + 2;
    // A last record whose literal bytes run past the bytes read is dropped
    // whole: a partial run would put a torn fragment of the picture on screen.
    if (literal_start + count > n) break;
    // A run that would reach or pass the end of the picture is dropped whole.
    if (static_cast<std::size_t>(offset) + count < size) {
      std::memcpy(destination.data() + offset, bytes.data() + literal_start, count);
    }
    offset = static_cast<std::uint16_t>(offset + count);
    position = literal_start + count;
  }
}

}  // namespace zorivan
