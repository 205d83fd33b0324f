#include "viewer/screens/directory_listing.h"

#include <utility>

#include "viewer/store/disk_file_list.h"

namespace zorivan {

namespace {

// Five columns of 16 characters: 1, 17, 33, 49, 65.
constexpr int kColumnWidth = 16;
constexpr int kLastColumnStart = 4 * kColumnWidth + 1;

// "*" before a leading extension, PathName before a mask without a drive,
// ".pic" when no dot is left anywhere (the directory part counts).
std::string CompleteListingMask(const Viewer& viewer, const std::string& mask) {
  // Only a dot that begins an extension takes the "*": a relative path such
  // as "..\plots\*.pic" is left as it is, so that it can still match.
  std::string completed = DotBeginsExtension(mask) ? "*" : "";
  completed += mask;
  if (completed.find(':') == std::string::npos) {
    std::string with_path = viewer.path_name;
    with_path += completed;
    completed = std::move(with_path);
  }
  if (completed.find('.') == std::string::npos) completed += ".pic";
  return completed;
}

void WriteEntry(Console& console, const pc::SearchRecord& record) {
  if ((record.attribute & pc::attr::kDirectory) != 0) console.Write("[D]");
  console.Write(record.name);
}

}  // namespace

void ListDirectory(Viewer& viewer, const std::string& mask, std::uint8_t attribute) {
  Console& console = viewer.console;
  const std::string pattern = CompleteListingMask(viewer, mask);
  viewer.machine.Caption("Directory");
  console.WriteLn();
  pc::SearchRecord record;
  // Every failure of the first search (no match, bad drive or path, bad
  // mask) reads the same to the user.
  // Names and the directory bit are all it shows.
  if (viewer.machine.dos.FindFirst(pattern, attribute, record, pc::SearchDetail::kNamesAndKinds) !=
      0) {
    console.WriteLn("No files found");
    return;
  }
  WriteEntry(console, record);
  while (viewer.machine.dos.FindNext(record) == 0) {
    if (console.WhereX() > kLastColumnStart) console.WriteLn();
    while (console.WhereX() % kColumnWidth != 1) console.Write(' ');
    WriteEntry(console, record);
  }
  console.WriteLn();
}

}  // namespace zorivan
