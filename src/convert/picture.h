// Picture files as trazconv reads and writes them: the raw and compressed
// forms of the viewer's store, the picture each holds, and what the adapter
// shows of it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integration/image/shown_picture.h"
#include "picture/adapter_kind.h"
#include "platform/adapter/adapter.h"

namespace trazconv {

// The machine a picture is shown on: what environ.par says of it.
struct Machine {
  std::string screen_type = "vga";  // "hercules", "cga", "ega" or "vga"
  std::uint8_t foreground = 14;     // palette value of set pixels (EGA/VGA): khaki (rgbRGB 001110)
  std::uint8_t background = 1;      // palette value of clear pixels (EGA/VGA): blue
};

// A file name split at its last dot: "plot.v2.cmp" is "plot.v2" and ".cmp".
// A name whose only dot is its first character has no extension.
struct FileName {
  std::string_view stem;
  std::string_view extension;  // with its dot; empty when there is none
};
FileName NameParts(std::string_view path);

// Whether the file at `path` is compressed: its name's last extension is
// .cmp in any case, as the viewer sees it through the DOS name.
bool IsCompressedPath(std::string_view path);

// A picture file read from the host.
struct PictureFile {
  bool compressed = false;            // by the name, as the viewer decides
  std::uint64_t length_bytes = 0;     // the whole file
  std::uint16_t type_word = 0;        // length modulo 65536, or the first word
  std::optional<std::string> type;    // "cga", "herc_ega", "vga"; nullopt: not a picture
  std::vector<std::uint8_t> used;     // the bytes that count (TypeWord included if compressed)
};

// Reads `path`; false with `error` set when it cannot be read, is not a
// regular file, or is a compressed file too short to hold its TypeWord.
bool ReadPictureFile(const std::string& path, PictureFile& file, std::string& error);

// Bytes of the raw form of a picture of `type` whose TypeWord is `type_word`:
// the picture size, or for "vga" the TypeWord.
std::size_t RawBytes(const std::string& type, std::uint16_t type_word);

// The kind a picture of `type` is on `machine` ("herc_ega" resolved by the
// screen type); nullopt with `error` set when that machine cannot show it.
std::optional<zorivan::AdapterKind> KindOn(const std::string& type, const Machine& machine,
                                           std::string& error);

// A decoded picture: video memory of its kind.
struct Picture {
  zorivan::AdapterKind kind = zorivan::AdapterKind::kVga;
  std::vector<std::uint8_t> bytes;  // the picture size of the kind
  std::size_t shown_bytes = 0;      // how many the loader copies to the screen
};

// Decodes `file` (a picture) as a picture of `kind`, as the loader does.
Picture DecodePicture(const PictureFile& file, zorivan::AdapterKind kind);

// What the adapter shows after the loader put `picture` on a freshly
// entered mode of `machine`, with the colours of clear and set pixels.
using Rendered = integration::ShownPicture;
Rendered RenderPicture(const Picture& picture, const Machine& machine);

// The adapter's mode for pictures of `kind`.
pc::VideoMode ModeOf(zorivan::AdapterKind kind);

// Reads environ.par in `directory` (line 1 the screen type, lines 4 and 5
// the colours of set and clear pixels), only the first 64 KiB of it and
// only from a regular file; false with `error` set.
bool ReadEnvironPar(const std::string& directory, Machine& machine, std::string& error);

}  // namespace trazconv
