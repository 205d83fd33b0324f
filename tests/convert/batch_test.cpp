// Whole archives: output names from --name, the collision rule, resuming
// with --skip-existing, nothing left behind by kill -9, and messages that
// name the cause.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convert/convert_fixture.h"
#include "convert/output_names.h"

namespace trazconv::testing {
namespace {

// These compressed bytes serve as every vga input in this file; the tests rely only on them
// converting to a PNG 640 pixels wide and on their kind showing as vga.
const Bytes kVgaCmp = {0x9F, 0x96, 10, 1, 0xFF};
// A raw .pic of this size shows up as kind cga in the output names below, so it differs in kind
// from kVgaCmp when two inputs share a stem.
const Bytes kCgaPic(16384, 0);

// A row with a name must pass CheckNameTemplate and expand to that name; a row with nullptr must
// be refused with a non-empty error. ExpandNameTemplate is called only on templates that passed
// the check.
TEST(OutputNamesTest, Templates_ByTable) {
  // The expected names show the fields in order: stem e013, extension cmp, kind vga, index 7. For
  // example, "{index:4}_{kind}.png" pads 7 to four digits, giving "0007_vga.png".
  const NameFields fields{"e013", "cmp", "vga", 7};
  struct Case {
    const char* text;
    const char* name;
  };
  // The refused rows are a slash in the name, empty text, an unknown field, a width of 0 or 10,
  // and an unbalanced brace. Doubled braces are literal, so "{{{stem}}}.png" gives "{e013}.png".
  const Case cases[] = {
      {"{stem}.png", "e013.png"},
      {"{stem}-{ext}.png", "e013-cmp.png"},
      {"{kind}/{stem}", nullptr},
      {"{index}-{stem}.png", "7-e013.png"},
      {"{index:4}_{kind}.png", "0007_vga.png"},
      {"{index:1}.png", "7.png"},
      {"{{{stem}}}.png", "{e013}.png"},
      {"plain.png", "plain.png"},
      {"", nullptr},
      {"{size}.png", nullptr},
      {"{index:0}.png", nullptr},
      {"{index:10}.png", nullptr},
      {"{stem.png", nullptr},
      {"stem}.png", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const bool ok = CheckNameTemplate(c.text, error);
    // Streaming the error means that a template expected to pass shows why it was refused.
    EXPECT_EQ(ok, c.name != nullptr) << error;
    if (ok) {
      EXPECT_EQ(ExpandNameTemplate(c.text, fields), c.name);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  // Only real fields count: the escaped "{{kind}}" is literal text, so it does not make the
  // template use the kind.
  EXPECT_TRUE(UsesKind("{stem}-{kind}.png"));
  EXPECT_FALSE(UsesKind("{stem}-{{kind}}.png"));
}

// Three inputs go into one out directory, and {index} numbers them in name order, counting from 1.
TEST_F(ConvertTest, Name_FieldsGiveTheOutputs) {
  Write("in/e013.cmp", kVgaCmp);
  Write("in/e013.pic", kCgaPic);
  Write("in/aa.PIC", Bytes(32767, 0));
  std::filesystem::create_directory(dir_ / "out");
  // The expected names show that {index:3} pads to three digits and that {ext} keeps the input's
  // own case, PIC.
  const CliResult result =
      Run({"png", "--name", "{index:3}-{stem}-{ext}-{kind}.png", "-o", Path("out"), Path("in")});
  EXPECT_EQ(result.status, 0) << result.err;
  // In name order: aa.PIC, e013.cmp, e013.pic; herc_ega shown as ega on vga.
  EXPECT_TRUE(Exists("out/001-aa-PIC-ega.png"));
  EXPECT_TRUE(Exists("out/002-e013-cmp-vga.png"));
  EXPECT_TRUE(Exists("out/003-e013-pic-cga.png"));
  // pack and unpack: the stored kind; the name must say compressed or raw.
  EXPECT_EQ(Run({"pack", "--name", "{stem}.{kind}.cmp", Path("in/e013.pic")}).status, 0);
  // For pack, {kind} expands to the stored kind, here cga.
  EXPECT_TRUE(Exists("in/e013.cga.cmp"));
  // A pack output whose name does not end in .cmp is refused with status 1, before anything is
  // written.
  const CliResult raw_name = Run({"pack", "--name", "{stem}.pic2", Path("in/e013.pic")});
  EXPECT_EQ(raw_name.status, 1);
  EXPECT_EQ(raw_name.err, "trazconv: " + Path("in/e013.pic") + ": its output " +
                              Path("in/e013.pic2") +
                              " would be compressed, but the viewer reads a name that does not "
                              "end in .cmp as raw\n");
}

// Two inputs with the same output are both refused, and each gets its own line naming its partner.
// An unrelated input in the same directory, y.pic, is still converted.
TEST_F(ConvertTest, Collision_BothRefusedBeforeAnyWork_NameThatSeparatesThemShown) {
  Write("s/x.cmp", kVgaCmp);
  Write("s/x.pic", kCgaPic);
  Write("s/y.pic", kCgaPic);
  const CliResult result = Run({"png", Path("s")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "trazconv: " + Path("s/x.cmp") + ": its output " + Path("s/x.png") +
                " is also the output of " + Path("s/x.pic") +
                "; neither is written (--name '{stem}-{ext}.png' separates them)\n"
                "trazconv: " + Path("s/x.pic") + ": its output " + Path("s/x.png") +
                " is also the output of " + Path("s/x.cmp") +
                "; neither is written (--name '{stem}-{ext}.png' separates them)\n");
  // The refusal comes before either conversion, so the shared output is never created.
  EXPECT_FALSE(Exists("s/x.png"));
  EXPECT_TRUE(Exists("s/y.png"));
  // The name it shows works.
  EXPECT_EQ(Run({"png", "--name", "{stem}-{ext}.png", Path("s")}).status, 0);
  EXPECT_TRUE(Exists("s/x-cmp.png"));
  EXPECT_TRUE(Exists("s/x-pic.png"));
}

// The suggested template depends on what tells the inputs apart. It uses {kind} when their kinds
// differ (vga and cga) and {index} when they share a kind.
TEST_F(ConvertTest, Collision_SeparatingNameByTable) {
  // Inputs of one stem and extension from two directories into one -o.
  Write("a/p.cmp", kVgaCmp);
  Write("b/p.cmp", Bytes{0x00, 0x40});  // cga
  Write("c/p.cmp", kVgaCmp);
  std::filesystem::create_directory(dir_ / "out");
  struct Case {
    std::vector<std::string> inputs;
    const char* separating;
  };
  const Case cases[] = {
      {{Path("a/p.cmp"), Path("b/p.cmp")}, "{stem}-{kind}.png"},
      {{Path("a/p.cmp"), Path("c/p.cmp")}, "{stem}-{index}.png"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"png", "-o", Path("out")};
    arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
    const CliResult result = Run(arguments);
    // Without --name, the inputs collide in out and the run fails.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(std::string("(--name '") + c.separating + "' separates them)"),
              std::string::npos)
        << result.err;
    // Placing --name right after the subcommand retries the same inputs with the suggested
    // template, which must now succeed.
    arguments.insert(arguments.begin() + 1, {"--name", c.separating});
    EXPECT_EQ(Run(arguments).status, 0);
  }
}

// A partner that fails on its own writes nothing, so it is not counted as a collision. x.cmp is
// still written to x.png, while x.pic gets only its own error.
TEST_F(ConvertTest, Collision_PartnerThatFailsAnyway_BlocksNothing) {
  Write("x.cmp", kVgaCmp);
  Write("x.pic", Bytes(100, 0));  // not a picture
  const CliResult result = Run({"png", Path("x.pic"), Path("x.cmp")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "trazconv: " + Path("x.pic") + ": not a picture (TypeWord 100, 0064h)\n");
  EXPECT_EQ(ReadRgb(Path("x.png")).width, 640);
}

// The twelve inputs run on two threads. The first run keeps the existing b3.png byte for byte, and
// the second run keeps all twelve outputs. Both runs exit 0 and print only the summary count.
TEST_F(ConvertTest, SkipExisting_SecondRunOverAFinishedBatch_SilentButTheCount_ExitZero) {
  std::vector<std::string> arguments = {"png", "--skip-existing"};
  for (int i = 0; i < 12; ++i) {
    const std::string name = "b" + std::to_string(i) + ".cmp";
    Write(name, kVgaCmp);
    arguments.push_back(Path(name));
  }
  Write("b3.png", Bytes{'o', 'l', 'd'});  // done by an earlier run, say
  // The run has one existing output, so the count reads 1 of 12.
  const CliResult first = Run(arguments, 2);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.err, "trazconv: 1 of 12 outputs existed and were kept (--skip-existing)\n");
  EXPECT_TRUE(Read("b3.png") == (Bytes{'o', 'l', 'd'}));
  const CliResult again = Run(arguments, 2);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "trazconv: 12 of 12 outputs existed and were kept (--skip-existing)\n");
  // A failure still fails, and still has its line.
  Write("bad.cmp", Bytes{0x01});
  arguments.push_back(Path("bad.cmp"));
  const CliResult failing = Run(arguments, 2);
  EXPECT_EQ(failing.status, 1);
  EXPECT_EQ(failing.err,
            "trazconv: " + Path("bad.cmp") +
                ": truncated: a compressed file needs at least its 2-byte TypeWord, this one has "
                "1\ntrazconv: 12 of 13 outputs existed and were kept (--skip-existing)\n");
  // Asking both to skip and to replace existing outputs exits with status 2.
  EXPECT_EQ(Run({"png", "--skip-existing", "--force", Path("b1.cmp")}).status, 2);
}

// Runs a batch of `count` files in a child process that kills itself with
// SIGKILL when output number `kill_at` (from 1) is complete but not yet
// named; returns how the child ended.
int KilledBatch(const std::filesystem::path& dir, int count, int kill_at, bool unnamed) {
  // The inputs k0.cmp to k(count-1).cmp must already exist in dir.
  std::vector<std::string> arguments = {"png"};
  for (int i = 0; i < count; ++i) {
    arguments.push_back((dir / ("k" + std::to_string(i) + ".cmp")).string());
  }
  // Forking means the SIGKILL ends only the child, and the parent reads how it ended through
  // waitpid.
  const pid_t child = fork();
  if (child == 0) {
    // The hook runs once for each finished output before it gets its name. The kill_at-th call
    // raises SIGKILL, so the outputs before it are named and that one is not. With kill_at 4, k0
    // to k2 are named.
    int written = 0;
    Console console;
    console.err = std::tmpfile();
    console.out = console.err;
    // With a single thread, the unlocked counter in the hook stays correct, and the kill lands on
    // the kill_at-th output in turn.
    console.threads = 1;
    console.unnamed_temporary = unnamed;
    console.before_naming = [&](const std::string&) {
      if (++written == kill_at) raise(SIGKILL);
    };
    RunTrazconv(arguments, console);
    // This is reached only if the hook never fired. _exit skips atexit handlers and stdio flushing
    // inherited from the test process.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST_F(ConvertTest, KilledMidBatch_LeavesTheFinishedOutputsAndNothingElse) {
  const int count = 10;
  for (int i = 0; i < count; ++i) Write("k" + std::to_string(i) + ".cmp", kVgaCmp);
  const int status = KilledBatch(dir_, count, 4, true);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  std::vector<std::string> left;
  // Every file that is not an input is gathered here, so a leftover temporary or a half-named
  // output would show up in the list.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".cmp")) left.push_back(name);
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"k0.png", "k1.png", "k2.png"}));
  // Each surviving output must decode fully at width 640, so none of them is half-written.
  for (const std::string& name : left) EXPECT_EQ(ReadRgb(Path(name)).width, 640) << name;
}

// Each case exits 1 with exact out and err text. For info --json, a failure prints a JSON line on
// out and a plain message on err.
TEST_F(ConvertTest, Messages_NameTheCause_ByTable) {
  Write("raw.pic", kCgaPic);
  Write("a.cmp", kVgaCmp);
  Write("b.cmp", kVgaCmp);
  Write("file.png", Bytes{'x'});
  Write("packed.cmp", kVgaCmp);
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"RawFileToUnpack", {"unpack", Path("raw.pic")}, "",
       "trazconv: " + Path("raw.pic") + ": not a compressed file (its name does not end in .cmp)\n"},
      {"CompressedFileToPack", {"pack", Path("packed.cmp")}, "",
       "trazconv: " + Path("packed.cmp") + ": already compressed (its name ends in .cmp)\n"},
      {"OutputFileForSeveralInputs", {"png", "-o", Path("file.png"), Path("a.cmp"), Path("b.cmp")},
       "",
       "trazconv: -o " + Path("file.png") +
           " is a regular file, not a directory: with 2 inputs, -o names the directory of their "
           "outputs\n"},
      {"InfoJsonOfAMissingFile", {"info", "--json", Path("none.cmp")},
       "{\"file\":\"" + Path("none.cmp") + "\",\"error\":\"No such file or directory\"}\n",
       "trazconv: " + Path("none.cmp") + ": No such file or directory\n"},
      {"InfoJsonOfAMaskMatchingNothing", {"info", "--json", Path("*.nothing")},
       "{\"file\":\"" + Path("*.nothing") + "\",\"error\":\"no file matches\"}\n",
       "trazconv: " + Path("*.nothing") + ": no file matches\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult result = Run(c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
  // The refused unpack of raw.pic wrote nothing.
  EXPECT_FALSE(Exists("raw.pic.pic"));
}

}  // namespace
}  // namespace trazconv::testing
