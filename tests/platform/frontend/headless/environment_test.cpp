// Choosing the front end and reading the key script from the environment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "platform/frontend/headless/headless.h"
#include "platform/machine/machine.h"
#include "support/temp_dir.h"

namespace pc {
namespace {

using ::testing::HasSubstr;

// Sets the platform's variables for one test and puts the old values back.
class EnvironmentTest : public ::testing::Test {
 protected:
  // Each variable's old value is recorded, with nullopt for an absent one, and the variable is
  // then unset. Every test therefore starts with none of them set, whatever the host has.
  EnvironmentTest() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(name);
    }
  }
  // Absent variables are unset again rather than set to "". std::cin gets its own buffer back
  // because StandardInput may have pointed it at stdin_text_, which is destroyed with the fixture.
  ~EnvironmentTest() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::cin.rdbuf(saved_cin_);
  }

  void Set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

  std::string WriteKeys(const std::string& text) {
    const std::string path = (root_ / "keys.txt").string();
    std::ofstream(path) << text;
    return path;
  }

  // Feeds `text` to std::cin for the rest of the test.
  void StandardInput(const std::string& text) {
    // stdin_text_ is a member so that the buffer std::cin reads from lives as long as the test.
    stdin_text_.str(text);
    std::cin.rdbuf(stdin_text_.rdbuf());
  }

  // DISPLAY and WAYLAND_DISPLAY are saved and cleared together with the platform's own variables.
  static constexpr const char* kNames[] = {"PC_DISPLAY", "PC_KEYS", "PC_DRIVES", "PC_HEAP", "DISPLAY", "WAYLAND_DISPLAY"};
  std::map<std::string, std::optional<std::string>> saved_;
  testing_support::TempDir dir_{"headless-env-"};
  const std::filesystem::path root_ = dir_.path();
  std::istringstream stdin_text_;
  // Taken when the fixture is built, before any StandardInput call, so this holds the original
  // buffer of std::cin.
  std::streambuf* saved_cin_ = std::cin.rdbuf();
};

TEST_F(EnvironmentTest, Display_NamedValuesChooseFrontEnd) {
  std::string error;
  Set("PC_DISPLAY", "headless");
  EXPECT_EQ(FrontEndFromEnvironment(error), FrontEndKind::kHeadless);
  Set("PC_DISPLAY", "terminal");
  EXPECT_EQ(FrontEndFromEnvironment(error), FrontEndKind::kTerminal);
  EXPECT_EQ(error, "");
}

// PC_DISPLAY is unset by the fixture. The expected kind comes from the same isatty checks, so the
// test holds in a terminal and under a runner alike.
TEST_F(EnvironmentTest, Display_UnsetFollowsWhetherStdioIsTerminal) {
  std::string error;
  const bool both_terminals = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  EXPECT_EQ(FrontEndFromEnvironment(error),
            both_terminals ? FrontEndKind::kTerminal : FrontEndKind::kHeadless);
}

// Matching is exact: a capital letter or a trailing blank is refused. MachineFromEnvironment
// refuses too, giving null.
TEST_F(EnvironmentTest, Display_UnknownValueRefusedNamingVariable) {
  for (const char* value : {"Window", "Headless ", "x"}) {
    std::string error;
    Set("PC_DISPLAY", value);
    EXPECT_EQ(FrontEndFromEnvironment(error), std::nullopt) << value;
    EXPECT_THAT(error, HasSubstr("PC_DISPLAY")) << value;
    EXPECT_EQ(MachineFromEnvironment(error), nullptr) << value;
  }
}

struct DisplayTextCase {
  const char* value;
  bool interactive;
  bool display_available;
  std::optional<FrontEndKind> kind;
};

class ParseFrontEndKindTest : public ::testing::TestWithParam<DisplayTextCase> {};

// When the value is empty: interactive gives terminal; otherwise an available display gives
// window, and no display gives headless. A named value ignores both flags. Any other text gives
// nullopt and an error naming PC_DISPLAY.
TEST_P(ParseFrontEndKindTest, NamedValueOrTheDefaultForTheStreams) {
  const DisplayTextCase& c = GetParam();
  std::string error;
  EXPECT_EQ(ParseFrontEndKind(c.value, c.interactive, c.display_available, error), c.kind)
      << c.value;
  if (!c.kind) {
    EXPECT_THAT(error, HasSubstr("PC_DISPLAY"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ParseFrontEndKindTest,
    ::testing::Values(DisplayTextCase{"", true, true, FrontEndKind::kTerminal},
                      DisplayTextCase{"", false, true, FrontEndKind::kWindow},
                      DisplayTextCase{"", false, false, FrontEndKind::kHeadless},
                      DisplayTextCase{"headless", true, true, FrontEndKind::kHeadless},
                      DisplayTextCase{"terminal", false, false, FrontEndKind::kTerminal},
                      DisplayTextCase{"window", false, false, FrontEndKind::kWindow},
                      DisplayTextCase{"Terminal", true, false, std::nullopt},
                      DisplayTextCase{"headless\n", false, false, std::nullopt}));

// /dev/zero never ends, so the script must be refused once 16777216 bytes (16 MiB) have been read.
// The message names the variable and the file.
TEST_F(EnvironmentTest, Keys_EndlessFileRefusedAfterTheSizeLimit) {
  Set("PC_DISPLAY", "headless");
  Set("PC_KEYS", "/dev/zero");
  std::string error;
  EXPECT_EQ(MachineFromEnvironment(error), nullptr);
  EXPECT_THAT(error, HasSubstr("PC_KEYS file \"/dev/zero\": longer than 16777216 bytes (16 MiB)"));
}

// A script exactly kKeyScriptMaxBytes long, "q\n" followed by blanks, is accepted and types q.
// Adding one blank makes it refused.
TEST_F(EnvironmentTest, Keys_StandardInputAtTheLimitTakenOneByteMoreRefused) {
  Set("PC_DISPLAY", "headless");
  std::string text(kKeyScriptMaxBytes, ' ');
  text.replace(0, 2, "q\n");
  StandardInput(text);
  std::string error;
  auto machine = MachineFromEnvironment(error);
  ASSERT_NE(machine, nullptr) << error;
  machine->front_end->Start(*machine);
  EXPECT_EQ(machine->ReadKey(), 'q');

  StandardInput(text + " ");
  EXPECT_EQ(MachineFromEnvironment(error), nullptr);
  EXPECT_THAT(error, HasSubstr("key script on standard input: longer than 16777216 bytes"));
}

TEST(MakeHeadlessMachine, BadScript_GivesNullAndTheParsersMessage) {
  std::ostringstream out;
  std::string error;
  EXPECT_EQ(MakeHeadlessMachine("q\n  Shift-F12", out, "/", DefaultHeapBytes(), &error), nullptr);
  EXPECT_EQ(error, "line 2, \"Shift-F12\": not a key");
  EXPECT_EQ(MakeHeadlessMachine("[q", out, "/"), nullptr) << "no message asked for";
  EXPECT_NE(MakeHeadlessMachine("q", out, "/", DefaultHeapBytes(), &error), nullptr);
}

// The comment line is skipped. x is due 5 ms after the start, so reading it sets the clock to 5.
// F2 then reads as 0 and 60.
TEST_F(EnvironmentTest, Keys_FromFileNamedByPcKeys) {
  Set("PC_DISPLAY", "headless");
  Set("PC_KEYS", WriteKeys("# test\n+5 x\nF2"));
  std::string error;
  auto machine = MachineFromEnvironment(error);
  ASSERT_NE(machine, nullptr) << error;
  machine->front_end->Start(*machine);
  EXPECT_EQ(machine->ReadKey(), 'x');
  EXPECT_EQ(machine->clock.now_ms, 5u);
  EXPECT_EQ(machine->ReadKey(), 0);
  EXPECT_EQ(machine->ReadKey(), 60);
}

// The quoted text types o and k. After that the script is used up, so the third read gives 3, the
// Ctrl-Break.
TEST_F(EnvironmentTest, Keys_FromStandardInputWithoutPcKeys) {
  Set("PC_DISPLAY", "headless");
  StandardInput("\"ok\"\n");
  std::string error;
  auto machine = MachineFromEnvironment(error);
  ASSERT_NE(machine, nullptr) << error;
  machine->front_end->Start(*machine);
  EXPECT_EQ(machine->ReadKey(), 'o');
  EXPECT_EQ(machine->ReadKey(), 'k');
  EXPECT_EQ(machine->ReadKey(), 3);
}

// The message names PC_KEYS, the line of the bad token and the token itself in quotes.
TEST_F(EnvironmentTest, Keys_MalformedScriptRefusedWithLineAndToken) {
  Set("PC_DISPLAY", "headless");
  Set("PC_KEYS", WriteKeys("a\nb\nShift-F12\n"));
  std::string error;
  EXPECT_EQ(MachineFromEnvironment(error), nullptr);
  EXPECT_THAT(error, HasSubstr("PC_KEYS"));
  EXPECT_THAT(error, HasSubstr("line 3"));
  EXPECT_THAT(error, HasSubstr("\"Shift-F12\""));
}

TEST_F(EnvironmentTest, Keys_MalformedStandardInputRefused) {
  Set("PC_DISPLAY", "headless");
  StandardInput("[a b\n");
  std::string error;
  EXPECT_EQ(MachineFromEnvironment(error), nullptr);
  EXPECT_THAT(error, HasSubstr("standard input"));
  EXPECT_THAT(error, HasSubstr("line 1"));
}

// A file that cannot be opened is refused, and the message gives both the variable and the path.
TEST_F(EnvironmentTest, Keys_MissingFileRefusedNamingIt) {
  Set("PC_DISPLAY", "headless");
  const std::string path = (root_ / "absent.keys").string();
  Set("PC_KEYS", path);
  std::string error;
  EXPECT_EQ(MachineFromEnvironment(error), nullptr);
  EXPECT_THAT(error, HasSubstr("PC_KEYS"));
  EXPECT_THAT(error, HasSubstr(path));
}

// The comparison uses std::filesystem::equivalent, so the test holds whatever spelling of the path
// HostPath returns.
TEST_F(EnvironmentTest, Drives_MappedFromPcDrives) {
  Set("PC_DISPLAY", "headless");
  Set("PC_KEYS", WriteKeys(""));
  std::ofstream(root_ / "there.txt") << "x";
  Set("PC_DRIVES", "D=" + root_.string());
  std::string error;
  auto machine = MachineFromEnvironment(error);
  ASSERT_NE(machine, nullptr) << error;
  const auto host = machine->dos.HostPath("D:\\THERE.TXT");
  ASSERT_TRUE(host.has_value());
  EXPECT_TRUE(std::filesystem::equivalent(*host, root_ / "there.txt")) << *host;
}

// Each bad variable is unset after its check, so the next case is refused only for its own value.
TEST_F(EnvironmentTest, BadPlatformVariables_RefusedNamingThem) {
  Set("PC_DISPLAY", "headless");
  Set("PC_KEYS", WriteKeys(""));
  for (const auto& [name, value] : std::map<std::string, std::string>{
           {"PC_DRIVES", "C"}, {"PC_HEAP", "lots"}}) {
    Set(name.c_str(), value);
    std::string error;
    EXPECT_EQ(MachineFromEnvironment(error), nullptr) << name;
    EXPECT_THAT(error, HasSubstr(name));
    unsetenv(name.c_str());
  }
}

// PC_HEAP gives the heap's capacity in bytes.
TEST_F(EnvironmentTest, Heap_SizedByPcHeap) {
  Set("PC_DISPLAY", "headless");
  Set("PC_KEYS", WriteKeys(""));
  Set("PC_HEAP", "100000");
  std::string error;
  auto machine = MachineFromEnvironment(error);
  ASSERT_NE(machine, nullptr) << error;
  EXPECT_EQ(machine->heap.CapacityBytes(), 100000u);
}

}  // namespace
}  // namespace pc
