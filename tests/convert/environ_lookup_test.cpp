// Without --screen or --environ, png takes the machine of the user's
// configuration ($XDG_CONFIG_HOME/zorivan/environ.par), as the desktop
// plugins do; the options still win over it.
#include <stdlib.h>

#include "convert/convert_fixture.h"

namespace trazconv::testing {
namespace {

const std::filesystem::path kSamples = std::filesystem::path(PC_SOURCE_DIR) / "samples";

class EnvironLookupTest : public ConvertTest {
 protected:
  EnvironLookupTest() { setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1); }
  ~EnvironLookupTest() override { unsetenv("XDG_CONFIG_HOME"); }

  void WriteConfig(const std::string& text) const {
    const std::string bytes(text);
    Write("config/zorivan/environ.par", Bytes(bytes.begin(), bytes.end()));
  }
  // The first pixel (top left) of the PNG at `name`.
  std::vector<std::uint8_t> Corner(const std::string& name) const {
    const RgbImage image = ReadRgb(Path(name));
    return std::vector<std::uint8_t>(image.rgb.begin(), image.rgb.begin() + 3);
  }
};

TEST_F(EnvironLookupTest, UsersConfiguration_GivesKindAndColours_OptionsWinOverIt) {
  // White (63) on red (4), on a Hercules machine.
  WriteConfig("hercules\n\n\n63\n4\n");
  const std::string herc = (kSamples / "hercules" / "herc.cmp").string();
  ASSERT_EQ(Run({"png", "-o", Path("herc.png"), herc}).status, 0);
  EXPECT_EQ(ReadRgb(Path("herc.png")).width, 720);

  WriteConfig("ega\n\n\n63\n4\n");
  ASSERT_EQ(Run({"png", "-o", Path("ega.png"), (kSamples / "ega.pic").string()}).status, 0);
  EXPECT_EQ(Corner("ega.png"), (std::vector<std::uint8_t>{170, 0, 0}));
  ASSERT_EQ(Run({"png", "--force", "-o", Path("herc.png"), herc}).status, 0);
  EXPECT_EQ(ReadRgb(Path("herc.png")).width, 640);

  // --environ and --screen replace the configuration.
  ASSERT_EQ(Run({"png", "--environ", kSamples.string(), "-o", Path("own.png"),
                 (kSamples / "ega.pic").string()})
                .status,
            0);
  EXPECT_EQ(Corner("own.png"), (std::vector<std::uint8_t>{0, 0, 170}));
  ASSERT_EQ(Run({"png", "--screen", "hercules", "-o", Path("screen.png"), herc}).status, 0);
  EXPECT_EQ(ReadRgb(Path("screen.png")).width, 720);
}

TEST_F(EnvironLookupTest, BrokenUsersConfiguration_IsAUsageErrorNamingTheFile) {
  WriteConfig("mda\n\n\n1\n1\n");
  const CliResult run = Run({"png", "-o", Path("x.png"), (kSamples / "ega.pic").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(Path("config/zorivan/environ.par") + ": line 1: unknown screen type"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(Exists("x.png"));
}

}  // namespace
}  // namespace trazconv::testing
