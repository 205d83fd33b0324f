/*
 * Turns a TRAZ file's bytes into an RGB image. DecodeTrazImage first gets a TypeWord: the file's
 * length for a raw file, or its first two bytes, little-endian, for a compressed one.
 * ClassifyTypeWord and KindOf map that TypeWord to an adapter kind. The function then fills a
 * zeroed screen buffer, by copying or through DecodeCompressed, and renders it with ShowPicture.
 * LooksLikeCompressedPicture checks the same TypeWord and the record layout without decoding
 * anything.
 */
#include "integration/image/traz_image.h"

#include <algorithm>
#include <optional>

#include "integration/image/shown_picture.h"
#include "picture/adapter_kind.h"
#include "picture/picture_format.h"

namespace integration {

namespace {

using zorivan::AdapterKind;

constexpr std::size_t kTypeWordBytes = 2;
constexpr std::size_t kWordModulo = 65536;

// "herc_ega" cannot tell Hercules from EGA, so the configured screen type settles it. Any other
// type string yields nullopt.
std::optional<AdapterKind> KindOf(const std::string& type, const MachineConfig& machine) {
  if (type == "cga") return AdapterKind::kCga;
  if (type == "vga") return AdapterKind::kVga;
  if (type == "herc_ega") {
    return machine.screen_type == "hercules" ? AdapterKind::kHercules : AdapterKind::kEga;
  }
  return std::nullopt;
}

}  // namespace

bool LooksLikeCompressedPicture(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kTypeWordBytes || bytes.size() > kLongestCompressedBytes) return false;
  if (!zorivan::ClassifyTypeWord(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)))) {
    return false;
  }
  // Walks records made of a skip byte, a count byte and count data bytes. With six bytes, a record
  // at 2 with count 2 ends at 6 and matches. A lone trailing byte, or a record that runs past the
  // end, makes position differ from the size.
  std::size_t position = kTypeWordBytes;
  while (position + 2 <= bytes.size()) position += 2 + bytes[position + 1];
  return position == bytes.size();
}

bool DecodeTrazImage(std::span<const std::uint8_t> bytes, TrazForm form,
                     const MachineConfig& machine, TrazImage& image, std::string& error) {
  if (bytes.size() > LongestFileBytes(form)) {
    error = "longer than any TRAZ picture (" + std::to_string(bytes.size()) + " bytes, at most " +
            std::to_string(LongestFileBytes(form)) + ")";
    return false;
  }
  // A raw file's TypeWord is its length. The bound checked above keeps it under 65536, so the
  // modulo changes nothing.
  std::uint16_t type_word = static_cast<std::uint16_t>(bytes.size() % kWordModulo);
  if (form == TrazForm::kCompressed) {
    if (bytes.size() < kTypeWordBytes) {
      error = "too short for a compressed TRAZ picture (" + std::to_string(bytes.size()) +
              " bytes, its TypeWord alone is 2)";
      return false;
    }
    type_word = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  }
  const std::optional<std::string> type = zorivan::ClassifyTypeWord(type_word);
  const std::optional<AdapterKind> kind = type ? KindOf(*type, machine) : std::nullopt;
  if (!kind) {
    error = form == TrazForm::kRaw
                ? "not a raw TRAZ picture: its length, " + std::to_string(bytes.size()) +
                      " bytes, is none of 16384, 32767, 38399, 38500, 38559"
                : "not a compressed TRAZ picture: its TypeWord " + std::to_string(type_word) +
                      " is none of 16384, 32767, 38399, 38500, 38559";
    return false;
  }

  const std::size_t size = static_cast<std::size_t>(zorivan::ScreenBytes(*kind));
  // Zero-filled, so bytes that a short file or the decoder leaves unwritten stay zero.
  std::vector<std::uint8_t> picture(size, 0);
  if (form == TrazForm::kCompressed) {
    // The viewer reads no more than this of a compressed file.
    const std::size_t counted = std::min(bytes.size(), zorivan::kMaxCompressedRead);
    zorivan::DecodeCompressed(bytes.first(counted), static_cast<std::int32_t>(size), picture);
  } else {
    std::copy_n(bytes.begin(), std::min(bytes.size(), size), picture.begin());
  }
  // A vga file says by its TypeWord how many of its bytes are picture.
  const std::size_t shown_bytes = *kind == AdapterKind::kVga ? type_word : size;
  pc::Frame frame =
      ShowPicture(picture, shown_bytes, *kind, machine.background, machine.foreground).frame;
  image.width = frame.width;
  image.height = frame.height;
  image.rgb = std::move(frame.rgb);
  return true;
}

}  // namespace integration
