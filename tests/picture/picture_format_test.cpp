#include "picture/picture_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorivan {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(IsCompressedName, ExtensionRule_ByTable) {
  struct Case {
    const char* name;
    bool compressed;
  };
  const Case cases[] = {
      {"PIC1.CMP", true},
      {"pic1.cmp", true},
      {"PIC1.Cmp", true},
      {"PIC1.CMPX", true},  // cut to four characters, dot included
      {"C:\\PICS\\PIC1.CMP", true},
      {"A:PIC1.CMP", true},
      {"PIC1.PIC", false},
      {"PIC1", false},
      {"A.B.CMP", false},           // extension from the first dot: .B.C
      {"C:\\X.CMP\\PIC1", false},   // the dot is in a directory, not the name
      {"C:\\X.CMP\\PIC1.PIC", false},
      {"PIC1.CM", false},
      {"PIC1.", false},
      {"", false},
      {".CMP", true},
      // "/" separates directories as "\\" does: dots before it are not the name's.
      {"../plots/b.cmp", true},
      {"C:\\W\\../x/B.CMP", true},
      {"C:\\W\\X.CMP/PIC1.PIC", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCompressedName(c.name), c.compressed) << c.name;
  }
}

TEST(ClassifyTypeWord, TypeWords_ByTable) {
  struct Case {
    std::uint16_t type_word;
    std::optional<std::string> type;
  };
  const Case cases[] = {
      {16384, "cga"},     {32767, "herc_ega"}, {38500, "vga"},        {38559, "vga"},
      {38399, "vga"},     {0, std::nullopt},   {1, std::nullopt},     {2, std::nullopt},
      {16383, std::nullopt}, {16385, std::nullopt}, {32768, std::nullopt},
      {38400, std::nullopt}, {38560, std::nullopt}, {65535, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyTypeWord(c.type_word), c.type) << c.type_word;
  }
}

// Decodes `file` (TypeWord included) into a buffer of `buffer_bytes` that
// starts filled with 0xEE, so that bytes left untouched show.
Bytes Decode(const Bytes& file, std::int32_t picture_bytes, std::size_t buffer_bytes) {
  Bytes buffer(buffer_bytes, 0xEE);
  DecodeCompressed(file, picture_bytes, buffer);
  return buffer;
}

struct DecodeCase {
  const char* name;
  Bytes file;
  std::int32_t picture_bytes;
  std::vector<std::pair<std::size_t, std::uint8_t>> set;  // every non-zero byte
};

TEST(DecodeCompressed, Records_ByTable) {
  const DecodeCase cases[] = {
      {"TypeWordOnly_AllZero", {0x64, 0x96}, 64, {}},
      {"SkipThenCopy",
       {0, 0, 10, 3, 'A', 'B', 'C', 0, 2, 'D', 'E'},
       64,
       {{10, 'A'}, {11, 'B'}, {12, 'C'}, {13, 'D'}, {14, 'E'}}},
      {"PureSkip_MovesOffset", {0, 0, 255, 0, 0, 1, 'X'}, 300, {{255, 'X'}}},
      {"RunEndingAtPictureSize_Dropped", {0, 0, 60, 4, 1, 2, 3, 4}, 64, {}},
      {"RunOneShorter_Copied", {0, 0, 60, 3, 1, 2, 3}, 64, {{60, 1}, {61, 2}, {62, 3}}},
      {"RunPastEnd_DroppedButAdvances",
       {0, 0, 62, 4, 9, 9, 9, 9, 0, 0, 0, 1, 7},
       64,
       {}},
      {"TruncatedCountByte_NothingRead", {0, 0, 5, 1, 'A', 3}, 64, {{5, 'A'}}},
      {"TruncatedLiterals_RecordDropped", {0, 0, 5, 1, 'A', 0, 4, 'B', 'C'}, 64, {{5, 'A'}}},
      {"EmptyInput_AllZero", {}, 16, {}},
      {"OneByteInput_AllZero", {0x7F}, 16, {}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t buffer_bytes = static_cast<std::size_t>(c.picture_bytes) + 1;
    Bytes expected(buffer_bytes, 0);
    expected.back() = 0xEE;  // the extra byte of the buffer is never touched
    for (auto [offset, value] : c.set) expected[offset] = value;
    EXPECT_EQ(Decode(c.file, c.picture_bytes, buffer_bytes), expected);
  }
}

TEST(DecodeCompressed, DroppedRunAdvancesOffset_NextRunLandsAfterIt) {
  // A run past the end is dropped but still moves the offset; the offset
  // wraps at 65536, so a later skip can bring it back into the picture.
  Bytes file = {0, 0, 0, 2, 'a', 'b'};
  for (int i = 0; i < 257; ++i) file.insert(file.end(), {255, 0});  // 257 x 255 = 65535
  file.insert(file.end(), {3, 1, 'z'});  // 2 + 65535 + 3 = 65540 -> offset 4
  Bytes expected(32, 0);
  expected[0] = 'a';
  expected[1] = 'b';
  expected[4] = 'z';
  EXPECT_EQ(Decode(file, 32, 32), expected);
}

TEST(DecodeCompressed, DestinationShorterThanPicture_NeverWritesPastIt) {
  // The sanitizer build catches any write past the vector.
  Bytes file = {0, 0, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8};
  Bytes destination(4, 0xEE);
  DecodeCompressed(file, 64, destination);
  EXPECT_EQ(destination, Bytes(4, 0));
}

}  // namespace
}  // namespace zorivan
