// A host directory as DOS sees it: its entries read from the host, named with
// 8.3 names, put in name order and indexed for lookups. Whether a listing is
// still fresh is freshness.h's; the cache of recent listings is
// listing_cache.h's.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/freshness.h"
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

// One host entry of a listing, of fixed size: its host name lives in the
// listing's block of names and its 8.3 name is kept as a template, so that
// reading, copying and dropping a listing makes no string per entry.
struct HostEntry {
  dosname::Template name_template{};  // the 8.3 name it shows as
  std::uint8_t attribute = 0;   // hidden and directory known at once; read-only with the details
  bool is_link = false;         // a host symbolic link
  unsigned char type = 0;       // the kind readdir gave (d_type)
  bool details_known = false;   // its details (kept beside the entries) are filled
  std::uint32_t name_offset = 0;  // its host name in the listing's names, ended by a zero byte
  std::uint32_t name_size = 0;
  std::uint64_t inode = 0;      // the inode number readdir gave (d_ino)
  FileId target{};              // a link's target, learned when it was classified
};

// What the host's status tells of an entry, as DOS shows it: attribute
// (directory, read-only, archive), time, date, size and identity. Kept
// beside a listing's entries once read; the name comes from the entry.
struct EntryDetails {
  std::uint32_t size = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint8_t attribute = 0;
  FileId id{};
};

// Entries of a listing by host name: views into the listing's own block of
// names, made on first need. A copy starts empty (it would point into the
// other listing's names) and is made again when needed.
class HostNameIndex {
 public:
  HostNameIndex() = default;
  HostNameIndex(const HostNameIndex&) {}
  HostNameIndex& operator=(const HostNameIndex&) {
    map.clear();
    return *this;
  }
  std::unordered_map<std::string_view, std::uint32_t> map;
};

// How many searches hold a listing (see ListingHold). A copy is held by none.
class HoldCount {
 public:
  HoldCount() = default;
  HoldCount(const HoldCount&) {}
  HoldCount& operator=(const HoldCount&) { return *this; }
  std::uint32_t count = 0;
};

// The entries of one host directory. Made and kept through shared pointers;
// a search in progress holds it through a ListingHold, and while it does the
// entries and their order do not change (Copy makes one to change instead).
class Listing {
 public:
  struct Token {};  // only Listing makes listings
  explicit Listing(Token) {}
  // A copy of `other`, everything but what points into `other` itself.
  Listing(Token, const Listing& other) : Listing(other) {}

  // Reads the directory of `node`; nullptr with `error_number` (errno) when
  // it cannot be read (ENOENT: removed since its descriptor was opened).
  // `st`, when given, is its status just taken from the descriptor; without
  // it the listing takes the stamp from the first status taken to use it
  // again (see StillValid), so a listing read and used once costs no status.
  static std::shared_ptr<Listing> Read(const DirRef& node, const struct stat* st,
                                       int& error_number);
  // Reads the directory open as `fd` (at its start) on a thread of its own:
  // the listing has no node until Attach. nullptr with `error_number`.
  static std::shared_ptr<Listing> ReadAhead(int fd, int& error_number);
  // A listing made by ReadAhead stands for `node`'s directory, whose
  // descriptor it was read through, from `read_at` (the coarse clock before
  // the read) on; `stamp` is the directory's status taken after the read.
  void Attach(const DirRef& node, const DirectoryStamp& stamp, const timespec& read_at);
  // A listing of the single entry `host_name` of a directory that cannot be
  // read but can be searched; nullptr when there is no such entry.
  static std::shared_ptr<Listing> ReadOne(const DirRef& node, std::string_view host_name);

  Listing& operator=(const Listing&) = delete;

  // A copy to change while searches still hold this one.
  std::shared_ptr<Listing> Copy() const;
  // Takes entry `index` out (the host file was just removed through DOS)
  // and names the rest as a fresh read would; `st` is the directory's status
  // after the removal. The listing counts as just changed by us: used as it
  // is until the change has settled, then confirmed once. Not while held.
  void Remove(std::size_t index, const struct stat& st);

  const DirRef& node() const { return node_; }                        // the directory
  const std::string& host_dir() const { return node_->host_path(); }  // where it was read
  bool held() const { return holds_.count > 0; }                      // a search holds it
  bool has_links() const { return has_links_; }                       // some entry is a link
  bool trusted() const { return freshness_.trusted(); }  // see Freshness::trusted
  std::size_t size() const { return entries_.size(); }                // number of entries
  const HostEntry& entry(std::size_t index) const { return entries_[index]; }  // one entry
  // The host name of entry `index`; the view ends before a zero byte, so
  // its data() serves the host's calls.
  std::string_view HostName(std::size_t index) const {
    return {names_.data() + entries_[index].name_offset, entries_[index].name_size};
  }
  // The 8.3 name of entry `index` ("NAME.EXT").
  dosname::ShortName ShortNameOf(std::size_t index) const {
    return dosname::ShortName(entries_[index].name_template);
  }

  // Whether the listing may be used for `node`'s directory whose stamp is
  // now `stamp` (taken at the coarse clock's `now`), by the rules of
  // Freshness; a listing to confirm has its names read again. A listing that
  // holds a symbolic link is never confirmed (a link's target may have
  // changed kind without its directory changing).
  bool StillValid(const DirNode& node, const DirectoryStamp& stamp, const timespec& now);

  // Host path of entry `index`.
  std::string HostPathOf(std::size_t index) const;
  // Details of entry `index` (read from the host on first need); the kind
  // bits are the ones it was listed with.
  const EntryDetails& Details(std::size_t index);
  // Entry `index` in full, as a search returns it.
  DirEntry Entry(std::size_t index);
  // Identity of entry `index` as listed, nothing read: the directory's device
  // and the entry's inode number (a link: its target). A mount point shows
  // the directory it covers.
  FileId ListedId(std::size_t index) const;
  // The identity of the directory the listing was read from. Its status is
  // taken from the descriptor it was read through when the listing has none
  // yet (and kept as the listing's stamp); 0 when that descriptor is gone.
  FileId DirectoryId();
  // The entries in name order (8.3 name, then extension).
  const std::vector<std::uint32_t>& NameOrder() const { return order_; }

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
  friend class ListingHold;
  Listing(const Listing&) = default;

  // Reads the entries of the directory open as `fd` and names them; 0 or
  // the errno of a failed read.
  int ReadEntries(int fd);
  // Adds an entry named `name` (its other fields to be filled).
  HostEntry& AddEntry(std::string_view name);
  // Gives the entries their 8.3 names and puts them in name order.
  void Name();
  // Whether entry `index` shows under its own host name and no other
  // entry's name depends on it: removing it leaves every other name as is.
  bool NamedAloneAsItself(std::size_t index) const;
  // The entry whose 8.3 name has this template.
  std::optional<std::size_t> FindTemplate(const dosname::Template& name_template) const;
  // Puts the entries in name order; true when two share a template.
  bool Order();
  // Reads the directory's names again; true when they are what was listed.
  bool Confirm();
  // The fingerprint of the names readdir gave for this listing (those Name
  // dropped included), made when first needed: most listings never are
  // read again.
  std::uint64_t ListedPrint() const;

  // A listing this small is searched entry by entry: cheaper than the
  // binary search of the name order or building a table of host names.
  static constexpr std::size_t kScannedEntries = 32;

  DirRef node_;
  Freshness freshness_ = Freshness::ReadAt(timespec{}, 0);
  bool has_links_ = false;           // some entry is a symbolic link
  std::uint64_t dropped_print_ = 0;  // fingerprint of the names Name dropped
  std::size_t dropped_count_ = 0;    // how many it dropped
  std::vector<HostEntry> entries_;
  std::string names_;                // the host names, each ended by a zero byte
  // Details of the entries, parallel to `entries_` once the first is read:
  // a listing that never returns details keeps its entries small.
  std::vector<EntryDetails> details_;
  PackedTimeMemo packed_time_;
  HostNameIndex by_host_name_;
  std::vector<std::uint32_t> order_;  // the entries in name order, made by Name
  bool plain_ = false;                // every entry shows under its own host name
  HoldCount holds_;
};

// A search's hold on a listing: while one is alive, a delete changes a copy
// and the cache gives the listing a second chance before dropping it.
class ListingHold {
 public:
  ListingHold() = default;
  explicit ListingHold(std::shared_ptr<Listing> listing) : listing_(std::move(listing)) {
    if (listing_) ++listing_->holds_.count;
  }
  ListingHold(const ListingHold& other) : ListingHold(other.listing_) {}
  ListingHold(ListingHold&& other) noexcept : listing_(std::move(other.listing_)) {}
  ListingHold& operator=(ListingHold other) {
    std::swap(listing_, other.listing_);
    return *this;
  }
  ~ListingHold() {
    if (listing_) --listing_->holds_.count;
  }
  Listing* get() const { return listing_.get(); }
  Listing* operator->() const { return listing_.get(); }
  Listing& operator*() const { return *listing_; }
  explicit operator bool() const { return listing_ != nullptr; }

 private:
  std::shared_ptr<Listing> listing_;
};

// The attribute (directory, read-only, archive), time, date, size and id DOS
// shows for a host file; the hidden bit comes from the name, not from here.
// `memo`, when given, keeps the last time conversion.
void FillDetails(const struct stat& st, EntryDetails& details, PackedTimeMemo* memo = nullptr);

// DOS's code for a host refusal (errno) to open a file that was found: 2 when
// it vanished or cannot be reached, 4 when the host has no descriptor left,
// 5 for every other refusal (permission above all).
int OpenErrorCode(int error_number);

// `name` inside host directory `dir`.
std::string JoinHost(std::string_view dir, std::string_view name);

}  // namespace pc::dosfs
