#include "cleanup/tree_walk.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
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
    work_file_pattern_ = Here(kWorkFilePattern);
    work_file_name_ = Here(kWorkFileName);
    every_entry_ = Here(kDirectoryPattern);
    this_directory_ = Here(".");
    parent_directory_ = Here("..");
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
  bool EnterChild(std::string_view name) {
    child_.assign(prefix_);
    child_.append(name);
    return dos_.ChangeDirectory(child_) == 0;
  }
  // Goes back to the parent of the current directory.
  void Leave() { dos_.ChangeDirectory(parent_directory_); }

  // The names the walk uses in the current directory of the walked drive,
  // made once.
  const std::string& work_file_pattern() const { return work_file_pattern_; }
  const std::string& work_file_name() const { return work_file_name_; }
  const std::string& every_entry() const { return every_entry_; }
  const std::string& this_directory() const { return this_directory_; }

 private:
  // `name` in the current directory of the walked drive.
  std::string Here(std::string_view name) const { return prefix_ + std::string(name); }

  pc::Dos& dos_;
  std::string prefix_;                 // "C:" when the start names a drive, else ""
  std::optional<std::string> saved_;  // the drive's current directory before the walk
  std::string work_file_pattern_;
  std::string work_file_name_;
  std::string every_entry_;
  std::string this_directory_;
  std::string parent_directory_;
  std::string child_;  // the last child entered, as a path
};

// Looks for the work file in the current directory: true with its record in
// `found` when there is one.
bool FindWorkFile(pc::Dos& dos, const WalkPosition& position, pc::SearchRecord& found) {
  return dos.FindFirst(position.work_file_pattern(), pc::attr::kAnyFile, found) == 0;
}

// Deletes the work file `found` of the current directory, and any other
// that shows after it, each with its removal row for `dir`. DOS shows only
// one of several case variants as TRAZ.TRZ (the others get aliases); once it
// is gone the next one takes the name, so the search is repeated until it
// finds nothing.
void RemoveWorkFiles(pc::Dos& dos, const WalkPosition& position, const std::string& dir,
                     pc::SearchRecord found, Screen& screen, WalkTotals& totals) {
  const std::string& path = position.work_file_name();
  for (int round = 0; round < kWorkFileCaseVariants; ++round) {
    if (round > 0 && !FindWorkFile(dos, position, found)) return;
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
// Open addressing over identities: one is added for every directory of the
// tree, and a node-based set would allocate each time.
class VisitedDirectories {
 public:
  // True the first time the directory `id` names is met. An identity DOS
  // could not read (all zero) cannot be compared and counts as new.
  bool FirstVisit(const pc::FileId& id) {
    if (id == pc::FileId{}) return true;
    if (2 * (count_ + 1) > slots_.size()) Grow();
    if (!Insert(id)) return false;
    ++count_;
    return true;
  }

 private:
  static std::size_t Hash(const pc::FileId& id) {
    std::uint64_t hash = (id.inode ^ (id.device << 32 | id.device >> 32)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(hash ^ (hash >> 29));
  }
  // False when `id` is already there. Free slots hold the zero identity.
  bool Insert(const pc::FileId& id) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = Hash(id) & mask;; slot = (slot + 1) & mask) {
      if (slots_[slot] == id) return false;
      if (slots_[slot] == pc::FileId{}) {
        slots_[slot] = id;
        return true;
      }
    }
  }
  void Grow() {
    std::vector<pc::FileId> old(std::max<std::size_t>(64, 2 * slots_.size()));
    old.swap(slots_);
    for (const pc::FileId& id : old) {
      if (id != pc::FileId{}) Insert(id);
    }
  }

  std::vector<pc::FileId> slots_;
  std::size_t count_ = 0;
};

}  // namespace

WalkTotals CleanDirectory(pc::Dos& dos, std::string_view start, Screen& screen,
                          const WalkHook& before_enter) {
  WalkTotals totals;
  std::vector<Level> stack;
  VisitedDirectories visited;
  WalkPosition position(dos, start);

  // The pre-order visit of the directory just made current: work file first,
  // then its listing is pushed; the loop below visits its subdirectories.
  // `listed_id`, unless zero, is the identity the parent's listing showed:
  // a directory that is not the one listed (replaced since, by a link out of
  // the tree, say) is not walked and false is returned, before anything is
  // deleted. A file system mounted inside the tree reads the same way (the
  // listing shows the directory it covers), so the walk keeps to one file
  // system.
  auto visit = [&](std::string dir, const pc::FileId& listed_id) {
    // The work file is looked for first: that search reads the directory, and
    // the listing below uses it again. Its "." carries the identity of the
    // directory listed.
    pc::SearchRecord work;
    const bool has_work = FindWorkFile(dos, position, work);
    Level level;
    // Only the kind, name, link mark and identity of each entry are looked at:
    // nothing is read from the host for any entry.
    level.has_entry = dos.FindFirst(position.every_entry(), pc::attr::kDirectory,
                                    level.listing, pc::SearchDetail::kListed) == 0;
    if (listed_id != pc::FileId{}) {
      std::optional<pc::FileId> here;
      if (level.has_entry && level.listing.name == "." && level.listing.id != pc::FileId{}) {
        here = level.listing.id;
      } else {
        here = dos.Identify(position.this_directory());
      }
      if (here != listed_id) return false;
    }
    // The subdirectories come next, in the listing's order, each with all
    // below it: DOS may read them ahead meanwhile.
    if (level.has_entry) dos.ReadAheadOf(level.listing);
    if (has_work) RemoveWorkFiles(dos, position, dir, std::move(work), screen, totals);
    level.dir = std::move(dir);
    stack.push_back(std::move(level));
    return true;
  };

  const std::string first(start);
  screen.Searching(first);
  // A start that cannot be entered cannot be searched either: nothing is
  // deleted, and the total is 0.
  if (!position.EnterPath(first)) return totals;
  if (std::optional<pc::FileId> id = dos.Identify(first)) visited.FirstVisit(*id);
  visit(first, pc::FileId{});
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
    if (!visit(std::move(child), listed_id)) position.Leave();  // invalidates `top`
  }
  return totals;
}

}  // namespace korblane
