// The PNG of every sample is pixel for pixel what the viewer's headless
// front end snaps of the same picture on the same machine.
#include <vector>

#include "convert/convert_fixture.h"
#include "e2e/program_run.h"

namespace trazconv::testing {
namespace {

const std::filesystem::path kSamples = std::filesystem::path(PC_SOURCE_DIR) / "samples";

// Each machine is one directory of samples with its own environ.par, which both the viewer and the
// converter read.
struct Machine {
  const char* directory;             // under samples/
  std::vector<const char*> slots;    // the files the viewer loads into F1, F2 ...
};

// For each machine, the slot files and environ.par go into the drive's root. The script presses
// F1, F2 ... in slot order, snaps each picture to a PNG, then quits. Each sample is then converted
// with --environ set to the same directory and compared with its snap pixel for pixel.
TEST_F(ConvertTest, EverySample_PngEqualsTheViewersSnapOfItsSlot) {
  const Machine machines[] = {
      {".", {"cga.pic", "ega.pic", "vga.pic", "cga.cmp", "ega.cmp", "vga.cmp"}},
      {"hercules", {"herc.pic", "herc.cmp"}},
  };
  for (const Machine& machine : machines) {
    e2e::Drive drive;
    std::string script;
    for (std::size_t slot = 1; slot <= machine.slots.size(); ++slot) {
      const std::string name = machine.slots[slot - 1];
      std::filesystem::copy_file(kSamples / machine.directory / name, drive.root() / name);
      script += "F" + std::to_string(slot) + " snap " +
                (drive.root() / ("snap-" + name + ".png")).string() + "\n";
    }
    std::filesystem::copy_file(kSamples / machine.directory / "environ.par",
                               drive.root() / "environ.par");
    script += "q\n";
    const e2e::RunResult run = drive.Run(ZORIVAN_EXE, {"."}, script);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

    for (const char* name : machine.slots) {
      SCOPED_TRACE(std::string(machine.directory) + "/" + name);
      const std::string input = (kSamples / machine.directory / name).string();
      const CliResult converted = Run({"png", "--environ", (kSamples / machine.directory).string(),
                                       "-o", Path(std::string(name) + ".png"), input});
      ASSERT_EQ(converted.status, 0) << converted.err;
      const RgbImage snap = ReadRgb((drive.root() / ("snap-" + std::string(name) + ".png")).string());
      // Guards against a missing snap, so the comparison below cannot pass on two empty images.
      ASSERT_GT(snap.width, 0) << "no snap";
      EXPECT_TRUE(ReadRgb(Path(std::string(name) + ".png")) == snap);
    }
  }
}

TEST_F(ConvertTest, TrazconvExecutable_ExitCodesOfAMixedBatch) {
  Write("good.cmp", Bytes{0x9F, 0x96});
  Write("bad.pic", Bytes(10, 0));
  e2e::Drive drive;
  const e2e::RunResult mixed = drive.Run(TRAZCONV_EXE, {"png", Path("good.cmp"), Path("bad.pic")}, "");
  EXPECT_EQ(mixed.exit_code, 1);
  EXPECT_EQ(mixed.err, "trazconv: " + Path("bad.pic") + ": not a picture (TypeWord 10, 000Ah)\n");
  EXPECT_TRUE(Exists("good.png"));
  EXPECT_EQ(drive.Run(TRAZCONV_EXE, {"info", Path("good.cmp")}, "").exit_code, 0);
  EXPECT_EQ(drive.Run(TRAZCONV_EXE, {"png", "--screen"}, "").exit_code, 2);
  const e2e::RunResult version = drive.Run(TRAZCONV_EXE, {"--version"}, "");
  EXPECT_EQ(version.out, std::string("trazconv ") + PC_VERSION + "\n");
}

}  // namespace
}  // namespace trazconv::testing
