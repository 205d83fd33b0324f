/*
 * Checks LoadPicture, which reads one picture file into the slot's buffer for its kind and shows
 * it in the matching graphics mode. A raw file's kind follows from its size, and a compressed
 * file's kind from the TypeWord at its start. The screen type then decides whether that kind may
 * be shown. Table cases map sizes to kinds and check failures that must leave the slot, the heap
 * and the adapter mode as they were. Other tests cover name length limits, buffer reuse across
 * reloads, the 50000-byte read limit, truncated or random compressed data, and DOS open error
 * numbers.
 */
#include "viewer/display/loader.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "support/unprivileged.h"
#include "viewer/store/store_fixture.h"

namespace zorivan {
namespace {

using testing::Bytes;
using testing::StoreTest;

class LoaderTest : public StoreTest {
 protected:
  // Loads a good cga picture into slot 1, so that a failing load can be seen
  // to leave it alone.
  void LoadGoodCga(Viewer& viewer) {
    WriteBytes("GOOD.PIC", Pattern(16384, 3));
    LoadPicture(viewer, "GOOD.PIC", 1);
    // ASSERT rather than EXPECT, because later checks against slot 1 mean nothing if this setup
    // load failed.
    ASSERT_EQ(viewer.status_message, "");
    ASSERT_EQ(viewer.Slot(1).picture_type, "cga");
  }
};

// One raw load: the machine's screen type, the file size, the kind and mode expected, the video
// segment to read, and how many bytes should reach it.
struct ShownCase {
  const char* screen_type;
  std::size_t file_bytes;
  const char* type;
  pc::VideoMode mode;
  std::uint16_t segment;
  std::size_t shown_bytes;
};

TEST_F(LoaderTest, RawPicture_ShownInItsModeAndRecorded) {
  // The rows show the size rules: 38399 to 38559 bytes load as vga, and 32767 loads as ega on vga
  // and ega machines but as hercules on a hercules one. 16384 loads as cga, and so does 16384 +
  // 65536, of which only 16384 bytes are shown.
  const ShownCase cases[] = {
      {"vga", 38559, "vga", pc::VideoMode::kVga, pc::kSegmentA000, 38559},
      {"vga", 38500, "vga", pc::VideoMode::kVga, pc::kSegmentA000, 38500},
      {"vga", 38399, "vga", pc::VideoMode::kVga, pc::kSegmentA000, 38399},
      {"vga", 32767, "ega", pc::VideoMode::kEga, pc::kSegmentA000, 32767},
      {"vga", 16384, "cga", pc::VideoMode::kCga, pc::kSegmentB800, 16384},
      {"vga", 16384 + 65536, "cga", pc::VideoMode::kCga, pc::kSegmentB800, 16384},
      {"ega", 32767, "ega", pc::VideoMode::kEga, pc::kSegmentA000, 32767},
      {"ega", 16384, "cga", pc::VideoMode::kCga, pc::kSegmentB800, 16384},
      {"cga", 16384, "cga", pc::VideoMode::kCga, pc::kSegmentB800, 16384},
      {"hercules", 32767, "hercules", pc::VideoMode::kHercules, pc::kSegmentB800, 32767},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(std::string(c.screen_type) + " " + std::to_string(c.file_bytes));
    Viewer& viewer = StartOn(c.screen_type);
    const Bytes file = Pattern(c.file_bytes, 5);
    WriteBytes("PICS/P.PIC", file);
    viewer.path_name = "C:\\PICS\\";

    LoadPicture(viewer, "P.PIC", 3);

    EXPECT_EQ(viewer.status_message, "");
    EXPECT_EQ(viewer.Slot(3).picture_type, c.type);
    EXPECT_EQ(viewer.Slot(3).file_name, "C:\\PICS\\P.PIC");
    EXPECT_TRUE(viewer.graphics_on);
    EXPECT_EQ(viewer.current_graphics_mode, c.type);
    EXPECT_EQ(machine_->adapter.mode(), c.mode);
    std::span<std::uint8_t> video = Video(c.segment);
    // Only the first shown_bytes bytes are compared, and Pattern seed 5 makes them differ from a
    // blank screen.
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + c.shown_bytes, video.begin()));
    // Nothing beyond the picture's count reaches the screen (the mode set
    // cleared it).
    EXPECT_EQ(video[c.shown_bytes], 0);
  }
}

TEST_F(LoaderTest, NameWithDrive_GetsNoPathName) {
  Viewer& viewer = StartOn("vga");
  WriteBytes("A.PIC", Pattern(16384));
  viewer.path_name = "C:\\ELSEWHERE\\";
  // C:A.PIC names a drive, so PathName is not put in front and the slot keeps the name exactly as
  // given.
  LoadPicture(viewer, "C:A.PIC", 1);
  EXPECT_EQ(viewer.status_message, "");
  EXPECT_EQ(viewer.Slot(1).file_name, "C:A.PIC");
}

// TypeWord 38399 gives a vga picture of 38559 bytes that is decoded in full, yet only 38399 bytes
// are copied to video.
TEST_F(LoaderTest, CompressedVga38399_DecodedWholeButShownTo38399) {
  Viewer& viewer = StartOn("vga");
  // One byte at 100, one at 38450: inside the 38559-byte picture, but past
  // the 38399 bytes this file puts on the screen.
  Bytes records = {100, 1, 0xAB};
  // A record is skip, count, then count data bytes, so each (255, 0) advances 255 without writing,
  // and 150 of them skip 38250.
  for (int i = 0; i < 150; ++i) records.insert(records.end(), {255, 0});
  records.insert(records.end(), {99, 1, 0xCD});  // 101 + 38250 + 99 = 38450
  WriteBytes("V.CMP", Compressed(38399, records));

  LoadPicture(viewer, "V.CMP", 1);

  ASSERT_EQ(viewer.status_message, "");
  std::span<std::uint8_t> buffer = viewer.Slot(1).Buffer(AdapterKind::kVga);
  EXPECT_EQ(buffer[100], 0xAB);
  EXPECT_EQ(buffer[38450], 0xCD);
  std::span<std::uint8_t> video = Video(pc::kSegmentA000);
  EXPECT_EQ(video[100], 0xAB);
  // Offset 38450 lies past the 38399 bytes copied, so its video byte keeps the 0 left by the mode
  // set.
  EXPECT_EQ(video[38450], 0);
}

TEST_F(LoaderTest, CompressedHercEga_DecodedIntoEgaBufferOnEgaMachine) {
  Viewer& viewer = StartOn("ega");
  // TypeWord 32767 is the kind the refusals call herc_ega. Record skip 0, count 3 writes 1, 2, 3,
  // so offset 2 holds 3.
  WriteBytes("H.CMP", Compressed(32767, {0, 3, 1, 2, 3}));
  LoadPicture(viewer, "H.CMP", 1);
  EXPECT_EQ(viewer.Slot(1).picture_type, "ega");
  EXPECT_TRUE(viewer.Slot(1).Allocated(AdapterKind::kEga));
  EXPECT_EQ(machine_->adapter.mode(), pc::VideoMode::kEga);
  EXPECT_EQ(Video(pc::kSegmentA000)[2], 3);
}

TEST_F(LoaderTest, CompressedFileOver50000Bytes_RecordsBeyondIgnored) {
  Viewer& viewer = StartOn("vga");
  // 24999 records (1, 0) then, at file offset 50000, a record that would set
  // a byte: it lies past the 50000 bytes read.
  Bytes records;
  // 2 TypeWord bytes + 24999 * 2 = 50000, so the writing record begins just past the bytes read,
  // as the size check of 50003 confirms.
  for (int i = 0; i < 24999; ++i) records.insert(records.end(), {1, 0});
  records.insert(records.end(), {0, 1, 0x77});
  const Bytes file = Compressed(38559, records);
  ASSERT_EQ(file.size(), 50003u);
  WriteBytes("BIG.CMP", file);
  LoadPicture(viewer, "BIG.CMP", 1);
  ASSERT_EQ(viewer.status_message, "");
  std::span<std::uint8_t> buffer = viewer.Slot(1).Buffer(AdapterKind::kVga);
  // Had that record been read, offset 24999 (24999 skips of 1) would hold 77h rather than 0.
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 38559, [](auto b) { return b == 0; }));
}

TEST_F(LoaderTest, LongName_LoadsAndFileNameCutTo60) {
  Viewer& viewer = StartOn("vga");
  const std::string directory = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/";
  WriteBytes(directory + "PIC1.PIC", Pattern(16384));
  const std::string name = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\PIC1.PIC";
  // Six eight-letter directories take the name past 60 characters.
  ASSERT_GT(name.size(), 60u);

  LoadPicture(viewer, name, 1);

  EXPECT_EQ(viewer.status_message, "");
  // The open used the whole name, and only the slot's copy is cut to 60.
  EXPECT_EQ(viewer.Slot(1).file_name, name.substr(0, 60));
  EXPECT_EQ(viewer.Slot(1).picture_type, "cga");
}

TEST_F(LoaderTest, NameOver255Characters_OpenErrorCutTo255) {
  Viewer& viewer = StartOn("vga");
  const std::string name = std::string(300, 'Q') + ".PIC";
  LoadPicture(viewer, name, 1);
  const std::string working = ("C:\\" + name).substr(0, 255);
  // The error number sits right-aligned in a field of four, as in every open message here, and the
  // whole message is cut at 255 too.
  EXPECT_EQ(viewer.status_message, ("Error number   2 opening " + working).substr(0, 255));
  EXPECT_FALSE(viewer.Slot(1).HoldsPicture());
}

TEST_F(LoaderTest, ReloadSameSlot_AllocatesNothing) {
  Viewer& viewer = StartOn("vga");
  WriteBytes("V.CMP", Compressed(38559, {0, 2, 9, 9}));
  LoadPicture(viewer, "V.CMP", 1);
  // Counted after the first load, so the second load of the same kind into the same slot must
  // reuse the buffer.
  const std::size_t allocations = machine_->heap.AllocationCount();
  LoadPicture(viewer, "V.CMP", 1);
  EXPECT_EQ(viewer.status_message, "");
  EXPECT_EQ(machine_->heap.AllocationCount(), allocations);
}

TEST_F(LoaderTest, ThreeKindsIntoOneSlot_ThreeBuffersKept) {
  Viewer& viewer = StartOn("vga");
  WriteBytes("C.PIC", Pattern(16384, 1));
  WriteBytes("E.PIC", Pattern(32767, 2));
  WriteBytes("V.PIC", Pattern(38559, 3));
  // Taken before any load, so the drop in free bytes covers all three buffers and the one driver
  // now on.
  const std::size_t free_before = machine_->heap.FreeBytes();
  LoadPicture(viewer, "C.PIC", 1);
  LoadPicture(viewer, "E.PIC", 1);
  LoadPicture(viewer, "V.PIC", 1);
  PictureSlot& slot = viewer.Slot(1);
  EXPECT_EQ(slot.picture_type, "vga");
  EXPECT_TRUE(slot.Allocated(AdapterKind::kCga));
  EXPECT_TRUE(slot.Allocated(AdapterKind::kEga));
  EXPECT_TRUE(slot.Allocated(AdapterKind::kVga));
  EXPECT_FALSE(slot.Allocated(AdapterKind::kHercules));
  // The driver memory of the vga mode that is on is the rest.
  EXPECT_EQ(free_before - machine_->heap.FreeBytes(),
            16385u + 32767u + 38560u + pc::kGraphicsDriverBytes);
  // The older pictures stay in their buffers.
  EXPECT_EQ(slot.Buffer(AdapterKind::kCga)[0], Pattern(1, 1)[0]);

  // Counted after all three buffers exist, so the reload of cga can reuse its buffer.
  const std::size_t allocations = machine_->heap.AllocationCount();
  LoadPicture(viewer, "C.PIC", 1);
  EXPECT_EQ(slot.picture_type, "cga");
  // Only the graphics driver of the new mode is allocated.
  EXPECT_EQ(machine_->heap.AllocationCount(), allocations + 1);
}

TEST_F(LoaderTest, RawVga38500_BufferTailKeepsOldBytes) {
  Viewer& viewer = StartOn("vga");
  WriteBytes("FULL.PIC", Pattern(38559, 1));
  WriteBytes("SHORT.PIC", Pattern(38500, 2));
  LoadPicture(viewer, "FULL.PIC", 1);
  // A 38500-byte vga file writes only its own length, so from offset 38500 on the buffer keeps the
  // previous picture's bytes.
  LoadPicture(viewer, "SHORT.PIC", 1);
  std::span<std::uint8_t> buffer = viewer.Slot(1).Buffer(AdapterKind::kVga);
  EXPECT_EQ(buffer[38499], Pattern(38500, 2)[38499]);
  EXPECT_EQ(buffer[38500], Pattern(38559, 1)[38500]);
}

// A failed load, its message, and whether it wrote "Unknown picture type".
struct FailureCase {
  const char* name;
  const char* screen_type;
  const char* file;  // loaded into slot 1
  // The status message expected; it is empty where the failure goes to the screen as Unknown
  // picture type.
  const char* message;
  bool unknown_type;
};

TEST_F(LoaderTest, FailedLoad_SlotUnchangedAndToldWhy) {
  // Sizes 0, 1, 2, 38560 and 65536 and a TypeWord of 1234 match no kind, so they write Unknown
  // picture type and set no message. A kind the card can't show gets a refusal instead, even when
  // the screen type is VGA or Mono.
  const FailureCase cases[] = {
      {"Missing", "vga", "NOPE.PIC", "Error number   2 opening C:\\NOPE.PIC", false},
      {"MissingPath", "vga", "NODIR\\A.PIC", "Error number   3 opening C:\\NODIR\\A.PIC", false},
      {"Directory", "vga", "X.PIC", "Error number   5 opening C:\\X.PIC", false},
      {"Empty", "vga", "EMPTY.PIC", "", true},
      {"OneByte", "vga", "ONE.PIC", "", true},
      {"TwoBytes", "vga", "TWO.PIC", "", true},
      {"OneOverVga", "vga", "VGA1.PIC", "", true},
      {"Size64K", "vga", "K64.PIC", "", true},
      {"CompressedBadWord", "vga", "BAD.CMP", "", true},
      {"VgaOnEga", "ega", "V.PIC", "Can't load vga plots with VGA card.", false},
      {"CompressedVgaOnEga", "ega", "V.CMP", "Can't load vga plots with VGA card.", false},
      {"CgaOnHercules", "hercules", "C.CMP", "Can't load cga plots with CGA card.", false},
      // The card is named in capitals, as in every other refusal.
      {"HercEgaOnCga", "cga", "H.PIC", "Can't load herc_ega plots with CGA card.", false},
      {"HercEgaOnUnknownType", "VGA", "H.CMP", "Can't load herc_ega plots with VGA card.", false},
      {"HercEgaOnMixedCaseType", "Mono", "H.PIC", "Can't load herc_ega plots with MONO card.",
       false},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Viewer& viewer = StartOn(c.screen_type);
    // A directory named X.PIC makes the open fail with error 5.
    std::filesystem::create_directory(root_ / "X.PIC");
    WriteBytes("EMPTY.PIC", {});
    WriteBytes("ONE.PIC", {1});
    WriteBytes("TWO.PIC", {1, 2});
    WriteBytes("VGA1.PIC", Pattern(38560));
    WriteBytes("K64.PIC", Pattern(65536));
    WriteBytes("BAD.CMP", Compressed(1234, {0, 1, 1}));
    WriteBytes("V.PIC", Pattern(38559));
    WriteBytes("V.CMP", Compressed(38559));
    WriteBytes("C.CMP", Compressed(16384));
    WriteBytes("H.PIC", Pattern(32767));
    WriteBytes("H.CMP", Compressed(32767));
    // Slot 1 holds a picture the machine can show (cga, or hercules).
    const bool hercules = std::string(c.screen_type) == "hercules";
    // A hercules machine refuses cga, so its good picture is the 32767-byte one instead.
    WriteBytes("GOOD.PIC", Pattern(hercules ? 32767 : 16384, 3));
    LoadPicture(viewer, "GOOD.PIC", 1);
    // A copy, so it keeps the old values for the comparisons after the failed load.
    const PictureSlot before = viewer.Slot(1);
    const std::size_t allocations = machine_->heap.AllocationCount();
    const pc::VideoMode mode = machine_->adapter.mode();

    LoadPicture(viewer, c.file, 1);

    const PictureSlot& after = viewer.Slot(1);
    EXPECT_EQ(viewer.status_message, c.message);
    EXPECT_EQ(after.file_name, before.file_name);
    EXPECT_EQ(after.picture_type, before.picture_type);
    // Compares which kinds own buffers, so a failure must not leave a new buffer behind.
    EXPECT_EQ(after.allocated, before.allocated);
    EXPECT_EQ(machine_->heap.AllocationCount(), allocations);
    EXPECT_EQ(RowsReading("Unknown picture type"), c.unknown_type ? 1 : 0);
    // The loader leaves the screen as it was; its callers leave graphics
    // mode when a message is set.
    EXPECT_EQ(machine_->adapter.mode(), mode);
  }
}

TEST_F(LoaderTest, NoFreeFileHandle_OpenErrorFour) {
  Viewer& viewer = StartOn("vga");
  WriteBytes("A.PIC", Pattern(16384));
  // Opens until Open fails, at most 100 tries, taking up the handles so that the loader's own open
  // gets error 4.
  for (int i = 0; i < 100 && machine_->dos.Open("C:\\A.PIC").ok(); ++i) {
  }
  LoadPicture(viewer, "A.PIC", 1);
  EXPECT_EQ(viewer.status_message, "Error number   4 opening C:\\A.PIC");
  EXPECT_FALSE(viewer.Slot(1).HoldsPicture());
}

TEST_F(LoaderTest, UnreadableFile_OpenErrorFive) {
  Viewer& viewer = StartOn("vga");
  WriteBytes("LOCKED.PIC", Pattern(16384));
  // With every permission removed, the open fails with DOS error 5.
  std::filesystem::permissions(root_ / "LOCKED.PIC", std::filesystem::perms::none);
  EXPECT_TRUE(testing_support::PassesWithoutRoot(root_, [&] {
    LoadPicture(viewer, "LOCKED.PIC", 1);
    return viewer.status_message == "Error number   5 opening C:\\LOCKED.PIC";
  }));
}

TEST_F(LoaderTest, CompressedShorterThanTypeWord_EndsWithIoError100) {
  // With no byte or one byte, the two-byte TypeWord can't be read, and the load ends the program
  // with code 100 instead of setting a message.
  for (const Bytes& file : {Bytes{}, Bytes{0x64}}) {
    SCOPED_TRACE(file.size());
    Viewer& viewer = StartOn("vga");
    WriteBytes("SHORT.CMP", file);
    std::ostringstream report;
    // RunProgram returns the exit code and writes its report to the stream, so the ending can be
    // checked here.
    const int code = machine_->runtime.RunProgram([&] { LoadPicture(viewer, "SHORT.CMP", 1); },
                                                  report);
    EXPECT_EQ(code, 100);
    EXPECT_FALSE(viewer.Slot(1).HoldsPicture());
  }
}

TEST_F(LoaderTest, CompressedWithWrappedLength_ReadsLengthModulo65536) {
  // 65537 bytes: the TypeWord is there, but only one byte counts as read,
  // so nothing is decoded and the picture is blank.
  Viewer& viewer = StartOn("vga");
  // Decoded, this record would write three 7s at the start of the cga buffer.
  Bytes file = Compressed(16384, {0, 3, 7, 7, 7});
  file.resize(65537, 0x11);
  WriteBytes("WRAP.CMP", file);
  LoadPicture(viewer, "WRAP.CMP", 1);
  EXPECT_EQ(viewer.status_message, "");
  std::span<std::uint8_t> buffer = viewer.Slot(1).Buffer(AdapterKind::kCga);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 16384, [](auto b) { return b == 0; }));
}

TEST_F(LoaderTest, UnknownTypeWhilePictureShown_GraphicsModeKept) {
  Viewer& viewer = StartOn("vga");
  LoadGoodCga(viewer);
  WriteBytes("ODD.PIC", Pattern(1000));
  // 1000 bytes matches no kind; the cga picture already shown keeps graphics mode on and no
  // message is set.
  LoadPicture(viewer, "ODD.PIC", 1);
  EXPECT_TRUE(viewer.graphics_on);
  EXPECT_EQ(machine_->adapter.mode(), pc::VideoMode::kCga);
  EXPECT_EQ(viewer.status_message, "");
}

TEST_F(LoaderTest, TruncatedSampleCompressedFile_LoadsWhatIsThere) {
  // PC_SOURCE_DIR points at the source tree, where the sample compressed vga file lives.
  std::ifstream in(std::string(PC_SOURCE_DIR) + "/samples/vga.cmp", std::ios::binary);
  const Bytes sample{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(sample.size(), 1000u);
  // Lengths 2 (the TypeWord alone), 3 and 4 (a record cut short), half the file, and one byte
  // short must all load as vga with no message.
  for (std::size_t length : {std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{777},
                             sample.size() / 2, sample.size() - 1}) {
    SCOPED_TRACE(length);
    Viewer& viewer = StartOn("vga");
    WriteBytes("CUT.CMP", Bytes(sample.begin(), sample.begin() + length));
    LoadPicture(viewer, "CUT.CMP", 1);
    EXPECT_EQ(viewer.status_message, "");
    EXPECT_EQ(viewer.Slot(1).picture_type, "vga");
  }
}

TEST_F(LoaderTest, RandomCompressedFiles_NeverReadOrWriteOutside) {
  // Random records behind each TypeWord; the sanitizer build catches any
  // access outside the load buffer or the picture buffer.
  std::mt19937 random(20240601);
  // Every TypeWord the raw cases use, and round % 5 gives each one four rounds.
  const std::uint16_t type_words[] = {16384, 32767, 38500, 38559, 38399};
  for (int round = 0; round < 20; ++round) {
    Viewer& viewer = StartOn("vga");
    Bytes file = Compressed(type_words[round % 5]);
    // Up to 59999 random bytes, so some files go past the 50000 bytes that are read.
    const std::size_t length = random() % 60000;
    for (std::size_t i = 0; i < length; ++i) file.push_back(static_cast<std::uint8_t>(random()));
    WriteBytes("RND.CMP", file);
    LoadPicture(viewer, "RND.CMP", 1);
    EXPECT_EQ(viewer.status_message, "") << round;
    EXPECT_TRUE(viewer.Slot(1).HoldsPicture()) << round;
  }
}

}  // namespace
}  // namespace zorivan
