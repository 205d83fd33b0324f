#include "platform/dos/freshness.h"

#include <cstring>

#include "platform/dos/nodes.h"

namespace pc::dosfs {
namespace {

// How long after a directory's last change a listing must have begun to be
// trusted: by the coarse clock's tick where the file system keeps
// nanoseconds, by tens of milliseconds where it keeps milliseconds or
// hundredths, by whole seconds (or two, FAT) where it keeps seconds.
constexpr std::int64_t kFineSettleNs = 2'000'000;
constexpr std::int64_t kMillisecondSettleNs = 25'000'000;
constexpr std::int64_t kCoarseSettleNs = 2'500'000'000;

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

bool DirectoryStamp::operator==(const DirectoryStamp& other) const {
  return device == other.device && inode == other.inode &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

DirectoryStamp StampOf(const struct stat& st) {
  DirectoryStamp stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.modified = st.st_mtim;
  stamp.changed = st.st_ctim;
  return stamp;
}

std::int64_t SettledAt(const DirectoryStamp& stamp) {
  const auto whole = [&](long unit_ns) {
    return stamp.changed.tv_nsec % unit_ns == 0 && stamp.modified.tv_nsec % unit_ns == 0;
  };
  const std::int64_t settle_ns = whole(1'000'000'000) ? kCoarseSettleNs
                                 : whole(1'000'000)   ? kMillisecondSettleNs
                                                      : kFineSettleNs;
  return Nanoseconds(stamp.changed) + settle_ns;
}

timespec CoarseNow() {
  timespec now{};
#ifdef __EMSCRIPTEN__
  // WebAssembly's C library names the coarse clock but refuses it at run
  // time, and each question is a call out to JavaScript: the precise clock
  // at once. It is never earlier, which is all a settle test needs.
  clock_gettime(CLOCK_REALTIME, &now);
#else
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) clock_gettime(CLOCK_REALTIME, &now);
#endif
  return now;
}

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

bool StatDirectory(const DirNode& node, struct stat& st) {
  int fd = node.Fd();
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  if (st.st_nlink != 0) return true;
  // Removed since it was opened: what bears its name now, if anything.
  fd = node.Reopen();
  return fd >= 0 && fstat(fd, &st) == 0;
}

Freshness Freshness::ReadAt(const timespec& read_at, std::uint64_t generation) {
  Freshness fresh;
  fresh.read_at_ = read_at;
  fresh.generation_ = generation;
  return fresh;
}

Freshness Freshness::ReadWith(const timespec& read_at, std::uint64_t generation,
                              const DirectoryStamp& stamp) {
  Freshness fresh = ReadAt(read_at, generation);
  fresh.Judge(stamp, read_at);
  return fresh;
}

Freshness Freshness::Single(const DirectoryStamp& stamp) {
  Freshness fresh;
  fresh.Become(State::kSingle, stamp, 0);
  return fresh;
}

Freshness::Verdict Freshness::Use(const DirectoryStamp& stamp,
                                  std::optional<std::uint64_t> generation, const timespec& now) {
  if (state_ == State::kUnstamped) {
    if (generation != generation_) return Verdict::kStale;
    Judge(stamp, read_at_);
  }
  if (!(stamp == stamp_) || state_ == State::kSingle) return Verdict::kStale;
  if (state_ == State::kTrusted) return Verdict::kFresh;
  if (state_ == State::kOurChange && Nanoseconds(now) < until_ns_) return Verdict::kFresh;
  return Verdict::kConfirm;
}

void Freshness::Confirmed(const timespec& read_at) { Judge(stamp_, read_at); }

void Freshness::ChangedByUs(const DirectoryStamp& stamp) {
  // Another change in the same tick as ours would carry the same stamp: until
  // the change has settled the listing stands for the directory as we left
  // it; the first use after that reads the names once more.
  Become(State::kOurChange, stamp, SettledAt(stamp));
}

void Freshness::Judge(const DirectoryStamp& stamp, const timespec& read_at) {
  Become(SettledAt(stamp) < Nanoseconds(read_at) ? State::kTrusted : State::kUnsettled, stamp, 0);
}

void Freshness::Become(State state, const DirectoryStamp& stamp, std::int64_t until_ns) {
  state_ = state;
  stamp_ = stamp;
  until_ns_ = until_ns;
}

}  // namespace pc::dosfs
