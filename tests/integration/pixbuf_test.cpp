// The gdk-pixbuf loader: its calls driven directly with every chunking, the
// built modules loaded by gdk-pixbuf itself through a loader cache made in the
// build tree, and gdk-pixbuf-thumbnailer run on the samples end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "integration/gdk_pixbuf/pixbuf_glue.h"
#include "integration/integration_fixture.h"
#include "packaging/shell.h"

namespace integration_test {
namespace {

namespace fs = std::filesystem;
using integration::TrazForm;
using packaging_test::Quote;
using packaging_test::Sh;
using packaging_test::ShellResult;
using packaging_test::TempDir;

// gdk-pixbuf reads its module list and the MIME database once, at its first
// use: both point into the build tree before any test runs.
const bool kEnvironmentSet = [] {
  setenv("GDK_PIXBUF_MODULE_FILE", PC_PIXBUF_LOADERS_CACHE, 1);
  const char* data_dirs = std::getenv("XDG_DATA_DIRS");
  const std::string system = data_dirs != nullptr && *data_dirs != '\0'
                                 ? data_dirs
                                 : "/usr/local/share:/usr/share";
  setenv("XDG_DATA_DIRS", (std::string(PC_BINARY_DIR "/share:") + system).c_str(), 1);
  return true;
}();

TrazForm FormOfName(const std::string& name) {
  return name.ends_with(".cmp") ? TrazForm::kCompressed : TrazForm::kRaw;
}

RgbImage FromPixbuf(GdkPixbuf* pixbuf) {
  RgbImage image;
  if (pixbuf == nullptr) return image;
  image.width = gdk_pixbuf_get_width(pixbuf);
  image.height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const guchar* pixel = pixels + y * rowstride + x * channels;
      image.rgb.insert(image.rgb.end(), pixel, pixel + 3);
    }
  }
  return image;
}

// What the glue made of `bytes` fed in chunks of `chunk` bytes.
struct GlueRun {
  bool stopped_ok = false;
  std::size_t refused_at = 0;  // bytes given before the chunk that was refused; 0 none
  std::string error;
  int prepared_calls = 0;
  RgbImage image;
};

GlueRun LoadThroughGlue(TrazForm form, const Bytes& bytes, std::size_t chunk) {
  GdkPixbufModule module{};
  integration::FillPixbufVtable(&module, form);
  GlueRun run;
  auto size = [](gint*, gint*, gpointer) {};
  auto prepared = [](GdkPixbuf* pixbuf, GdkPixbufAnimation*, gpointer data) {
    GlueRun& r = *static_cast<GlueRun*>(data);
    ++r.prepared_calls;
    r.image = FromPixbuf(pixbuf);
  };
  auto updated = [](GdkPixbuf*, int, int, int, int, gpointer) {};
  GError* error = nullptr;
  gpointer context = module.begin_load(size, prepared, updated, &run, &error);
  EXPECT_NE(context, nullptr);
  bool refused = false;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    const std::size_t n = std::min(chunk, bytes.size() - at);
    if (!module.load_increment(context, bytes.data() + at, static_cast<guint>(n), &error)) {
      run.refused_at = at;
      refused = true;
      break;
    }
  }
  if (error != nullptr) {
    run.error = error->message;
    g_clear_error(&error);
  }
  run.stopped_ok = module.stop_load(context, refused ? nullptr : &error) != FALSE;
  if (error != nullptr) {
    run.error = error->message;
    g_clear_error(&error);
  }
  return run;
}

TEST(PixbufGlueTest, EverySample_AnyChunking_EqualsTheViewersSnap) {
  for (const Sample& sample : AllSamples()) {
    ConfigHome home;
    home.UseMachine(sample.machine());
    const Bytes bytes = ReadBytes(sample.path());
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, bytes.size()}) {
      SCOPED_TRACE(sample.path().string() + " in chunks of " + std::to_string(chunk));
      const GlueRun run = LoadThroughGlue(FormOfName(sample.name), bytes, chunk);
      EXPECT_TRUE(run.stopped_ok) << run.error;
      EXPECT_EQ(run.prepared_calls, 1);
      EXPECT_EQ(run.image, SnapOf(sample));
    }
  }
}

TEST(PixbufGlueTest, LongerThanAnyPicture_RefusedAtTheChunkThatCrossesTheLimit) {
  struct Case {
    TrazForm form;
    std::size_t chunk;
    std::size_t refused_at;  // the first chunk past the longest file
  };
  // Raw: 38559 bytes at most; compressed: 65535.
  for (const Case c : {Case{TrazForm::kRaw, 1000, 38000}, Case{TrazForm::kRaw, 38559, 38559},
                       Case{TrazForm::kCompressed, 4096, 61440},
                       Case{TrazForm::kCompressed, 1, 65535}}) {
    SCOPED_TRACE(std::to_string(c.chunk));
    const GlueRun run = LoadThroughGlue(c.form, Bytes(1 << 20, 0), c.chunk);
    EXPECT_EQ(run.refused_at, c.refused_at);
    EXPECT_NE(run.error.find("longer than any TRAZ"), std::string::npos) << run.error;
    EXPECT_FALSE(run.stopped_ok);
    EXPECT_EQ(run.prepared_calls, 0);
  }
}

TEST(PixbufGlueTest, StoppedInTheMiddle_ErrorNoPicture) {
  const Bytes bytes = ReadBytes(kSamples / "vga.pic");
  const GlueRun run = LoadThroughGlue(TrazForm::kRaw, Bytes(bytes.begin(), bytes.begin() + 20000), 512);
  EXPECT_FALSE(run.stopped_ok);
  EXPECT_EQ(run.prepared_calls, 0);
  EXPECT_NE(run.error.find("20000 bytes"), std::string::npos) << run.error;
}

#ifdef PC_PIXBUF_MODULES_BUILT

// Through gdk-pixbuf itself: the format found by the file's MIME type (the
// build tree's MIME database) and loaded by the module in the cache.
TEST(PixbufLoaderTest, EverySample_FromFile_EqualsTheViewersSnap) {
  for (const Sample& sample : AllSamples()) {
    SCOPED_TRACE(sample.path().string());
    ConfigHome home;
    home.UseMachine(sample.machine());
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(sample.path().c_str(), &error);
    ASSERT_NE(pixbuf, nullptr) << (error != nullptr ? error->message : "");
    EXPECT_EQ(FromPixbuf(pixbuf), SnapOf(sample));
    g_object_unref(pixbuf);
  }
}

TEST(PixbufLoaderTest, FormatsAreKnownToGdkPixbuf) {
  std::set<std::string> found;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* item = formats; item != nullptr; item = item->next) {
    auto* format = static_cast<GdkPixbufFormat*>(item->data);
    gchar* name = gdk_pixbuf_format_get_name(format);
    gchar** mime_types = gdk_pixbuf_format_get_mime_types(format);
    if (mime_types[0] != nullptr) found.insert(std::string(name) + " " + mime_types[0]);
    g_strfreev(mime_types);
    g_free(name);
  }
  g_slist_free(formats);
  EXPECT_TRUE(found.contains("traz-pic image/x-traz-pic"));
  EXPECT_TRUE(found.contains("traz-cmp image/x-traz-cmp"));
}

TEST(PixbufLoaderTest, LoaderByType_TooMuchData_RefusedAtOnce) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("traz-cmp", &error);
  ASSERT_NE(loader, nullptr) << error->message;
  const Bytes chunk(32768, 0x40);
  EXPECT_TRUE(gdk_pixbuf_loader_write(loader, chunk.data(), chunk.size(), &error));
  EXPECT_TRUE(gdk_pixbuf_loader_write(loader, chunk.data(), chunk.size() - 1, &error));
  EXPECT_FALSE(gdk_pixbuf_loader_write(loader, chunk.data(), 1, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error->message).find("longer than any TRAZ"), std::string::npos);
  g_clear_error(&error);
  gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
}

// Runs gdk-pixbuf-thumbnailer as a file manager does, with the build tree's
// loader cache and MIME database and the test's configuration.
ShellResult Thumbnail(const fs::path& input, const fs::path& output, int size) {
  std::string env = std::string("GDK_PIXBUF_MODULE_FILE=") + PC_PIXBUF_LOADERS_CACHE +
                    " XDG_DATA_DIRS=" + Quote(std::getenv("XDG_DATA_DIRS")) +
                    " XDG_CONFIG_HOME=" + Quote(std::getenv("XDG_CONFIG_HOME"));
  // Our sanitized modules in a program that is not: its runtime goes first.
  if (std::string(PC_SANITIZER_PRELOAD).size() > 0) {
    env += std::string(" LD_PRELOAD=") + PC_SANITIZER_PRELOAD +
           " ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0";
  }
  return Sh("env " + env + " gdk-pixbuf-thumbnailer -s " + std::to_string(size) + " " +
            Quote("file://" + input.string()) + " " + Quote(output.string()));
}

TEST(PixbufThumbnailerTest, EverySample_AtFullSize_EqualsTheViewersSnap) {
  TempDir out;
  for (const Sample& sample : AllSamples()) {
    SCOPED_TRACE(sample.path().string());
    ConfigHome home;
    home.UseMachine(sample.machine());
    const fs::path png = out.path() / (std::string(sample.name) + ".png");
    // At the picture's own size the thumbnailer scales nothing.
    const RgbImage& snap = SnapOf(sample);
    const ShellResult run = Thumbnail(sample.path(), png, std::max(snap.width, snap.height));
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(ReadPng(png.string()), snap);
  }
}

// How a thumbnail's pixels lie between the clear and the set colour: scaling
// down blends the two, so every pixel is a mix of them (within rounding), and
// the plot's strokes leave pixels with a good share of the set colour.
struct Blend {
  double clear_share = 0;  // pixels of exactly the clear colour
  double most_set = 0;     // the largest share of the set colour in a pixel
  bool all_mixes = true;   // every pixel a mix of the two
};

Blend BlendOf(const RgbImage& image, std::array<std::uint8_t, 3> clear,
              std::array<std::uint8_t, 3> set) {
  Blend blend;
  std::size_t clear_count = 0;
  const std::size_t pixels = image.rgb.size() / 3;
  for (std::size_t i = 0; i < pixels; ++i) {
    double along = 0;  // projection on clear -> set
    double length = 0;
    for (int c = 0; c < 3; ++c) {
      const double d = set[c] - clear[c];
      along += (image.rgb[i * 3 + c] - clear[c]) * d;
      length += d * d;
    }
    const double t = length == 0 ? 0 : along / length;
    double off = 0;  // distance from the mix of share t
    for (int c = 0; c < 3; ++c) {
      const double mix = clear[c] + t * (set[c] - clear[c]);
      off = std::max(off, std::abs(image.rgb[i * 3 + c] - mix));
    }
    if (off > 3 || t < -0.02 || t > 1.02) blend.all_mixes = false;
    blend.most_set = std::max(blend.most_set, t);
    if (t == 0 && off == 0) ++clear_count;
  }
  blend.clear_share = pixels == 0 ? 0 : static_cast<double>(clear_count) / pixels;
  return blend;
}

TEST(PixbufThumbnailerTest, CompressedPicture_ThumbnailOfTheRightSizeAndColours) {
  struct Case {
    const char* name;
    const char* environ;  // the user's environ.par
    int width;
    int height;
    std::array<std::uint8_t, 3> clear;
    std::array<std::uint8_t, 3> set;
  };
  const Case cases[] = {
      // The samples' machine: khaki (14) on blue (1).
      {"vga.cmp", "vga\n\n\n14\n1\n", 128, 96, {0, 0, 170}, {170, 170, 85}},
      {"ega.cmp", "vga\n\n\n14\n1\n", 128, 70, {0, 0, 170}, {170, 170, 85}},
      // The user's colours: white (63) on red (4).
      {"vga.cmp", "vga\n\n\n63\n4\n", 128, 96, {170, 0, 0}, {255, 255, 255}},
      // CGA pictures are white on black whatever the machine.
      {"cga.cmp", "vga\n\n\n63\n4\n", 128, 40, {0, 0, 0}, {255, 255, 255}},
  };
  TempDir out;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with " + c.environ);
    ConfigHome home;
    home.WriteEnviron(c.environ);
    const fs::path png = out.path() / "thumbnail.png";
    const ShellResult run = Thumbnail(kSamples / c.name, png, 128);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const RgbImage thumbnail = ReadPng(png.string());
    EXPECT_EQ(thumbnail.width, c.width);
    EXPECT_EQ(thumbnail.height, c.height);
    const Blend blend = BlendOf(thumbnail, c.clear, c.set);
    EXPECT_TRUE(blend.all_mixes);
    EXPECT_GT(blend.clear_share, 0.5);
    EXPECT_GT(blend.most_set, 0.3);  // one-pixel strokes, scaled down five times
  }
}

TEST(PixbufThumbnailerTest, NoPicture_FailsWithoutAThumbnail) {
  TempDir dir;
  std::ofstream(dir.path() / "notes.cmp") << "shopping list";
  std::ofstream(dir.path() / "big.pic") << std::string(100000, 'x');
  for (const char* name : {"notes.cmp", "big.pic"}) {
    SCOPED_TRACE(name);
    ConfigHome home;
    const ShellResult run = Thumbnail(dir.path() / name, dir.path() / "out.png", 128);
    EXPECT_NE(run.exit_code, 0);
    EXPECT_FALSE(fs::exists(dir.path() / "out.png"));
  }
}

#endif  // PC_PIXBUF_MODULES_BUILT

}  // namespace
}  // namespace integration_test
