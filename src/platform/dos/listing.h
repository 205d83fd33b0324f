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
#include "platform/dos/nodes.h"

namespace pc::dosfs {

// The last host time turned into DOS's time and date: files of one directory
// often share their second, and the local-time conversion is the dearest
// part of an entry's details.
struct PackedTimeMemo {
  bool known = false;
  time_t host_time = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};

// One host entry of a listing.
struct HostEntry {
  std::string host_name;        // the name on the host
  std::string short_name;       // "NAME.EXT" as DOS shows it
  dosname::Template name_template{};
  std::uint8_t attribute = 0;   // hidden and directory known at once; read-only with the details
  bool is_link = false;         // a host symbolic link
  unsigned char type = 0;       // the kind readdir gave (d_type)
  std::uint64_t inode = 0;      // the inode number readdir gave (d_ino)
  FileId target{};              // a link's target, learned when it was classified
  bool details_known = false;   // its details (kept beside the entries) are filled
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

// An open-addressing index from 11-byte name templates to entries: a
// directory's 8.3 names need no string keys.
class TemplateIndex {
 public:
  // Indexes templates 0..count-1 given by `at(i)`; false (and the index
  // empty) when two are equal.
  template <typename At>
  bool Build(std::size_t count, At at);
  // The entry with template `t`, when indexed.
  template <typename At>
  std::optional<std::uint32_t> Find(const dosname::Template& t, At at) const;
  bool built() const { return !slots_.empty(); }
  void Clear() { slots_.clear(); }

 private:
  static std::size_t Hash(const dosname::Template& t);
  std::vector<std::uint32_t> slots_;  // entry + 1; 0 = free
};

// The entries of one host directory. Neither copied nor moved in place: its
// indexes point into its own entries (Copy makes a new one).
class Listing {
 public:
  // Reads the directory of `node`; nullptr with `error_number` (errno) when
  // it cannot be read (ENOENT: removed since its descriptor was opened).
  // `st`, when given, is its status just taken from the descriptor; without
  // it the listing takes the stamp from the first status taken to use it
  // again (see StillValid), so a listing read and used once costs no status.
  static std::shared_ptr<Listing> Read(const DirRef& node, const struct stat* st,
                                       int& error_number);
  // A listing of the single entry `host_name` of a directory that cannot be
  // read but can be searched; nullptr when there is no such entry.
  static std::shared_ptr<Listing> ReadOne(const DirRef& node, std::string_view host_name);

  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  // A copy to change while searches still hold this one.
  std::shared_ptr<Listing> Copy() const;
  // Takes entry `index` out (the host file was just removed through DOS)
  // and names the rest as a fresh read would; `st` is the directory's status
  // after the removal. The listing counts as just changed by us: used as it
  // is until the change has settled, then confirmed once.
  void Remove(std::size_t index, const struct stat& st);

  const DirRef& node() const { return node_; }                        // the directory
  const std::string& host_dir() const { return node_->host_path(); }  // where it was read
  const DirectoryStamp& stamp() const { return stamp_; }              // the state it was read in
  bool cached() const { return cached_; }                             // read whole (not ReadOne)
  std::size_t size() const { return entries_.size(); }                // number of entries
  const HostEntry& entry(std::size_t index) const { return entries_[index]; }  // one entry

  // Whether the listing may be used for `node`'s directory whose stamp is
  // now `stamp` (taken at the coarse clock's `now`): the same stamp, and
  // settled, or within the grace of our own change, or confirmed by reading
  // the names again. A listing read without a stamp takes this one when it
  // was read through the same descriptor: a change after the read would show
  // in it as a change time too late for the read to be trusted.
  bool StillValid(const DirNode& node, const DirectoryStamp& stamp, const timespec& now);

  // Host path of entry `index`.
  std::string HostPathOf(std::size_t index) const;
  // Details of entry `index` (read from the host on first need).
  const DirEntry& Details(std::size_t index);
  // Identity of entry `index` as listed, nothing read: the directory's device
  // and the entry's inode number (a link: its target). A mount point shows
  // the directory it covers.
  FileId ListedId(std::size_t index) const;
  // The entries in name order (8.3 name, then extension).
  const std::vector<std::uint32_t>& NameOrder();

  // The entry a path component names: first the one whose 8.3 name is the
  // component, then the one whose host name is the component exactly, then
  // one whose host name is it ignoring case, then the one whose 8.3 name is
  // the component cut to 8.3.
  std::optional<std::size_t> LookUp(std::string_view component);
  // The entry whose 8.3 name (or alias) is exactly `short_name`, any case.
  std::optional<std::size_t> FindShortName(std::string_view short_name);
  // The entry with exactly this host name.
  std::optional<std::size_t> FindHostName(std::string_view host_name);

 private:
  Listing() = default;
  // Gives the entries their 8.3 names.
  void Name();
  // The entry whose 8.3 name has this template.
  std::optional<std::size_t> FindTemplate(const dosname::Template& name_template);
  // Forgets the indexes and order built over the entries.
  void ForgetIndexes();
  // Reads the directory's names again; true when they are what was listed.
  bool Confirm();

  // A listing this small is searched entry by entry: cheaper than building
  // the lookup tables.
  static constexpr std::size_t kScannedEntries = 32;

  DirRef node_;
  std::uint64_t generation_ = 0;  // of the node's descriptor it was read through
  timespec read_at_{};            // coarse clock before the read
  bool stamped_ = false;          // `stamp_` known
  DirectoryStamp stamp_;
  bool cached_ = false;
  bool trusted_ = false;
  std::int64_t grace_until_ns_ = 0;  // our own change: used unconfirmed until then
  bool has_links_ = false;           // some entry is a symbolic link
  std::uint64_t content_ = 0;        // fingerprint of the names readdir gave
  std::size_t read_count_ = 0;       // how many names readdir gave
  std::vector<HostEntry> entries_;
  // Details of the entries, parallel to `entries_` once the first is read:
  // a listing that never returns details keeps its entries small.
  std::vector<DirEntry> details_;
  PackedTimeMemo packed_time_;
  TemplateIndex by_template_;
  std::unordered_map<std::string_view, std::uint32_t> by_host_name_;
  std::vector<std::uint32_t> order_;
  bool ordered_ = false;
};

// Recent listings by host directory, reused while the directory is unchanged
// (see Listing::StillValid). Its status is taken once, from the node's
// descriptor.
class ListingCache {
 public:
  // The listing of `node`'s directory; nullptr with `error_number` when it is
  // gone or unreadable (EACCES: searchable, not readable).
  std::shared_ptr<Listing> Get(const DirRef& node, int& error_number);
  // The cached listing of `node`'s directory, as it is, nothing checked
  // (it counts as used).
  std::shared_ptr<Listing> Peek(const DirRef& node);
  // Entry `index` of `listing` was removed through DOS: the cached listing
  // follows (changed in place, or a changed copy when searches hold it).
  void Removed(const std::shared_ptr<Listing>& listing, std::size_t index);
  // Forgets the listing of `host_dir`.
  void Invalidate(const std::string& host_dir);

 private:
  // A tree walk resolves every ancestor of the directory it lists on each
  // search, so the ancestors must stay; the entry budget bounds the memory
  // (the newest listing is kept whatever its size).
  static constexpr std::size_t kMaxListings = 64;
  static constexpr std::size_t kMaxEntries = 100'000;
  using Position = std::list<std::shared_ptr<Listing>>::iterator;
  void Add(std::shared_ptr<Listing> listing);
  void Trim();
  // Forgets one listing.
  void Drop(Position it);

  std::list<std::shared_ptr<Listing>> recent_;  // most recent first
  // Keyed by the host path its listing's node holds, as long as the entry.
  std::unordered_map<std::string_view, Position> by_dir_;
  std::size_t entries_ = 0;  // entries of all listings in `recent_`
};

// The status of `node`'s directory from its descriptor; a directory removed
// since it was opened is opened again by name first. False with errno when
// it is gone.
bool StatDirectory(const DirNode& node, struct stat& st);

// The attribute (directory, read-only, archive), time, date, size and id DOS
// shows for a host file; the hidden bit comes from the name, not from here.
// `memo`, when given, keeps the last time conversion.
void FillDetails(const struct stat& st, DirEntry& entry, PackedTimeMemo* memo = nullptr);

// DOS's code for a host refusal (errno) to open a file that was found: 2 when
// it vanished or cannot be reached, 4 when the host has no descriptor left,
// 5 for every other refusal (permission above all).
int OpenErrorCode(int error_number);

// `name` inside host directory `dir`.
std::string JoinHost(std::string_view dir, std::string_view name);

}  // namespace pc::dosfs
