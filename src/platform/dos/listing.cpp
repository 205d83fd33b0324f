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

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// getdents64 into `buffer`. Emscripten declares it over its own dirent
// (which has dirent64's layout) rather than over plain bytes.
ssize_t ReadEntries(int fd, char* buffer, std::size_t size) {
#ifdef __EMSCRIPTEN__
  return getdents64(fd, reinterpret_cast<struct dirent*>(buffer), size);
#else
  return getdents64(fd, buffer, size);
#endif
}

// Calls `each(name, inode, type)` for every entry but "." and ".." of the
// directory open as `fd`, from where its position stands; 0, or the errno of
// a failed read. getdents64 straight into a buffer, so that a listing costs
// the open and the reads alone, and the descriptor stays ours for fstatat.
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

// Reserves room for `size` elements in `v`, growing its capacity at least
// twofold when it has to grow.
template <typename Container>
void GrowFor(Container& v, std::size_t size) {
  if (size > v.capacity()) v.reserve(std::max(size, 2 * v.capacity()));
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
// bytes, then 3) above its index, in two 64-bit halves that compare as one
// 128-bit number.
struct OrderKey {
  std::uint64_t high = 0;  // the template's first 8 bytes
  std::uint64_t low = 0;   // its last 3 bytes, then the entry's index
  bool operator<(const OrderKey& other) const {
    return high != other.high ? high < other.high : low < other.low;
  }
};
// The low half holds the template's 3 last bytes above a 32-bit index.
constexpr int kIndexBits = 32;
static_assert(sizeof(dosname::Template) == 8 + 3, "a template is 8 name and 3 extension bytes");
static_assert(3 * 8 + kIndexBits <= 64, "extension and index fit the low half");
static_assert(sizeof(OrderKey) == 16, "two keys of a directory sort as pairs of words");

OrderKey MakeOrderKey(const dosname::Template& t, std::uint32_t index) {
  // A template is ASCII, so its bytes read as a big-endian number order as
  // the template does.
  std::uint64_t name = 0;
  std::memcpy(&name, t.data(), sizeof name);
  if constexpr (std::endian::native == std::endian::little) name = __builtin_bswap64(name);
  const std::uint64_t extension =
      static_cast<std::uint64_t>(static_cast<unsigned char>(t[8])) << 16 |
      static_cast<std::uint64_t>(static_cast<unsigned char>(t[9])) << 8 |
      static_cast<unsigned char>(t[10]);
  return OrderKey{name, extension << kIndexBits | index};
}
std::uint32_t IndexOf(const OrderKey& key) { return static_cast<std::uint32_t>(key.low); }
bool SameOrderTemplate(const OrderKey& a, const OrderKey& b) {
  return a.high == b.high && (a.low >> kIndexBits) == (b.low >> kIndexBits);
}

}  // namespace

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
  listing->freshness_ = st != nullptr
                            ? Freshness::ReadWith(read_at, node->generation(), StampOf(*st))
                            : Freshness::ReadAt(read_at, node->generation());
  error_number = listing->ReadEntries(fd);
  if (error_number != 0) return nullptr;
  return listing;
}

std::shared_ptr<Listing> Listing::ReadAhead(int fd, int& error_number) {
  auto listing = std::make_shared<Listing>(Token{});
  error_number = listing->ReadEntries(fd);
  if (error_number != 0) return nullptr;
  return listing;
}

void Listing::Attach(const DirRef& node, const DirectoryStamp& stamp, const timespec& read_at) {
  node_ = node;
  freshness_ = Freshness::ReadWith(read_at, node->generation(), stamp);
}

int Listing::ReadEntries(int fd) {
  const int read_error = ForEachEntry(
      fd,
      [&](std::size_t buffer_bytes) {
        // Room for the next buffer's entries and names at once (a record
        // takes 24 bytes or more, of which 19 are not the name; most of ours
        // take 32), instead of growing by steps; and at least twice the room
        // there was, so that a large directory is not copied once a buffer.
        GrowFor(entries_, entries_.size() + buffer_bytes / 32 + 1);
        GrowFor(names_, names_.size() + buffer_bytes / 2);
      },
      [&](const char* name, std::uint64_t inode, unsigned char type) {
        HostEntry& entry = AddEntry(name);
        entry.type = type;
        entry.inode = inode;
        entry.attribute = ClassifyEntry(fd, name, type, entry.is_link, entry.target);
        if (entry.is_link) has_links_ = true;
        if (name[0] == '.') entry.attribute |= attr::kHidden;
      });
  if (read_error != 0) return read_error;
  Name();
  return 0;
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
  listing->freshness_ = Freshness::Single(StampOf(st));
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
  return std::make_shared<Listing>(Token{}, *this);
}

void Listing::Remove(std::size_t index, const struct stat& st) {
  const bool names_stay = plain_ || NamedAloneAsItself(index);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  details_.clear();
  by_host_name_.map.clear();
  // A directory change: every entry is named, and its details read, as after
  // a fresh read. Where the entry gone leaves every other name as it was,
  // the order only loses the entry.
  for (HostEntry& e : entries_) e.details_known = false;
  if (names_stay) {
    const auto at = std::find(order_.begin(), order_.end(), static_cast<std::uint32_t>(index));
    if (at != order_.end()) order_.erase(at);
    for (std::uint32_t& i : order_) {
      if (i > index) --i;
    }
  } else {
    order_.clear();
    Name();
  }
  freshness_.ChangedByUs(StampOf(st));
}

bool Listing::NamedAloneAsItself(std::size_t index) const {
  // Its 8.3 name is its host name's own, with no '~' (no alias was ever
  // kept from it) and no byte past ASCII (no code page form could be it);
  // and no other host name has that 8.3 form (no case twin waits for it).
  // Then naming the rest without it gives each the name it has: a directory
  // of many long names loses its work file without being named again.
  const dosname::Template& name = entries_[index].name_template;
  dosname::Template own;
  if (!dosname::ShortNameTemplate(HostName(index), own) || !(own == name)) return false;
  for (const char c : name) {
    if (c == '~' || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    dosname::Template other;
    if (i != index && dosname::ShortNameTemplate(HostName(i), other) && other == name) return false;
  }
  return true;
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
  const std::optional<std::uint64_t> generation =
      &node == node_.get() ? std::optional<std::uint64_t>(node.generation()) : std::nullopt;
  switch (freshness_.Use(stamp, generation, now)) {
    case Freshness::Verdict::kFresh:
      return true;
    case Freshness::Verdict::kConfirm:
      return Confirm();
    case Freshness::Verdict::kStale:
      break;
  }
  return false;
}

FileId Listing::DirectoryId() {
  if (freshness_.stamp() == nullptr) {
    struct stat st {};
    const int fd = node_->Fd();
    if (fd < 0 || fstat(fd, &st) != 0) return FileId{};
    freshness_.Use(StampOf(st), node_->generation(), CoarseNow());
  }
  const DirectoryStamp* stamp = freshness_.stamp();
  if (stamp == nullptr) return FileId{};
  return FileId{static_cast<std::uint64_t>(stamp->device), static_cast<std::uint64_t>(stamp->inode)};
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
  const DirectoryStamp* stamp = freshness_.stamp();
  return FileId{stamp != nullptr ? static_cast<std::uint64_t>(stamp->device) : 0, e.inode};
}

bool Listing::Order() {
  // Keys are sorted, the entries stay where they are.
  // A directory's worth of keys fits on the stack; a large one has them made.
  constexpr std::size_t kStackKeys = 64;
  std::array<OrderKey, kStackKeys> stack_keys;
  std::vector<OrderKey> heap_keys;
  if (entries_.size() > kStackKeys) heap_keys.resize(entries_.size());
  const std::span<OrderKey> keys = entries_.size() > kStackKeys
                                       ? std::span<OrderKey>(heap_keys)
                                       : std::span<OrderKey>(stack_keys.data(), entries_.size());
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    keys[i] = MakeOrderKey(entries_[i].name_template, i);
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
  auto& by_name = by_host_name_.map;
  if (by_name.empty()) {
    by_name.reserve(entries_.size());
    for (std::uint32_t i = 0; i < entries_.size(); ++i) by_name.emplace(HostName(i), i);
  }
  const auto it = by_name.find(host_name);
  if (it == by_name.end()) return std::nullopt;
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
  if (has_links_) return false;  // a link's target may have changed kind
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
  freshness_.Confirmed(read_at);
  return true;
}

std::uint64_t Listing::ListedPrint() const {
  std::uint64_t print = dropped_print_;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    print += EntryPrint(HostName(i), entries_[i].inode, entries_[i].type);
  }
  return print;
}

}  // namespace pc::dosfs
