// trazconv at the edges of what it is given: outputs that are not regular
// files, configuration and inputs that are FIFOs or endless, names with
// several dots, names of the longest length, and names that are not UTF-8.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "convert/convert_fixture.h"
#include "platform/adapter/adapter.h"

namespace trazconv::testing {
namespace {

// A compressed vga picture of one run: small, and a picture.
const Bytes kVgaCmp = {0x9F, 0x96, 10, 1, 0xFF};

// At each output path sits something that is not a regular file. --force must refuse each one with
// status 1 and leave it as it was.
TEST_F(ConvertTest, Force_ReplacesRegularFilesOnly) {
  ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0644), 0);
  std::filesystem::create_directory(dir_ / "dir.png");
  Write("target.png", Bytes{'k', 'e', 'e', 'p'});
  // link.png points to target.png, whose contents must still read "keep" afterwards.
  std::filesystem::create_symlink(Path("target.png"), dir_ / "link.png");
  struct Case {
    const char* input;  // whose output is the thing of the same stem
    const char* output;
    const char* what;
  };
  for (const Case& c : {Case{"fifo.cmp", "fifo.png", "a FIFO"},
                        Case{"dir.cmp", "dir.png", "a directory"},
                        Case{"link.cmp", "link.png", "a symbolic link"}}) {
    SCOPED_TRACE(c.output);
    Write(c.input, kVgaCmp);
    const CliResult result = Run({"png", "--force", Path(c.input)});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "trazconv: " + Path(c.input) + ": output " + Path(c.output) + " is " +
                              c.what + "; --force replaces regular files only\n");
  }
  // lstat does not follow links, so S_ISLNK tests link.png itself and not its target.
  struct stat status {};
  ASSERT_EQ(lstat(Path("fifo.png").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  ASSERT_EQ(lstat(Path("link.png").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "dir.png"));
  EXPECT_TRUE(Read("target.png") == (Bytes{'k', 'e', 'e', 'p'}));
  // -o naming a FIFO, and a regular file, which is replaced.
  Write("v.cmp", kVgaCmp);
  // -o naming a FIFO is refused, while a regular file named by -o is replaced with the PNG.
  EXPECT_EQ(Run({"png", "--force", "-o", Path("fifo.png"), Path("v.cmp")}).status, 1);
  EXPECT_EQ(Run({"png", "--force", "-o", Path("target.png"), Path("v.cmp")}).status, 0);
  EXPECT_EQ(ReadRgb(Path("target.png")).width, 640);
}

// --environ names a directory that holds environ.par. A FIFO there is refused at once with status
// 2, and nothing is read from it.
TEST_F(ConvertTest, EnvironPar_FifoRefusedAtOnce_HugeFileReadOnlyAtItsHead) {
  Write("v.cmp", kVgaCmp);
  std::filesystem::create_directory(dir_ / "fifo");
  ASSERT_EQ(mkfifo(Path("fifo/environ.par").c_str(), 0644), 0);
  const CliResult fifo = Run({"png", "--environ", Path("fifo"), Path("v.cmp")});
  EXPECT_EQ(fifo.status, 2);
  EXPECT_TRUE(fifo.err.starts_with("trazconv: --environ: " + Path("fifo/environ.par") +
                                   ": is a FIFO, not a regular file"))
      << fifo.err;

  // 16 GiB, all but the lines that count a hole: a whole read would not end.
  const std::string text = "ega\r\n\r\n\r\n4\r\n2\r\n";
  Write("huge/environ.par", Bytes(text.begin(), text.end()));
  // Truncating to 16 << 30 bytes (16 GiB) leaves a hole after the text. The run can end only if it
  // reads just the lines at the head of the file.
  ASSERT_EQ(truncate(Path("huge/environ.par").c_str(), off_t{16} << 30), 0);
  Write("e.pic", Bytes(32767, 0));
  const CliResult huge = Run({"png", "--environ", Path("huge"), Path("e.pic")});
  EXPECT_EQ(huge.status, 0) << huge.err;
  const RgbImage image = ReadRgb(Path("e.png"));
  // The first pixel must equal EgaColour(2), which shows that the settings at the head of the file
  // were applied.
  ASSERT_EQ(image.height, 350);  // an ega machine
  EXPECT_TRUE(std::equal(image.rgb.begin(), image.rgb.begin() + 3,
                         pc::Adapter::EgaColour(2).begin()));
}

// A FIFO among the inputs is passed over with one message, whether it is named, matched by a mask
// or found in a directory. The other inputs are still reported, and the status is 1.
TEST_F(ConvertTest, InputsThatAreNotRegularFiles_PassedOverWithAMessage) {
  Write("d/a.cmp", kVgaCmp);
  ASSERT_EQ(mkfifo(Path("d/b.cmp").c_str(), 0644), 0);
  Write("d/c.cmp", kVgaCmp);
  const std::string fifo_message =
      "trazconv: " + Path("d/b.cmp") + ": is a FIFO, not a regular file: passed over\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"Named", {"info", Path("d/a.cmp"), Path("d/b.cmp"), Path("d/c.cmp")}},
      {"Mask", {"info", Path("d/*.cmp")}},
      {"Directory", {"info", Path("d")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult result = Run(c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, fifo_message);
    EXPECT_NE(result.out.find(Path("d/c.cmp") + ": compressed"), std::string::npos);
  }
  // png passes over the same FIFO and converts the regular files beside it.
  const CliResult png = Run({"png", Path("d")});
  EXPECT_EQ(png.err, fifo_message);
  EXPECT_TRUE(Exists("d/a.png"));
  EXPECT_TRUE(Exists("d/c.png"));
  // A FIFO input to cmp is passed over in the same way.
  ASSERT_EQ(mkfifo(Path("f.png").c_str(), 0644), 0);
  EXPECT_EQ(Run({"cmp", "--kind", "vga", Path("f.png")}).err,
            "trazconv: " + Path("f.png") + ": is a FIFO, not a regular file: passed over\n");
}

TEST_F(ConvertTest, Extensions_TheLastOneDecides_OwnOutputsReadBack) {
  Bytes picture(38559, 0);
  picture[0] = 0xF0;
  Write("plot.v2.pic", picture);
  ASSERT_EQ(Run({"png", Path("plot.v2.pic")}).status, 0);
  ASSERT_TRUE(Exists("plot.v2.png"));
  const CliResult made = Run({"cmp", "--kind", "vga", Path("plot.v2.png")});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_TRUE(Exists("plot.v2.cmp"));
  EXPECT_TRUE(Run({"info", Path("plot.v2.cmp")}).out.starts_with(
      Path("plot.v2.cmp") + ": compressed, TypeWord 38559"));
  ASSERT_EQ(Run({"unpack", "-o", Path("back.pic"), Path("plot.v2.cmp")}).status, 0);
  EXPECT_TRUE(Read("back.pic") == picture);

  // A compressed file renamed with a further extension is raw to the viewer.
  std::filesystem::copy_file(Path("plot.v2.cmp"), Path("vga.cmp.old"));
  // The name ends in .old, not .cmp, so info calls the file raw and unpack refuses it without
  // writing vga.cmp.pic.
  EXPECT_TRUE(Run({"info", Path("vga.cmp.old")}).out.starts_with(Path("vga.cmp.old") + ": raw"));
  const CliResult unpack = Run({"unpack", Path("vga.cmp.old")});
  EXPECT_EQ(unpack.status, 1);
  EXPECT_EQ(unpack.err, "trazconv: " + Path("vga.cmp.old") +
                            ": not a compressed file (its name does not end in .cmp)\n");
  EXPECT_FALSE(Exists("vga.cmp.pic"));
}

// Each stem is length minus 4, so the .cmp and .png names are exactly 248, 251 or 255 bytes long.
// For example, 255 gives a stem of 251 letters plus ".png". Both kinds of temporary file are
// tried.
TEST_F(ConvertTest, OutputNamesOfTheLongestLength_Written) {
  for (bool unnamed : {true, false}) {
    for (std::size_t length : {248u, 251u, 255u}) {
      SCOPED_TRACE(std::to_string(length) + (unnamed ? " unnamed" : " named temporary"));
      const std::string stem(length - 4, unnamed ? 'u' : 'n');
      Write(stem + ".cmp", kVgaCmp);
      Console console;
      std::FILE* err = std::tmpfile();
      console.err = err;
      console.out = err;
      console.unnamed_temporary = unnamed;
      EXPECT_EQ(RunTrazconv({"png", Path(stem + ".cmp")}, console), 0);
      // Once more over the output that is now there.
      EXPECT_EQ(RunTrazconv({"png", "--force", Path(stem + ".cmp")}, console), 0);
      // err and out share one tmpfile, so both runs must have been completely silent.
      EXPECT_EQ(ReadStream(err), "");
      EXPECT_EQ(ReadRgb(Path(stem + ".png")).width, 640);
    }
  }
  // No entry whose name starts with a dot may remain after either kind of temporary.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

// The names cover invalid UTF-8, control bytes, quotes and backslashes. Every line on out must
// still parse as JSON, and the lines come in argument order, one per name.
TEST_F(ConvertTest, InfoJson_EveryLineParses_NamesNotUtf8KeptAsBytes) {
  const std::vector<std::string> names = {
      "bad\xff.cmp", "latin1-\xe9t\xe9.cmp", "ok-\xc3\xbc.cmp", "ctl\x01\x7f.cmp",
      "quote\"back\\slash.cmp", "cut-\xe2\x82.cmp", "surrogate-\xed\xa0\x80.cmp",
      "overlong-\xc0\xaf.cmp", "accent-\xc3\xa9\"quote.cmp", "four-\xf0\x9f\x98\x80\\.cmp",
      "missing-\xff.cmp"};
  std::vector<std::string> arguments = {"info", "--json"};
  for (const std::string& name : names) {
    if (!name.starts_with("missing")) Write(name, kVgaCmp);
    arguments.push_back(Path(name));
  }
  const CliResult result = Run(arguments);
  EXPECT_EQ(result.status, 1);  // the missing one
  std::istringstream lines(result.out);
  std::string line;
  std::size_t count = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    ASSERT_LT(count, names.size());
    const std::string path = Path(names[count]);
    ++count;
    const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(object.is_discarded());
    ASSERT_TRUE(object.contains("file"));
    // When file_bytes is present, it is an array of byte values that rebuilds the exact path.
    // Otherwise "file" holds the path as it is.
    if (object.contains("file_bytes")) {
      std::string bytes;
      for (int byte : object["file_bytes"]) bytes += static_cast<char>(byte);
      EXPECT_EQ(bytes, path);
    } else {
      EXPECT_EQ(object["file"].get<std::string>(), path);
    }
    // The missing file gives an error line, and that line is what makes the status 1.
    if (names[count - 1].starts_with("missing")) {
      EXPECT_EQ(object["error"], "No such file or directory");
    } else {
      EXPECT_EQ(object["kind"], "vga");
    }
  }
  EXPECT_EQ(count, names.size());
}

}  // namespace
}  // namespace trazconv::testing
