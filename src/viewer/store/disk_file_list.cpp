#include "viewer/store/disk_file_list.h"

#include <string>
#include <utility>

#include "platform/dos/dos.h"

namespace zorivan {

namespace {

// DOS's 8.3 template: the name field keeps 8 characters, the extension 4
// (dot included); the search drops the rest anyway.
constexpr std::size_t kNameFieldChars = 8;
constexpr std::size_t kExtensionFieldChars = 4;

// Concatenation as a length-prefixed string does it: cut at 255 characters.
void Append(std::string& text, std::string_view more) {
  text.append(more);
  if (text.size() > kMaxString) text.resize(kMaxString);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool DotBeginsExtension(std::string_view mask) {
  if (mask.empty() || mask.front() != '.') return false;
  if (mask == "." || mask == "..") return false;
  for (std::string_view relative : {".\\", "./", "..\\", "../"}) {
    if (StartsWith(mask, relative)) return false;
  }
  return true;
}

std::string CompleteMask(const Viewer& viewer, std::string_view mask) {
  std::string working;
  if (DotBeginsExtension(mask)) working = "*";
  Append(working, mask);
  if (working.find(':') == std::string::npos) {
    std::string completed = viewer.path_name;
    Append(completed, working);
    working = std::move(completed);
  }
  if (working.find('.') == std::string::npos) Append(working, ".pic");
  return working;
}

void BuildDiskFileList(Viewer& viewer, const std::string& mask, std::uint8_t attribute) {
  const std::string working = CompleteMask(viewer, mask);

  // Directory part: up to and including the last separator ("\\" or "/",
  // which DOS accepts as well and a user may type) or colon. It is kept whole
  // (DOS cut it at 67 characters) so that entries under deep host directories
  // still name files that exist.
  const std::size_t split = working.find_last_of("\\/:");
  const std::string directory =
      split == std::string::npos ? std::string() : working.substr(0, split + 1);
  const std::string rest = split == std::string::npos ? working : working.substr(split + 1);
  const std::size_t dot = rest.find('.');
  const std::string name = rest.substr(0, std::min(dot, kNameFieldChars));
  const std::string extension =
      dot == std::string::npos ? std::string() : rest.substr(dot, kExtensionFieldChars);
  const std::string pattern = directory + name + extension;

  viewer.disk_file_count = 0;
  if (viewer.disk_file_list.size() < static_cast<std::size_t>(kDiskListCapacity)) {
    viewer.disk_file_list.resize(kDiskListCapacity);
  }
  Console& console = viewer.console;
  console.WriteLn();

  pc::SearchRecord record;
  // Only the names are kept: the files' sizes and dates are not read.
  constexpr auto kDetail = pc::SearchDetail::kNamesAndKinds;
  int error = viewer.machine.dos.FindFirst(pattern, attribute, record, kDetail);
  // The cut name may not match a host file whose long name was typed in
  // full: a name without wildcards is then looked up whole, as an open
  // would find it, and that one file is the list. The cut form keeps
  // precedence when it matches.
  const bool wildcards = rest.find_first_of("*?") != std::string::npos;
  bool whole_name = false;
  if (error != 0 && !wildcards && pattern != working) {
    error = viewer.machine.dos.FindFirst(working, attribute, record, kDetail);
    whole_name = error == 0;
  }
  if (error != 0) {
    console.WriteLn("No files found");
    return;
  }
  while (error == 0) {
    if (viewer.disk_file_count == kDiskListCapacity) {
      console.WriteLn("Max of " + std::to_string(kDiskListCapacity) + " files are allowed.");
      break;
    }
    ++viewer.disk_file_count;
    std::string& entry = viewer.disk_file_list[viewer.disk_file_count - 1];
    entry = directory;
    Append(entry, record.name);
    if (whole_name) break;  // one file, whatever else the search holds
    error = viewer.machine.dos.FindNext(record);
  }
  console.WriteLn();
  viewer.disk_list_pending = false;
}

}  // namespace zorivan
