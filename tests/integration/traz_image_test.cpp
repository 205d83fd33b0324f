// The picture files made into RGB images: what the plugins hand on is what
// ZORIVAN shows, and bytes that are no picture are refused with a reason.
#include "integration/image/traz_image.h"

#include <gtest/gtest.h>

#include "integration/integration_fixture.h"

namespace integration_test {
namespace {

using integration::DecodeTrazImage;
using integration::MachineConfig;
using integration::TrazForm;
using integration::TrazImage;

TrazForm FormOfName(const std::string& name) {
  return name.ends_with(".cmp") ? TrazForm::kCompressed : TrazForm::kRaw;
}

MachineConfig MachineOf(const Sample& sample) {
  MachineConfig machine;
  std::string error;
  EXPECT_TRUE(integration::ReadMachineConfig(sample.machine().string(), machine, error)) << error;
  return machine;
}

TEST(TrazImageTest, EverySample_EqualsTheViewersSnap) {
  for (const Sample& sample : AllSamples()) {
    SCOPED_TRACE(sample.path().string());
    TrazImage image;
    std::string error;
    ASSERT_TRUE(DecodeTrazImage(ReadBytes(sample.path()), FormOfName(sample.name),
                                MachineOf(sample), image, error))
        << error;
    const RgbImage& snap = SnapOf(sample);
    ASSERT_GT(snap.width, 0) << "no snap";
    EXPECT_EQ((RgbImage{image.width, image.height, image.rgb}), snap);
  }
}

// A Hercules-or-EGA picture carries no mark of its adapter: the machine's
// screen type decides, as in the viewer; the colours are the machine's.
TEST(TrazImageTest, HercEgaPicture_KindAndColoursFromTheMachine) {
  const Bytes herc = ReadBytes(kSamples / "hercules" / "herc.cmp");
  struct Case {
    const char* screen;
    int width;
    int height;
  };
  for (const Case c : {Case{"hercules", 720, 348}, Case{"ega", 640, 350}, Case{"vga", 640, 350},
                       Case{"cga", 640, 350}}) {
    SCOPED_TRACE(c.screen);
    MachineConfig machine;
    machine.screen_type = c.screen;
    machine.foreground = 0x3F;  // white
    machine.background = 0x04;  // red
    TrazImage image;
    std::string error;
    ASSERT_TRUE(DecodeTrazImage(herc, TrazForm::kCompressed, machine, image, error)) << error;
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    // The top-left pixel is clear in the sample: black on Hercules, the
    // machine's clear colour on EGA.
    const std::vector<std::uint8_t> corner(image.rgb.begin(), image.rgb.begin() + 3);
    EXPECT_EQ(corner, (std::string(c.screen) == "hercules" ? std::vector<std::uint8_t>{0, 0, 0}
                                                           : std::vector<std::uint8_t>{170, 0, 0}));
  }
}

TEST(TrazImageTest, NoPicture_RefusedWithTheReason) {
  struct Case {
    const char* name;
    Bytes bytes;
    TrazForm form;
    const char* error;
  };
  Bytes long_raw(38560, 0);
  Bytes long_compressed(65536, 0);
  long_compressed[0] = 0x00;
  long_compressed[1] = 0x40;
  const Case cases[] = {
      {"raw of no picture's length", Bytes(16383, 0), TrazForm::kRaw,
       "not a raw TRAZ picture: its length, 16383 bytes, is none of 16384, 32767, 38399, 38500, 38559"},
      {"raw longer than any", long_raw, TrazForm::kRaw,
       "longer than any TRAZ picture (38560 bytes, at most 38559)"},
      {"compressed without TypeWord", Bytes{0x00}, TrazForm::kCompressed,
       "too short for a compressed TRAZ picture (1 bytes, its TypeWord alone is 2)"},
      {"compressed of no TypeWord", Bytes{0x34, 0x12, 0, 1, 0xFF}, TrazForm::kCompressed,
       "not a compressed TRAZ picture: its TypeWord 4660 is none of 16384, 32767, 38399, 38500, 38559"},
      {"compressed longer than any", long_compressed, TrazForm::kCompressed,
       "longer than any TRAZ picture (65536 bytes, at most 65535)"},
      {"empty raw", Bytes{}, TrazForm::kRaw,
       "not a raw TRAZ picture: its length, 0 bytes, is none of 16384, 32767, 38399, 38500, 38559"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrazImage image;
    std::string error;
    EXPECT_FALSE(DecodeTrazImage(c.bytes, c.form, MachineConfig{}, image, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(image.width, 0);
  }
}

// The viewer reads at most 50000 bytes of a compressed file: records past
// them are not shown, by the plugins either.
TEST(TrazImageTest, CompressedFile_BytesPast50000_AreNotShown) {
  Bytes bytes = {0x00, 0x40};  // cga
  // Skip records (count 0) up to byte 50000, then a record that would set
  // the first bytes of the picture.
  while (bytes.size() < 50000) {
    bytes.push_back(0);
    bytes.push_back(0);
  }
  for (std::uint8_t b : {0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}) bytes.push_back(b);
  TrazImage image;
  std::string error;
  ASSERT_TRUE(DecodeTrazImage(bytes, TrazForm::kCompressed, MachineConfig{}, image, error))
      << error;
  EXPECT_EQ(std::count(image.rgb.begin(), image.rgb.end(), 255), 0);
  bytes.erase(bytes.begin() + 2, bytes.begin() + 50000);
  ASSERT_TRUE(DecodeTrazImage(bytes, TrazForm::kCompressed, MachineConfig{}, image, error));
  EXPECT_EQ(std::count(image.rgb.begin(), image.rgb.end(), 255), 32 * 3);
}

TEST(TrazImageTest, LooksLikeCompressedPicture_OnlyWholeCompressedPictures) {
  for (const Sample& sample : AllSamples()) {
    SCOPED_TRACE(sample.path().string());
    const Bytes bytes = ReadBytes(sample.path());
    EXPECT_EQ(integration::LooksLikeCompressedPicture(bytes), FormOfName(sample.name) == TrazForm::kCompressed);
  }
  const Bytes vga = ReadBytes(kSamples / "vga.cmp");
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes extra = vga;
  extra.push_back(0);
  const Case cases[] = {
      {"cut short by a byte", Bytes(vga.begin(), vga.end() - 1)},
      {"a byte more", extra},
      {"a PNG's signature", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
      {"TypeWord of no kind", Bytes{0x34, 0x12, 0x00, 0x00}},
      {"one byte", Bytes{0x00}},
      {"longer than any", [] { Bytes b(65536, 0); b[1] = 0x40; return b; }()},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(integration::LooksLikeCompressedPicture(c.bytes)) << c.name;
  }
  // The shortest: a TypeWord alone, or with one empty record.
  EXPECT_TRUE(integration::LooksLikeCompressedPicture(Bytes{0x00, 0x40}));
  EXPECT_TRUE(integration::LooksLikeCompressedPicture(Bytes{0x00, 0x40, 0x05, 0x00}));
}

}  // namespace
}  // namespace integration_test
