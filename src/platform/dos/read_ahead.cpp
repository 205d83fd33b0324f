/*
 * A background worker opens and reads directories a walk is expected to enter before it enters
 * them. Hint puts paths at the front of a window deque, Work reads the first queued entry within
 * the Near part of it, and Take finds the entry for the path being entered, drops the entries
 * before it, waits while it is being read and hands over its result. One mutex guards the window,
 * counts and flags; work_ wakes the worker, done_ wakes Take or Settle. Descriptors and listings
 * no longer wanted are closed only after the lock is let go.
 */
#include "platform/dos/read_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/dos/freshness.h"

namespace pc::dosfs {

ReadAhead::ReadAhead() : worker_([this] { Work(); }) {}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock so the worker's wait predicate sees it; a read in progress finishes
    // before join returns.
    stop_ = true;
  }
  work_.notify_one();
  worker_.join();
}

// False when unset, empty or "0"; nothing for any value other than "1"; for "1", true only with
// more than one usable CPU, by affinity mask, else by hardware_concurrency.
std::optional<bool> ReadAhead::FromEnvironment() {
  const char* set = std::getenv("PC_READAHEAD");
  const std::string_view value = set != nullptr ? set : "";
  if (value.empty() || value == "0") return false;
  if (value != "1") return std::nullopt;
  // A single core has no time to spare for reading ahead.
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return CPU_COUNT(&cpus) > 1;
  return std::thread::hardware_concurrency() > 1;
}

void ReadAhead::Hint(UniqueFd parent_fd, const std::vector<std::string>& next) {
  if (next.empty()) return;
  // One shared parent descriptor for all entries of this hint; it closes when the last entry
  // holding it is demoted or removed.
  auto parent = std::make_shared<UniqueFd>(std::move(parent_fd));
  std::vector<AheadListing> forgotten;  // closed once the lock is let go
  {
    const std::lock_guard lock(mutex_);
    // Pushing from the back keeps hint order: hints {a, b} leave the window as a, b, then older
    // entries.
    for (std::size_t i = next.size(); i-- > 0;) {
      Entry entry;
      entry.id = ++next_id_;
      entry.host_path = next[i];
      entry.parent = parent;
      window_.push_front(std::move(entry));
    }
    // Results of entries the new hints pushed out of Near return to queued, read again if they
    // come near.
    for (auto it = window_.begin(); it != window_.end(); ++it) {
      if (Near(it) || it->state != State::kRead) continue;
      ++counts_.dropped;
      forgotten.push_back(std::move(it->result));
      it->result = AheadListing();
      it->state = State::kQueued;
    }
    // Only Near entries keep a parent; one that comes near later without it is read by its whole
    // path.
    Demote();
    if (!worker_waiting_) return;
  }
  work_.notify_one();
}

void ReadAhead::Demote() {
  for (auto it = window_.begin(); it != window_.end(); ++it) {
    if (!Near(it)) it->parent.reset();
  }
}

std::optional<AheadListing> ReadAhead::Take(const std::string& host_path) {
  std::deque<Entry> passed;  // closed once the lock is let go
  std::optional<AheadListing> taken;
  {
    std::unique_lock lock(mutex_);
    const auto at = std::find_if(window_.begin(), window_.end(), [&](const Entry& entry) {
      return entry.host_path == host_path;
    });
    // An unknown path leaves the window untouched.
    if (at == window_.end()) return std::nullopt;
    // The walk passed over what it was to enter before this one.
    for (auto it = window_.begin(); it != at; ++it) {
      if (it->state == State::kRead) ++counts_.dropped;
      passed.push_back(std::move(*it));
    }
    window_.erase(window_.begin(), at);
    taker_waiting_ = true;
    // Waits only while the worker reads this entry; a queued or failed one ends the wait with no
    // result.
    done_.wait(lock, [&] { return window_.front().state != State::kReading; });
    taker_waiting_ = false;
    Entry& entry = window_.front();
    if (entry.state == State::kRead) {
      taken = std::move(entry.result);
      ++counts_.taken;
    }
    window_.pop_front();
    // Another directory has come within reach.
    if (!worker_waiting_) return taken;
  }
  work_.notify_one();
  return taken;
}

void ReadAhead::Settle() {
  std::unique_lock lock(mutex_);
  taker_waiting_ = true;
  done_.wait(lock, [&] {
    for (auto it = window_.begin(); it != window_.end() && Near(it); ++it) {
      if (it->state == State::kQueued || it->state == State::kReading) return false;
    }
    return true;
  });
  taker_waiting_ = false;
}

ReadAhead::Counts ReadAhead::counts() {
  Counts counts;
  {
    const std::lock_guard lock(mutex_);
    counts = counts_;
  }
  clockid_t clock = 0;
  timespec spent{};
  if (pthread_getcpuclockid(worker_.native_handle(), &clock) == 0 &&
      clock_gettime(clock, &spent) == 0) {
    counts.worker_ns = static_cast<std::int64_t>(spent.tv_sec) * 1'000'000'000 + spent.tv_nsec;
  }
  return counts;
}

// Lookup by id, because Hint and Take shift positions while the worker reads without the lock.
std::deque<ReadAhead::Entry>::iterator ReadAhead::Find(std::uint64_t id) {
  return std::find_if(window_.begin(), window_.end(),
                      [&](const Entry& entry) { return entry.id == id; });
}

void ReadAhead::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    auto next = window_.end();
    worker_waiting_ = true;
    // Scans only the Near prefix, picking its first queued entry.
    work_.wait(lock, [&] {
      next = window_.begin();
      while (next != window_.end() && Near(next) && next->state != State::kQueued) ++next;
      return stop_ || (next != window_.end() && Near(next));
    });
    worker_waiting_ = false;
    if (stop_) return;
    next->state = State::kReading;
    const std::uint64_t id = next->id;
    const std::shared_ptr<UniqueFd> parent = next->parent;
    const std::string host_path = next->host_path;
    // The read runs without the lock, so Hint, Take and Settle go on meanwhile.
    lock.unlock();
    std::optional<AheadListing> result = ReadOne(parent ? parent->get() : -1, host_path);
    lock.lock();
    ++counts_.read;
    const auto entry = Find(id);
    // The entry was taken or passed meanwhile, or the read failed; marking it failed lets a
    // waiting Take finish.
    const bool wanted = entry != window_.end() && result;
    if (!wanted) {
      ++counts_.dropped;
      if (entry != window_.end()) entry->state = State::kFailed;
    } else if (!Near(entry)) {
      // Hints came before it meanwhile: read again when its turn comes.
      ++counts_.dropped;
      entry->state = State::kQueued;
    } else {
      entry->result = std::move(*result);
      entry->state = State::kRead;
    }
    // Take may be waiting for this one.
    if (taker_waiting_) done_.notify_one();
    // A result no one wants is closed outside the lock.
    if (result && !(wanted && Near(entry))) {
      lock.unlock();
      result.reset();
      lock.lock();
    }
  }
}

// With a parent descriptor only the last component is opened relative to it: "/d/a/b" opens "b".
// Only read access is tried, so a directory that is not readable yields nothing; the status is
// taken after the read, for Take to compare.
std::optional<AheadListing> ReadAhead::ReadOne(int parent_fd, const std::string& host_path) {
  AheadListing ahead;
  ahead.read_at = CoarseNow();
  // As a directory node opens its descriptor; one that may be searched but
  // not read is left to the walk.
  const char* name = host_path.c_str();
  if (parent_fd >= 0) name += host_path.rfind('/') + 1;
  ahead.fd = UniqueFd(openat(parent_fd >= 0 ? parent_fd : AT_FDCWD, name,
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!ahead.fd.valid()) return std::nullopt;
  int error_number = 0;
  ahead.listing = Listing::ReadAhead(ahead.fd.get(), error_number);
  if (!ahead.listing || fstat(ahead.fd.get(), &ahead.status) != 0) return std::nullopt;
  return ahead;
}

}  // namespace pc::dosfs
