// Where trazconv and the plugins find environ.par, and what they read of it.
#include "integration/config/machine_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "integration/integration_fixture.h"

namespace integration_test {
namespace {

namespace fs = std::filesystem;
using integration::ConfigPlaces;
using integration::FindEnvironDirectory;
using integration::MachineConfig;
using integration::ReadMachineConfig;

class MachineConfigTest : public ::testing::Test {
 protected:
  MachineConfigTest() {
    std::string templ = (fs::temp_directory_path() / "zorivan-config-XXXXXX").string();
    root_ = mkdtemp(templ.data());
  }
  ~MachineConfigTest() override { fs::remove_all(root_); }

  // Puts an environ.par (text `text`) in `relative` under the root.
  fs::path Put(const std::string& relative, const std::string& text = "vga\n\n\n14\n1\n") const {
    // create_directories makes every missing level of the path, so a nested name such as
    // "home/.config/zorivan" takes one call. The default text is a readable machine: vga, khaki
    // (14) on blue (1).
    fs::create_directories(root_ / relative);
    std::ofstream(root_ / relative / "environ.par", std::ios::binary) << text;
    // Returns the directory, not the file, because FindEnvironDirectory and ReadMachineConfig both
    // take a directory.
    return root_ / relative;
  }
  fs::path root_;
};

TEST_F(MachineConfigTest, Lookup_FollowsTheRuleInOrder) {
  struct Case {
    const char* name;
    std::vector<const char*> present;  // directories (under the root) that hold environ.par
    const char* xdg;                   // $XDG_CONFIG_HOME under the root; "" unset, "rel" relative
    const char* expected;              // directory chosen, under the root; "" none
  };
  // The order the cases pin down: $XDG_CONFIG_HOME/zorivan first, then ~/.config/zorivan, then the
  // installed directory, else none. ~/.config is tried only when XDG is unset or relative, and a
  // set XDG without a file skips straight to installed.
  const Case cases[] = {
      {"xdg file wins over home and installed", {"xdg/zorivan", "home/.config/zorivan", "installed"}, "xdg", "xdg/zorivan"},
      {"xdg set but no file there: installed, not ~/.config", {"home/.config/zorivan", "installed"}, "xdg", "installed"},
      {"xdg unset: ~/.config", {"home/.config/zorivan", "installed"}, "", "home/.config/zorivan"},
      {"relative xdg is ignored: ~/.config", {"home/.config/zorivan", "installed"}, "rel", "home/.config/zorivan"},
      {"no user file: installed default", {"installed"}, "", "installed"},
      {"nothing anywhere: built-in", {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The root is emptied and made again for each case, so no environ.par from an earlier case can
    // be found.
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const char* dir : c.present) Put(dir);
    ConfigPlaces places;
    places.home = (root_ / "home").string();
    places.installed_dir = (root_ / "installed").string();
    // "rel" stands for a relative XDG path, which the lookup must treat as if XDG were unset.
    if (std::string(c.xdg) == "rel") {
      places.xdg_config_home = "relative/config";
    } else if (*c.xdg != '\0') {
      places.xdg_config_home = (root_ / c.xdg).string();
    }
    const std::optional<std::string> found = FindEnvironDirectory(places);
    if (*c.expected == '\0') {
      // gtest evaluates the streamed *found only when the expectation fails, that is only when
      // found holds a value.
      EXPECT_FALSE(found.has_value()) << *found;
    } else {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(*found, (root_ / c.expected).string());
    }
  }
}

TEST_F(MachineConfigTest, Lookup_PassesOverADirectoryNamedEnvironPar) {
  // The path exists but is a directory, so the lookup must pass over it and reach the installed
  // file.
  fs::create_directories(root_ / "xdg/zorivan/environ.par");
  Put("installed");
  // The fields in order are XDG, home and installed; home is empty here.
  const ConfigPlaces places{(root_ / "xdg").string(), "", (root_ / "installed").string()};
  EXPECT_EQ(FindEnvironDirectory(places), (root_ / "installed").string());
}

TEST_F(MachineConfigTest, Read_ScreenTypeAndColours_AsTheViewerReadsThem) {
  struct Case {
    const char* text;
    const char* screen;
    int foreground;
    int background;
  };
  const Case cases[] = {
      {"ega\r\nx\r\ny\r\n  7 \r\n 0\r\n", "ega", 7, 0},
      {"hercules\n\n\n14\n1\n", "hercules", 14, 1},
      {"vga\n\n\n$3F\n-1\n", "vga", 63, 255},  // hexadecimal; the low 8 bits of -1
      {"cga\n\n\n270\n1\n\x1A" "garbage", "cga", 14, 1},  // 270 keeps its low 8 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MachineConfig machine;
    std::string error;
    ASSERT_TRUE(ReadMachineConfig(Put("m", c.text).string(), machine, error)) << error;
    EXPECT_EQ(machine.screen_type, c.screen);
    EXPECT_EQ(machine.foreground, c.foreground);
    EXPECT_EQ(machine.background, c.background);
  }
}

TEST_F(MachineConfigTest, Read_Errors_NameTheFileAndLine_AndChangeNothing) {
  struct Case {
    const char* text;
    const char* message_end;
  };
  const Case cases[] = {
      {"VGA\n\n\n14\n1\n", "line 1: unknown screen type \"VGA\""},
      {"vga\n\n\nkhaki\n1\n", "line 4: not a number: \"khaki\""},
      {"vga\n\n\n14\n", "line 5: not a number: \"\""},
      {"", "line 1: unknown screen type \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MachineConfig machine;
    machine.screen_type = "untouched";
    std::string error;
    const fs::path dir = Put("m", c.text);
    EXPECT_FALSE(ReadMachineConfig(dir.string(), machine, error));
    EXPECT_EQ(error, (dir / "environ.par").string() + ": " + c.message_end);
    // A failed read must leave the MachineConfig as it was; only error is written.
    EXPECT_EQ(machine.screen_type, "untouched");
  }
}

TEST_F(MachineConfigTest, Read_AFifoOrAHugeFile_ReturnsAtOnce) {
  fs::create_directories(root_ / "fifo");
  // Opening a FIFO that has no writer would block, so the read must refuse a file that is not
  // regular before it opens it.
  ASSERT_EQ(mkfifo((root_ / "fifo/environ.par").c_str(), 0600), 0);
  MachineConfig machine;
  std::string error;
  EXPECT_FALSE(ReadMachineConfig((root_ / "fifo").string(), machine, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

  // A screen type line of a megabyte: only the first bytes are read, and the
  // line is no screen type.
  const fs::path big = Put("big", std::string(1 << 20, 'v'));
  EXPECT_FALSE(ReadMachineConfig(big.string(), machine, error));
  // The quoted line in the message is ten v's long, not a megabyte.
  EXPECT_NE(error.find("line 1: unknown screen type \"vvvvvvvvvv\""), std::string::npos) << error;
}

TEST_F(MachineConfigTest, ConfiguredMachine_BrokenUserFile_GivesTheBuiltInMachine) {
  // "mda" is no known screen type, so this user file fails to read. The result is then
  // MachineConfig's own defaults, since no installed directory is given.
  Put("xdg/zorivan", "mda\n\n\n1\n2\n");
  const MachineConfig machine =
      integration::ConfiguredMachine({(root_ / "xdg").string(), "", ""});
  EXPECT_EQ(machine.screen_type, MachineConfig{}.screen_type);
  EXPECT_EQ(machine.foreground, MachineConfig{}.foreground);
  EXPECT_EQ(machine.background, MachineConfig{}.background);

  // A valid file in the same place is then used as it stands.
  Put("xdg/zorivan", "ega\n\n\n2\n3\n");
  const MachineConfig read = integration::ConfiguredMachine({(root_ / "xdg").string(), "", ""});
  EXPECT_EQ(read.screen_type, "ega");
  EXPECT_EQ(read.foreground, 2);
  EXPECT_EQ(read.background, 3);
}

// The built-in machine is the installed default: the samples' environ.par.
TEST_F(MachineConfigTest, BuiltInMachine_EqualsTheInstalledDefault) {
  MachineConfig read;
  std::string error;
  // The samples' environ.par must match MachineConfig's defaults, so a change to one needs the
  // same change to the other.
  ASSERT_TRUE(ReadMachineConfig(kSamples.string(), read, error)) << error;
  const MachineConfig built_in;
  EXPECT_EQ(read.screen_type, built_in.screen_type);
  EXPECT_EQ(read.foreground, built_in.foreground);
  EXPECT_EQ(read.background, built_in.background);
}

}  // namespace
}  // namespace integration_test
