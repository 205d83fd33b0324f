// End to end under a real X server: the real zorivan in a window on the
// samples, keys typed with xdotool, the screen read back from the X server
// with xwd and compared with the adapter's render of the same picture.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "viewer/shell/startup.h"

namespace {

using ::testing::HasSubstr;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool HaveCommand(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<std::uint8_t, 3> At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Image ReadPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Image out;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return Image{};
  return out;
}

// An X window dump (xwd) of a depth-24 TrueColor screen: a header of
// big-endian 32-bit fields, the window name, a colour map, then pixels.
Image ReadXwd(const std::filesystem::path& path, std::string& error) {
  const std::string bytes = ReadText(path);
  auto field = [&](int index) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + index * 4;
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
  };
  if (bytes.size() < 100) {
    error = "xwd file too short";
    return Image{};
  }
  const std::uint32_t header_bytes = field(0), format = field(2), width = field(4),
                      height = field(5);
  const std::uint32_t byte_order = field(7), bits_per_pixel = field(11), line_bytes = field(12);
  const std::uint32_t red_mask = field(14), green_mask = field(15), blue_mask = field(16),
                      colours = field(19);
  const std::uint32_t pixel_bytes = bits_per_pixel / 8;
  if (format != 2 || (pixel_bytes != 3 && pixel_bytes != 4) || line_bytes < width * pixel_bytes ||
      red_mask != 0xFF0000 || green_mask != 0xFF00 || blue_mask != 0xFF) {
    error = "xwd: not a 24-bit TrueColor image";
    return Image{};
  }
  const std::size_t pixels_at = header_bytes + static_cast<std::size_t>(colours) * 12;
  if (bytes.size() < pixels_at + static_cast<std::size_t>(line_bytes) * height) {
    error = "xwd file cut short";
    return Image{};
  }
  Image image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + pixels_at +
                      y * line_bytes + x * pixel_bytes;
      std::uint32_t pixel = 0;
      for (std::uint32_t k = 0; k < pixel_bytes; ++k) {
        const std::uint32_t byte =
            byte_order == 0 ? pixel_bytes - 1 - k : k;  // 0: least significant byte first
        pixel = pixel << 8 | p[byte];
      }
      std::uint8_t* out = &image.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      out[0] = static_cast<std::uint8_t>(pixel >> 16);
      out[1] = static_cast<std::uint8_t>(pixel >> 8);
      out[2] = static_cast<std::uint8_t>(pixel);
    }
  }
  return image;
}

// Each step waits for the window's present that shows the keys' effect
// (the front end writes a screenshot named by number and mode after each)
// before it reads the screen; a missing present fails the run after a
// generous cap instead of hanging.
constexpr const char* kScenario = R"SH(#!/bin/sh
out="$1"; samples="$2"; viewer="$3"
touch "$out/started"
count() { ls "$out/shots" | grep -c -- "$1"; }
wait_for() {
  i=0
  while [ "$(count "$1")" -lt "$2" ]; do
    i=$((i + 1)); [ $i -gt 1200 ] && { echo "no present number $2 of '$1'" >> "$out/failure"; return 1; }
    sleep 0.05
  done
}
cd "$samples" || exit 1
# The window goes to this X server, whatever the tests before chose. The
# desktop bus library SDL loads keeps one allocation for the life of the
# process, which the leak checker of a sanitizer build would report.
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER
printf 'leak:libdbus-1.so\n' > "$out/lsan.supp"
LSAN_OPTIONS="suppressions=$out/lsan.supp" PC_DISPLAY=window PC_SCREENSHOTS="$out/shots" "$viewer" . \
  > "$out/stdout" 2> "$out/stderr" &
pid=$!
# A key typed before the program waits is dropped when it reads its next
# command (it empties the keyboard first): the cursor's blink, a present after
# the screen's own, says it waits.
if wait_for -text 3; then
  win=$(timeout 60 xdotool search --sync --onlyvisible --name 'zorivan$' | head -n 1)
  xdotool getwindowgeometry --shell "$win" > "$out/geometry"
  xdotool getwindowname "$win" > "$out/home-title"
  xdotool key F3
  if wait_for -vga 1; then
    xdotool getwindowname "$win" > "$out/picture-title"
    xwd -root -silent > "$out/picture.xwd"
    texts=$(count -text)
    xdotool key Escape
    wait_for -text $((texts + 2)) && xwd -root -silent > "$out/home.xwd"
  fi
  xdotool key q
fi
i=0
while kill -0 $pid 2> /dev/null; do
  i=$((i + 1)); [ $i -gt 600 ] && { echo "zorivan did not end" >> "$out/failure"; kill $pid; break; }
  sleep 0.05
done
wait $pid
echo $? > "$out/code"
)SH";

class ViewerXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "zorivan-xvfb-XXXXXX").string();
    dir_ = mkdtemp(templ.data());
    std::filesystem::create_directory(dir_ / "shots");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The VGA sample as the adapter renders it, through a headless run of
  // the same viewer.
  Image ExpectedVgaSample() {
    std::ostringstream out;
    auto machine = pc::MakeHeadlessMachine("F3 snap " + (dir_ / "expected.png").string() + " Esc q",
                                           out, PC_SOURCE_DIR "/samples");
    zorivan::RunZorivan(*machine, {"."});
    return ReadPng(dir_ / "expected.png");
  }

  std::filesystem::path dir_;
};

TEST_F(ViewerXvfbTest, SamplesInAWindow_F3ShowsThePlotExactly_EscThenQEnds) {
  for (const char* tool : {"xvfb-run", "Xvfb", "xdotool", "xwd", "xauth"}) {
    if (!HaveCommand(tool))
      GTEST_SKIP() << "no X server test: " << tool
                   << " is not installed (scripts/setup.sh installs it)";
  }
  std::ofstream(dir_ / "scenario.sh") << kScenario;
  // A 1280 x 1024 screen holds twice 640 x 480 with a title bar, so the
  // window opens at 1280 x 960 and a VGA picture is shown at exactly 2x.
  const std::string command =
      "timeout 180 xvfb-run -a -s '-screen 0 1280x1024x24 -nolisten tcp' sh " +
      (dir_ / "scenario.sh").string() + " " + dir_.string() + " " PC_SOURCE_DIR "/samples " +
      ZORIVAN_EXE + " > " + (dir_ / "xvfb-run.log").string() + " 2>&1";
  std::system(command.c_str());
  if (!std::filesystem::exists(dir_ / "started")) {
    GTEST_SKIP() << "no X server could be started: " << ReadText(dir_ / "xvfb-run.log");
  }
  const std::string report = "failure: " + ReadText(dir_ / "failure") +
                             "\nstderr: " + ReadText(dir_ / "stderr") +
                             "\nxvfb-run: " + ReadText(dir_ / "xvfb-run.log");
  ASSERT_FALSE(std::filesystem::exists(dir_ / "failure")) << report;
  EXPECT_EQ(ReadText(dir_ / "code"), "0\n") << report;
  // The last text screen stays in standard output.
  EXPECT_THAT(ReadText(dir_ / "stdout"), HasSubstr("SAMPLES\\VGA.PIC")) << report;

  // Where the window is on the screen.
  int x = -1, y = -1, width = 0, height = 0;
  std::istringstream geometry(ReadText(dir_ / "geometry"));
  for (std::string line; std::getline(geometry, line);) {
    std::sscanf(line.c_str(), "X=%d", &x);
    std::sscanf(line.c_str(), "Y=%d", &y);
    std::sscanf(line.c_str(), "WIDTH=%d", &width);
    std::sscanf(line.c_str(), "HEIGHT=%d", &height);
  }
  ASSERT_EQ(width, 1280) << ReadText(dir_ / "geometry");
  ASSERT_EQ(height, 960);
  // The title names the screen, then the picture and its slot.
  EXPECT_EQ(ReadText(dir_ / "home-title"), "Home - zorivan\n");
  EXPECT_EQ(ReadText(dir_ / "picture-title"), "VGA.PIC (F3) - zorivan\n");
  ASSERT_GE(x, 0);
  ASSERT_GE(y, 0);

  std::string error;
  const Image home = ReadXwd(dir_ / "home.xwd", error);
  ASSERT_GT(home.width, 0) << error;
  // Back on the home screen (2.4 window rows a raster row): blue
  // background, the key bar grey on the last text row.
  EXPECT_EQ(home.At(x + 640, y + 132),
            (std::array<std::uint8_t, 3>{0, 0, 0xAA}));  // text row 4 is blank
  EXPECT_EQ(home.At(x + 4, y + 950), (std::array<std::uint8_t, 3>{0xAA, 0xAA, 0xAA}));

  const Image screen = ReadXwd(dir_ / "picture.xwd", error);
  ASSERT_GT(screen.width, 0) << error;
  const Image expected = ExpectedVgaSample();
  ASSERT_EQ(expected.width, 640);
  ASSERT_EQ(expected.height, 480);
  // Every pixel of the window is the adapter's pixel, each a block of two
  // by two (a whole scale: nearest neighbour): colours and lines.
  int ink = 0, mismatches = 0;
  for (int py = 0; py < 960; ++py) {
    for (int px = 0; px < 1280; ++px) {
      if (screen.At(x + px, y + py) != expected.At(px / 2, py / 2)) ++mismatches;
      if (expected.At(px / 2, py / 2) != expected.At(0, 0)) ++ink;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(ink, 1000);  // the plot has lines to compare
  // The sample's colours (environ.par: ink 14, background 1).
  EXPECT_EQ(screen.At(x, y), (std::array<std::uint8_t, 3>{0, 0, 0xAA}));
}

}  // namespace
