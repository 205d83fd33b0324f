/*
 * Checks PlayMovie, which loads the files of the disk file list into slot 1 one after another and
 * shows each, looping until a key arrives. The key scripts give keys at times on the virtual
 * clock. The recording front end from the display fixture notes each frame with its time, first
 * video byte and allocation count. Each picture is filled with its own marker byte, so the first
 * bytes give the order of files shown. Tests cover delay by speed, stopping and resuming from
 * disk_cursor, files removed mid-movie, and empty FileSpec or lists.
 */
#include "viewer/display/movie.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/frontend/headless/headless.h"
#include "viewer/display/display_fixture.h"
#include "viewer/screens/screen_modes.h"
#include "viewer/store/picture_store.h"

namespace zorivan::testing {
namespace {

// A raw vga picture (38559 bytes) whose bytes are all `marker`.
std::string RawVga(char marker) { return std::string(38559, marker); }

// A compressed vga picture whose first byte is `marker`, every other byte 0:
// the TypeWord 969Fh (low byte first), then one record (skip 0, count 1).
std::string CompressedVga(char marker) { return std::string("\x9F\x96\x00\x01", 4) + marker; }

class MovieTest : public DisplayTest {
 protected:
  // A VGA viewer whose disk file list holds A.PIC, B.PIC and C.PIC (bytes
  // 1, 2 and 3).
  Viewer& StartMovie(std::string_view script) {
    // Raw 38559-byte files load as vga, and markers 1, 2 and 3 make each file known by its first
    // video byte.
    WriteFile("A.PIC", RawVga(1));
    WriteFile("B.PIC", RawVga(2));
    WriteFile("C.PIC", RawVga(3));
    Viewer& viewer = StartDisplay("vga", script);
    AllocateLoadBuffer(viewer);
    viewer.file_spec = "*.pic";
    viewer.disk_file_list[0] = "C:\\A.PIC";
    viewer.disk_file_list[1] = "C:\\B.PIC";
    viewer.disk_file_list[2] = "C:\\C.PIC";
    viewer.disk_file_count = 3;
    // Marked not pending so that the three names set here are the ones played, as the order 1, 2,
    // 3 below shows.
    viewer.disk_list_pending = false;
    return viewer;
  }

  int ScreenLinesWith(const std::string& text) const {
    int count = 0;
    // Counts rows 1 to kTextRows that contain the text, so a message written once counts as 1.
    for (int row = 1; row <= pc::kTextRows; ++row) {
      if (Row(row).find(text) != std::string::npos) ++count;
    }
    return count;
  }
};

TEST_F(MovieTest, ThreeFiles_PlayInOrderAndLoopUntilKey) {
  Viewer& viewer = StartMovie("+1050 Esc");

  PlayMovie(viewer, 10);  // 100 ms a frame

  const std::vector<ShownFrame> frames = PictureFrames();
  // Esc at 1050 ms with 100 ms a frame leaves room for at least seven frames.
  ASSERT_GE(frames.size(), 7u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // i % 3 + 1 expects A, B, C, A, and so on.
    EXPECT_EQ(frames[i].first_byte, static_cast<int>(i % 3) + 1) << "frame " << i;
    if (i > 0) {
      EXPECT_GE(frames[i].at_ms - frames[i - 1].at_ms, 100u);
      // Each gap is the 100 ms delay plus at most two keyboard polls.
      EXPECT_LE(frames[i].at_ms - frames[i - 1].at_ms, 100u + 2 * pc::kPollCostMs);
      // The slot's vga buffer is reused: nothing is allocated after the first.
      EXPECT_EQ(frames[i].allocations, frames[0].allocations);
    }
  }
  // disk_cursor counts from 1, so it equals the marker of the last file shown, and "ABC"[cursor -
  // 1] gives its name.
  EXPECT_EQ(viewer.disk_cursor, frames.back().first_byte);
  EXPECT_EQ(viewer.Slot(1).file_name,
            "C:\\" + std::string(1, "ABC"[viewer.disk_cursor - 1]) + ".PIC");
  EXPECT_TRUE(viewer.graphics_on);
  EXPECT_EQ(viewer.status_message, "");
  ASSERT_TRUE(machine_->keyboard.Available());  // left for the command reader
  EXPECT_EQ(machine_->keyboard.Take(), 0x1B);
}

TEST_F(MovieTest, StoppedAfterSecondFile_ResumeGoesOnWithThird) {
  // The first Esc stops the movie after B, and the second stops the resumed run.
  Viewer& viewer = StartMovie("+150 Esc +300 Esc");

  PlayMovie(viewer, 10);
  EXPECT_EQ(ShownBytes(), (std::vector<int>{1, 2}));
  EXPECT_EQ(viewer.disk_cursor, 2);

  machine_->keyboard.Clear();  // as the command reader does
  PlayMovie(viewer, 10);

  const std::vector<int> shown = ShownBytes();
  ASSERT_GE(shown.size(), 3u);
  // The resumed run starts after the cursor, so C comes third overall.
  EXPECT_EQ(shown[2], 3);
}

TEST_F(MovieTest, KeyDuringFirstFile_EndsAfterThatFileAndItsDelay) {
  Viewer& viewer = StartMovie("+50 Esc");

  PlayMovie(viewer, 10);

  EXPECT_EQ(ShownBytes(), std::vector<int>{1});
  EXPECT_EQ(viewer.disk_cursor, 1);
  // The key stops the movie only once A's 100 ms delay has run.
  EXPECT_GE(machine_->clock.now_ms, 100u);
}

TEST_F(MovieTest, SlowSpeeds_NoWaitBetweenFiles) {
  // Speeds 0, below 0 and 0.05 all leave no delay, so each gap stays within two polls.
  for (double speed : {0.0, -1.0, 0.05}) {
    SCOPED_TRACE(speed);
    Viewer& viewer = StartMovie("+20 Esc");
    PlayMovie(viewer, speed);
    const std::vector<ShownFrame> frames = PictureFrames();
    ASSERT_GE(frames.size(), 5u);
    for (std::size_t i = 1; i < frames.size(); ++i) {
      EXPECT_LE(frames[i].at_ms - frames[i - 1].at_ms, 2 * pc::kPollCostMs);
    }
  }
}

TEST_F(MovieTest, FileGoneMidMovie_StepFailsAndNextFileShowsAgain) {
  Viewer& viewer = StartMovie("+250 Esc");
  // B is removed while the list still names it, so its step fails.
  std::filesystem::remove(root_ / "B.PIC");

  PlayMovie(viewer, 10);

  // C still shows after B's failure, and its good load leaves no message.
  EXPECT_EQ(ShownBytes(), (std::vector<int>{1, 3}));
  EXPECT_EQ(viewer.disk_cursor, 3);
  EXPECT_TRUE(viewer.graphics_on);
  EXPECT_EQ(viewer.status_message, "");
}

TEST_F(MovieTest, FileGoneAndLastStep_EndsOnTextScreenWithMessage) {
  // Esc at 150 ms comes during B's failing step, so that step is the last and the movie leaves
  // graphics mode to show the message.
  Viewer& viewer = StartMovie("+150 Esc");
  std::filesystem::remove(root_ / "B.PIC");

  PlayMovie(viewer, 10);

  EXPECT_EQ(ShownBytes(), std::vector<int>{1});
  EXPECT_EQ(viewer.disk_cursor, 2);
  EXPECT_FALSE(viewer.graphics_on);
  EXPECT_EQ(machine_->adapter.mode(), pc::VideoMode::kText);
  EXPECT_EQ(viewer.status_message.rfind("Error number   2 opening ", 0), 0u)
      << viewer.status_message;
  EXPECT_EQ(viewer.Slot(1).file_name, "C:\\A.PIC");  // the slot keeps its last good picture
}

TEST_F(MovieTest, EmptyFileSpec_BuildsListFromCmpFilesFirst) {
  // Compressed vga files with markers 7 and 8, written before the viewer starts.
  WriteFile("X.CMP", CompressedVga(7));
  WriteFile("Y.CMP", CompressedVga(8));
  Viewer& viewer = StartMovie("+150 Esc");
  // An empty FileSpec makes PlayMovie use *.cmp and build the list again, dropping the three names
  // set by StartMovie.
  viewer.file_spec = "";

  PlayMovie(viewer, 10);

  EXPECT_EQ(viewer.file_spec, "*.cmp");
  ASSERT_EQ(viewer.disk_file_count, 2);
  EXPECT_EQ(viewer.disk_file_list[0], "C:\\X.CMP");
  EXPECT_EQ(viewer.disk_file_list[1], "C:\\Y.CMP");
  EXPECT_EQ(ShownBytes(), (std::vector<int>{7, 8}));
}

TEST_F(MovieTest, EmptyList_LoadsNothingAndSaysSoOnTextScreen) {
  // No key in the script: a loop that tested the keyboard would meet the
  // end-of-script break instead.
  Viewer& viewer = StartMovie("");
  // Graphics mode is entered first and the events cleared, so a leaving of graphics mode or a new
  // graph init would show.
  EnterGraphicsMode(viewer, "vga");
  viewer.disk_file_count = 0;
  viewer.disk_cursor = 2;
  // The cursor stays at 2 and the old message is cleared, though nothing loads.
  viewer.status_message = "old";
  machine_->adapter.ClearEvents();

  PlayMovie(viewer, 10);

  EXPECT_EQ(viewer.disk_cursor, 2);
  EXPECT_FALSE(viewer.graphics_on);
  EXPECT_EQ(viewer.status_message, "");
  EXPECT_EQ(ScreenLinesWith("No files found"), 1);
  for (const pc::AdapterEvent& event : machine_->adapter.events()) {
    // No GraphInit event, so graphics mode was not entered again.
    EXPECT_NE(event.kind, pc::AdapterEvent::Kind::kGraphInit);
  }
  EXPECT_EQ(viewer.Slot(1).file_name, "");
}

TEST_F(MovieTest, EmptyFileSpecMatchingNothing_SaysNoFilesFoundOnce) {
  Viewer& viewer = StartMovie("");
  // An empty FileSpec with no .CMP file present builds an empty list: one message, and no frame
  // shown.
  viewer.file_spec = "";
  viewer.disk_cursor = 0;

  PlayMovie(viewer, 10);

  EXPECT_EQ(viewer.disk_file_count, 0);
  EXPECT_EQ(viewer.disk_cursor, 0);
  EXPECT_EQ(ScreenLinesWith("No files found"), 1);
  EXPECT_TRUE(PictureFrames().empty());
}

}  // namespace
}  // namespace zorivan::testing
