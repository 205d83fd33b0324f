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
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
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
template <typename Batch, typename Each>
int ForEachEntry(int fd, Batch batch, Each each) {
  alignas(dirent64) std::array<char, 32 * 1024> buffer;
  for (;;) {
    const ssize_t got = getdents64(fd, buffer.data(), buffer.size());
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
  struct stat st {};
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

std::uint64_t EntryPrint(const HostEntry& e) { return EntryPrint(e.host_name, e.inode, e.type); }

}  // namespace

bool DirectoryStamp::operator==(const DirectoryStamp& other) const {
  return device == other.device && inode == other.inode &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

std::size_t TemplateIndex::Hash(const dosname::Template& t) { return dosname::TemplateHash(t); }

template <typename At>
bool TemplateIndex::Build(std::size_t count, At at) {
  std::size_t capacity = 16;
  while (capacity < 2 * count) capacity *= 2;
  slots_.assign(capacity, 0);
  const std::size_t mask = capacity - 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    const dosname::Template& t = at(i);
    for (std::size_t slot = Hash(t) & mask;; slot = (slot + 1) & mask) {
      if (slots_[slot] == 0) {
        slots_[slot] = i + 1;
        break;
      }
      if (dosname::SameTemplate(at(slots_[slot] - 1), t)) {
        slots_.clear();
        return false;
      }
    }
  }
  return true;
}

template <typename At>
std::optional<std::uint32_t> TemplateIndex::Find(const dosname::Template& t, At at) const {
  if (slots_.empty()) return std::nullopt;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = Hash(t) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    if (dosname::SameTemplate(at(slots_[slot] - 1), t)) return slots_[slot] - 1;
  }
  return std::nullopt;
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
  std::shared_ptr<Listing> listing(new Listing());
  listing->node_ = node;
  listing->generation_ = node->generation();
  listing->read_at_ = read_at;
  listing->cached_ = true;
  if (st != nullptr) {
    listing->stamped_ = true;
    listing->stamp_ = StampOf(*st);
    listing->trusted_ = SettledBefore(listing->stamp_, read_at);
  }
  std::vector<HostEntry>& entries = listing->entries_;
  std::uint64_t content = 0;
  const int read_error = ForEachEntry(
      fd,
      [&](std::size_t buffer_bytes) {
        // Room for the names of the next buffer at once (a record takes 24
        // bytes or more; most of ours take 32), instead of growing by steps.
        entries.reserve(entries.size() + buffer_bytes / 32 + 1);
      },
      [&](const char* name, std::uint64_t inode, unsigned char type) {
        HostEntry& entry = entries.emplace_back();
        entry.host_name = name;
        entry.type = type;
        entry.inode = inode;
        content += EntryPrint(entry);
        entry.attribute = ClassifyEntry(fd, name, type, entry.is_link, entry.target);
        if (entry.is_link) listing->has_links_ = true;
        if (name[0] == '.') entry.attribute |= attr::kHidden;
      });
  if (read_error != 0) {
    error_number = read_error;
    return nullptr;
  }
  listing->content_ = content;
  listing->read_count_ = entries.size();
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
  std::shared_ptr<Listing> listing(new Listing());
  listing->node_ = node;
  listing->stamped_ = true;
  listing->stamp_ = StampOf(st);
  HostEntry entry;
  entry.host_name = name;
  entry.inode = entry_st.st_ino;
  entry.attribute = ClassifyEntry(fd, name.c_str(), DT_UNKNOWN, entry.is_link, entry.target);
  if (name.front() == '.') entry.attribute |= attr::kHidden;
  listing->entries_.push_back(std::move(entry));
  listing->Name();
  return listing;
}

std::shared_ptr<Listing> Listing::Copy() const {
  std::shared_ptr<Listing> copy(new Listing());
  copy->node_ = node_;
  copy->generation_ = generation_;
  copy->read_at_ = read_at_;
  copy->stamped_ = stamped_;
  copy->stamp_ = stamp_;
  copy->cached_ = cached_;
  copy->trusted_ = trusted_;
  copy->grace_until_ns_ = grace_until_ns_;
  copy->has_links_ = has_links_;
  copy->content_ = content_;
  copy->read_count_ = read_count_;
  copy->entries_ = entries_;
  for (HostEntry& e : copy->entries_) e.details_known = false;
  return copy;
}

void Listing::Remove(std::size_t index, const struct stat& st) {
  content_ -= EntryPrint(entries_[index]);
  --read_count_;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  details_.clear();
  ForgetIndexes();
  // A directory change: every entry is named, and its details read, as after
  // a fresh read.
  for (HostEntry& e : entries_) e.details_known = false;
  Name();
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
  // differ only in case, which equal templates tell.
  bool all_short = true;
  for (HostEntry& e : entries_) {
    if (!dosname::ShortNameTemplate(e.host_name, e.name_template)) {
      all_short = false;
      break;
    }
  }
  if (all_short) {
    bool twins = false;
    if (entries_.size() <= kScannedEntries) {
      for (std::size_t i = 0; i < entries_.size() && !twins; ++i) {
        for (std::size_t j = i + 1; j < entries_.size(); ++j) {
          if (dosname::SameTemplate(entries_[i].name_template, entries_[j].name_template)) {
            twins = true;
            break;
          }
        }
      }
    } else {
      twins = !by_template_.Build(
          entries_.size(),
          [&](std::uint32_t i) -> const dosname::Template& { return entries_[i].name_template; });
    }
    if (!twins) {
      for (HostEntry& e : entries_) e.short_name = dosname::TemplateName(e.name_template);
      return;
    }
  }
  std::vector<std::string_view> names;
  names.reserve(entries_.size());
  for (const HostEntry& e : entries_) names.push_back(e.host_name);
  std::vector<dosname::Template> templates;
  const std::vector<bool> named = dosname::AssignShortNameTemplates(names, templates);
  names.clear();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!named[i]) continue;
    if (kept != i) entries_[kept] = std::move(entries_[i]);
    entries_[kept].name_template = templates[i];
    entries_[kept].short_name = dosname::TemplateName(templates[i]);
    ++kept;
  }
  entries_.resize(kept);
  by_template_.Clear();
}

void Listing::ForgetIndexes() {
  by_template_.Clear();
  by_host_name_.clear();
  order_.clear();
  ordered_ = false;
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
  return JoinHost(host_dir(), entries_[index].host_name);
}

const DirEntry& Listing::Details(std::size_t index) {
  HostEntry& e = entries_[index];
  if (details_.size() != entries_.size()) details_.resize(entries_.size());
  DirEntry& d = details_[index];
  if (e.details_known) return d;
  d = DirEntry();
  struct stat st {};
  const char* name = e.host_name.c_str();
  const int fd = node_->Fd();
  if (fd >= 0 &&
      (fstatat(fd, name, &st, 0) == 0 || fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)) {
    FillDetails(st, d, &packed_time_);
    if (S_ISLNK(st.st_mode)) d.size = 0;  // a link to nothing
  }
  // The kind is the one the entry was listed and filtered with.
  d.attribute = static_cast<std::uint8_t>((d.attribute & attr::kReadOnly) | e.attribute);
  d.name = e.short_name;
  d.is_link = e.is_link;
  e.details_known = true;
  return d;
}

FileId Listing::ListedId(std::size_t index) const {
  const HostEntry& e = entries_[index];
  if (e.is_link) return e.target;
  return FileId{static_cast<std::uint64_t>(stamp_.device), e.inode};
}

const std::vector<std::uint32_t>& Listing::NameOrder() {
  if (ordered_) return order_;
  ordered_ = true;
  // Templates and indexes are sorted, the entries stay where they are. A
  // template is ASCII, so its bytes read as a big-endian number (8 bytes,
  // then 3) order as the template does.
  struct Key {
    std::uint64_t name = 0;
    std::uint32_t extension = 0;
    std::uint32_t index = 0;
  };
  // A directory's worth of keys fits on the stack; a large one has them made.
  constexpr std::size_t kStackKeys = 64;
  std::array<Key, kStackKeys> stack_keys;
  std::vector<Key> heap_keys;
  if (entries_.size() > kStackKeys) heap_keys.resize(entries_.size());
  const std::span<Key> keys = entries_.size() > kStackKeys
                                  ? std::span<Key>(heap_keys)
                                  : std::span<Key>(stack_keys.data(), entries_.size());
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    const dosname::Template& t = entries_[i].name_template;
    Key& key = keys[i];
    std::uint64_t name = 0;
    std::memcpy(&name, t.data(), sizeof name);
    // The first byte the highest (GCC's and clang's byte swap).
    key.name = std::endian::native == std::endian::little ? __builtin_bswap64(name) : name;
    key.extension = static_cast<std::uint32_t>(static_cast<unsigned char>(t[8])) << 16 |
                    static_cast<std::uint32_t>(static_cast<unsigned char>(t[9])) << 8 |
                    static_cast<unsigned char>(t[10]);
    key.index = i;
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.name != b.name ? a.name < b.name : a.extension < b.extension;
  });
  order_.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) order_[i] = keys[i].index;
  return order_;
}

std::optional<std::size_t> Listing::FindHostName(std::string_view host_name) {
  if (entries_.size() <= kScannedEntries) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].host_name == host_name) return i;
    }
    return std::nullopt;
  }
  if (by_host_name_.empty()) {
    by_host_name_.reserve(entries_.size());
    for (std::uint32_t i = 0; i < entries_.size(); ++i)
      by_host_name_.emplace(entries_[i].host_name, i);
  }
  const auto it = by_host_name_.find(host_name);
  if (it == by_host_name_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> Listing::FindTemplate(const dosname::Template& name_template) {
  const auto at = [&](std::uint32_t i) -> const dosname::Template& {
    return entries_[i].name_template;
  };
  if (entries_.size() > kScannedEntries &&
      (by_template_.built() || by_template_.Build(entries_.size(), at))) {
    if (auto found = by_template_.Find(name_template, at)) return *found;
    return std::nullopt;
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (dosname::SameTemplate(entries_[i].name_template, name_template)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> Listing::FindShortName(std::string_view short_name) {
  const std::optional<std::size_t> found = FindTemplate(dosname::MakeTemplate(short_name));
  if (found && dosname::EqualsIgnoringCase(entries_[*found].short_name, short_name)) return found;
  return std::nullopt;
}

std::optional<std::size_t> Listing::LookUp(std::string_view component) {
  const std::optional<std::size_t> by_template = FindTemplate(dosname::MakeTemplate(component));
  if (by_template && dosname::EqualsIgnoringCase(entries_[*by_template].short_name, component)) {
    return by_template;
  }
  if (auto exact = FindHostName(component)) return exact;
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (dosname::EqualsIgnoringCase(entries_[i].host_name, component) &&
        (!best || entries_[i].host_name < entries_[*best].host_name)) {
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
  if (read_error != 0 || content != content_ || count != read_count_) return false;
  // The same entries; their details are read afresh, as a new listing's would be.
  for (HostEntry& e : entries_) e.details_known = false;
  trusted_ = SettledBefore(stamp_, read_at);
  return true;
}

std::shared_ptr<Listing> ListingCache::Get(const DirRef& node, int& error_number) {
  struct stat st {};
  const struct stat* known = nullptr;
  if (const auto found = by_dir_.find(node->host_path()); found != by_dir_.end()) {
    if (!StatDirectory(*node, st)) {
      error_number = errno;
      return nullptr;
    }
    known = &st;
    const Position it = found->second;
    if ((*it)->StillValid(*node, StampOf(st), CoarseNow())) {
      recent_.splice(recent_.begin(), recent_, it);
      return recent_.front();
    }
    Drop(it);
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
  const auto found = by_dir_.find(node->host_path());
  if (found == by_dir_.end()) return nullptr;
  recent_.splice(recent_.begin(), recent_, found->second);
  return recent_.front();
}

void ListingCache::Removed(const std::shared_ptr<Listing>& listing, std::size_t index) {
  const auto found = by_dir_.find(listing->host_dir());
  if (found == by_dir_.end()) return;
  const Position it = found->second;
  struct stat st {};
  const int fd = listing->node()->Fd();
  if (*it != listing || fd < 0 || fstat(fd, &st) != 0) {
    Drop(it);
    return;
  }
  // Held by the cache and the caller alone it changes in place; a search in
  // progress keeps the entries it found.
  std::shared_ptr<Listing> changed = listing.use_count() > 2 ? listing->Copy() : listing;
  entries_ -= changed->size();
  changed->Remove(index, st);
  entries_ += changed->size();
  *it = std::move(changed);
}

void ListingCache::Add(std::shared_ptr<Listing> listing) {
  entries_ += listing->size();
  recent_.push_front(std::move(listing));
  const std::string_view dir = recent_.front()->host_dir();
  if (const auto found = by_dir_.find(dir); found != by_dir_.end()) Drop(found->second);
  by_dir_.emplace(dir, recent_.begin());
  Trim();
}

void ListingCache::Drop(Position it) {
  entries_ -= (*it)->size();
  by_dir_.erase((*it)->host_dir());
  recent_.erase(it);
}

void ListingCache::Trim() {
  while (recent_.size() > 1 && (recent_.size() > kMaxListings || entries_ > kMaxEntries)) {
    Drop(std::prev(recent_.end()));
  }
}

void ListingCache::Invalidate(const std::string& host_dir) {
  if (const auto found = by_dir_.find(host_dir); found != by_dir_.end()) Drop(found->second);
}

}  // namespace pc::dosfs
