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
#include "platform/dos/listing_cache.h"
#include "platform/dos/nodes.h"
#include "platform/dos/read_ahead.h"

namespace pc {

inline constexpr int kDriveC = 2;
inline constexpr int kDriveCount = 26;

using DirNode = dosfs::DirNode;
using DirRef = dosfs::DirRef;

// What a wildcard search found: "." and ".." (their details read when
// returned) and entries of a listing (details read from the host when each is
// returned, so that a search whose caller stops early reads no more).
struct SearchState {
  // "." then "..", when they match: the first `dot_count`.
  std::array<std::pair<DirRef, std::string_view>, 2> dots{};
  std::size_t dot_count = 0;
  FileId dot_id{};  // the identity "." shows in a kListed search, 0 when unknown
  dosfs::ListingHold listing;  // held: its entries and order stay as found
  std::vector<std::uint32_t> indexes;    // matching entries of `listing`, in order
  bool whole_order = false;              // every entry matched: `indexes` is not used
  // The matching entries of `listing`, in name order.
  const std::vector<std::uint32_t>& Matches() const {
    return whole_order ? listing->NameOrder() : indexes;
  }
  SearchDetail detail = SearchDetail::kFull;
};

struct Dos::Impl {
  // A DOS path taken apart and its directories found on the host.
  struct Place {
    int drive = 0;
    DirRef dir;                  // the directory of `last`
    std::string last;            // last component as typed; "" when there is none
    bool names_nothing = false;  // the path was empty or a drive prefix alone
    // `dir` is known to be there: it was just opened, or is the parent of a
    // directory that is.
    bool dir_checked = false;
  };
  // Whether the last component is walked as a directory too.
  enum class Walk { kAllButLast, kAll };
  // An entry found by name, with the listing it belongs to.
  struct Found {
    std::shared_ptr<dosfs::Listing> listing;
    std::size_t index = 0;
    const dosfs::HostEntry& entry() const { return listing->entry(index); }
    // Its host name; data() is a zero-ended string.
    std::string_view host_name() const { return listing->HostName(index); }
  };

  std::array<DirRef, kDriveCount> roots{};    // nullptr = no such drive
  std::array<DirRef, kDriveCount> current{};  // current directory of each drive
  int current_drive = kDriveC;
  std::array<dosfs::UniqueFd, Dos::kHandleCount> files{};  // index = DOS handle
  std::shared_ptr<dosfs::DescriptorBudget> descriptors =
      std::make_shared<dosfs::DescriptorBudget>();
  dosfs::ListingCache listings;
  bool read_ahead_on = false;
  // Made at the first hint with the read-ahead on.
  std::unique_ptr<dosfs::ReadAhead> read_ahead;
  std::uint64_t read_ahead_refused = 0;  // taken, but no longer what the name leads to

  // Whether `handle` is an open file.
  bool ValidHandle(FileHandle handle) const {
    return handle >= 0 && handle < Dos::kHandleCount && files[handle].valid();
  }
  // Whether `drive` (0 = A:) maps to a host directory.
  bool Mapped(int drive) const;
  // The entry `component` names in `dir` (Listing::LookUp's order).
  std::optional<Found> LookUp(const DirRef& dir, std::string_view component);
  // The entry `component` names in `listing`, or, when the directory could
  // not be read (`error_number` EACCES) but may be searched, by its host name.
  static std::optional<Found> LookUpIn(std::shared_ptr<dosfs::Listing> listing, int error_number,
                                       const DirRef& dir, std::string_view component);
  // `child` of `parent` is being entered: when it was read ahead, and its
  // name in `parent` still leads to the directory read, unchanged, the child
  // takes that descriptor and listing.
  void TakeReadAhead(const DirRef& parent, const DirRef& child);
  // Steps from `place.dir` into `component`; false when it names no directory.
  bool Enter(Place& place, std::string_view component);
  // Takes `path` apart and walks its directories: 0, error::kInvalidDrive, or
  // error::kPathNotFound.
  int Locate(std::string_view path, Walk walk, Place& place);
  // The 8.3 name host entry `host_name` of `dir` shows as.
  std::string ShortNameIn(const DirRef& dir, const std::string& host_name);
  // Whether the directory of `dir` is there (opened again when removed).
  static bool Exists(const DirNode& dir);
};

// The "." or ".." entry that stands for directory `dir`.
DirEntry DotEntry(const DirNode& dir, std::string_view which);

}  // namespace pc
