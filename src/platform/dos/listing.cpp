#include "platform/dos/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>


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

bool SettledBefore(const DirectoryStamp& stamp, const timespec& read_at) {
  const auto whole = [&](long unit_ns) {
    return stamp.changed.tv_nsec % unit_ns == 0 && stamp.modified.tv_nsec % unit_ns == 0;
  };
  const std::int64_t settle_ns = whole(1'000'000'000) ? kCoarseSettleNs
                                 : whole(1'000'000)   ? kMillisecondSettleNs
                                                      : kFineSettleNs;
  return Nanoseconds(stamp.changed) + settle_ns < Nanoseconds(read_at);
}

// A fingerprint of what the host listed, in its order: names, inode numbers
// and kinds. An unchanged directory lists the same way again.
class ContentHash {
 public:
  void Add(const char* name, std::uint64_t inode, unsigned char type) {
    Mix(name, std::strlen(name) + 1);
    Mix(&inode, sizeof inode);
    Mix(&type, sizeof type);
  }
  std::uint64_t value() const { return hash_; }

 private:
  // FNV-1a, 64 bits.
  void Mix(const void* data, std::size_t size_bytes) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size_bytes; ++i) {
      hash_ = (hash_ ^ bytes[i]) * 0x100000001b3ULL;
    }
  }
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Calls `each(name, inode, type)` for every entry but "." and ".." of the
// directory open as `fd`, from where its position stands; 0, or the errno of
// a failed read. getdents64 straight into a buffer, so that a listing costs
// the open and the reads alone, and the descriptor stays ours for fstatat.
template <typename Each>
int ForEachEntry(int fd, Each each) {
  alignas(dirent64) std::array<char, 32 * 1024> buffer;
  for (;;) {
    const ssize_t got = getdents64(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t offset = 0; offset < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + offset);
      offset += e->d_reclen;
      if (!IsDotOrDotDot(e->d_name)) each(e->d_name, static_cast<std::uint64_t>(e->d_ino), e->d_type);
    }
  }
}

// The attribute an entry shows before its details are read: directory
// (links followed), archive for a file, hidden for a dot name. A link whose
// target is missing shows as a file.
std::uint8_t ClassifyEntry(int directory_fd, const char* name, unsigned char type,
                           bool& is_link) {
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
    if (S_ISDIR(st.st_mode)) return attr::kDirectory;
    return S_ISREG(st.st_mode) ? attr::kArchive : 0;
  }
  if (type == DT_DIR) return attr::kDirectory;
  return type == DT_REG ? attr::kArchive : 0;
}

std::string TemplateKey(const dosname::Template& t) { return std::string(t.data(), t.size()); }

}  // namespace

bool DirectoryStamp::operator==(const DirectoryStamp& other) const {
  return device == other.device && inode == other.inode &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

std::shared_ptr<Listing> Listing::Read(const std::string& host_dir, int& error_number,
                                       const struct stat* known) {
  timespec read_at{};
  clock_gettime(CLOCK_REALTIME_COARSE, &read_at);
  UniqueFd directory(open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) {
    error_number = errno;
    return nullptr;
  }
  // A status taken just before the open will do: if the directory changed in
  // between, the next look at it sees a stamp other than this one and reads
  // it again.
  struct stat st {};
  if (known != nullptr) {
    st = *known;
  } else if (fstat(directory.get(), &st) != 0) {
    error_number = errno;
    return nullptr;
  }
  std::shared_ptr<Listing> listing(new Listing());
  listing->host_dir_ = host_dir;
  listing->stamp_ = StampOf(st);
  listing->trusted_ = SettledBefore(listing->stamp_, read_at);
  std::vector<HostEntry>& entries = listing->entries_;
  ContentHash content;
  const int read_error = ForEachEntry(
      directory.get(), [&](const char* name, std::uint64_t inode, unsigned char type) {
        content.Add(name, inode, type);
        HostEntry entry;
        entry.host_name = name;
        entry.attribute = ClassifyEntry(directory.get(), name, type, entry.is_link);
        if (entry.is_link) listing->has_links_ = true;
        if (entry.host_name.front() == '.') entry.attribute |= attr::kHidden;
        entries.push_back(std::move(entry));
      });
  if (read_error != 0) {
    error_number = read_error;
    return nullptr;
  }
  listing->content_ = content.value();
  listing->read_count_ = entries.size();
  listing->directory_ = std::move(directory);
  listing->Name();
  return listing;
}

std::shared_ptr<Listing> Listing::ReadOne(const std::string& host_dir,
                                          std::string_view host_name) {
  UniqueFd directory(open(host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const std::string name(host_name);
  struct stat st {};
  if (!directory.valid() || name.empty() || name.find('/') != std::string::npos ||
      fstat(directory.get(), &st) != 0) {
    return nullptr;
  }
  struct stat entry_st {};
  if (fstatat(directory.get(), name.c_str(), &entry_st, AT_SYMLINK_NOFOLLOW) != 0) return nullptr;
  std::shared_ptr<Listing> listing(new Listing());
  listing->host_dir_ = host_dir;
  listing->stamp_ = StampOf(st);
  HostEntry entry;
  entry.host_name = name;
  entry.attribute = ClassifyEntry(directory.get(), name.c_str(), DT_UNKNOWN, entry.is_link);
  if (name.front() == '.') entry.attribute |= attr::kHidden;
  listing->entries_.push_back(std::move(entry));
  listing->directory_ = std::move(directory);
  listing->Name();
  return listing;
}

// Entries left without a name (no alias left) are dropped: DOS could not
// show them.
void Listing::Name() {
  std::vector<std::string_view> names;
  names.reserve(entries_.size());
  for (const HostEntry& e : entries_) names.push_back(e.host_name);
  std::vector<std::string> short_names = dosname::AssignShortNames(names);
  names.clear();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (short_names[i].empty()) continue;
    if (kept != i) entries_[kept] = std::move(entries_[i]);
    entries_[kept].short_name = std::move(short_names[i]);
    entries_[kept].name_template = dosname::MakeTemplate(entries_[kept].short_name);
    ++kept;
  }
  entries_.resize(kept);
}

void Listing::IndexNames() {
  if (indexed_) return;
  indexed_ = true;
  by_template_.reserve(entries_.size());
  by_host_name_.reserve(entries_.size());
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    by_template_.emplace(TemplateKey(entries_[i].name_template), i);
    by_host_name_.emplace(entries_[i].host_name, i);
  }
}

std::string Listing::HostPathOf(std::size_t index) const {
  return JoinHost(host_dir_, entries_[index].host_name);
}

const DirEntry& Listing::Details(std::size_t index) {
  HostEntry& e = entries_[index];
  if (e.details_known) return e.details;
  DirEntry& d = e.details;
  struct stat st {};
  const char* name = e.host_name.c_str();
  if (fstatat(directory_.get(), name, &st, 0) == 0 ||
      fstatat(directory_.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    FillDetails(st, d);
    if (S_ISLNK(st.st_mode)) d.size = 0;  // a link to nothing
  }
  // The kind is the one the entry was listed and filtered with.
  d.attribute = static_cast<std::uint8_t>((d.attribute & attr::kReadOnly) | e.attribute);
  d.name = e.short_name;
  d.host_path = HostPathOf(index);
  d.is_link = e.is_link;
  e.details_known = true;
  return d;
}

void Listing::PutInNameOrder() {
  if (in_name_order_) return;
  in_name_order_ = true;
  // The entries themselves are put in name order, so that a listing walks
  // memory in sequence; the order is found on indexes and the entries moved
  // once. The lookup tables are rebuilt to follow them.
  std::vector<std::uint32_t> order(entries_.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return entries_[a].name_template < entries_[b].name_template;
  });
  std::vector<HostEntry> sorted;
  sorted.reserve(entries_.size());
  for (std::uint32_t i : order) sorted.push_back(std::move(entries_[i]));
  entries_ = std::move(sorted);
  by_template_.clear();
  by_host_name_.clear();
  indexed_ = false;
}

std::optional<std::size_t> Listing::FindHostName(std::string_view host_name) {
  if (entries_.size() <= kScannedEntries) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].host_name == host_name) return i;
    }
    return std::nullopt;
  }
  IndexNames();
  const auto it = by_host_name_.find(host_name);
  if (it == by_host_name_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> Listing::FindTemplate(const dosname::Template& name_template) {
  if (entries_.size() <= kScannedEntries) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].name_template == name_template) return i;
    }
    return std::nullopt;
  }
  IndexNames();
  const auto it = by_template_.find(TemplateKey(name_template));
  if (it == by_template_.end()) return std::nullopt;
  return it->second;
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
  if (has_links_ || !directory_.valid()) return false;  // a link's target may have changed kind
  timespec read_at{};
  clock_gettime(CLOCK_REALTIME_COARSE, &read_at);
  struct stat st {};
  if (fstat(directory_.get(), &st) != 0 || !(StampOf(st) == stamp_)) return false;
  if (lseek(directory_.get(), 0, SEEK_SET) != 0) return false;
  ContentHash content;
  std::size_t count = 0;
  const int read_error =
      ForEachEntry(directory_.get(), [&](const char* name, std::uint64_t inode, unsigned char type) {
        content.Add(name, inode, type);
        ++count;
      });
  if (read_error != 0 || content.value() != content_ || count != read_count_) return false;
  // The same entries; their details are read afresh, as a new listing's would be.
  for (HostEntry& e : entries_) e.details_known = false;
  trusted_ = SettledBefore(stamp_, read_at);
  return true;
}

std::shared_ptr<Listing> ListingCache::Get(const std::string& host_dir, int& error_number,
                                           const struct stat* known) {
  struct stat st {};
  if (known != nullptr) {
    st = *known;
  } else if (stat(host_dir.c_str(), &st) != 0) {
    error_number = errno;
    return nullptr;
  }
  if (!S_ISDIR(st.st_mode)) {
    error_number = ENOTDIR;
    return nullptr;
  }
  const DirectoryStamp stamp = StampOf(st);
  if (const auto found = by_dir_.find(host_dir); found != by_dir_.end()) {
    const auto it = found->second;
    // A listing read while the directory was still changing is confirmed by
    // reading the directory's names again before it is used.
    if ((*it)->stamp() == stamp && ((*it)->trusted() || (*it)->Confirm())) {
      recent_.splice(recent_.begin(), recent_, it);
      return recent_.front();
    }
    Drop(it);
  }
  std::shared_ptr<Listing> listing = Listing::Read(host_dir, error_number, &st);
  if (listing) {
    recent_.push_front(listing);
    by_dir_[listing->host_dir()] = recent_.begin();
    entries_ += listing->size();
    Trim();
  }
  return listing;
}

void ListingCache::Drop(std::list<std::shared_ptr<Listing>>::iterator it) {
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
