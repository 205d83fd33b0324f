// Terminal byte sequences, as xterm and tmux send them, to BIOS keys.
#include "platform/frontend/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pc::terminal {
namespace {

PcKey C(int c) { return PcKey{PcKey::Kind::kChar, static_cast<std::uint8_t>(c)}; }
PcKey X(int scan) { return PcKey{PcKey::Kind::kExtended, static_cast<std::uint8_t>(scan)}; }
const PcKey kBreak{PcKey::Kind::kCtrlBreak, 0};

// Everything decodable from `bytes`, a lone trailing Esc taken as the Esc key.
std::vector<PcKey> Decode(const char* term, const std::string& bytes) {
  KeyDecoder decoder(term);
  decoder.Feed(bytes);
  std::vector<PcKey> keys;
  PcKey key;
  for (;;) {
    KeyDecoder::Status status = decoder.Next(key);
    if (status == KeyDecoder::Status::kIncomplete) status = decoder.Next(key, true);
    if (status != KeyDecoder::Status::kKey) break;
    keys.push_back(key);
  }
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  PcKey expected;
};

std::string PrintCase(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// One table for both terminals' forms: each line is checked under every
// terminfo entry below, since a user's TERM may not match the sender.
const std::vector<Case> kCases = {
    {"Letter", "q", C('q')},
    {"Star", "*", C('*')},
    {"QuestionMark", "?", C('?')},
    {"Space", " ", C(32)},
    {"EnterCr", "\r", C(13)},
    {"Tab", "\t", C(9)},
    {"BackspaceDel", "\x7f", C(8)},
    {"BackspaceCtrlH", "\x08", C(8)},
    {"CtrlCIsBreak", "\x03", kBreak},
    {"CtrlA", "\x01", C(1)},
    {"Latin1UmlautToCp437", "\xc3\xbc", C(129)},
    // F1-F4 in SS3 form (xterm, tmux) and CSI form (rxvt-style) and F5-F10.
    {"F1Ss3", "\x1bOP", X(59)},
    {"F4Ss3", "\x1bOS", X(62)},
    {"F1Csi", "\x1b[11~", X(59)},
    {"F5", "\x1b[15~", X(63)},
    {"F6", "\x1b[17~", X(64)},
    {"F9", "\x1b[20~", X(67)},
    {"F10", "\x1b[21~", X(68)},
    // Modified F keys: xterm's CSI 1;m P and CSI n;m ~ forms.
    {"ShiftF1", "\x1b[1;2P", X(84)},
    {"ShiftF10", "\x1b[21;2~", X(93)},
    {"CtrlF1", "\x1b[1;5P", X(94)},
    {"CtrlF5", "\x1b[15;5~", X(98)},
    {"CtrlF10", "\x1b[21;5~", X(103)},
    {"AltF1", "\x1b[1;3P", X(104)},
    {"AltF3", "\x1b[1;3R", X(106)},
    {"AltF4", "\x1b[1;3S", X(107)},
    {"AltF10", "\x1b[21;3~", X(113)},
    {"CtrlShiftF2IsCtrlF2", "\x1b[1;6Q", X(95)},
    {"AltShiftF1IsAltF1", "\x1b[1;4P", X(104)},
    {"CtrlAltF1IsAltF1", "\x1b[1;7P", X(104)},
    {"F11", "\x1b[23~", X(133)},
    {"F12", "\x1b[24~", X(134)},
    // Cursor block, normal and application forms, and tmux's Home/End.
    {"UpCsi", "\x1b[A", X(72)},
    {"UpSs3", "\x1bOA", X(72)},
    {"DownCsi", "\x1b[B", X(80)},
    {"RightCsi", "\x1b[C", X(77)},
    {"LeftSs3", "\x1bOD", X(75)},
    {"HomeCsiH", "\x1b[H", X(71)},
    {"HomeSs3", "\x1bOH", X(71)},
    {"HomeTilde1", "\x1b[1~", X(71)},
    {"HomeTilde7", "\x1b[7~", X(71)},
    {"EndCsiF", "\x1b[F", X(79)},
    {"EndTilde4", "\x1b[4~", X(79)},
    {"EndTilde8", "\x1b[8~", X(79)},
    {"Insert", "\x1b[2~", X(82)},
    {"Delete", "\x1b[3~", X(83)},
    {"PgUp", "\x1b[5~", X(73)},
    {"PgDn", "\x1b[6~", X(81)},
    {"ShiftTab", "\x1b[Z", X(15)},
    {"CtrlLeft", "\x1b[1;5D", X(115)},
    // Alternatives for keys desktops keep.
    {"Alt1IsAltF1", "\x1b" "1", X(104)},
    {"Alt0IsAltF10", "\x1b" "0", X(113)},
    {"AltFThen3IsF3", "\x1b" "f3", X(61)},
    {"AltFThen0IsF10", "\x1b" "f0", X(68)},
    {"AltTThen2IsCtrlF2", "\x1bt2", X(95)},
    {"AltTThen0IsCtrlF10", "\x1bT0", X(103)},
    {"AltQIsAltLetter", "\x1bq", X(16)},
    // Alt as an Esc before a key's sequence (rxvt's form), whatever the run.
    {"EscThenF1CsiIsAltF1", "\x1b\x1b[11~", X(104)},
    {"EscThenF1Ss3IsAltF1", "\x1b\x1bOP", X(104)},
    {"TwoEscThenF1IsAltF1", "\x1b\x1b\x1bOP", X(104)},
    {"EscRunIsOneEsc", "\x1b\x1b\x1b\x1b", C(27)},
    {"LoneEscIsEsc", "\x1b", C(27)},
};

class KeyTableTest : public ::testing::TestWithParam<Case> {};

TEST_P(KeyTableTest, Sequence_GivesBiosKey) {
  for (const char* term : {"xterm", "xterm-256color", "screen-256color", "tmux-256color"}) {
    std::vector<PcKey> keys = Decode(term, GetParam().bytes);
    ASSERT_EQ(keys.size(), 1u) << "TERM=" << term;
    EXPECT_EQ(keys[0], GetParam().expected) << "TERM=" << term << " got kind "
                                            << static_cast<int>(keys[0].kind) << " code " << int(keys[0].code);
  }
}

INSTANTIATE_TEST_SUITE_P(XtermAndTmuxForms, KeyTableTest, ::testing::ValuesIn(kCases), PrintCase);

// terminfo names modified F keys F13-F63; each group of twelve folds back.
TEST(KeyFoldTest, TerminfoF13ToF63_FoldToModifiedF1ToF12) {
  struct Fold {
    int number;
    std::uint8_t scan;
  };
  for (Fold fold : {Fold{13, 84}, Fold{22, 93}, Fold{25, 94}, Fold{34, 103}, Fold{37, 94}, Fold{49, 104},
                    Fold{58, 113}, Fold{61, 104}, Fold{23, 135}, Fold{60, 140}}) {
    TermKeyKey key{};
    key.type = TERMKEY_TYPE_FUNCTION;
    key.code.number = fold.number;
    auto translated = TranslateKey(key);
    ASSERT_TRUE(translated.has_value()) << "F" << fold.number;
    EXPECT_EQ(*translated, X(fold.scan)) << "F" << fold.number;
  }
  TermKeyKey beyond{};
  beyond.type = TERMKEY_TYPE_FUNCTION;
  beyond.code.number = 64;
  EXPECT_FALSE(TranslateKey(beyond).has_value());
}

TEST(KeyDecoderTest, EscAlone_WaitsThenCountsAsEsc) {
  KeyDecoder decoder("xterm");
  decoder.Feed("\x1b");
  PcKey key;
  EXPECT_EQ(decoder.Next(key), KeyDecoder::Status::kIncomplete);
  EXPECT_EQ(decoder.Next(key, true), KeyDecoder::Status::kKey);
  EXPECT_EQ(key, C(27));
}

TEST(KeyDecoderTest, EscThenLetterAfterWait_AreTwoKeys) {
  KeyDecoder decoder("xterm");
  decoder.Feed("\x1b");
  PcKey key;
  ASSERT_EQ(decoder.Next(key), KeyDecoder::Status::kIncomplete);
  ASSERT_EQ(decoder.Next(key, true), KeyDecoder::Status::kKey);  // the wait ran out
  EXPECT_EQ(key, C(27));
  decoder.Feed("q");
  ASSERT_EQ(decoder.Next(key), KeyDecoder::Status::kKey);
  EXPECT_EQ(key, C('q'));
}

TEST(KeyDecoderTest, EscThenLetterWithinWait_IsAltLetter) {
  KeyDecoder decoder("xterm");
  decoder.Feed("\x1b");
  PcKey key;
  ASSERT_EQ(decoder.Next(key), KeyDecoder::Status::kIncomplete);
  decoder.Feed("q");
  ASSERT_EQ(decoder.Next(key), KeyDecoder::Status::kKey);
  EXPECT_EQ(key, X(16));
  EXPECT_EQ(decoder.Next(key), KeyDecoder::Status::kNothing);
}

TEST(KeyDecoderTest, SequenceSplitAcrossReads_DecodesWhole) {
  KeyDecoder decoder("xterm");
  PcKey key;
  decoder.Feed("\x1b[1;");
  EXPECT_EQ(decoder.Next(key), KeyDecoder::Status::kIncomplete);
  decoder.Feed("3P");
  ASSERT_EQ(decoder.Next(key), KeyDecoder::Status::kKey);
  EXPECT_EQ(key, X(104));
}

TEST(KeyDecoderTest, PrefixThenNonDigit_DeliversTheKeyItself) {
  EXPECT_EQ(Decode("xterm", "\x1b" "fq"), (std::vector<PcKey>{C('q')}));
}

TEST(KeyDecoderTest, TypedAhead_KeepsOrder) {
  EXPECT_EQ(Decode("xterm", "q\x1b[1;3Px"), (std::vector<PcKey>{C('q'), X(104), C('x')}));
}

TEST(KeyDecoderTest, DeviceAttributesReply_ReportsSixelsAndIsNoKey) {
  struct Reply {
    std::string bytes;
    bool sixel;
  };
  for (const Reply& reply : {Reply{"\x1b[?62;4;22c", true}, Reply{"\x1b[?1;2c", false}, Reply{"\x1b[?64;1;4c", true}}) {
    KeyDecoder decoder("xterm");
    decoder.Feed(reply.bytes + "q");
    PcKey key;
    ASSERT_EQ(decoder.Next(key), KeyDecoder::Status::kKey) << reply.bytes.substr(1);
    EXPECT_EQ(key, C('q'));
    EXPECT_EQ(decoder.TakeSixelReply(), std::optional<bool>(reply.sixel)) << reply.bytes.substr(1);
    EXPECT_EQ(decoder.TakeSixelReply(), std::nullopt);
  }
}

TEST(KeyDecoderTest, GraphicsAttributesReply_GivesTheSixelLimitAndIsNoKey) {
  struct Reply {
    std::vector<std::string> reads;  // as the bytes arrive
    std::optional<PixelLimit> limit;
  };
  for (const Reply& reply : {
           Reply{{"a\x1b[?2;0;1000;1000Sb"}, PixelLimit{1000, 1000}},
           Reply{{"a\x1b[?2;0;4", "00;3", "00Sb"}, PixelLimit{400, 300}},  // split across reads
           Reply{{"a\x1b[?2;3;0Sb"}, std::nullopt},                        // failure status
           Reply{{"a\x1b[?1;0;256Sb"}, std::nullopt},    // colour registers, not size
           Reply{{"a\x1b[?2;0;0;480Sb"}, std::nullopt},  // no width
       }) {
    KeyDecoder decoder("xterm");
    std::vector<PcKey> keys;
    PcKey key;
    for (const std::string& bytes : reply.reads) {
      decoder.Feed(bytes);
      while (decoder.Next(key) == KeyDecoder::Status::kKey) keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<PcKey>{C('a'), C('b')})) << reply.reads.front().substr(2);
    EXPECT_EQ(decoder.TakeSixelLimit(), reply.limit) << reply.reads.front().substr(2);
    EXPECT_EQ(decoder.TakeSixelLimit(), std::nullopt);
  }
}

// Keys from `reads` fed one after another, taking keys after each read as
// the terminal session does; a lone Esc at the end is taken as the Esc key.
std::vector<PcKey> DecodeReads(const std::vector<std::string>& reads, KeyDecoder& decoder) {
  std::vector<PcKey> keys;
  PcKey key;
  for (const std::string& bytes : reads) {
    decoder.Feed(bytes);
    while (decoder.Next(key) == KeyDecoder::Status::kKey) keys.push_back(key);
  }
  while (decoder.Next(key, true) == KeyDecoder::Status::kKey) keys.push_back(key);
  return keys;
}

// `bytes` in reads of `size` bytes.
std::vector<std::string> Chunks(const std::string& bytes, std::size_t size) {
  std::vector<std::string> reads;
  for (std::size_t at = 0; at < bytes.size(); at += size) reads.push_back(bytes.substr(at, size));
  return reads;
}

// Sequences that libtermkey 0.22 reads outside its arrays (intermediate
// bytes, a private marker before a key's final, more than 16 parameters,
// numbers past a long, parameters a final reads but that are missing, the
// 8-bit CSI). None is a key: each is dropped, and the keys typed around it
// arrive whole, however the reads split them.
TEST(KeyDecoderTest, SequencesLibtermkeyMisreads_AreDroppedAndTheKeysAroundKept) {
  const std::vector<std::string> sequences = {
      "\x1b[$A",
      "\x1b[ S",
      "\x1b[!P",
      "\x1b[1;5$~",
      "\x1b[;;;;;;;;;;;;;;;;;x",
      "\x1b[;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;A",
      "\x1b[1;2;3;4;5;6;7;8;9A",
      "\x1b[99999999999999999999999~",
      "\x1b[1;99999999999999999999P",
      "\x1b[?A",
      "\x1b[>1;2S",
      "\x1b[27~",
      "\x1b[27;5~",
      "\x1b[27;5;~",
      "\x1b[~",
      "\x1b[u",
      "\x1b[;5u",
      "\x1b[M",
      "\x1b[<0;1;1M",
      "\x9b$A",
      "\x1b\x9b!P",
      "\x1b\x1b[$A",
      "\x1b[12\x80" "A",
  };
  for (const std::string& sequence : sequences) {
    const std::string bytes = "a" + sequence + "b";
    for (std::size_t size : {bytes.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
      KeyDecoder decoder("xterm");
      EXPECT_EQ(DecodeReads(Chunks(bytes, size), decoder), (std::vector<PcKey>{C('a'), C('b')}))
          << "sequence " << sequence.substr(1) << " in reads of " << size;
    }
  }
}

// Dropping a sequence never joins what was before it with what comes after
// into a new one: an Esc whose next byte is dropped goes with it.
TEST(KeyDecoderTest, EscBeforeADroppedSequence_NeverPairsWithTheNextBytes) {
  for (const std::string& bytes : {std::string("\x1b\x1b[$A[$Ab"), std::string("\x1b\x80[$Ab"),
                                   std::string("\x1b\x9b$A[$Ab"), std::string("\x1b\x1b\xff\xff[$Ab")}) {
    for (std::size_t size : {bytes.size(), std::size_t{1}}) {
      KeyDecoder decoder("xterm");
      const std::vector<PcKey> keys = DecodeReads(Chunks(bytes, size), decoder);
      EXPECT_EQ(keys, (std::vector<PcKey>{C('['), C('$'), C('A'), C('b')})) << "reads of " << size;
    }
  }
}

// The answer to the graphics attributes query, split by the reads at every
// place, is taken out whole: never a key, its limit noted.
TEST(KeyDecoderTest, GraphicsAnswerSplitAnywhere_IsTakenOutWhole) {
  const std::string answer = "\x1b[?2;0;400;300S";
  for (std::size_t cut = 0; cut <= answer.size(); ++cut) {
    KeyDecoder decoder("xterm");
    const std::vector<PcKey> keys =
        DecodeReads({"a" + answer.substr(0, cut), answer.substr(cut) + "b"}, decoder);
    EXPECT_EQ(keys, (std::vector<PcKey>{C('a'), C('b')})) << "cut after " << cut;
    EXPECT_EQ(decoder.TakeSixelLimit(), (PixelLimit{400, 300})) << "cut after " << cut;
  }
}

// Two device attribute answers read at once: the terminal has sixels when
// either lists them.
TEST(KeyDecoderTest, DeviceAttributesAnswersInOneRead_SixelsWhenEitherListsThem) {
  for (const std::string& bytes : {std::string("\x1b[?62;4c\x1b[?1;2c"), std::string("\x1b[?1;2c\x1b[?62;4c")}) {
    KeyDecoder decoder("xterm");
    decoder.Feed(bytes);
    PcKey key;
    EXPECT_EQ(decoder.Next(key), KeyDecoder::Status::kNothing);
    EXPECT_EQ(decoder.TakeSixelReply(), std::optional<bool>(true)) << bytes.substr(1);
  }
}

// An answer arriving so slowly that the Esc wait runs out in its middle
// leaves no key behind: its rest is dropped when it comes.
TEST(KeyDecoderTest, AnswerCutByTheEscWait_LeavesNoKeys) {
  KeyDecoder decoder("xterm");
  PcKey key;
  decoder.Feed("\x1b[?2;0");
  EXPECT_EQ(decoder.Next(key), KeyDecoder::Status::kIncomplete);
  EXPECT_EQ(decoder.Next(key, true), KeyDecoder::Status::kNothing);
  decoder.Feed(";400;300Sb");
  ASSERT_EQ(decoder.Next(key), KeyDecoder::Status::kKey);
  EXPECT_EQ(key, C('b'));
  EXPECT_EQ(decoder.Next(key), KeyDecoder::Status::kNothing);
}

// Pasted text arrives whole: more than libtermkey's buffer holds at once,
// characters cut by the reads.
TEST(KeyDecoderTest, LongPaste_LosesNoCharacter) {
  std::string paste;
  for (int i = 0; i < 600; ++i) paste += "\xc3\xbc";  // u umlaut, 129 in code page 437
  for (int i = 0; i < 600; ++i) paste += static_cast<char>('a' + i % 26);
  std::vector<PcKey> expected(600, C(129));
  for (int i = 0; i < 600; ++i) expected.push_back(C('a' + i % 26));
  for (std::size_t size : {std::size_t{255}, std::size_t{256}, std::size_t{4096}}) {
    KeyDecoder decoder("xterm");
    EXPECT_EQ(DecodeReads(Chunks(paste, size), decoder), expected) << "reads of " << size;
  }
}

TEST(KeyDecoderTest, EscAndCsiStartAlone_AfterTheWaitAreTheirKeys) {
  struct Held {
    std::string bytes;
    std::vector<PcKey> keys;
  };
  for (const Held& held : {Held{"\x1b", {C(27)}}, Held{"\x1b\x1b", {C(27)}}, Held{"\x1b[12", {C('1'), C('2')}},
                           Held{"\x1b\x1b[12", {C('1'), C('2')}}, Held{"\x1b\xc3", {}}, Held{"\x1b[?2;0", {}},
                           Held{"\x1b[$", {}}, Held{"\x1b\x9b" "1", {}}}) {
    KeyDecoder decoder("xterm");
    EXPECT_EQ(DecodeReads({held.bytes}, decoder), held.keys) << held.bytes.substr(1);
  }
}

TEST(DeliverTest, Keys_ReachTheBiosBuffer) {
  Keyboard keyboard;
  Deliver(C('a'), keyboard);
  Deliver(X(59), keyboard);
  Deliver(kBreak, keyboard);
  ASSERT_EQ(keyboard.Size(), 3u);
  EXPECT_EQ(keyboard.Take(), 'a');
  EXPECT_EQ(keyboard.Take(), 0);
  EXPECT_EQ(keyboard.Take(), 59);
  EXPECT_TRUE(keyboard.CtrlBreakPending());
}

}  // namespace
}  // namespace pc::terminal
