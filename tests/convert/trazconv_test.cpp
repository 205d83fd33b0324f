// trazconv end to end, in-process: round trips over random pictures, the
// failure table, batches and their exit status, outputs and their safety.
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "convert/convert_fixture.h"
#include "picture/picture_encoder.h"
#include "platform/adapter/adapter.h"
#include "support/unprivileged.h"

namespace trazconv::testing {
namespace {

// raw_bytes is the length of a raw file of this kind. A 32767-byte file may be hercules or ega,
// which screen resolves.
struct KindCase {
  const char* kind;
  const char* screen;     // the machine that shows it
  pc::VideoMode mode;
  std::size_t raw_bytes;  // of a .pic file
};

// The cga kind is shown on the vga screen; each other kind is shown on its own screen.
const KindCase kKinds[] = {
    {"hercules", "hercules", pc::VideoMode::kHercules, 32767},
    {"cga", "vga", pc::VideoMode::kCga, 16384},
    {"ega", "ega", pc::VideoMode::kEga, 32767},
    {"vga", "vga", pc::VideoMode::kVga, 38559},
};

// A raw picture whose visible pixels are random in patches (runs of zeros
// and of set bytes, as plots have), the bytes off the screen zero.
Bytes RandomRawPicture(std::mt19937& random, const KindCase& kind) {
  const pc::ModeGeometry geometry = pc::GeometryOf(kind.mode);
  Bytes picture(kind.raw_bytes, 0);
  std::uniform_int_distribution<int> byte(0, 255);
  // Three lines in ten are wholly random. On other lines each byte is set with chance 8 in 256,
  // which leaves long zero runs.
  std::bernoulli_distribution busy(0.3);
  for (int y = 0; y < geometry.height_px; ++y) {
    const bool line_busy = busy(random);
    for (int x = 0; x < geometry.width_px / 8; ++x) {
      if (line_busy || byte(random) < 8) {
        // LineOffset maps line y to its byte in the file, so only bytes on the screen are written.
        // The rest stay zero, which packing needs: a set last byte is refused.
        picture[pc::LineOffset(geometry, y) + static_cast<std::size_t>(x)] =
            static_cast<std::uint8_t>(byte(random));
      }
    }
  }
  return picture;
}

// The fixed seed makes each round repeatable. Unpacking must restore every byte, and the
// compressed file must come out shorter than the raw one.
TEST_F(ConvertTest, RandomPictures_PackThenUnpack_GiveTheBytesBack) {
  std::mt19937 random(2024);
  for (const KindCase& kind : kKinds) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(kind.kind) + " round " + std::to_string(round));
      const Bytes picture = RandomRawPicture(random, kind);
      Write("p.pic", picture);
      ASSERT_EQ(Run({"pack", "--force", Path("p.pic")}).status, 0);
      ASSERT_EQ(Run({"unpack", "--force", "-o", Path("back.pic"), Path("p.cmp")}).status, 0);
      EXPECT_TRUE(Read("back.pic") == picture);
      EXPECT_LT(Read("p.cmp").size(), picture.size());
    }
  }
}

// Goes raw to PNG, PNG to compressed and back to PNG: the image must match. Unpacking the
// compressed file must then give the original raw bytes, off-screen zeros included.
TEST_F(ConvertTest, RandomPictures_PngToCmpToPng_GivesTheImageBack) {
  std::mt19937 random(99);
  for (const KindCase& kind : kKinds) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(std::string(kind.kind) + " round " + std::to_string(round));
      const Bytes picture = RandomRawPicture(random, kind);
      Write("r.pic", picture);
      ASSERT_EQ(Run({"png", "--force", "--screen", kind.screen, Path("r.pic")}).status, 0);
      const RgbImage first = ReadRgb(Path("r.png"));
      ASSERT_EQ(first.width, pc::GeometryOf(kind.mode).width_px);

      const CliResult made = Run({"cmp", "--force", "--kind", kind.kind, Path("r.png")});
      ASSERT_EQ(made.status, 0) << made.err;
      ASSERT_EQ(Run({"png", "--force", "--screen", kind.screen, "-o", Path("again.png"),
                     Path("r.cmp")})
                    .status,
                0);
      EXPECT_TRUE(ReadRgb(Path("again.png")) == first);
      // The compressed file holds the very bytes of the raw one.
      ASSERT_EQ(Run({"unpack", "--force", "-o", Path("u.pic"), Path("r.cmp")}).status, 0);
      EXPECT_TRUE(Read("u.pic") == picture);
    }
  }
}

TEST_F(ConvertTest, CmpOutput_IsTheShortestEncoding) {
  std::mt19937 random(5);
  // kKinds[3] is vga, whose raw length is 38559. The converter's output must equal the encoder's
  // own encoding of the same bytes.
  const Bytes picture = RandomRawPicture(random, kKinds[3]);
  Write("s.pic", picture);
  ASSERT_EQ(Run({"png", Path("s.pic")}).status, 0);
  ASSERT_EQ(Run({"cmp", "--kind", "vga", Path("s.png")}).status, 0);
  EXPECT_TRUE(Read("s.cmp") == *zorivan::EncodeCompressed(picture, 38559));
}

// Each case must exit 1 and put exactly its message on standard error. For raw files the TypeWord
// shown is the file's length: 1000 bytes give 03E8h.
TEST_F(ConvertTest, Failures_ByTable) {
  Write("notpic.pic", Bytes(1000, 1));
  Write("short.cmp", Bytes{0x9F});
  Write("plot.pic", Bytes(38559, 0));
  // A 38559-byte all-zero file is a vga picture, so plot.png is 640 x 480. That is why the cga
  // case reports a size mismatch.
  ASSERT_EQ(Run({"png", Path("plot.pic")}).status, 0);
  Write("text.png", Bytes{'h', 'i'});
  // A copy of plot.png makes the default output of exists.pic exist already.
  std::filesystem::copy_file(Path("plot.png"), Path("exists.png"));
  Write("exists.pic", Bytes(38559, 0));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;  // the whole of standard error
  };
  const Case cases[] = {
      {"NotAPicture", {"png", Path("notpic.pic")},
       "trazconv: " + Path("notpic.pic") + ": not a picture (TypeWord 1000, 03E8h)\n"},
      {"WrongImageSize", {"pic", "--kind", "cga", Path("plot.png")},
       "trazconv: " + Path("plot.png") +
           ": the image is 640 x 480, a cga picture 640 x 200 (sizes that fit: hercules "
           "720 x 348, cga 640 x 200, ega 640 x 350, vga 640 x 480)\n"},
      {"MissingFile", {"png", Path("missing.cmp")},
       "trazconv: " + Path("missing.cmp") + ": No such file or directory\n"},
      {"NotAPng", {"cmp", "--kind", "vga", Path("text.png")},
       "trazconv: " + Path("text.png") + ": not a PNG image\n"},
      {"OutputExists", {"png", Path("exists.pic")},
       "trazconv: " + Path("exists.pic") + ": output " + Path("exists.png") +
           " exists (--force replaces it, --skip-existing passes over it)\n"},
      {"OutputDirectoryMissing", {"png", "-o", Path("nowhere/x.png"), Path("plot.pic")},
       "trazconv: " + Path("plot.pic") + ": output directory " + Path("nowhere") +
           " does not exist\n"},
      {"OutputDirectoryMissing_SeveralInputs",
       {"png", "-o", Path("nowhere"), Path("plot.pic"), Path("exists.pic")},
       "trazconv: -o " + Path("nowhere") +
           ": no such directory (with 2 inputs, -o names the directory of their outputs)\n"},
      {"TruncatedCompressed", {"png", Path("short.cmp")},
       "trazconv: " + Path("short.cmp") +
           ": truncated: a compressed file needs at least its 2-byte TypeWord, this one has 1\n"},
      {"VgaOnCga", {"png", "--screen", "cga", Path("exists.pic")},
       "trazconv: " + Path("exists.pic") + ": the cga screen cannot show vga pictures\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult result = Run(c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.message);
  }
}

TEST_F(ConvertTest, UnreadableFile_NamedWithTheReason) {
  Write("locked.cmp", Bytes{0xFF, 0x7F});
  chmod(Path("locked.cmp").c_str(), 0);
  // Mode 0 blocks reading only for an unprivileged user, so the check goes through
  // PassesWithoutRoot.
  EXPECT_TRUE(testing_support::PassesWithoutRoot(dir_, [&] {
    const CliResult result = Run({"info", Path("locked.cmp")});
    return result.status == 1 &&
           result.err == "trazconv: " + Path("locked.cmp") + ": Permission denied\n";
  }));
}

// A 32767-byte raw file fits both hercules and ega. The screen decides: hercules gives 720 wide,
// ega and vga 640, and cga refuses it under the combined kind herc_ega.
TEST_F(ConvertTest, HercEga_ResolvedByTheScreen) {
  Write("h.pic", Bytes(32767, 0));
  struct Case {
    const char* screen;
    int status;
    int width;  // of the PNG written
  };
  for (const Case& c : {Case{"hercules", 0, 720}, Case{"ega", 0, 640}, Case{"vga", 0, 640},
                        Case{"cga", 1, 0}}) {
    SCOPED_TRACE(c.screen);
    const CliResult result =
        Run({"png", "--force", "--screen", c.screen, "-o", Path("h.png"), Path("h.pic")});
    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.status == 0) {
      EXPECT_EQ(ReadRgb(Path("h.png")).width, c.width);
    }
  }
  EXPECT_EQ(Run({"png", "--screen", "cga", Path("h.pic")}).err,
            "trazconv: " + Path("h.pic") + ": the cga screen cannot show herc_ega pictures\n");
}

// Every usage error must exit 2, with a message that starts with the program's name and ends with
// the hint to run --help.
TEST_F(ConvertTest, UsageErrors_ExitTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate", "x"},
      {"png"},
      {"png", "--screen", "mda", "x.pic"},
      {"png", "--colours", "64,1", "x.pic"},
      {"png", "--colours", "14", "x.pic"},
      {"png", "--screen", "vga", "--environ", ".", "x.pic"},
      {"cmp", "x.png"},
      {"pic", "--kind", "cga", "--size", "38399", "x.png"},
      {"pic", "--kind", "vga", "--size", "40000", "x.png"},
      {"info", "-o", "out", "x.pic"},
      {"png", "--json", "x.pic"},
      {"png", "--bogus", "x.pic"},
      {"png", "-o"},
  };
  for (const auto& arguments : cases) {
    const CliResult result = Run(arguments);
    EXPECT_EQ(result.status, 2) << ::testing::PrintToString(arguments);
    EXPECT_TRUE(result.err.starts_with("trazconv: ")) << result.err;
    EXPECT_TRUE(result.err.ends_with("Try 'trazconv --help'.\n")) << result.err;
  }
}

TEST_F(ConvertTest, HelpAndVersion) {
  const CliResult help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("NAME\n    trazconv - "));
  for (const char* section : {"SYNOPSIS", "COMMANDS", "OPTIONS", "EXIT STATUS", "EXAMPLES"}) {
    EXPECT_NE(help.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
  }
  // Help after a command must print the same text as plain --help.
  EXPECT_EQ(Run({"png", "--help"}).out, help.out);
  const CliResult version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("trazconv ") + PC_VERSION + "\n");
}

// Files with i % 5 == 2 (five of the 24) are 100 zero bytes and are refused. Even with 4 as Run's
// second argument, the messages must come out in input order, and every other file must get its
// PNG.
TEST_F(ConvertTest, MixedBatch_GoodFilesConverted_ExitOne_MessagesInInputOrder) {
  std::vector<std::string> arguments = {"png"};
  std::string expected_err;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "f" + std::to_string(10 + i) + (i % 5 == 2 ? ".pic" : ".cmp");
    if (i % 5 == 2) {
      Write(name, Bytes(100, 0));  // not a picture
      expected_err += "trazconv: " + Path(name) + ": not a picture (TypeWord 100, 0064h)\n";
    } else {
      Write(name, Bytes{0x9F, 0x96, 10, 1, 0xFF});
    }
    arguments.push_back(Path(name));
  }
  const CliResult result = Run(arguments, 4);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, expected_err);
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(Exists("f" + std::to_string(10 + i) + ".png"), i % 5 != 2) << i;
  }
  // All good: exit 0, nothing said.
  const CliResult again = Run({"png", "-o", Path("out.png"), Path("f10.cmp")});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
}

// The directory yields a.PIC, whose extension matches in capitals too, and b.cmp, and passes over
// notes.txt. The compressed ratio is 2 / 16384, printed as 0.00.
TEST_F(ConvertTest, DirectoryArgument_ConvertsEveryPictureFileInIt) {
  Write("d/b.cmp", Bytes{0x00, 0x40});
  Write("d/a.PIC", Bytes(16384, 0));
  Write("d/notes.txt", Bytes{'x'});
  std::filesystem::create_directory(dir_ / "out");
  const CliResult result = Run({"png", "-o", Path("out"), Path("d")});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(Exists("out/a.png"));
  EXPECT_TRUE(Exists("out/b.png"));
  EXPECT_EQ(Run({"info", Path("d")}).out,
            Path("d/a.PIC") + ": raw, TypeWord 16384 (4000h), cga, 16384 bytes used, ratio 1.00\n" +
                Path("d/b.cmp") +
                ": compressed, TypeWord 16384 (4000h), cga, 2 bytes used, 0 records, nothing "
                "dropped, ratio 0.00\n");
}

// The mask is passed quoted, so the tool itself expands it, in name order (a before b). A mask
// that matches nothing exits 1.
TEST_F(ConvertTest, MaskTheShellLeftAlone_ExpandedInNameOrder) {
  Write("b.cmp", Bytes{0x00, 0x40});
  Write("a.cmp", Bytes{0x00, 0x40});
  const CliResult result = Run({"info", Path("*.cmp")});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.out.starts_with(Path("a.cmp") + ": "));
  EXPECT_NE(result.out.find("\n" + Path("b.cmp") + ": "), std::string::npos);
  const CliResult none = Run({"info", Path("*.pic")});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "trazconv: " + Path("*.pic") + ": no file matches\n");
}

// stop is already set before the run, so no file is started: exit 130, both files counted as not
// done, and no PNG written.
TEST_F(ConvertTest, StopRequested_NoFurtherFileStarted_Exit130) {
  Write("a.cmp", Bytes{0x9F, 0x96});
  Write("b.cmp", Bytes{0x9F, 0x96});
  std::atomic<bool> stop{true};
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Console console;
  console.out = out;
  console.err = err;
  console.stop = &stop;
  EXPECT_EQ(RunTrazconv({"png", Path("a.cmp"), Path("b.cmp")}, console), 130);
  // Drains standard output; only the error stream is checked.
  ReadStream(out);
  EXPECT_EQ(ReadStream(err), "trazconv: interrupted: 2 of 2 files not done\n");
  EXPECT_FALSE(Exists("a.png"));
  EXPECT_FALSE(Exists("b.png"));
}

// Without --force the old bytes stay and the exit status is 1. With --force the PNG replaces them.
// No dot-prefixed file may remain in the directory afterwards.
TEST_F(ConvertTest, ExistingOutput_KeptWithoutForce_ReplacedWithIt_NoTemporaryLeft) {
  Write("v.cmp", Bytes{0x9F, 0x96});
  Write("v.png", Bytes{'o', 'l', 'd'});
  EXPECT_EQ(Run({"png", Path("v.cmp")}).status, 1);
  EXPECT_TRUE(Read("v.png") == (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(Run({"png", "--force", Path("v.cmp")}).status, 0);
  EXPECT_EQ(ReadRgb(Path("v.png")).width, 640);
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

// 16384 bytes make a cga raw file, and the default output name of odd.png is odd.png itself. It is
// refused even with --force, and the input keeps its length.
TEST_F(ConvertTest, OutputNeverReplacesTheInput) {
  // A raw file named .png whose length makes it a picture.
  Write("odd.png", Bytes(16384, 0));
  const CliResult result = Run({"png", "--force", Path("odd.png")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "trazconv: " + Path("odd.png") + ": the output would replace the input\n");
  EXPECT_EQ(Read("odd.png").size(), 16384u);
}

TEST_F(ConvertTest, Info_CompressedFileWithDrops_TextAndJson) {
  // Records: a kept run, a run ending exactly at the picture's end (16384),
  // then a record cut short; and 60,000 bytes in all, so some lie beyond.
  Bytes file = {0x00, 0x40, 0, 2, 1, 1};
  file.insert(file.end(), {255, 0});
  for (int i = 0; i < 63; ++i) file.insert(file.end(), {255, 0});  // offset 2 + 64 * 255 = 16322
  file.insert(file.end(), {60, 2, 9, 9});                          // 16382 + 2 = 16384: dropped
  while (file.size() < 49998) file.insert(file.end(), {0, 0});
  file.insert(file.end(), {0, 5, 1});  // 49998..50000: the count byte counts, its literals not
  file.resize(60000, 0);
  Write("drops.cmp", file);
  const CliResult text = Run({"info", Path("drops.cmp")});
  EXPECT_EQ(text.status, 0);
  // 138 bytes lead up to the zero padding: header 2, first record 4, 64 pairs 128, last run 4. The
  // pairs up to 49998 add (49998 - 138) / 2 = 24930 records. The cut-short record at 49998 is not
  // counted.
  const std::size_t records = 1 + 64 + 1 + (49998 - 138) / 2;  // then pairs of 0, 0
  EXPECT_EQ(text.out, Path("drops.cmp") + ": compressed, TypeWord 16384 (4000h), cga, " +
                          "50000 bytes used, " + std::to_string(records) +
                          " records, dropped: 1 run past the picture (2 bytes), a cut-short "
                          "last record (2 bytes), 10000 bytes beyond the 50000 that count, "
                          "ratio 3.05\n");
  const CliResult json = Run({"info", "--json", Path("drops.cmp")});
  // ratio is bytes used over the picture's 16384 bytes: 50000 / 16384 = 3.0518, printed to four
  // places here and to two (3.05) in the text form.
  EXPECT_EQ(json.out, "{\"file\":\"" + Path("drops.cmp") +
                          "\",\"form\":\"compressed\",\"type_word\":16384,\"kind\":\"cga\","
                          "\"bytes_used\":50000,\"records\":" + std::to_string(records) +
                          ",\"dropped_runs\":1,\"dropped_run_bytes\":2,"
                          "\"cut_short_record_bytes\":2,\"ignored_bytes\":10000,"
                          "\"ratio\":3.0518}\n");
}

TEST_F(ConvertTest, Unpack_SaysWhatTheViewerDrops) {
  Write("cut.cmp", Bytes{0x00, 0x40, 3, 1, 7, 0, 4, 1});
  // Unpacking still succeeds: the last three bytes form a cut-short record, are ignored and are
  // reported as a note. Only byte 3 of the output is set.
  const CliResult result = Run({"unpack", Path("cut.cmp")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "trazconv: " + Path("cut.cmp") +
                            ": note: the viewer ignores a cut-short last record (3 bytes)\n");
  Bytes expected(16384, 0);
  expected[3] = 7;
  EXPECT_TRUE(Read("cut.pic") == expected);
}

TEST_F(ConvertTest, Pack_LastByteSet_RefusedWithTheReason) {
  Bytes picture(16384, 0);
  picture.back() = 1;
  Write("last.pic", picture);
  // Offset 16383 is the last byte of a cga file. Setting it makes pack refuse, and no .cmp is
  // left.
  const CliResult result = Run({"pack", Path("last.pic")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "trazconv: " + Path("last.pic") +
                            ": its last byte (offset 16383, off the screen) is set, and the "
                            "compressed form cannot hold it\n");
  EXPECT_FALSE(Exists("last.cmp"));
}

TEST_F(ConvertTest, VgaSize38399_LastPixelsRefused_OtherwiseWritten) {
  Bytes picture(38559, 0);
  picture[100] = 0x81;
  Write("a.pic", picture);
  // Byte 100 lies on the screen and far inside the first 38399 bytes, so the shortened picture can
  // be written.
  ASSERT_EQ(Run({"png", Path("a.pic")}).status, 0);
  ASSERT_EQ(Run({"pic", "--kind", "vga", "--size", "38399", "-o", Path("a399.pic"), Path("a.png")})
                .status,
            0);
  EXPECT_EQ(Read("a399.pic").size(), 38399u);
  picture[38399] = 1;  // the last byte of line 479
  Write("b.pic", picture);
  ASSERT_EQ(Run({"png", Path("b.pic")}).status, 0);
  // Now byte 38399 is set, past the 38399 bytes that fit, so writing at that size is refused.
  const CliResult result = Run({"cmp", "--kind", "vga", "--size", "38399", Path("b.png")});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("beyond the 38399 bytes"), std::string::npos) << result.err;
}

TEST_F(ConvertTest, ProgressBar_OnATerminalForMoreThanAFewFiles) {
  std::vector<std::string> arguments = {"png"};
  for (int i = 0; i < 6; ++i) {
    Write("p" + std::to_string(i) + ".cmp", Bytes{0x9F, 0x96});
    arguments.push_back(Path("p" + std::to_string(i) + ".cmp"));
  }
  // The third argument makes the run behave as on a terminal. Six files draw a bar ending at 6/6,
  // and the bar is erased with a carriage return and erase-to-end-of-line.
  const CliResult shown = Run(arguments, 1, true);
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.err.find("] 6/6"), std::string::npos);
  EXPECT_TRUE(shown.err.ends_with("\r\x1b[K"));  // cleared at the end
  // --force is needed from here, since the PNGs now exist; without a terminal no bar is drawn.
  arguments.insert(arguments.begin() + 1, "--force");
  EXPECT_EQ(Run(arguments, 1, false).err, "");
  arguments.resize(5);  // four files: no bar
  EXPECT_EQ(Run(arguments, 1, true).err, "");
}

TEST_F(ConvertTest, Aspect_RepeatsLinesToFourByThree) {
  Bytes picture(16384, 0);
  picture[0x2000] = 0x80;  // line 1, pixel 0
  Write("c.pic", picture);
  ASSERT_EQ(Run({"png", "--aspect", Path("c.pic")}).status, 0);
  const RgbImage image = ReadRgb(Path("c.png"));
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  // Output line y shows source line y * 200 / 480: line 1 is lines 3 and 4.
  for (int y = 0; y < 8; ++y) {
    const bool set = image.rgb[static_cast<std::size_t>(y) * 640 * 3] == 255;
    EXPECT_EQ(set, y * 200 / 480 == 1) << "line " << y;
  }
}

TEST_F(ConvertTest, Colours_FromEnvironOrOption) {
  Bytes picture(32767, 0);
  picture[0] = 0x80;  // pixel (0, 0) set, (1, 0) clear
  Write("e.pic", picture);
  // The parameter file ends its lines with CR LF. It names an ega machine, leaves three lines
  // empty, then gives 4 for set pixels and 2 for clear ones.
  Write("m/environ.par", Bytes{'e', 'g', 'a', '\r', '\n', '\r', '\n', '\r', '\n', '4', '\r',
                               '\n', '2', '\r', '\n'});
  struct Case {
    std::vector<std::string> options;
    std::array<std::uint8_t, 3> set, clear;
  };
  // With no colour source given, set pixels come out 14 on 1. --colours replaces the file's
  // colours; 63 gives white and 0 black, and the spelling --colors is accepted too.
  const Case cases[] = {
      {{}, pc::Adapter::EgaColour(14), pc::Adapter::EgaColour(1)},
      {{"--environ", Path("m")}, pc::Adapter::EgaColour(4), pc::Adapter::EgaColour(2)},
      {{"--environ", Path("m"), "--colours", "63,0"}, {255, 255, 255}, {0, 0, 0}},
      {{"--colors", "0,63"}, {0, 0, 0}, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> arguments = {"png", "--force"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(Path("e.pic"));
    const CliResult result = Run(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    const RgbImage image = ReadRgb(Path("e.png"));
    ASSERT_EQ(image.height, 350);
    EXPECT_TRUE(std::equal(c.set.begin(), c.set.end(), image.rgb.begin()));
    EXPECT_TRUE(std::equal(c.clear.begin(), c.clear.end(), image.rgb.begin() + 3));
  }
  // The ega machine of the parameter file cannot show a vga picture.
  Write("v.pic", Bytes(38559, 0));
  EXPECT_EQ(Run({"png", "--environ", Path("m"), Path("v.pic")}).err,
            "trazconv: " + Path("v.pic") + ": the ega screen cannot show vga pictures\n");
}

// Writes an RGB PNG with libpng's simplified API, converts it to a cga picture and reads the first
// pixels back from byte 0, leftmost pixel in the top bit.
TEST_F(ConvertTest, ImagesOfOtherTools_MappedByColourOrLuminance) {
  // Three colours: by luminance; two colours: the brighter is set, even when
  // both are dark.
  struct Case {
    const char* name;
    std::vector<std::array<std::uint8_t, 3>> colours;  // of pixels 0, 1, 2 ...
    std::vector<int> set;
  };
  const Case cases[] = {
      {"ThreeColours_Threshold", {{200, 200, 200}, {100, 100, 100}, {0, 255, 0}}, {1, 0, 1}},
      {"TwoDarkColours_BrighterSet", {{10, 10, 10}, {40, 40, 40}, {10, 10, 10}}, {0, 1, 0}},
      {"TwoColours_WhiteOnBlack", {{255, 255, 255}, {0, 0, 0}, {0, 0, 0}}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes rgb(640 * 200 * 3, 0);
    for (std::size_t i = 0; i < c.colours.size(); ++i) {
      std::copy(c.colours[i].begin(), c.colours[i].end(), rgb.begin() + 3 * i);
    }
    // The remaining pixels repeat the last colour, so the image holds only the listed colours. A
    // zero fill would add black as a colour and change the two-colour cases.
    for (std::size_t i = c.colours.size(); i < 640 * 200; ++i) {
      std::copy(c.colours.back().begin(), c.colours.back().end(), rgb.begin() + 3 * i);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 640;
    image.height = 200;
    image.format = PNG_FORMAT_RGB;
    ASSERT_NE(png_image_write_to_file(&image, Path("in.png").c_str(), 0, rgb.data(), 0, nullptr),
              0);
    ASSERT_EQ(Run({"pic", "--force", "--kind", "cga", Path("in.png")}).status, 0);
    const Bytes picture = Read("in.pic");
    for (std::size_t i = 0; i < c.set.size(); ++i) {
      EXPECT_EQ((picture[0] >> (7 - i)) & 1, c.set[i]) << "pixel " << i;
    }
  }
}

}  // namespace
}  // namespace trazconv::testing
