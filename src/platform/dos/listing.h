// A host directory as DOS sees it: its entries with 8.3 names, attributes and
// details, indexed for lookups, and a small cache of recent listings.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/names.h"

namespace pc::dosfs {

// An owned host file descriptor, closed when dropped.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }               // the descriptor, -1 when none
  bool valid() const { return fd_ >= 0; }       // whether one is held
  int Release();                                // gives the descriptor up without closing it

 private:
  int fd_ = -1;
};

// One host entry of a listing.
struct HostEntry {
  std::string host_name;        // the name on the host
  std::string short_name;       // "NAME.EXT" as DOS shows it
  dosname::Template name_template{};
  std::uint8_t attribute = 0;   // hidden and directory known at once; read-only with the details
  bool is_link = false;         // a host symbolic link
  bool details_known = false;   // `details` filled
  DirEntry details;             // attribute, time, date, size, id, is_link, name, host_path
};

// What identifies one state of a directory: a change of its entries changes
// its modification and change times.
struct DirectoryStamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const DirectoryStamp& other) const;
};

// The entries of one host directory. Neither copied nor moved: its indexes
// point into its own entries.
class Listing {
 public:
  // Reads `host_dir`; nullptr with `error_number` (errno) when it cannot be
  // opened or read. `known`, when given, is its status taken just before.
  static std::shared_ptr<Listing> Read(const std::string& host_dir, int& error_number,
                                       const struct stat* known = nullptr);
  // A listing of the single entry `host_name` of a directory that cannot be
  // read but can be searched; nullptr when there is no such entry.
  static std::shared_ptr<Listing> ReadOne(const std::string& host_dir,
                                          std::string_view host_name);

  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  const std::string& host_dir() const { return host_dir_; }  // where it was read
  const DirectoryStamp& stamp() const { return stamp_; }     // the state it was read in
  bool trusted() const { return trusted_; }  // safe to reuse while the stamp holds
  std::size_t size() const { return entries_.size(); }       // number of entries
  const HostEntry& entry(std::size_t index) const { return entries_[index]; }  // one entry

  // Host path of entry `index`.
  std::string HostPathOf(std::size_t index) const;
  // Details of entry `index` (read from the host on first need).
  const DirEntry& Details(std::size_t index);
  // Reads the directory's names again and keeps the listing if nothing has
  // changed (then trusted once the directory has settled); false when the
  // directory changed, or holds links, whose targets a reread would look at.
  bool Confirm();
  // Puts the entries in name order (once; it renumbers them, so an index
  // taken before it is stale).
  void PutInNameOrder();

  // The entry a path component names: first the one whose 8.3 name is the
  // component, then the one whose host name is the component exactly, then
  // one whose host name is it ignoring case, then the one whose 8.3 name is
  // the component cut to 8.3.
  std::optional<std::size_t> LookUp(std::string_view component);
  // The entry with exactly this host name.
  std::optional<std::size_t> FindHostName(std::string_view host_name);

 private:
  Listing() = default;
  // Gives the entries their 8.3 names.
  void Name();
  // Builds the lookup tables over the entries as they now stand, if not yet.
  void IndexNames();
  // The entry whose 8.3 name has this template.
  std::optional<std::size_t> FindTemplate(const dosname::Template& name_template);

  // A listing this small is searched entry by entry: cheaper than building
  // the lookup tables.
  static constexpr std::size_t kScannedEntries = 32;

  std::string host_dir_;
  UniqueFd directory_;  // kept open to read details relative to it
  DirectoryStamp stamp_;
  bool trusted_ = false;
  bool has_links_ = false;       // some entry is a symbolic link
  std::uint64_t content_ = 0;    // fingerprint of the names readdir gave
  std::size_t read_count_ = 0;   // how many names readdir gave
  std::vector<HostEntry> entries_;
  std::unordered_map<std::string, std::uint32_t> by_template_;  // 11-byte template -> entry
  std::unordered_map<std::string_view, std::uint32_t> by_host_name_;
  bool indexed_ = false;  // the lookup tables are built
  bool in_name_order_ = false;
};

// Recent listings by host directory, reused while the directory is unchanged:
// its stamp is the same, and it was not changed too short a time before it
// was read for a change after the read to be missed; a listing read that soon
// is confirmed by reading the names again before each use. A delete through
// DOS drops the listing at once.
class ListingCache {
 public:
  // The listing of `host_dir`; nullptr with `error_number` when unreadable.
  // `known`, when given, is the directory's status just taken by the caller.
  std::shared_ptr<Listing> Get(const std::string& host_dir, int& error_number,
                               const struct stat* known = nullptr);
  // Forgets the listing of `host_dir`.
  void Invalidate(const std::string& host_dir);

 private:
  // A tree walk resolves every ancestor of the directory it lists on each
  // search, so the ancestors must stay; the entry budget bounds the memory
  // (the newest listing is kept whatever its size).
  static constexpr std::size_t kMaxListings = 64;
  static constexpr std::size_t kMaxEntries = 100'000;
  void Trim();
  // Forgets one listing.
  void Drop(std::list<std::shared_ptr<Listing>>::iterator it);

  std::list<std::shared_ptr<Listing>> recent_;  // most recent first
  std::unordered_map<std::string, std::list<std::shared_ptr<Listing>>::iterator> by_dir_;
  std::size_t entries_ = 0;                     // entries of all listings in `recent_`
};

// The attribute (directory, read-only, archive), time, date, size and id DOS
// shows for a host file; the hidden bit comes from the name, not from here.
void FillDetails(const struct stat& st, DirEntry& entry);

// DOS's code for a host refusal (errno) to open a file that was found: 2 when
// it vanished or cannot be reached, 4 when the host has no descriptor left,
// 5 for every other refusal (permission above all).
int OpenErrorCode(int error_number);

// `name` inside host directory `dir`.
std::string JoinHost(std::string_view dir, std::string_view name);

}  // namespace pc::dosfs
