// Whether a listing still stands for its directory: the directory's stamp,
// when a change can no longer hide under it, the fingerprint of listed names,
// and the small state a listing keeps of what it knows.
//
//   Freshness fresh = Freshness::ReadAt(CoarseNow(), node.generation());
//   ... read the directory ...
//   switch (fresh.Use(StampOf(st), node.generation(), CoarseNow())) { ... }
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

namespace pc::dosfs {

class DirNode;

// What identifies one state of a directory: a change of its entries changes
// its modification and change times.
struct DirectoryStamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const DirectoryStamp& other) const;
};

// The stamp of a directory whose status is `st`.
DirectoryStamp StampOf(const struct stat& st);

// The moment (nanoseconds of the real-time clock) after which no change can
// carry this stamp any more. The kernel stamps a change with its coarse
// real-time clock (ticking every few milliseconds), so two changes within one
// tick carry the same stamp; a margin covers the file system's own
// granularity: whole seconds where it keeps seconds, tens of milliseconds
// where it keeps milliseconds.
std::int64_t SettledAt(const DirectoryStamp& stamp);

// The coarse real-time clock the kernel stamps changes with.
timespec CoarseNow();

// A fingerprint of one listed name: name, inode number and kind. A listing's
// fingerprint is the sum over its names, so that it does not depend on the
// order the host lists them in and a removed entry can be taken out of it.
std::uint64_t EntryPrint(std::string_view name, std::uint64_t inode, unsigned char type);

// The status of `node`'s directory from its descriptor; a directory removed
// since it was opened is opened again by name first. False with errno when
// it is gone.
bool StatDirectory(const DirNode& node, struct stat& st);

// What a listing knows of its own freshness. Every change of state goes
// through one private step (Become), so the rules read in one place:
// - read with the directory's stamp taken just before: trusted when the
//   directory's last change had settled before the read began;
// - read without a stamp: takes the stamp of its first use through the same
//   descriptor, with the same rule (a change after the read carries a change
//   time too late for the read to be trusted);
// - an untrusted listing is confirmed by reading its names again;
// - changed by us (a delete): used as it is until the change has settled,
//   then confirmed once;
// - a listing of a single entry is never used again.
class Freshness {
 public:
  // What a use of the listing may do.
  enum class Verdict {
    kStale,    // read the directory again
    kFresh,    // use it as it is
    kConfirm,  // use it once its names are read again and found the same
  };

  // A listing read at `read_at` (the coarse clock before the read) through
  // the descriptor of generation `generation`, no stamp taken.
  static Freshness ReadAt(const timespec& read_at, std::uint64_t generation);
  // A listing read at `read_at` with the directory's stamp taken just before.
  static Freshness ReadWith(const timespec& read_at, std::uint64_t generation,
                            const DirectoryStamp& stamp);
  // A listing of one entry looked up by name: never used again.
  static Freshness Single(const DirectoryStamp& stamp);

  // A use of the listing now (`now`, coarse clock), the directory's stamp
  // being `stamp`. `generation` is that of the descriptor the stamp was
  // taken through, or nullopt when it is another node's: a listing without
  // a stamp takes only one taken through the descriptor it was read through.
  Verdict Use(const DirectoryStamp& stamp, std::optional<std::uint64_t> generation,
              const timespec& now);
  // The names were read again from `read_at` on and are those listed.
  void Confirmed(const timespec& read_at);
  // We changed the directory; `stamp` is its status afterwards.
  void ChangedByUs(const DirectoryStamp& stamp);

  // The stamp the listing stands for, or nullptr while it has none.
  const DirectoryStamp* stamp() const { return state_ == State::kUnstamped ? nullptr : &stamp_; }
  // Whether a use with the same stamp may take the listing as it is: its
  // stamp had settled before the read.
  bool trusted() const { return state_ == State::kTrusted; }

 private:
  enum class State {
    kUnstamped,  // read without a stamp
    kTrusted,    // the stamp had settled before the read
    kUnsettled,  // the stamp may hide a change made in the read's tick: confirm on use
    kOurChange,  // our own change: used unconfirmed until `until_ns_`, then confirmed
    kSingle,     // one entry looked up by name
  };
  Freshness() = default;
  // The one place the state changes.
  void Become(State state, const DirectoryStamp& stamp, std::int64_t until_ns);
  // kTrusted when `stamp` had settled before `read_at`, else kUnsettled.
  void Judge(const DirectoryStamp& stamp, const timespec& read_at);

  State state_ = State::kUnstamped;
  DirectoryStamp stamp_{};        // known unless kUnstamped
  timespec read_at_{};            // kUnstamped: the coarse clock before the read
  std::uint64_t generation_ = 0;  // kUnstamped: the descriptor it was read through
  std::int64_t until_ns_ = 0;     // kOurChange: used unconfirmed until then
};

}  // namespace pc::dosfs
