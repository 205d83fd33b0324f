/*
 * Tests TextReader, which reads text from a string or from a callback that fills blocks, and the
 * ParseInteger and ParseReal parsers. ReadString stops at a line end without consuming it.
 * ReadInteger skips blanks, tabs and line ends, then reads up to a separator and leaves the
 * separator in place. SkipLine consumes through the line end. Lines may end in CR LF, CR or LF,
 * Ctrl-Z ends the file, and reads at the end give an empty string or 0. A malformed number is
 * consumed and then ends the program with error 106 as a ProgramEnd. The block tests check that
 * cutting the input anywhere gives the same values, and that the reader fetches at most one block
 * beyond what it used.
 */
#include "platform/runtime/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "platform/runtime/runtime.h"

namespace pc {
namespace {

// What a program takes from an eleven-line parameter file: line 1 as a
// string of at most 10, lines 4 and 5 as integers, each read followed by a
// skip to the next line.
struct Parameters {
  std::string screen_type;
  std::int32_t foreground = -1;
  std::int32_t background = -1;
};

Parameters ReadParameters(std::string bytes) {
  TextReader reader(std::move(bytes));
  Parameters parameters;
  parameters.screen_type = reader.ReadString(10);
  reader.SkipLine();
  reader.SkipLine();
  reader.SkipLine();
  parameters.foreground = reader.ReadInteger();
  reader.SkipLine();
  parameters.background = reader.ReadInteger();
  reader.SkipLine();
  for (int line = 6; line <= 11; ++line) reader.SkipLine();
  return parameters;
}

// The run-time error a read ends with, or 0 when it ends normally.
int ErrorOf(const std::string& bytes) {
  try {
    ReadParameters(bytes);
  } catch (const ProgramEnd& end) {
    EXPECT_TRUE(end.is_error);
    return end.exit_code;
  }
  return 0;
}

struct ParameterCase {
  const char* name;
  std::string bytes;
  std::string screen_type;
  std::int32_t foreground;
  std::int32_t background;
};

class ParameterFileTest : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(ParameterFileTest, ReadsTheThreeValues) {
  const ParameterCase& c = GetParam();
  Parameters parameters = ReadParameters(c.bytes);
  EXPECT_EQ(parameters.screen_type, c.screen_type);
  EXPECT_EQ(parameters.foreground, c.foreground);
  EXPECT_EQ(parameters.background, c.background);
}

// Six filler lines that make up the eleven. Only the CrLf case appends them.
const std::string kTail = "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterFileTest,
    ::testing::Values(
        ParameterCase{"CrLf", "ega\r\nx\r\ny\r\n14\r\n1\r\n" + kTail, "ega", 14, 1},
        ParameterCase{"CrOnly", "vga\rx\ry\r14\r1\r", "vga", 14, 1},
        ParameterCase{"LfOnly", "cga\nx\ny\n3\n2\n", "cga", 3, 2},
        ParameterCase{"OnlyFirstLine", "vga", "vga", 0, 0},
        ParameterCase{"OnlyFirstLineWithEnd", "vga\r\n", "vga", 0, 0},
        ParameterCase{"EmptyFile", "", "", 0, 0},
        ParameterCase{"EmptyLine4TakesLine5", "vga\r\n2\r\n3\r\n\r\n14\r\n1\r\n7\r\n", "vga", 14,
                      1},
        ParameterCase{"CtrlZEndsFile",
                      "vga\r\n\r\n\r\n14\r\n\x1a"
                      "5\r\n",
                      "vga", 14, 0},
        ParameterCase{"CtrlZInsideLine1", "ve\x1agarbage", "ve", 0, 0},
        ParameterCase{"UpperCaseKeptAsWritten", "EGA\r\n\r\n\r\n1\r\n2\r\n", "EGA", 1, 2},
        ParameterCase{"TrailingBlankKept", "ega \r\n\r\n\r\n1\r\n2\r\n", "ega ", 1, 2},
        ParameterCase{"LongLine1CutAtTen", "hercules_is_long\r\nx\r\ny\r\n5\r\n6\r\n", "hercules_i",
                      5, 6},
        ParameterCase{"BlanksAndTabsBeforeNumber", "ega\r\n\r\n\r\n \t 14 rest\r\n  1\tx\r\n",
                      "ega", 14, 1},
        ParameterCase{"ValueAbove255Read", "ega\r\n\r\n\r\n300\r\n1\r\n", "ega", 300, 1},
        ParameterCase{"SignedAndHex", "ega\r\n\r\n\r\n-3\r\n$1F\r\n", "ega", -3, 31},
        ParameterCase{"NumberAtEndWithoutLineEnd", "ega\r\n\r\n\r\n14\r\n9", "ega", 14, 9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ParameterFileTest, SameValuesReadBlockByBlock) {
  // Blocks cut anywhere: a line end or a number split between two reads.
  const ParameterCase& c = GetParam();
  // Sizes 1 to 3 put block boundaries inside CR LF pairs and inside numbers. kBlockBytes is the
  // reader's full block.
  for (std::size_t block_bytes :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, TextReader::kBlockBytes}) {
    std::size_t at = 0;
    TextReader reader([&](std::span<char> into) {
      // Each call hands out at most block_bytes, limited by the room offered and the input left.
      // At the end this gives 0.
      const std::size_t count = std::min({block_bytes, into.size(), c.bytes.size() - at});
      std::copy_n(c.bytes.begin() + static_cast<std::ptrdiff_t>(at), count, into.begin());
      at += count;
      return count;
    });
    EXPECT_EQ(reader.ReadString(10), c.screen_type) << block_bytes;
    for (int line = 1; line <= 3; ++line) reader.SkipLine();
    EXPECT_EQ(reader.ReadInteger(), c.foreground) << block_bytes;
    reader.SkipLine();
    EXPECT_EQ(reader.ReadInteger(), c.background) << block_bytes;
  }
}

TEST(TextReader, BlockReads_GoNoFurtherThanTheLinesRead) {
  std::string file = "vga\r\n\r\n\r\n14\r\n1\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n";
  const std::size_t lines_bytes = file.size();
  // A mebibyte of filler follows the eleven lines, so any read-ahead past one block would show up
  // in handed_out.
  file += std::string(1 << 20, 'x');
  std::size_t handed_out = 0;
  TextReader reader([&](std::span<char> into) {
    const std::size_t count = std::min(into.size(), file.size() - handed_out);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(handed_out), count, into.begin());
    handed_out += count;
    return count;
  });
  EXPECT_EQ(reader.ReadString(10), "vga");
  for (int line = 1; line <= 3; ++line) reader.SkipLine();
  EXPECT_EQ(reader.ReadInteger(), 14);
  reader.SkipLine();
  EXPECT_EQ(reader.ReadInteger(), 1);
  for (int line = 5; line <= 11; ++line) reader.SkipLine();
  // The reader may hold up to one whole block beyond the bytes it used, but no more.
  EXPECT_LE(handed_out, lines_bytes + TextReader::kBlockBytes);
}

TEST(TextReader, NumberLongerThanAString_IsError106AndConsumed) {
  // The run of 1000 digits is too long to be read as a number. It is consumed whole all the same,
  // so the next read finds 5.
  TextReader reader(std::string(1000, '7') + " 5");
  EXPECT_THROW(reader.ReadInteger(), ProgramEnd);
  EXPECT_EQ(reader.ReadInteger(), 5);
}

TEST(ParameterFile, MalformedNumber_IsError106) {
  // A comma is not a separator, so 14,x fails, as does blue, and a lone minus has no digits. The
  // last file has the same layout with valid numbers and ends normally.
  EXPECT_EQ(ErrorOf("ega\r\n\r\n\r\n14,x\r\n1\r\n"), error::kInvalidNumber);
  EXPECT_EQ(ErrorOf("ega\r\n\r\n\r\n14\r\nblue\r\n"), error::kInvalidNumber);
  EXPECT_EQ(ErrorOf("ega\r\n\r\n\r\n-\r\n1\r\n"), error::kInvalidNumber);
  EXPECT_EQ(ErrorOf("ega\r\n\r\n\r\n14\r\n1\r\n"), 0);
}

TEST(TextReader, BadNumber_IsConsumedUpToSeparator) {
  // 12ab is consumed up to the blank, so the next read gets 34 and leaves the reader at the end.
  TextReader reader("12ab 34");
  EXPECT_THROW(reader.ReadInteger(), ProgramEnd);
  EXPECT_EQ(reader.ReadInteger(), 34);
  EXPECT_TRUE(reader.AtEnd());
}

TEST(TextReader, NumberEndsAtSeparatorWhichStays) {
  TextReader reader("42 tail\r\nnext");
  EXPECT_EQ(reader.ReadInteger(), 42);
  // The blank that ended 42 is still there, so ReadString returns it.
  EXPECT_EQ(reader.ReadString(80), " tail");
  reader.SkipLine();
  EXPECT_EQ(reader.ReadString(80), "next");
  EXPECT_TRUE(reader.AtEnd());
}

TEST(TextReader, ReadString_StopsAtLineEndWithoutConsumingIt) {
  TextReader reader("abc\r\ndef");
  EXPECT_EQ(reader.ReadString(80), "abc");
  EXPECT_EQ(reader.ReadString(80), "");  // still at the line end
  reader.SkipLine();
  // ReadString(2) takes two characters and leaves the rest of the line for the next read.
  EXPECT_EQ(reader.ReadString(2), "de");
  EXPECT_EQ(reader.ReadString(80), "f");
}

TEST(TextReader, SkipLine_TakesCrAndOneLf) {
  TextReader reader("a\r\n\nb");
  reader.SkipLine();  // "a" and CR LF
  reader.SkipLine();  // the empty line ended by LF
  EXPECT_EQ(reader.ReadString(80), "b");
}

TEST(TextReader, SkipLineAtEnd_StaysAtEnd) {
  TextReader reader("x");
  reader.SkipLine();
  // A second SkipLine at the end changes nothing.
  reader.SkipLine();
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadString(10), "");
  EXPECT_EQ(reader.ReadInteger(), 0);
}

TEST(TextReader, AtEnd_TrueAtCtrlZ) {
  TextReader reader(
      "1\x1a"
      "2");
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadInteger(), 1);
  // The byte after 1 is Ctrl-Z, so AtEnd holds even though 2 follows.
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadInteger(), 0);
}

struct IntegerCase {
  const char* text;
  std::optional<std::int32_t> value;
};

class ParseIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ParseIntegerTest, WholeTextMustBeANumber) {
  // The whole text must form the number: blanks on either side, a second sign or trailing
  // characters fail, and $ marks hex in either case.
  EXPECT_EQ(ParseInteger(GetParam().text), GetParam().value) << "text: " << GetParam().text;
}

// 2147483647 and -2147483648 are the int32 limits. One past the maximum is refused, as is a value
// that overflows 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseIntegerTest,
    ::testing::Values(IntegerCase{"0", 0}, IntegerCase{"300", 300}, IntegerCase{"-5", -5},
                      IntegerCase{"+5", 5}, IntegerCase{"007", 7}, IntegerCase{"$FF", 255},
                      IntegerCase{"$ff", 255}, IntegerCase{"-$10", -16},
                      IntegerCase{"2147483647", 2147483647}, IntegerCase{"-2147483648", INT32_MIN},
                      IntegerCase{"2147483648", std::nullopt},
                      IntegerCase{"99999999999999999999", std::nullopt},
                      IntegerCase{"", std::nullopt}, IntegerCase{"-", std::nullopt},
                      IntegerCase{"$", std::nullopt}, IntegerCase{"$G", std::nullopt},
                      IntegerCase{"1.5", std::nullopt}, IntegerCase{"14,x", std::nullopt},
                      IntegerCase{" 1", std::nullopt}, IntegerCase{"1 ", std::nullopt},
                      IntegerCase{"--1", std::nullopt}, IntegerCase{"1e3", std::nullopt}));

struct RealCase {
  const char* text;
  std::optional<double> value;
};

class ParseRealTest : public ::testing::TestWithParam<RealCase> {};

TEST_P(ParseRealTest, AcceptsWhatANumberPromptAccepts) {
  // Values are compared exactly, so 0.3 must come out as the same double as the literal 0.3.
  EXPECT_EQ(ParseReal(GetParam().text), GetParam().value) << "text: " << GetParam().text;
}

// 1e-400 underflows to 0 and is accepted, while 1e400 overflows and is refused. inf, nan, hex, $
// forms, commas and blanks are not numbers here.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseRealTest,
    ::testing::Values(
        RealCase{"2", 2.0}, RealCase{"-1", -1.0}, RealCase{"0.5", 0.5}, RealCase{"0.3", 0.3},
        RealCase{".5", 0.5}, RealCase{"5.", 5.0}, RealCase{"+2.5", 2.5}, RealCase{"-.25", -0.25},
        RealCase{"1e3", 1000.0}, RealCase{"1E-2", 0.01}, RealCase{"2.5e+1", 25.0},
        RealCase{"999", 999.0}, RealCase{"1e-400", 0.0}, RealCase{"1e400", std::nullopt},
        RealCase{"", std::nullopt}, RealCase{".", std::nullopt}, RealCase{"-", std::nullopt},
        RealCase{"e3", std::nullopt}, RealCase{"1e", std::nullopt}, RealCase{"1e+", std::nullopt},
        RealCase{"inf", std::nullopt}, RealCase{"nan", std::nullopt},
        RealCase{"0x10", std::nullopt}, RealCase{"$10", std::nullopt},
        RealCase{"1,5", std::nullopt}, RealCase{" 1", std::nullopt}, RealCase{"1 ", std::nullopt},
        RealCase{"1.2.3", std::nullopt}, RealCase{"--1", std::nullopt}));

}  // namespace
}  // namespace pc
