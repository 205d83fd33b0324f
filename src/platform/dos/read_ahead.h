// Reading directories ahead of a tree walk on a second core: the walk says
// which directories it will enter next, in order; a worker thread opens and
// reads the first few of them and names their entries, and the DOS layer
// takes each finished listing when the walk enters its directory, after
// checking that the name still leads to the directory read, unchanged since.
//
//   ReadAhead ahead;
//   ahead.Hint(std::move(parent_fd), {"/t/a", "/t/b"});  // the walk enters a, then b
//   std::optional<AheadListing> a = ahead.Take("/t/a");  // a's, if read and not passed over
//
// Only the worker reads; everything the DOS layer shows is decided on the
// calling thread from what it takes. At most kWindow directories ahead are
// read and held, each with one descriptor. They are opened relative to a
// duplicate of their parent's descriptor, kept for the hints that reach into
// those kWindow; a directory further on (a later sibling of an ancestor) is
// opened by its host path when its turn comes, which the check on taking it
// makes as safe.
#pragma once

#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/listing.h"
#include "platform/dos/nodes.h"

namespace pc::dosfs {

// A directory read ahead: its descriptor, read to the end; its entries read
// and named (the listing has no node yet); its status, taken after the read.
struct AheadListing {
  UniqueFd fd;
  std::shared_ptr<Listing> listing;
  struct stat status {};
  timespec read_at{};  // the coarse clock before the read
};

class ReadAhead {
 public:
  // Directories read and held ahead at most.
  static constexpr std::size_t kWindow = 4;

  ReadAhead();
  // Stops the worker; what it holds is closed.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Whether the read-ahead is to be used: PC_READAHEAD=1 on when the
  // process may run on more than one core; unset, empty or 0 off; nullopt
  // for any other value.
  static std::optional<bool> FromEnvironment();

  // The walk will enter the directories at the host paths `next`, in order,
  // before anything hinted earlier; they are in the directory open as
  // `parent_fd`, which the read-ahead now owns.
  void Hint(UniqueFd parent_fd, const std::vector<std::string>& next);
  // The directory at `host_path` is entered now: its listing when it was read
  // ahead (waiting for the worker when it is being read); nullopt when it
  // was not, or could not be read. What was hinted before it is passed over
  // and forgotten.
  std::optional<AheadListing> Take(const std::string& host_path);

  // Waits until the directories within reach are read (or could not be):
  // a test then changes what was read ahead.
  void Settle();

  // Counts, for tests and the benchmark's notes.
  struct Counts {
    std::uint64_t read = 0;     // directories the worker read
    std::uint64_t taken = 0;    // listings handed over by Take
    std::uint64_t dropped = 0;  // read but never taken (passed over, forgotten, failed)
    std::int64_t worker_ns = 0;  // the worker thread's CPU time so far
  };
  Counts counts();

 private:
  enum class State { kQueued, kReading, kRead, kFailed };
  struct Entry {
    std::uint64_t id = 0;
    std::string host_path;
    std::shared_ptr<UniqueFd> parent;  // shared by the entries of one hint; or none
    State state = State::kQueued;
    AheadListing result;
  };

  void Work();
  // The entry with `id`, or end().
  std::deque<Entry>::iterator Find(std::uint64_t id);
  // Whether `entry` lies within the first kWindow of the walk's order.
  bool Near(std::deque<Entry>::const_iterator entry) const {
    return static_cast<std::size_t>(entry - window_.begin()) < kWindow;
  }
  // Keeps only the first kWindow entries' results and the parent
  // descriptors those need.
  void Demote();
  // Reads the directory at `host_path`, relative to `parent_fd` (by its name
  // there) or, when that is -1, by the whole path: nullopt when it cannot be.
  static std::optional<AheadListing> ReadOne(int parent_fd, const std::string& host_path);

  mutable std::mutex mutex_;
  // Each side is woken only when it waits: the worker when it has nothing
  // near to read, the walk when what it enters is being read.
  std::condition_variable work_;
  std::condition_variable done_;
  bool worker_waiting_ = false;
  bool taker_waiting_ = false;
  // Every directory hinted and not yet entered or passed over, in the walk's
  // order: the front is entered first. Only the first kWindow are read.
  std::deque<Entry> window_;
  std::uint64_t next_id_ = 0;
  bool stop_ = false;
  Counts counts_;
  std::thread worker_;
};

}  // namespace pc::dosfs
