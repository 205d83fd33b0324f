#include "platform/dos/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <span>

namespace pc::dosfs {
namespace {

// How long before the listing a directory must have last changed for the
// listing to be reused. The kernel stamps a change with its coarse real-time
// clock (the one CLOCK_REALTIME_COARSE reads, ticking every few
// milliseconds), so two changes within one tick carry the same stamp, and a
// listing read in that tick could miss the second one. Once the clock has
// moved on past the last change, any later change carries a later stamp; the
// margin covers the file system's own granularity. File systems that keep
// whole seconds (or two, FAT) need whole seconds to pass; ones that keep
// milliseconds or hundredths, some tens of milliseconds.
constexpr std::int64_t kFineSettleNs = 2'000'000;
constexpr std::int64_t kMillisecondSettleNs = 25'000'000;
constexpr std::int64_t kCoarseSettleNs = 2'500'000'000;

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

DirectoryStamp StampOf(const struct stat& st) {
  DirectoryStamp stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.modified = st.st_mtim;
  stamp.changed = st.st_ctim;
  return stamp;
}

// The moment after which no change can carry this stamp any more.
std::int64_t SettledAt(const DirectoryStamp& stamp) {
  const auto whole = [&](long unit_ns) {
    return stamp.changed.tv_nsec % unit_ns == 0 && stamp.modified.tv_nsec % unit_ns == 0;
  };
  const std::int64_t settle_ns = whole(1'000'000'000) ? kCoarseSettleNs
                                 : whole(1'000'000)   ? kMillisecondSettleNs
                                                      : kFineSettleNs;
  return Nanoseconds(stamp.changed) + settle_ns;
}

bool SettledBefore(const DirectoryStamp& stamp, const timespec& read_at) {
  return SettledAt(stamp) < Nanoseconds(read_at);
}

timespec CoarseNow() {
  timespec now{};
  // Some hosts (WebAssembly's C library) name the coarse clock but refuse it
  // at run time; the precise clock is never earlier, which is all a
  // settle test needs.
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// A fingerprint of one listed name: name, inode number and kind. A listing's
// fingerprint is the sum over its names, so that it does not depend on the
// order the host lists them in and a removed entry can be taken out of it.
std::uint64_t EntryPrint(std::string_view name, std::uint64_t inode, unsigned char type) {
  // The name eight bytes at a time, then inode and kind mixed in (a 64-bit
  // multiplicative step each, so that the sum over entries stays spread).
  std::uint64_t hash = 0x94D049BB133111EBULL ^ name.size();
  std::size_t at = 0;
  for (; at + 8 <= name.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + at, sizeof word);
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9ULL;
    hash ^= hash >> 29;
  }
  std::uint64_t rest = 0;
  std::memcpy(&rest, name.data() + at, name.size() - at);
  hash = (hash ^ rest) * 0x94D049BB133111EBULL;
  hash ^= hash >> 32;
  hash = (hash ^ inode) * 0x9E3779B97F4A7C15ULL;
  hash = (hash ^ type) * 0xBF58476D1CE4E5B9ULL;
  return hash ^ (hash >> 31);
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Calls `each(name, inode, type)` for every entry but "." and ".." of the
// directory open as `fd`, from where its position stands; 0, or the errno of
// a failed read. getdents64 straight into a buffer, so that a listing costs
// the open and the reads alone, and the descriptor stays ours for fstatat.
// getdents64 into `buffer`. Emscripten declares it over its own dirent
// (which has dirent64's layout) rather than over plain bytes.
ssize_t ReadEntries(int fd, char* buffer, std::size_t size) {
#ifdef __EMSCRIPTEN__
  return getdents64(fd, reinterpret_cast<struct dirent*>(buffer), size);
#else
  return getdents64(fd, buffer, size);
#endif
}

template <typename Batch, typename Each>
int ForEachEntry(int fd, Batch batch, Each each) {
  alignas(dirent64) std::array<char, 32 * 1024> buffer;
  for (;;) {
    const ssize_t got = ReadEntries(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    batch(static_cast<std::size_t>(got));
    for (ssize_t offset = 0; offset < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + offset);
      offset += e->d_reclen;
      if (!IsDotOrDotDot(e->d_name)) {
        each(e->d_name, static_cast<std::uint64_t>(e->d_ino), e->d_type);
      }
    }
  }
}

// The attribute an entry shows before its details are read: directory
// (links followed), archive for a file, hidden for a dot name. A link whose
// target is missing shows as a file.
std::uint8_t ClassifyEntry(int directory_fd, const char* name, unsigned char type, bool& is_link,
                           FileId& target) {
  is_link = false;
  if (type == DT_DIR) return attr::kDirectory;
  if (type == DT_REG) return attr::kArchive;
  struct stat st;  // filled by each call before it is read
  if (type == DT_UNKNOWN) {
    if (fstatat(directory_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return attr::kArchive;
    if (S_ISLNK(st.st_mode)) type = DT_LNK;
    else if (S_ISDIR(st.st_mode)) type = DT_DIR;
    else if (S_ISREG(st.st_mode)) type = DT_REG;
    else return 0;
  }
  if (type == DT_LNK) {
    is_link = true;
    if (fstatat(directory_fd, name, &st, 0) != 0) return attr::kArchive;
    target = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    if (S_ISDIR(st.st_mode)) return attr::kDirectory;
    return S_ISREG(st.st_mode) ? attr::kArchive : 0;
  }
  if (type == DT_DIR) return attr::kDirectory;
  return type == DT_REG ? attr::kArchive : 0;
}

// A key of the name order: an entry's template as a big-endian number (8
// bytes, then 3) above its index.
#ifdef __SIZEOF_INT128__
using OrderKey = unsigned __int128;  // GCC's and clang's, on 64-bit machines
OrderKey MakeOrderKey(std::uint64_t high, std::uint64_t low) {
  return static_cast<OrderKey>(high) << 64 | low;
}
std::uint32_t IndexOf(OrderKey key) { return static_cast<std::uint32_t>(key); }
bool SameOrderTemplate(OrderKey a, OrderKey b) { return (a >> 32) == (b >> 32); }
#else
struct OrderKey {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  bool operator<(const OrderKey& other) const {
    return high != other.high ? high < other.high : low < other.low;
  }
};
OrderKey MakeOrderKey(std::uint64_t high, std::uint64_t low) { return OrderKey{high, low}; }
std::uint32_t IndexOf(OrderKey key) { return static_cast<std::uint32_t>(key.low); }
bool SameOrderTemplate(OrderKey a, OrderKey b) { return a.high == b.high && (a.low >> 32) == (b.low >> 32); }
#endif

}  // namespace

bool DirectoryStamp::operator==(const DirectoryStamp& other) const {
  return device == other.device && inode == other.inode &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

bool StatDirectory(const DirNode& node, struct stat& st) {
  int fd = node.Fd();
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  if (st.st_nlink != 0) return true;
  // Removed since it was opened: what bears its name now, if anything.
  fd = node.Reopen();
  return fd >= 0 && fstat(fd, &st) == 0;
}

std::shared_ptr<Listing> Listing::Read(const DirRef& node, const struct stat* st,
                                       int& error_number) {
  const timespec read_at = CoarseNow();
  const int fd = node->Fd();
  if (fd < 0) {
    error_number = errno;
    return nullptr;
  }
  if (!node->readable()) {
    error_number = EACCES;
    return nullptr;
  }
  if (!node->at_start() && lseek(fd, 0, SEEK_SET) != 0) {
    error_number = errno;
    return nullptr;
  }
  node->set_at_start(false);
  auto listing = std::make_shared<Listing>(Token{});
  listing->node_ = node;
  listing->generation_ = node->generation();
  listing->read_at_ = read_at;
  listing->cached_ = true;
  if (st != nullptr) {
    listing->stamped_ = true;
    listing->stamp_ = StampOf(*st);
    listing->trusted_ = SettledBefore(listing->stamp_, read_at);
  }
  const int read_error = ForEachEntry(
      fd,
      [&](std::size_t buffer_bytes) {
        // Room for the next buffer's entries and names at once (a record
        // takes 24 bytes or more, of which 19 are not the name; most of ours
        // take 32), instead of growing by steps.
        listing->entries_.reserve(listing->entries_.size() + buffer_bytes / 32 + 1);
        listing->names_.reserve(listing->names_.size() + buffer_bytes / 2);
      },
      [&](const char* name, std::uint64_t inode, unsigned char type) {
        HostEntry& entry = listing->AddEntry(name);
        entry.type = type;
        entry.inode = inode;
        entry.attribute = ClassifyEntry(fd, name, type, entry.is_link, entry.target);
        if (entry.is_link) listing->has_links_ = true;
        if (name[0] == '.') entry.attribute |= attr::kHidden;
      });
  if (read_error != 0) {
    error_number = read_error;
    return nullptr;
  }
  listing->Name();
  return listing;
}

std::shared_ptr<Listing> Listing::ReadOne(const DirRef& node, std::string_view host_name) {
  const std::string name(host_name);
  const int fd = node->Fd();
  struct stat st {};
  if (fd < 0 || name.empty() || name.find('/') != std::string::npos || fstat(fd, &st) != 0) {
    return nullptr;
  }
  struct stat entry_st {};
  if (fstatat(fd, name.c_str(), &entry_st, AT_SYMLINK_NOFOLLOW) != 0) return nullptr;
  auto listing = std::make_shared<Listing>(Token{});
  listing->node_ = node;
  listing->stamped_ = true;
  listing->stamp_ = StampOf(st);
  HostEntry& entry = listing->AddEntry(name);
  entry.inode = entry_st.st_ino;
  entry.attribute = ClassifyEntry(fd, name.c_str(), DT_UNKNOWN, entry.is_link, entry.target);
  if (name.front() == '.') entry.attribute |= attr::kHidden;
  listing->Name();
  return listing;
}

HostEntry& Listing::AddEntry(std::string_view name) {
  HostEntry& entry = entries_.emplace_back();
  entry.name_offset = static_cast<std::uint32_t>(names_.size());
  entry.name_size = static_cast<std::uint32_t>(name.size());
  names_.append(name);
  names_.push_back('\0');
  return entry;
}

std::shared_ptr<Listing> Listing::Copy() const {
  auto copy = std::make_shared<Listing>(Token{});
  copy->node_ = node_;
  copy->generation_ = generation_;
  copy->read_at_ = read_at_;
  copy->stamped_ = stamped_;
  copy->stamp_ = stamp_;
  copy->cached_ = cached_;
  copy->trusted_ = trusted_;
  copy->grace_until_ns_ = grace_until_ns_;
  copy->has_links_ = has_links_;
  copy->dropped_print_ = dropped_print_;
  copy->dropped_count_ = dropped_count_;
  copy->entries_ = entries_;
  copy->names_ = names_;
  copy->order_ = order_;
  copy->plain_ = plain_;
  for (HostEntry& e : copy->entries_) e.details_known = false;
  return copy;
}

void Listing::Remove(std::size_t index, const struct stat& st) {
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  details_.clear();
  by_host_name_.clear();
  // A directory change: every entry is named, and its details read, as after
  // a fresh read. Where every name shows as itself, the rest still do, and
  // the order only loses the entry.
  for (HostEntry& e : entries_) e.details_known = false;
  if (plain_) {
    const auto at = std::find(order_.begin(), order_.end(), static_cast<std::uint32_t>(index));
    if (at != order_.end()) order_.erase(at);
    for (std::uint32_t& i : order_) {
      if (i > index) --i;
    }
  } else {
    order_.clear();
    Name();
  }
  stamped_ = true;
  stamp_ = StampOf(st);
  // Another change in the same tick as ours would carry the same stamp: until
  // the change has settled the listing stands for the directory as we left
  // it; the first use after that reads the names once more.
  trusted_ = false;
  grace_until_ns_ = SettledAt(stamp_);
}

// Entries left without a name (no alias left) are dropped: DOS could not
// show them.
void Listing::Name() {
  // Most directories hold 8.3 names only: each shows as itself unless two
  // differ only in case, which the name order puts side by side.
  bool all_short = true;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!dosname::ShortNameTemplate(HostName(i), entries_[i].name_template)) {
      all_short = false;
      break;
    }
  }
  plain_ = all_short && !Order();
  if (plain_) return;
  std::vector<std::string_view> names;
  names.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) names.push_back(HostName(i));
  std::vector<dosname::Template> templates;
  const std::vector<bool> named = dosname::AssignShortNameTemplates(names, templates);
  names.clear();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!named[i]) {
      dropped_print_ += EntryPrint(HostName(i), entries_[i].inode, entries_[i].type);
      ++dropped_count_;
      continue;
    }
    if (kept != i) entries_[kept] = entries_[i];
    entries_[kept].name_template = templates[i];
    ++kept;
  }
  entries_.resize(kept);
  Order();
}

bool Listing::StillValid(const DirNode& node, const DirectoryStamp& stamp, const timespec& now) {
  if (!stamped_) {
    if (&node != node_.get() || node.generation() != generation_) return false;
    stamped_ = true;
    stamp_ = stamp;
    trusted_ = SettledBefore(stamp_, read_at_);
  }
  if (!(stamp == stamp_)) return false;
  if (trusted_ || Nanoseconds(now) < grace_until_ns_) return true;
  return Confirm();
}

std::string Listing::HostPathOf(std::size_t index) const {
  return JoinHost(host_dir(), HostName(index));
}

const EntryDetails& Listing::Details(std::size_t index) {
  HostEntry& e = entries_[index];
  if (details_.size() != entries_.size()) details_.resize(entries_.size());
  EntryDetails& d = details_[index];
  if (e.details_known) return d;
  d = EntryDetails();
  struct stat st;  // filled by the call that succeeds before it is read
  const char* name = HostName(index).data();
  const int fd = node_->Fd();
  if (fd >= 0 &&
      (fstatat(fd, name, &st, 0) == 0 || fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)) {
    FillDetails(st, d, &packed_time_);
    if (S_ISLNK(st.st_mode)) d.size = 0;  // a link to nothing
  }
  // The kind is the one the entry was listed and filtered with.
  d.attribute = static_cast<std::uint8_t>((d.attribute & attr::kReadOnly) | e.attribute);
  e.details_known = true;
  return d;
}

DirEntry Listing::Entry(std::size_t index) {
  const EntryDetails& d = Details(index);
  DirEntry entry;
  entry.name = ShortNameOf(index).view();
  entry.attribute = d.attribute;
  entry.time = d.time;
  entry.date = d.date;
  entry.size = d.size;
  entry.is_link = entries_[index].is_link;
  entry.id = d.id;
  return entry;
}

FileId Listing::ListedId(std::size_t index) const {
  const HostEntry& e = entries_[index];
  if (e.is_link) return e.target;
  return FileId{static_cast<std::uint64_t>(stamp_.device), e.inode};
}

bool Listing::Order() {
  // Templates and indexes are sorted, the entries stay where they are. A
  // template is ASCII, so its 11 bytes read as a big-endian number order as
  // the template does; with the index below them, one key compares as a
  // whole (in two instructions where the compiler has 128-bit numbers).
  const auto key_of = [](const dosname::Template& t, std::uint32_t index) {
    std::uint64_t name = 0;
    std::memcpy(&name, t.data(), sizeof name);
    if constexpr (std::endian::native == std::endian::little) name = __builtin_bswap64(name);
    const std::uint64_t extension =
        static_cast<std::uint64_t>(static_cast<unsigned char>(t[8])) << 16 |
        static_cast<std::uint64_t>(static_cast<unsigned char>(t[9])) << 8 |
        static_cast<unsigned char>(t[10]);
    return MakeOrderKey(name, extension << 32 | index);
  };
  // A directory's worth of keys fits on the stack; a large one has them made.
  constexpr std::size_t kStackKeys = 64;
  std::array<OrderKey, kStackKeys> stack_keys;
  std::vector<OrderKey> heap_keys;
  if (entries_.size() > kStackKeys) heap_keys.resize(entries_.size());
  const std::span<OrderKey> keys = entries_.size() > kStackKeys
                                       ? std::span<OrderKey>(heap_keys)
                                       : std::span<OrderKey>(stack_keys.data(), entries_.size());
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    keys[i] = key_of(entries_[i].name_template, i);
  }
  if (keys.size() <= kScannedEntries) {
    // Straight insertion: fewest steps for a directory's few names.
    for (std::size_t i = 1; i < keys.size(); ++i) {
      const OrderKey key = keys[i];
      std::size_t j = i;
      for (; j > 0 && key < keys[j - 1]; --j) keys[j] = keys[j - 1];
      keys[j] = key;
    }
  } else {
    std::sort(keys.begin(), keys.end());
  }
  order_.resize(keys.size());
  bool twins = false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    order_[i] = IndexOf(keys[i]);
    if (i > 0 && SameOrderTemplate(keys[i], keys[i - 1])) twins = true;
  }
  return twins;
}

std::optional<std::size_t> Listing::FindHostName(std::string_view host_name) {
  if (entries_.size() <= kScannedEntries) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (HostName(i) == host_name) return i;
    }
    return std::nullopt;
  }
  if (by_host_name_.empty()) {
    by_host_name_.reserve(entries_.size());
    for (std::uint32_t i = 0; i < entries_.size(); ++i)
      by_host_name_.emplace(HostName(i), i);
  }
  const auto it = by_host_name_.find(host_name);
  if (it == by_host_name_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> Listing::FindTemplate(const dosname::Template& name_template) const {
  if (entries_.size() <= kScannedEntries) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (dosname::SameTemplate(entries_[i].name_template, name_template)) return i;
    }
    return std::nullopt;
  }
  // Templates compare as their bytes do, unsigned: the name order.
  const auto at = std::lower_bound(
      order_.begin(), order_.end(), name_template,
      [&](std::uint32_t index, const dosname::Template& wanted) {
        return std::memcmp(entries_[index].name_template.data(), wanted.data(), wanted.size()) < 0;
      });
  if (at == order_.end() || !dosname::SameTemplate(entries_[*at].name_template, name_template)) {
    return std::nullopt;
  }
  return *at;
}

std::optional<std::size_t> Listing::FindShortName(std::string_view short_name) {
  const std::optional<std::size_t> found = FindTemplate(dosname::MakeTemplate(short_name));
  if (found && dosname::EqualsIgnoringCase(ShortNameOf(*found).view(), short_name)) return found;
  return std::nullopt;
}

std::optional<std::size_t> Listing::LookUp(std::string_view component) {
  // A component that is itself a valid 8.3 name: an entry whose host name is
  // it, in any case, is a valid 8.3 name too and shows as it, or a twin that
  // equals but for case one that does (the byte-smallest keeps the name); so
  // the entry with its template is the answer, or there is none.
  if (dosname::Template exact; dosname::ShortNameTemplate(component, exact)) {
    return FindTemplate(exact);
  }
  const std::optional<std::size_t> by_template = FindTemplate(dosname::MakeTemplate(component));
  if (by_template && dosname::EqualsIgnoringCase(ShortNameOf(*by_template).view(), component)) {
    return by_template;
  }
  if (auto exact = FindHostName(component)) return exact;
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (dosname::EqualsIgnoringCase(HostName(i), component) &&
        (!best || HostName(i) < HostName(*best))) {
      best = i;
    }
  }
  if (best) return best;
  return by_template;
}

bool Listing::Confirm() {
  if (has_links_ || !cached_) return false;  // a link's target may have changed kind
  const timespec read_at = CoarseNow();
  const int fd = node_->Fd();
  if (fd < 0 || !node_->readable() || lseek(fd, 0, SEEK_SET) != 0) return false;
  node_->set_at_start(false);
  std::uint64_t content = 0;
  std::size_t count = 0;
  const int read_error = ForEachEntry(
      fd, [](std::size_t) {},
      [&](const char* name, std::uint64_t inode, unsigned char type) {
        content += EntryPrint(name, inode, type);
        ++count;
      });
  if (read_error != 0 || count != entries_.size() + dropped_count_ || content != ListedPrint()) {
    return false;
  }
  // The same entries; their details are read afresh, as a new listing's would be.
  for (HostEntry& e : entries_) e.details_known = false;
  trusted_ = SettledBefore(stamp_, read_at);
  return true;
}

std::uint64_t Listing::ListedPrint() const {
  std::uint64_t print = dropped_print_;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    print += EntryPrint(HostName(i), entries_[i].inode, entries_[i].type);
  }
  return print;
}

ListingCache::Slot* ListingCache::Find(const DirNode& node) {
  constexpr std::size_t mask = kIndexSize - 1;
  const std::size_t hash = node.path_hash();
  for (std::size_t at = hash & mask; index_[at] != 0; at = (at + 1) & mask) {
    Slot& slot = slots_[index_[at] - 1];
    if (slot.hash == hash && slot.listing->host_dir() == node.host_path()) return &slot;
  }
  return nullptr;
}

std::size_t ListingCache::IndexPosition(std::size_t slot) const {
  constexpr std::size_t mask = kIndexSize - 1;
  std::size_t at = slots_[slot].hash & mask;
  while (index_[at] != slot + 1) at = (at + 1) & mask;
  return at;
}

void ListingCache::Unindex(std::size_t position) {
  constexpr std::size_t mask = kIndexSize - 1;
  std::size_t hole = position;
  for (std::size_t next = (hole + 1) & mask; index_[next] != 0; next = (next + 1) & mask) {
    // An entry whose own position lies at or before the hole (going round)
    // moves into it.
    const std::size_t home = slots_[index_[next] - 1].hash & mask;
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      index_[hole] = index_[next];
      hole = next;
    }
  }
  index_[hole] = 0;
}

std::shared_ptr<Listing> ListingCache::Get(const DirRef& node, int& error_number) {
  struct stat st {};
  const struct stat* known = nullptr;
  if (Slot* found = Find(*node)) {
    if (!StatDirectory(*node, st)) {
      error_number = errno;
      return nullptr;
    }
    known = &st;
    if (found->listing->StillValid(*node, StampOf(st), CoarseNow())) {
      Use(*found);
      return found->listing;
    }
    Drop(*found);
  }
  std::shared_ptr<Listing> listing = Listing::Read(node, known, error_number);
  if (!listing && error_number == ENOENT && known == nullptr) {
    // Removed since its descriptor was opened: what bears its name now.
    if (node->Reopen() < 0) {
      error_number = errno;
      return nullptr;
    }
    listing = Listing::Read(node, nullptr, error_number);
  }
  if (listing) Add(listing);
  return listing;
}

std::shared_ptr<Listing> ListingCache::Peek(const DirRef& node) {
  Slot* found = Find(*node);
  if (found == nullptr) return nullptr;
  Use(*found);
  return found->listing;
}

void ListingCache::Removed(const std::shared_ptr<Listing>& listing, std::size_t index) {
  Slot* found = Find(*listing->node());
  if (found == nullptr) return;
  struct stat st {};
  const int fd = listing->node()->Fd();
  if (found->listing != listing || fd < 0 || fstat(fd, &st) != 0) {
    Drop(*found);
    return;
  }
  // Held by the cache and the caller alone it changes in place; a search in
  // progress keeps the entries it found.
  std::shared_ptr<Listing> changed = listing.use_count() > 2 ? listing->Copy() : listing;
  entries_ -= changed->size();
  changed->Remove(index, st);
  entries_ += changed->size();
  found->listing = std::move(changed);
}

void ListingCache::Add(std::shared_ptr<Listing> listing) {
  if (Slot* old = Find(*listing->node())) Drop(*old);
  entries_ += listing->size();
  const std::size_t hash = listing->node()->path_hash();
  slots_.push_back(Slot{std::move(listing), hash, ++uses_});
  constexpr std::size_t mask = kIndexSize - 1;
  std::size_t at = hash & mask;
  while (index_[at] != 0) at = (at + 1) & mask;
  index_[at] = static_cast<std::uint8_t>(slots_.size());
  Trim();
}

void ListingCache::Drop(Slot& slot) {
  entries_ -= slot.listing->size();
  const std::size_t number = static_cast<std::size_t>(&slot - slots_.data());
  Unindex(IndexPosition(number));
  const std::size_t last = slots_.size() - 1;
  if (number != last) {
    index_[IndexPosition(last)] = static_cast<std::uint8_t>(number + 1);
    slot = std::move(slots_[last]);
  }
  slots_.pop_back();
}

void ListingCache::Trim() {
  // The least used goes first. A listing a search in progress holds stays
  // alive anyway, so it gets a second chance, once, as if just used: a tree
  // walk holds the listing of every directory it is inside and needs each
  // again to enter the next subdirectory. The newest always stays.
  const std::uint64_t newest = uses_;
  std::size_t chances = slots_.size();
  while (slots_.size() > 1 && (slots_.size() > kMaxListings || entries_ > kMaxEntries)) {
    Slot* least = nullptr;
    for (Slot& slot : slots_) {
      if (slot.used != newest && (least == nullptr || slot.used < least->used)) least = &slot;
    }
    if (chances > 0 && least->listing.use_count() > 1) {
      --chances;
      Use(*least);
      continue;
    }
    Drop(*least);
  }
}

void ListingCache::Invalidate(const DirNode& node) {
  if (Slot* found = Find(node)) Drop(*found);
}

}  // namespace pc::dosfs
