#include "viewer/display/loader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "picture/picture_format.h"
#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"
#include "viewer/screens/picture_list.h"
#include "viewer/screens/screen_modes.h"
#include "viewer/store/disk_file_list.h"
#include "viewer/store/picture_store.h"

namespace zorivan {

namespace {

// A compressed file begins with its TypeWord, least significant byte first.
constexpr std::size_t kTypeWordBytes = 2;
// A raw file's TypeWord is its length modulo 65536; a compressed file is
// read up to that many bytes too.
constexpr std::uint32_t kWordModulo = 65536;

// Closes an open file when the load ends, however it ends.
class OpenFile {
 public:
  OpenFile(pc::Dos& dos, pc::FileHandle handle) : dos_(dos), handle_(handle) {}
  ~OpenFile() { dos_.Close(handle_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // Fills `into` completely; a DOS error or a short read ends the program
  // with the run-time's I/O error (100 for a short read).
  void ReadExactly(std::span<std::uint8_t> into) {
    pc::DosResult<std::size_t> read = dos_.Read(handle_, into);
    if (!read.ok()) pc::RunError(read.error);
    if (read.value < into.size()) pc::RunError(pc::error::kDiskReadError);
  }
  std::uint32_t Size() {
    pc::DosResult<std::uint32_t> size = dos_.FileSize(handle_);
    if (!size.ok()) pc::RunError(size.error);
    return size.value;
  }
  void Rewind() {
    if (int error = dos_.Seek(handle_, 0); error != 0) pc::RunError(error);
  }

 private:
  pc::Dos& dos_;
  pc::FileHandle handle_ = 0;
};

void SetStatus(Viewer& viewer, std::string message) {
  if (message.size() > kMaxString) message.resize(kMaxString);
  viewer.status_message = std::move(message);
}

std::string OpenErrorMessage(int code, const std::string& name) {
  char field[16] = {};
  std::snprintf(field, sizeof field, "%3d", code);
  return "Error number " + std::string(field) + " opening " + name;
}

std::optional<AdapterKind> KindNamed(const std::string& name) {
  for (AdapterKind kind :
       {AdapterKind::kHercules, AdapterKind::kCga, AdapterKind::kEga, AdapterKind::kVga}) {
    if (name == KindName(kind)) return kind;
  }
  return std::nullopt;
}

// "herc_ega" is the size shared by Hercules and EGA pictures; the machine's
// adapter decides which of the two it is.
std::string ResolveHercEga(const std::string& screen_type) {
  if (screen_type == "hercules") return "hercules";
  if (screen_type == "ega" || screen_type == "vga") return "ega";
  return "herc_ega";
}

}  // namespace

void LoadPicture(Viewer& viewer, const std::string& file_name, int slot) {
  if (slot < 1 || slot > kSlotCount) return;
  std::string working = file_name.substr(0, kMaxString);
  viewer.status_message.clear();
  if (working.find(':') == std::string::npos) {
    working.insert(0, viewer.path_name);
    if (working.size() > kMaxString) working.resize(kMaxString);
  }
  const bool compressed = IsCompressedName(working);

  pc::Dos& dos = viewer.machine.dos;
  pc::DosResult<pc::FileHandle> opened = dos.Open(working);
  if (!opened.ok()) {
    SetStatus(viewer, OpenErrorMessage(opened.error, working));
    return;
  }
  OpenFile file(dos, opened.value);

  PictureSlot& target = viewer.Slot(slot);
  const std::string previous_type = target.picture_type;

  const std::uint32_t length = file.Size();
  std::uint16_t type_word = static_cast<std::uint16_t>(length % kWordModulo);
  // A compressed file counts as long as its length modulo 65536, at most
  // 50000 bytes. They are read in one block, TypeWord included, before the
  // type is known; only the loader uses the load buffer, so nothing shows it.
  std::span<std::uint8_t> compressed_bytes;
  if (compressed) {
    if (viewer.load_buffer.size() < kLoadBufferBytes) AllocateLoadBuffer(viewer);
    compressed_bytes = viewer.load_buffer.first(
        std::min<std::size_t>(length % kWordModulo, kMaxCompressedRead));
    if (compressed_bytes.size() >= kTypeWordBytes) {
      file.ReadExactly(compressed_bytes);
      type_word = static_cast<std::uint16_t>(compressed_bytes[0] | (compressed_bytes[1] << 8));
    } else {
      // The TypeWord lies beyond the bytes that count (a file shorter than
      // two bytes, or of 65536 or 65537): it is read on its own.
      std::array<std::uint8_t, kTypeWordBytes> word{};
      file.ReadExactly(word);
      type_word = static_cast<std::uint16_t>(word[0] | (word[1] << 8));
      file.Rewind();
      file.ReadExactly(compressed_bytes);
    }
  }

  std::optional<std::string> type = ClassifyTypeWord(type_word);
  if (!type) {
    viewer.console.WriteLn("Unknown picture type");
    return;
  }
  target.picture_type = *type;
  if (target.picture_type == "herc_ega") target.picture_type = ResolveHercEga(viewer.screen_type);

  std::optional<AdapterKind> kind = KindNamed(target.picture_type);
  if (!kind) {
    // No adapter this machine has shows a picture of this size: refuse it
    // like every other picture the adapter cannot take.
    target.picture_type = previous_type;
    // The card is named in capitals, as in every other refusal ("CGA card.").
    std::string card = viewer.screen_type;
    std::transform(card.begin(), card.end(), card.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    SetStatus(viewer, "Can't load herc_ega plots with " + card + " card.");
    return;
  }
  if (!EnsurePictureBuffer(viewer, slot, *kind, target.picture_type)) {
    target.picture_type = previous_type;
    return;
  }

  std::span<std::uint8_t> buffer = target.Buffer(*kind);
  const std::size_t picture_bytes = static_cast<std::size_t>(ScreenBytes(*kind));
  // A vga file says by its TypeWord how many of its bytes are picture.
  const std::size_t shown_bytes = *kind == AdapterKind::kVga ? type_word : picture_bytes;
  if (compressed) {
    DecodeCompressed(compressed_bytes, ScreenBytes(*kind), buffer);
  } else {
    file.ReadExactly(buffer.first(shown_bytes));
  }

  EnterGraphicsMode(viewer, KindName(*kind));
  CopyToVideo(viewer, *kind, buffer, shown_bytes);
  target.file_name = working.substr(0, kMaxFileNameShown);
}

void LoadMatchingPictures(Viewer& viewer, const std::string& mask, int first_slot) {
  const std::string name_or_mask = mask;  // the caller may pass state the loads touch
  viewer.status_message.clear();
  BuildDiskFileList(viewer, name_or_mask, 0);

  int count = viewer.disk_file_count;
  if (first_slot + count > kSlotCount) count = kSlotCount + 1 - first_slot;
  // A start slot beyond 10 loads nothing and counts as no slot tried.
  count = std::max(count, 0);

  for (int i = 1; i <= count; ++i) {
    // Copied: the entry stays valid whatever the load does to the list.
    const std::string entry = viewer.disk_file_list[i - 1];
    LoadPicture(viewer, entry, first_slot + i - 1);
    if (!viewer.status_message.empty()) BackToTextScreen(viewer);
  }

  // A second build repeats its console lines after the loads and leaves the
  // list of the name given for the page keys.
  BuildDiskFileList(viewer, name_or_mask, 0);
  viewer.last_load_count = count;
}

}  // namespace zorivan
