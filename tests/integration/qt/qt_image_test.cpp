// The Qt image-format plugin, loaded by Qt itself from the build tree (the
// offscreen platform, no display): QImageReader reads every sample as the
// viewer shows it, and refuses what is no picture.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include "integration/integration_fixture.h"

namespace integration_test {
namespace {

RgbImage FromQImage(const QImage& read) {
  RgbImage image;
  if (read.isNull()) return image;
  const QImage rgb = read.convertToFormat(QImage::Format_RGB888);
  image.width = rgb.width();
  image.height = rgb.height();
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar* line = rgb.constScanLine(y);
    image.rgb.insert(image.rgb.end(), line, line + rgb.width() * 3);
  }
  return image;
}

TEST(QtImagePluginTest, FormatsAndMimeTypesAreKnownToQt) {
  const QList<QByteArray> formats = QImageReader::supportedImageFormats();
  EXPECT_TRUE(formats.contains("pic"));
  EXPECT_TRUE(formats.contains("cmp"));
  const QList<QByteArray> mime_types = QImageReader::supportedMimeTypes();
  EXPECT_TRUE(mime_types.contains("image/x-traz-pic"));
  EXPECT_TRUE(mime_types.contains("image/x-traz-cmp"));
}

TEST(QtImagePluginTest, EverySample_ReadByItsName_EqualsTheViewersSnap) {
  for (const Sample& sample : AllSamples()) {
    SCOPED_TRACE(sample.path().string());
    ConfigHome home;
    home.UseMachine(sample.machine());
    QImageReader reader(QString::fromStdString(sample.path().string()));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.format().toStdString(), sample.path().extension().string().substr(1));
    EXPECT_EQ(FromQImage(image), SnapOf(sample));
  }
}

TEST(QtImagePluginTest, UsersColours_ApplyToEgaAndVgaPictures) {
  ConfigHome home;
  home.WriteEnviron("vga\n\n\n63\n4\n");  // white on red
  const QImage image(QString::fromStdString((kSamples / "vga.cmp").string()));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixel(0, 0), qRgb(170, 0, 0));
}

// A program that reads from a buffer and gives no format: a compressed
// picture is known by its contents, a raw one (no header) is not claimed, and
// another format's file is left to its own reader.
TEST(QtImagePluginTest, NoFormatGiven_CompressedKnownByContents_OthersLeftAlone) {
  ConfigHome home;
  auto read = [](QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    return std::pair(image, reader.format().toStdString());
  };
  auto bytes_of = [](const std::filesystem::path& path) {
    const Bytes bytes = ReadBytes(path);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
  };
  const auto [cmp, cmp_format] = read(bytes_of(kSamples / "vga.cmp"));
  EXPECT_EQ(cmp_format, "cmp");
  EXPECT_EQ(FromQImage(cmp), SnapOf({".", "vga.cmp"}));
  EXPECT_TRUE(read(bytes_of(kSamples / "vga.pic")).first.isNull());

  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(cmp.save(&out, "PNG"));
  // Read by Qt's own PNG reader: were it claimed by ours, it would not decode.
  EXPECT_EQ(FromQImage(read(png).first), FromQImage(cmp));
}

TEST(QtImagePluginTest, NoPicture_ReadFails) {
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* format;
  };
  const Case cases[] = {
      {"compressed longer than any", QByteArray(65536, '\x40'), "cmp"},
      {"raw of no picture's length", QByteArray(1000, '\0'), "pic"},
      {"compressed of no TypeWord", QByteArray("shopping list"), "cmp"},
      {"empty", QByteArray(), "cmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigHome home;
    QByteArray bytes = c.bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, c.format);
    EXPECT_TRUE(reader.read().isNull());
  }
}

}  // namespace
}  // namespace integration_test

// The offscreen platform plugin never frees its screen; that is Qt's, not
// ours, so the leak checker passes over it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libqoffscreen.so\nleak:QWindowSystemInterface::handleScreenAdded\n";
}

int main(int argc, char** argv) {
  // No display: the offscreen platform; the plugin from the build tree.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_PLUGIN_PATH", PC_QT_PLUGIN_DIR, 1);
  QGuiApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
