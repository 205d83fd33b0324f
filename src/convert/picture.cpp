#include "convert/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "convert/host_file.h"
#include "picture/adapter_kind.h"
#include "picture/picture_format.h"
#include "platform/runtime/text_file.h"

namespace trazconv {

namespace {

constexpr std::uint64_t kWordModulo = 65536;
constexpr std::size_t kTypeWordBytes = 2;
// No picture uses more than this of its file: a compressed file counts up to
// 50000 bytes, a raw one up to its picture size.
constexpr std::size_t kMostBytesRead = 65536;

// environ.par: the screen type is at most 10 characters, as the viewer reads it.
constexpr std::size_t kMaxScreenType = 10;
// Bytes of environ.par read: the five lines that count, with room for
// lines far longer than the 255 characters the viewer keeps of each.
constexpr std::size_t kMostEnvironBytes = 65536;

}  // namespace

bool IsCompressedPath(std::string_view path) {
  const std::string_view extension = NameParts(path).extension;
  if (extension.size() != 4) return false;
  const char* kCompressed = ".cmp";
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(extension[i])) != kCompressed[i]) return false;
  }
  return true;
}

FileName NameParts(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A name that only starts with a dot (".cmp") has no extension.
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

bool ReadPictureFile(const std::string& path, PictureFile& file, std::string& error) {
  std::uint64_t length_bytes = 0;
  const int fd = OpenRegularFile(path, length_bytes, error);
  if (fd < 0) return false;
  file = PictureFile{};
  file.compressed = IsCompressedPath(path);
  file.length_bytes = length_bytes;
  std::vector<std::uint8_t> head;
  const bool read_ok =
      ReadUpTo(fd, static_cast<std::size_t>(std::min<std::uint64_t>(length_bytes, kMostBytesRead)),
               head, error);
  close(fd);
  if (!read_ok) return false;
  const std::size_t got = head.size();
  if (got < std::min<std::uint64_t>(file.length_bytes, kMostBytesRead)) {
    error = "the file shrank while it was read";
    return false;
  }

  const std::size_t counted = static_cast<std::size_t>(file.length_bytes % kWordModulo);
  if (file.compressed) {
    if (head.size() < kTypeWordBytes) {
      error = "truncated: a compressed file needs at least its 2-byte TypeWord, this one has " +
              std::to_string(head.size());
      return false;
    }
    file.type_word = static_cast<std::uint16_t>(head[0] | (head[1] << 8));
    head.resize(std::min(counted, zorivan::kMaxCompressedRead));
  } else {
    file.type_word = static_cast<std::uint16_t>(counted);
  }
  file.type = zorivan::ClassifyTypeWord(file.type_word);
  if (!file.compressed) {
    head.resize(file.type ? RawBytes(*file.type, file.type_word) : 0);
  }
  file.used = std::move(head);
  return true;
}

std::size_t RawBytes(const std::string& type, std::uint16_t type_word) {
  if (type == "vga") return type_word;
  if (type == "cga") return static_cast<std::size_t>(zorivan::ScreenBytes(zorivan::AdapterKind::kCga));
  return static_cast<std::size_t>(zorivan::ScreenBytes(zorivan::AdapterKind::kEga));
}

std::optional<zorivan::AdapterKind> KindOn(const std::string& type, const Machine& machine,
                                           std::string& error) {
  using zorivan::AdapterKind;
  std::optional<AdapterKind> kind;
  if (type == "cga") kind = AdapterKind::kCga;
  if (type == "vga") kind = AdapterKind::kVga;
  if (type == "herc_ega") {
    // The file carries no mark of its adapter: the machine decides.
    if (machine.screen_type == "hercules") kind = AdapterKind::kHercules;
    if (machine.screen_type == "ega" || machine.screen_type == "vga") kind = AdapterKind::kEga;
  }
  if (!kind || !zorivan::ScreenTypeAccepts(machine.screen_type, *kind)) {
    error = "the " + machine.screen_type + " screen cannot show " +
            (kind ? zorivan::KindName(*kind) : type) + " pictures";
    return std::nullopt;
  }
  return kind;
}

Picture DecodePicture(const PictureFile& file, zorivan::AdapterKind kind) {
  Picture picture;
  picture.kind = kind;
  const std::int32_t size = zorivan::ScreenBytes(kind);
  picture.bytes.assign(static_cast<std::size_t>(size), 0);
  if (file.compressed) {
    zorivan::DecodeCompressed(file.used, size, picture.bytes);
  } else {
    std::copy_n(file.used.begin(), std::min(file.used.size(), picture.bytes.size()),
                picture.bytes.begin());
  }
  // A vga file says by its TypeWord how many of its bytes are picture.
  picture.shown_bytes =
      kind == zorivan::AdapterKind::kVga ? file.type_word : static_cast<std::size_t>(size);
  return picture;
}

pc::VideoMode ModeOf(zorivan::AdapterKind kind) {
  switch (kind) {
    case zorivan::AdapterKind::kHercules:
      return pc::VideoMode::kHercules;
    case zorivan::AdapterKind::kCga:
      return pc::VideoMode::kCga;
    case zorivan::AdapterKind::kEga:
      return pc::VideoMode::kEga;
    case zorivan::AdapterKind::kVga:
      return pc::VideoMode::kVga;
  }
  return pc::VideoMode::kVga;
}

Rendered RenderPicture(const Picture& picture, const Machine& machine) {
  return integration::ShowPicture(picture.bytes, picture.shown_bytes, picture.kind,
                                  machine.background, machine.foreground);
}

bool ReadEnvironPar(const std::string& directory, Machine& machine, std::string& error) {
  const std::string path = directory + "/environ.par";
  std::uint64_t size_bytes = 0;
  const int fd = OpenRegularFile(path, size_bytes, error);
  if (fd < 0) {
    error = path + ": " + error;
    return false;
  }
  // Only the head of the file is read, however long it is: the lines that
  // count are five of at most 255 characters.
  std::vector<std::uint8_t> head;
  const bool read_ok = ReadUpTo(fd, kMostEnvironBytes, head, error);
  close(fd);
  if (!read_ok) {
    error = path + ": " + error;
    return false;
  }
  std::string text(head.begin(), head.end());
  pc::TextReader reader(std::move(text));
  std::vector<std::string> lines;
  for (int line = 1; line <= 5; ++line) {
    lines.push_back(reader.ReadString(255));
    reader.SkipLine();
  }
  machine.screen_type = lines[0].substr(0, kMaxScreenType);
  for (int index : {3, 4}) {
    std::string number = lines[static_cast<std::size_t>(index)];
    number.erase(0, number.find_first_not_of(" \t"));
    number.erase(number.find_last_not_of(" \t") + 1);
    const std::optional<std::int32_t> value = pc::ParseInteger(number);
    if (!value) {
      error = path + ": line " + std::to_string(index + 1) + ": not a number: \"" + number + "\"";
      return false;
    }
    // A colour keeps the low 8 bits of the number, as the viewer reads it.
    (index == 3 ? machine.foreground : machine.background) =
        static_cast<std::uint8_t>(*value & 0xFF);
  }
  if (machine.screen_type != "hercules" && machine.screen_type != "cga" &&
      machine.screen_type != "ega" && machine.screen_type != "vga") {
    error = path + ": line 1: unknown screen type \"" + machine.screen_type + "\"";
    return false;
  }
  return true;
}

}  // namespace trazconv
