/*
 * Tests ParseKeyScript against two tables of scripts. For each good script, every parsed step's
 * kind, keys, timing, file and line is compared with an Expected built by the small helpers below.
 * For each bad script, the parse must give null and an error naming the line and the offending
 * token. Printable, through PrintTo, is what gtest uses when it shows a case's script.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/frontend/headless/headless.h"
#include "platform/frontend/headless/key_script.h"

namespace pc {
namespace {

using Kind = ScriptStep::Kind;
using ::testing::HasSubstr;

// Char is a plain byte, Ext a scan code that follows a 0, and Break the Ctrl-Break key, whose
// value is 0.
ScriptKey Char(std::uint8_t c) { return {ScriptKey::Kind::kChar, c}; }
ScriptKey Ext(std::uint8_t scan) { return {ScriptKey::Kind::kExtended, scan}; }
ScriptKey Break() { return {ScriptKey::Kind::kCtrlBreak, 0}; }

// A step reduced to what a script author wrote.
struct Expected {
  Kind kind = Kind::kKeys;
  std::vector<ScriptKey> keys;
  bool timed = false;
  std::uint32_t delay_ms = 0;
  std::string file;
  int line = 1;
};

Expected Keys(std::vector<ScriptKey> keys, int line = 1) {
  return {Kind::kKeys, std::move(keys), false, 0, "", line};
}
Expected Timed(std::uint32_t delay_ms, std::vector<ScriptKey> keys) {
  return {Kind::kKeys, std::move(keys), true, delay_ms, "", 1};
}

struct GoodCase {
  std::string text;
  std::vector<Expected> steps;
};

// Test names show the script with every character but letters, digits, '+'
// and '-' percent-encoded, so each name is distinct and harmless.
std::string Printable(const std::string& text) {
  // Each other byte becomes '%' and two hex digits, high nibble first. For example a blank, 0x20,
  // becomes "%20" and a newline becomes "%0A".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown = "script ";
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '+' || c == '-';
    if (plain) {
      shown += c;
    } else {
      // Through unsigned char, bytes above 127, such as the UTF-8 cases, give indexes 8 to 15 for
      // the high nibble rather than negative ones.
      const auto byte = static_cast<unsigned char>(c);
      shown += '%';
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    }
  }
  return shown;
}
void PrintTo(const GoodCase& c, std::ostream* out) { *out << Printable(c.text); }

class GoodScriptTest : public ::testing::TestWithParam<GoodCase> {};

// The size is asserted first so that the loop never indexes past either vector. SCOPED_TRACE tags
// each failure with its step number.
TEST_P(GoodScriptTest, ParsedSteps_MatchScript) {
  const GoodCase& c = GetParam();
  std::string error;
  const auto script = ParseKeyScript(c.text, error);
  ASSERT_NE(script, nullptr) << c.text << ": " << error;
  ASSERT_EQ(script->steps.size(), c.steps.size());
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const ScriptStep& got = script->steps[i];
    const Expected& want = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.keys, want.keys);
    EXPECT_EQ(got.timed, want.timed);
    EXPECT_EQ(got.delay_ms, want.delay_ms);
    EXPECT_EQ(got.file, want.file);
    EXPECT_EQ(got.line, want.line);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, GoodScriptTest,
    ::testing::Values(
        GoodCase{"", {}},
        GoodCase{"# nothing but a comment\n\n", {}},
        GoodCase{"q ? * + 1", {Keys({Char('q')}), Keys({Char('?')}), Keys({Char('*')}),
                               Keys({Char('+')}), Keys({Char('1')})}},
        GoodCase{"Esc Enter Space Tab Backspace",
                 {Keys({Char(27)}), Keys({Char(13)}), Keys({Char(32)}), Keys({Char(9)}),
                  Keys({Char(8)})}},
        GoodCase{"Up Down Left Right Home End PgUp PgDn Ins Del",
                 {Keys({Ext(72)}), Keys({Ext(80)}), Keys({Ext(75)}), Keys({Ext(77)}),
                  Keys({Ext(71)}), Keys({Ext(79)}), Keys({Ext(73)}), Keys({Ext(81)}),
                  Keys({Ext(82)}), Keys({Ext(83)})}},
        GoodCase{"F1 F10 Shift-F1 Shift-F10 Ctrl-F1 Ctrl-F10 Alt-F1 Alt-F10",
                 {Keys({Ext(59)}), Keys({Ext(68)}), Keys({Ext(84)}), Keys({Ext(93)}),
                  Keys({Ext(94)}), Keys({Ext(103)}), Keys({Ext(104)}), Keys({Ext(113)})}},
        // Key names are read in any case.
        GoodCase{"esc ENTER alt-f3 ctrl-break",
                 {Keys({Char(27)}), Keys({Char(13)}), Keys({Ext(106)}), Keys({Break()})}},
        // Each character of a text is its own key; blanks and '#' inside quotes
        // are characters.
        GoodCase{"\"a b#\"", {Keys({Char('a')}), Keys({Char(' ')}), Keys({Char('b')}),
                              Keys({Char('#')})}},
        // A DOS path types its backslashes as they are.
        GoodCase{"\"C:\\D\\\"", {Keys({Char('C')}), Keys({Char(':')}), Keys({Char('\\')}),
                                 Keys({Char('D')}), Keys({Char('\\')})}},
        // A lone quote is the key '"'.
        GoodCase{"\" x", {Keys({Char('"')}), Keys({Char('x')})}},
        // Non-ASCII characters type their code page 437 character.
        GoodCase{"\xC3\xA9 \"\xC3\xBC\"", {Keys({Char(0x82)}), Keys({Char(0x81)})}},
        GoodCase{"+250 x", {Timed(250, {Char('x')})}},
        GoodCase{"+0 Esc", {Timed(0, {Char(27)})}},
        GoodCase{"[a F1 Ctrl-Break]", {Keys({Char('a'), Ext(59), Break()})}},
        GoodCase{"[ a \"bc\" ]b", {Keys({Char('a'), Char('b'), Char('c')}), Keys({Char('b')})}},
        GoodCase{"+10 [a b]", {Timed(10, {Char('a'), Char('b')})}},
        GoodCase{"+5 \"hi\"", {Timed(5, {Char('h'), Char('i')})}},
        GoodCase{"dump colours colors snap out.png snap \"my pic.png\"",
                 {{Kind::kDump, {}, false, 0, "", 1},
                  {Kind::kColours, {}, false, 0, "", 1},
                  {Kind::kColours, {}, false, 0, "", 1},
                  {Kind::kSnap, {}, false, 0, "out.png", 1},
                  {Kind::kSnap, {}, false, 0, "my pic.png", 1}}},
        GoodCase{"a # b c\n\r\n\tc#d\n", {Keys({Char('a')}, 1), Keys({Char('c')}, 3)}}));

// line defaults to 0; every case sets its own.
struct BadCase {
  std::string text;
  int line = 0;
  std::string token;
};
void PrintTo(const BadCase& c, std::ostream* out) { *out << Printable(c.text); }

class BadScriptTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadScriptTest, Refused_NamingLineAndToken) {
  const BadCase& c = GetParam();
  std::string error;
  SCOPED_TRACE(c.text);
  EXPECT_EQ(ParseKeyScript(c.text, error), nullptr);
  EXPECT_THAT(error, HasSubstr("line " + std::to_string(c.line) + ","));
  EXPECT_THAT(error, HasSubstr("\"" + c.token + "\""));
}

// Refused: a delay with nothing after it on its line, or followed by a command, another delay or
// ']'; unclosed, stray, empty or nested brackets; a command or delay inside a group; an unclosed
// quote, named up to the line's end; empty quotes; a tab or invalid byte inside quotes, named by
// the content; and snap with no file.
INSTANTIATE_TEST_SUITE_P(
    Scripts, BadScriptTest,
    ::testing::Values(BadCase{"Foo", 1, "Foo"},
                      BadCase{"a\nF11", 2, "F11"},
                      BadCase{"F0", 1, "F0"},
                      BadCase{"F01", 1, "F01"},
                      BadCase{"Shift-F11", 1, "Shift-F11"},
                      BadCase{"Alt-", 1, "Alt-"},
                      BadCase{"Esc\n  # comment\n  Enterr", 3, "Enterr"},
                      BadCase{"+x a", 1, "+x"},
                      BadCase{"+-5 a", 1, "+-5"},
                      BadCase{"+99999999999 a", 1, "+99999999999"},
                      BadCase{"a\n+10", 2, "+10"},
                      BadCase{"+10 dump", 1, "+10"},
                      BadCase{"+10 +20 a", 1, "+10"},
                      BadCase{"+10 ]", 1, "+10"},
                      BadCase{"[a b", 1, "["},
                      BadCase{"a\n]", 2, "]"},
                      BadCase{"[]", 1, "[]"},
                      BadCase{"[a [b]]", 1, "["},
                      BadCase{"[a\ndump]", 2, "dump"},
                      BadCase{"[a +5 b]", 1, "+5"},
                      BadCase{"x \"abc", 1, "\"abc"},
                      BadCase{"\"ab\ncd\"", 1, "\"ab"},
                      BadCase{"\"\"", 1, "\"\""},
                      BadCase{"\"a\tb\"", 1, "a\tb"},
                      BadCase{"\"\xFF\"", 1, "\xFF"},
                      BadCase{"a\nsnap", 2, "snap"},
                      BadCase{"snap ]", 1, "snap"}));

}  // namespace
}  // namespace pc
