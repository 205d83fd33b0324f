#include "cleanup/tree_walk.h"

#include <cctype>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/runtime/runtime.h"

namespace korblane {

namespace {

// TRAZ.TRZ has seven letters, so a case-sensitive directory holds at most
// 2^7 names that are the work file in some case. The bound keeps the removal
// loop finite even if a delete reported success and left the file in place.
constexpr int kWorkFileCaseVariants = 1 << 7;

// One level of the walk: the directory and its own listing, so that the
// listing carries on where it stopped once a subdirectory is done.
struct Level {
  std::string dir;  // as shown, ends in "\"
  pc::SearchRecord listing;
  bool has_entry = false;  // `listing` holds an entry not yet looked at
  bool advance = false;    // find the next entry before looking again
};

// Keeps DOS's current directory of the walked drive on the directory being
// walked, so that each DOS call names at most one component below it. A full
// path is resolved component by component on every call, which would make a
// deep walk cost the cube of its depth. ChangeDirectory walks a path exactly
// as a search does, so entering succeeds exactly when the searches of that
// directory would get past its path.
class WalkPosition {
 public:
  // Remembers the current directory of the drive `start` names.
  WalkPosition(pc::Dos& dos, std::string_view start) : dos_(dos) {
    if (start.size() >= 2 && start[1] == ':') prefix_ = std::string(start.substr(0, 2));
    const int drive = prefix_.empty()
                          ? dos_.CurrentDrive() + 1
                          : std::toupper(static_cast<unsigned char>(prefix_[0])) - 'A' + 1;
    pc::DosResult<std::string> saved = dos_.CurrentDirectory(drive);
    if (saved.ok()) {
      saved_ = std::string(1, static_cast<char>('A' + drive - 1)) + ":\\" + saved.value;
    }
  }
  // Puts the drive's current directory back.
  ~WalkPosition() {
    if (saved_) dos_.ChangeDirectory(*saved_);
  }
  WalkPosition(const WalkPosition&) = delete;
  WalkPosition& operator=(const WalkPosition&) = delete;

  // Makes `dir` (a full or relative path) the current directory.
  bool EnterPath(const std::string& dir) { return dos_.ChangeDirectory(dir) == 0; }
  // Makes the subdirectory `name` of the current directory current.
  bool EnterChild(const std::string& name) { return dos_.ChangeDirectory(Here(name)) == 0; }
  // Goes back to the parent of the current directory.
  void Leave() { dos_.ChangeDirectory(Here("..")); }
  // `name` in the current directory of the walked drive.
  std::string Here(std::string_view name) const { return prefix_ + std::string(name); }

 private:
  pc::Dos& dos_;
  std::string prefix_;                 // "C:" when the start names a drive, else ""
  std::optional<std::string> saved_;  // the drive's current directory before the walk
};

// Deletes the work file of the current directory, each with its removal row
// for `dir`. DOS shows only one of several case variants as TRAZ.TRZ (the
// others get aliases); once it is gone the next one takes the name, so the
// search is repeated until it finds nothing.
void RemoveWorkFiles(pc::Dos& dos, const WalkPosition& position, const std::string& dir,
                     Screen& screen, WalkTotals& totals) {
  const std::string pattern = position.Here(kWorkFilePattern);
  const std::string path = position.Here(kWorkFileName);
  for (int round = 0; round < kWorkFileCaseVariants; ++round) {
    pc::SearchRecord found;
    if (dos.FindFirst(pattern, pc::attr::kAnyFile, found) != 0) return;
    screen.Removing(dir, kWorkFileName);
    const int error = dos.Delete(path);
    if (error != 0) pc::RunError(error);
    totals.freed_bytes += found.size;
    ++totals.files_removed;
  }
}

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

// Remembers every directory already walked by its identity, so that two
// paths to one directory (a bind mount, a link met as the start) walk it once.
class VisitedDirectories {
 public:
  // True the first time the directory `id` names is met. An identity DOS
  // could not read (all zero) cannot be compared and counts as new.
  bool FirstVisit(const pc::FileId& id) { return id == pc::FileId{} || visited_.insert(id).second; }

 private:
  std::set<pc::FileId> visited_;
};

}  // namespace

WalkTotals CleanDirectory(pc::Dos& dos, std::string_view start, Screen& screen,
                          const WalkHook& before_enter) {
  WalkTotals totals;
  std::vector<Level> stack;
  VisitedDirectories visited;
  WalkPosition position(dos, start);

  // The pre-order visit of the directory just made current: work file first,
  // then its listing is opened and pushed; the loop below visits its
  // subdirectories.
  auto visit = [&](std::string dir) {
    RemoveWorkFiles(dos, position, dir, screen, totals);
    Level level;
    level.dir = std::move(dir);
    // Only the kind, name, link mark and identity of each entry are looked at:
    // nothing is read from the host for any entry.
    level.has_entry = dos.FindFirst(position.Here(kDirectoryPattern), pc::attr::kDirectory,
                                    level.listing, pc::SearchDetail::kListed) == 0;
    stack.push_back(std::move(level));
  };

  const std::string first(start);
  screen.Searching(first);
  // A start that cannot be entered cannot be searched either: nothing is
  // deleted, and the total is 0.
  if (!position.EnterPath(first)) return totals;
  if (std::optional<pc::FileId> id = dos.Identify(first)) visited.FirstVisit(*id);
  visit(first);
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.advance) {
      // A find-next that fails ends the listing, whatever the error.
      top.has_entry = dos.FindNext(top.listing) == 0;
      top.advance = false;
    }
    if (!top.has_entry) {
      stack.pop_back();
      if (!stack.empty()) position.Leave();
      continue;
    }
    top.advance = true;
    const pc::SearchRecord& entry = top.listing;
    if ((entry.attribute & pc::attr::kDirectory) == 0 || IsDotEntry(entry.name)) continue;
    // A link to a directory could lead out of the tree or round in a loop.
    if (entry.is_link || !visited.FirstVisit(entry.id)) continue;
    std::string child = top.dir + entry.name + '\\';
    screen.Searching(child);
    if (before_enter) before_enter(child);
    const pc::FileId listed_id = entry.id;
    // Gone since it was listed: its searches would fail, nothing to do.
    if (!position.EnterChild(entry.name)) continue;
    // Replaced since it was listed (by a link out of the tree, say): what was
    // entered is not the directory the listing found, so it is not walked.
    // A file system mounted inside the tree reads the same way (the listing
    // shows the directory it covers), so the walk keeps to one file system.
    if (listed_id != pc::FileId{} && dos.Identify(position.Here(".")) != listed_id) {
      position.Leave();
      continue;
    }
    visit(std::move(child));  // invalidates `top`
  }
  return totals;
}

}  // namespace korblane
