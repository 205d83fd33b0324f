// Internal: the state behind a Dos object, and the path walking that every
// call shares.
#pragma once

#include <sys/stat.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/listing.h"

namespace pc {

inline constexpr int kDriveC = 2;
inline constexpr int kDriveCount = 26;

// One directory of a drive, linked to its parent up to the drive's root. A
// path walk shares the chain it starts from instead of copying it, so a call
// costs the components it names, not the depth of the current directory.
struct DirNode {
  std::shared_ptr<const DirNode> parent;  // nullptr at the drive's root
  std::string host_name;                  // the name in the parent ("" at the root)
  std::string host_path;                  // the whole host path
};
using DirRef = std::shared_ptr<const DirNode>;

// The subdirectory `host_name` of `parent`.
DirRef ChildNode(const DirRef& parent, const std::string& host_name);

// What a wildcard search found: "." and ".." (their details read when
// returned) and entries of a listing (details read from the host when each is
// returned, so that a search whose caller stops early reads no more).
struct SearchState {
  std::vector<std::pair<DirRef, std::string_view>> dots;  // "." then "..", when they match
  std::shared_ptr<dosfs::Listing> listing;
  std::vector<std::uint32_t> indexes;    // matching entries of `listing`, in order
  SearchDetail detail = SearchDetail::kFull;
};

struct Dos::Impl {
  // A DOS path taken apart and its directories found on the host.
  struct Place {
    int drive = 0;
    DirRef dir;                  // the directory of `last`
    std::string last;            // last component as typed; "" when there is none
    bool names_nothing = false;  // the path was empty or a drive prefix alone
    // `dir` was last entered by name from a listing just checked against the
    // host, as a directory that is not a link: known to be there.
    bool dir_checked = false;
  };
  // Whether the last component is walked as a directory too.
  enum class Walk { kAllButLast, kAll };
  // An entry found by name, with the listing it belongs to.
  struct Found {
    std::shared_ptr<dosfs::Listing> listing;
    std::size_t index = 0;
    const dosfs::HostEntry& entry() const { return listing->entry(index); }
  };

  std::array<DirRef, kDriveCount> roots{};    // nullptr = no such drive
  std::array<DirRef, kDriveCount> current{};  // current directory of each drive
  int current_drive = kDriveC;
  std::array<dosfs::UniqueFd, Dos::kHandleCount> files{};  // index = DOS handle
  dosfs::ListingCache listings;

  // Whether `handle` is an open file.
  bool ValidHandle(FileHandle handle) const {
    return handle >= 0 && handle < Dos::kHandleCount && files[handle].valid();
  }
  // Whether `drive` (0 = A:) maps to a host directory.
  bool Mapped(int drive) const;
  // The entry `component` names in `host_dir` (Listing::LookUp's order);
  // `known`, when given, is the directory's status just taken.
  std::optional<Found> LookUp(const std::string& host_dir, std::string_view component,
                              const struct stat* known = nullptr);
  // Steps from `place.dir` into `component`; false when it names no directory.
  bool Enter(Place& place, std::string_view component);
  // Takes `path` apart and walks its directories: 0, error::kInvalidDrive, or
  // error::kPathNotFound.
  int Locate(std::string_view path, Walk walk, Place& place);
  // The 8.3 name host entry `host_name` of `host_dir` shows as.
  std::string ShortNameIn(const std::string& host_dir, const std::string& host_name);
};

// The "." or ".." entry that stands for host directory `dir`.
DirEntry DotEntry(const DirNode& dir, std::string_view which);

}  // namespace pc
