// Internal: the state behind a Dos object, and the path walking that every
// call shares.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/listing.h"

namespace pc {

inline constexpr int kDriveC = 2;
inline constexpr int kDriveCount = 26;

// Host directory `root` followed by the first `count` names of `dirs`.
std::string JoinDirs(const std::string& root, const std::vector<std::string>& dirs,
                     std::size_t count);

struct Dos::Impl {
  // A DOS path taken apart and its directories found on the host.
  struct Place {
    int drive = 0;
    std::vector<std::string> dirs;  // host names from the drive's root to the directory of `last`
    std::string last;               // last component as typed; "" when there is none
    bool names_nothing = false;     // the path was empty or a drive prefix alone
  };
  // Whether the last component is walked as a directory too.
  enum class Walk { kAllButLast, kAll };
  // An entry found by name, with the listing it belongs to.
  struct Found {
    std::shared_ptr<dosfs::Listing> listing;
    std::size_t index = 0;
    const dosfs::HostEntry& entry() const { return listing->entry(index); }
  };

  std::array<std::string, kDriveCount> roots{};                 // "" = no such drive
  std::array<std::vector<std::string>, kDriveCount> current{};  // host names below the root
  int current_drive = kDriveC;
  std::array<dosfs::UniqueFd, Dos::kHandleCount> files{};  // index = DOS handle
  dosfs::ListingCache listings;

  // Whether `handle` is an open file.
  bool ValidHandle(FileHandle handle) const {
    return handle >= 0 && handle < Dos::kHandleCount && files[handle].valid();
  }
  // Whether `drive` (0 = A:) maps to a host directory.
  bool Mapped(int drive) const;
  // Host directory of `place` down to `depth` names (all by default).
  std::string HostDir(const Place& place, std::size_t depth) const;
  std::string HostDir(const Place& place) const;
  // The entry `component` names in `host_dir` (Listing::LookUp's order).
  std::optional<Found> LookUp(const std::string& host_dir, std::string_view component);
  // Steps from `dirs` into `component`; false when it names no directory.
  bool Enter(int drive, std::vector<std::string>& dirs, std::string_view component);
  // Takes `path` apart and walks its directories: 0, error::kInvalidDrive, or
  // error::kPathNotFound.
  int Locate(std::string_view path, Walk walk, Place& place);
  // The "." or ".." entry of the directory of `place`.
  DirEntry DotEntry(const Place& place, std::string_view which) const;
  // The 8.3 name host entry `host_name` of `host_dir` shows as.
  std::string ShortNameIn(const std::string& host_dir, const std::string& host_name);
};

}  // namespace pc
