// The rules by which a listing is used again, told by stamps and clock
// readings made up in the test: no file system, no clock (but for the one
// case that asks what the host's status keeps of a time).
#include "platform/dos/freshness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "platform/dos/temp_tree.h"

namespace pc::dosfs {
namespace {

using Verdict = Freshness::Verdict;

timespec At(long seconds, long nanoseconds) { return timespec{seconds, nanoseconds}; }

// A stamp whose last change was at `changed` (modified at the same moment).
DirectoryStamp Changed(const timespec& changed, ino_t inode = 7) {
  DirectoryStamp stamp;
  stamp.device = 1;
  stamp.inode = inode;
  stamp.modified = changed;
  stamp.changed = changed;
  return stamp;
}

constexpr std::uint64_t kGeneration = 3;

TEST(Freshness, SettleMargin_FollowsTheGranularityTheFileSystemKeeps) {
  const struct {
    const char* name;
    timespec changed;
    std::int64_t settle_ns;
  } cases[] = {
      {"nanoseconds", At(100, 123'456'789), 2'000'000},
      {"milliseconds", At(100, 123'000'000), 25'000'000},
      {"whole seconds", At(100, 0), 2'500'000'000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SettledAt(Changed(c.changed)),
              c.changed.tv_sec * 1'000'000'000LL + c.changed.tv_nsec + c.settle_ns)
        << c.name;
  }
}

// The status calls report the fraction of a second that the file system
// keeps, the WebAssembly build's included (emscripten's own give whole
// seconds): a listing of a directory on the temporary directory's file system
// (nanoseconds natively, milliseconds in memory under WebAssembly) is trusted
// 2 or 25 ms after a change, not the 2.5 s of a file system of whole seconds.
TEST(Freshness, HostStatus_KeepsTheMillisecondsOfADirectorysTime) {
  pc::testing::TempDir tree;
  tree.Dir("plots");
  const timespec times[2] = {At(1'000'000'000, 123'000'000), At(1'000'000'000, 456'000'000)};
  ASSERT_EQ(utimensat(AT_FDCWD, (tree / "plots").c_str(), times, 0), 0);
  struct stat st {};
  ASSERT_EQ(stat((tree / "plots").c_str(), &st), 0);
  const DirectoryStamp stamp = StampOf(st);
  EXPECT_EQ(stamp.modified.tv_sec, 1'000'000'000);
  EXPECT_EQ(stamp.modified.tv_nsec, 456'000'000);
}

TEST(Freshness, ReadWithAStamp_TrustedOnlyWhenTheChangeHadSettled) {
  const DirectoryStamp stamp = Changed(At(100, 500'000'001));
  const struct {
    const char* name;
    timespec read_at;
    Verdict expected;
  } cases[] = {
      {"read long after the change", At(101, 0), Verdict::kFresh},
      {"read in the change's tick", At(100, 501'000'000), Verdict::kConfirm},
      {"read exactly when it settles", At(100, 502'000'001), Verdict::kConfirm},
  };
  for (const auto& c : cases) {
    Freshness fresh = Freshness::ReadWith(c.read_at, kGeneration, stamp);
    ASSERT_NE(fresh.stamp(), nullptr) << c.name;
    EXPECT_EQ(fresh.Use(stamp, kGeneration, At(200, 0)), c.expected) << c.name;
    EXPECT_EQ(fresh.Use(Changed(At(150, 1)), kGeneration, At(200, 0)), Verdict::kStale) << c.name;
  }
}

TEST(Freshness, ConfirmedAfterSettling_TrustedFromThenOn) {
  const DirectoryStamp stamp = Changed(At(100, 500'000'001));
  Freshness fresh = Freshness::ReadWith(At(100, 500'100'000), kGeneration, stamp);
  ASSERT_EQ(fresh.Use(stamp, kGeneration, At(100, 600'000'000)), Verdict::kConfirm);
  // Confirmed by a read that began before the change had settled: still
  // confirmed on every use.
  fresh.Confirmed(At(100, 501'000'000));
  EXPECT_EQ(fresh.Use(stamp, kGeneration, At(100, 600'000'000)), Verdict::kConfirm);
  fresh.Confirmed(At(100, 600'000'000));
  EXPECT_EQ(fresh.Use(stamp, kGeneration, At(100, 700'000'000)), Verdict::kFresh);
}

// A listing read without a stamp takes the first one taken through the
// descriptor it was read through, judged against the moment of its read.
TEST(Freshness, ReadWithoutAStamp_TakesTheFirstStampOfItsOwnDescriptor) {
  const DirectoryStamp settled = Changed(At(90, 1));
  const struct {
    const char* name;
    std::optional<std::uint64_t> generation;
    DirectoryStamp stamp;
    Verdict expected;
  } cases[] = {
      {"same descriptor, settled before the read", kGeneration, settled, Verdict::kFresh},
      {"same descriptor, changed after the read", kGeneration, Changed(At(100, 5)), Verdict::kConfirm},
      {"descriptor opened again since", kGeneration + 1, settled, Verdict::kStale},
      {"another node's descriptor", std::nullopt, settled, Verdict::kStale},
  };
  for (const auto& c : cases) {
    Freshness fresh = Freshness::ReadAt(At(100, 0), kGeneration);
    EXPECT_EQ(fresh.stamp(), nullptr) << c.name;
    EXPECT_EQ(fresh.Use(c.stamp, c.generation, At(200, 0)), c.expected) << c.name;
    EXPECT_EQ(fresh.stamp() != nullptr, c.expected != Verdict::kStale) << c.name;
  }
  // Once it has a stamp, any node's use that shows the same stamp will do.
  Freshness fresh = Freshness::ReadAt(At(100, 0), kGeneration);
  ASSERT_EQ(fresh.Use(settled, kGeneration, At(200, 0)), Verdict::kFresh);
  EXPECT_EQ(fresh.Use(settled, std::nullopt, At(200, 0)), Verdict::kFresh);
}

TEST(Freshness, OurOwnChange_UsedUntilItSettlesThenConfirmedOnce) {
  Freshness fresh = Freshness::ReadWith(At(50, 0), kGeneration, Changed(At(10, 1)));
  const DirectoryStamp after = Changed(At(100, 1));
  fresh.ChangedByUs(after);
  EXPECT_EQ(fresh.Use(Changed(At(10, 1)), kGeneration, At(100, 2)), Verdict::kStale);
  EXPECT_EQ(fresh.Use(after, kGeneration, At(100, 1'000'000)), Verdict::kFresh);
  EXPECT_EQ(fresh.Use(after, kGeneration, At(100, 2'000'001)), Verdict::kConfirm);
  fresh.Confirmed(At(100, 3'000'000));
  EXPECT_EQ(fresh.Use(after, kGeneration, At(100, 4'000'000)), Verdict::kFresh);
  // Another change after ours.
  EXPECT_EQ(fresh.Use(Changed(At(100, 3'500'000)), kGeneration, At(100, 9'000'000)),
            Verdict::kStale);
}

TEST(Freshness, SingleEntry_NeverUsedAgain) {
  const DirectoryStamp stamp = Changed(At(10, 0));
  Freshness fresh = Freshness::Single(stamp);
  ASSERT_NE(fresh.stamp(), nullptr);
  EXPECT_EQ(fresh.Use(stamp, kGeneration, At(100, 0)), Verdict::kStale);
}

TEST(Freshness, EntryPrint_TellsNameInodeAndKindApartAndSumsInAnyOrder) {
  const std::uint64_t a = EntryPrint("plot.pic", 12, 8);
  EXPECT_NE(a, EntryPrint("plot.pid", 12, 8));
  EXPECT_NE(a, EntryPrint("plot.pic", 13, 8));
  EXPECT_NE(a, EntryPrint("plot.pic", 12, 4));
  EXPECT_NE(EntryPrint("a long name of many words", 1, 8),
            EntryPrint("a long name of many wordz", 1, 8));
  const std::uint64_t b = EntryPrint("b", 2, 4);
  EXPECT_EQ(a + b, b + a);
}

}  // namespace
}  // namespace pc::dosfs
