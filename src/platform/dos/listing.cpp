#include "platform/dos/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/runtime/runtime.h"

namespace pc::dosfs {
namespace {

// How long before the listing a directory must have last changed for the
// listing to be reused. The kernel stamps a change with its coarse real-time
// clock (the one CLOCK_REALTIME_COARSE reads, ticking every few
// milliseconds), so two changes within one tick carry the same stamp, and a
// listing read in that tick could miss the second one. Once the clock has
// moved on past the last change, any later change carries a later stamp. File
// systems that keep whole seconds (or two, FAT) need whole seconds to pass.
constexpr std::int64_t kFineSettleNs = 10'000'000;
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
  const bool coarse = stamp.changed.tv_nsec == 0 && stamp.modified.tv_nsec == 0;
  const std::int64_t settle_ns = coarse ? kCoarseSettleNs : kFineSettleNs;
  return Nanoseconds(stamp.changed) + settle_ns < Nanoseconds(read_at);
}

// DOS's packed time and date of a host time, in local time as DOS kept it;
// clamped to the years a FAT date can hold (1980-2107).
void PackTimeDate(time_t t, std::uint16_t& time, std::uint16_t& date) {
  tm local{};
  if (localtime_r(&t, &local) == nullptr || local.tm_year + 1900 < 1980) {
    time = 0;
    date = (1 << 5) | 1;  // 1980-01-01
    return;
  }
  if (local.tm_year + 1900 > 2107) {
    time = (23 << 11) | (59 << 5) | 29;
    date = (127 << 9) | (12 << 5) | 31;
    return;
  }
  time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                    (std::min(local.tm_sec, 59) / 2));
  date = static_cast<std::uint16_t>(((local.tm_year + 1900 - 1980) << 9) |
                                    ((local.tm_mon + 1) << 5) | local.tm_mday);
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

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool DirectoryStamp::operator==(const DirectoryStamp& other) const {
  return device == other.device && inode == other.inode &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

void FillDetails(const struct stat& st, DirEntry& entry) {
  entry.attribute = 0;
  if (S_ISDIR(st.st_mode)) entry.attribute |= attr::kDirectory;
  if (S_ISREG(st.st_mode)) entry.attribute |= attr::kArchive;
  if ((st.st_mode & S_IWUSR) == 0) entry.attribute |= attr::kReadOnly;
  PackTimeDate(st.st_mtim.tv_sec, entry.time, entry.date);
  // A FAT size field holds 32 bits; larger host files show the largest size.
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  entry.size = S_ISREG(st.st_mode)
                   ? static_cast<std::uint32_t>(
                         std::min<std::uint64_t>(size, std::numeric_limits<std::uint32_t>::max()))
                   : 0;
  entry.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

int OpenErrorCode(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return error::kFileNotFound;
    case EMFILE:
    case ENFILE:
      return error::kTooManyOpenFiles;
    default:
      return error::kAccessDenied;
  }
}

std::string JoinHost(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::shared_ptr<Listing> Listing::Read(const std::string& host_dir, int& error_number) {
  timespec read_at{};
  clock_gettime(CLOCK_REALTIME_COARSE, &read_at);
  UniqueFd directory(open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) {
    error_number = errno;
    return nullptr;
  }
  struct stat st {};
  if (fstat(directory.get(), &st) != 0) {
    error_number = errno;
    return nullptr;
  }
  // readdir owns the descriptor it is given; the listing keeps its own.
  const int read_fd = openat(directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = read_fd >= 0 ? fdopendir(read_fd) : nullptr;
  if (dir == nullptr) {
    error_number = errno;
    if (read_fd >= 0) close(read_fd);
    return nullptr;
  }
  std::shared_ptr<Listing> listing(new Listing());
  listing->host_dir_ = host_dir;
  listing->stamp_ = StampOf(st);
  listing->trusted_ = SettledBefore(listing->stamp_, read_at);
  std::vector<HostEntry>& entries = listing->entries_;
  for (;;) {
    errno = 0;
    const dirent* e = readdir(dir);
    if (e == nullptr) break;
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    HostEntry entry;
    entry.host_name = e->d_name;
    entry.attribute = ClassifyEntry(directory.get(), e->d_name, e->d_type, entry.is_link);
    if (entry.host_name.front() == '.') entry.attribute |= attr::kHidden;
    entries.push_back(std::move(entry));
  }
  const int read_error = errno;
  closedir(dir);
  if (read_error != 0) {
    error_number = read_error;
    return nullptr;
  }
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
  if (!in_name_order_) {
    // The entries themselves are put in name order, so that a listing walks
    // memory in sequence; the indexes are rebuilt to follow them.
    std::sort(entries_.begin(), entries_.end(), [](const HostEntry& a, const HostEntry& b) {
      return a.name_template < b.name_template;
    });
    by_template_.clear();
    by_host_name_.clear();
    indexed_ = false;
    in_name_order_ = true;
  }
}

std::optional<std::size_t> Listing::FindHostName(std::string_view host_name) {
  IndexNames();
  const auto it = by_host_name_.find(host_name);
  if (it == by_host_name_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> Listing::LookUp(std::string_view component) {
  IndexNames();
  const auto by_template = by_template_.find(TemplateKey(dosname::MakeTemplate(component)));
  const bool template_found = by_template != by_template_.end();
  if (template_found &&
      dosname::EqualsIgnoringCase(entries_[by_template->second].short_name, component)) {
    return by_template->second;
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
  if (template_found) return by_template->second;
  return std::nullopt;
}

std::shared_ptr<Listing> ListingCache::Get(const std::string& host_dir, int& error_number) {
  struct stat st {};
  if (stat(host_dir.c_str(), &st) != 0) {
    error_number = errno;
    return nullptr;
  }
  if (!S_ISDIR(st.st_mode)) {
    error_number = ENOTDIR;
    return nullptr;
  }
  const DirectoryStamp stamp = StampOf(st);
  for (auto it = recent_.begin(); it != recent_.end(); ++it) {
    if ((*it)->host_dir() != host_dir) continue;
    if ((*it)->stamp() == stamp) {
      recent_.splice(recent_.begin(), recent_, it);
      return recent_.front();
    }
    entries_ -= (*it)->size();
    recent_.erase(it);
    break;
  }
  std::shared_ptr<Listing> listing = Listing::Read(host_dir, error_number);
  if (listing && listing->trusted()) {
    recent_.push_front(listing);
    entries_ += listing->size();
    Trim();
  }
  return listing;
}

void ListingCache::Trim() {
  while (recent_.size() > 1 && (recent_.size() > kMaxListings || entries_ > kMaxEntries)) {
    entries_ -= recent_.back()->size();
    recent_.pop_back();
  }
}

void ListingCache::Invalidate(const std::string& host_dir) {
  for (auto it = recent_.begin(); it != recent_.end(); ++it) {
    if ((*it)->host_dir() == host_dir) {
      entries_ -= (*it)->size();
      recent_.erase(it);
      return;
    }
  }
}

}  // namespace pc::dosfs
