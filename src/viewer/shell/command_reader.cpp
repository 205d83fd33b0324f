#include "viewer/shell/command_reader.h"

#include <cctype>

#include "viewer/screens/help_screen.h"
#include "viewer/screens/picture_list.h"
#include "viewer/shell/line_editor.h"
#include "viewer/shell/startup.h"
#include "viewer/store/disk_file_list.h"

namespace zorivan {

namespace {

constexpr std::uint8_t kExtendedPrefix = 0;
constexpr std::uint8_t kEscapeKey = 27;
constexpr std::uint8_t kNoSecond = ' ';
constexpr std::uint8_t kHelpKey = '?';

// Scan codes (BIOS) of the keys the reader acts on.
constexpr int Scan(pc::ScanCode code) { return static_cast<int>(code); }
constexpr int kFunctionKeys = 10;
constexpr int kScanF1 = Scan(pc::ScanCode::kF1);
constexpr int kScanF10 = Scan(pc::ScanCode::kF10);
constexpr int kScanHome = Scan(pc::ScanCode::kHome);
constexpr int kScanUp = Scan(pc::ScanCode::kUp);
constexpr int kScanPgUp = Scan(pc::ScanCode::kPgUp);
constexpr int kScanDown = Scan(pc::ScanCode::kDown);
constexpr int kScanPgDn = Scan(pc::ScanCode::kPgDn);
constexpr int kScanCtrlF1 = Scan(pc::ScanCode::kCtrlF1);
constexpr int kScanCtrlF10 = kScanCtrlF1 + kFunctionKeys - 1;
constexpr int kScanAltF1 = Scan(pc::ScanCode::kAltF1);
constexpr int kScanAltF10 = kScanAltF1 + kFunctionKeys - 1;

constexpr double kResumeSpeed = 999.0;

constexpr const char* kLoadPrompt =
    "Enter the name of the plot file to load (* for all .pic files):";
constexpr const char* kPathPrompt = "Enter new path name: ";
constexpr const char* kCyclePrompt =
    "Enter the speed factor for cycling through the plots (1 to 10): ";
constexpr const char* kMoviePrompt =
    "Enter the speed factor for cycling through the disk plots (1 to 10): ";
constexpr const char* kMovieSpecPrompt = "Enter file specification (default = *.cmp): ";
constexpr const char* kSpecPrompt = "Enter file specification (default = *.pic): ";

void Cap(std::string& text, std::size_t max_length) {
  if (text.size() > max_length) {
    text.resize(max_length);
  }
}

// Every prompt is written on the text screen.
void PrepareTextScreen(Viewer& viewer) {
  if (viewer.graphics_on) {
    DrawPictureList(viewer);
  }
}

// Writes `prompt` and a line end and reads a file specification, `fallback`
// when the answer is empty.
void AskFileSpec(Viewer& viewer, const char* prompt, const char* fallback, std::string& file_spec) {
  PrepareTextScreen(viewer);
  viewer.console.WriteLn(prompt);
  file_spec = viewer.console.ReadString(kMaxString);
  if (file_spec.empty()) {
    file_spec = fallback;
  }
}

bool IsLetter(std::uint8_t key, char upper) { return key == upper || key == upper + ('a' - 'A'); }

// Changes the current directory as DOS's own command does; false on failure.
// A drive switch stays in force even when the directory change then fails.
bool ChangePath(Viewer& viewer, const std::string& path) {
  pc::Dos& dos = viewer.machine.dos;
  if (path.empty()) {
    return true;
  }
  if (path.size() >= 2 && path[1] == ':') {
    int drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
    if (drive < 0 || drive > 25) {
      return false;
    }
    dos.SetCurrentDrive(drive);
    if (dos.CurrentDrive() != drive) {
      return false;
    }
    if (path.size() == 2) {
      return true;
    }
  }
  return dos.ChangeDirectory(path) == 0;
}

// The P command: prompt, edit, change directory, new PathName.
void PathCommand(Viewer& viewer, std::string& file_spec) {
  PrepareTextScreen(viewer);
  viewer.console.Write(kPathPrompt);
  viewer.console.ClrEol();
  EditLine(viewer, file_spec);
  if (!file_spec.empty() && file_spec.back() == '\\') {
    file_spec.pop_back();
  }
  if (!ChangePath(viewer, file_spec)) {
    viewer.console.WriteLn("Invalid directory");
    return;
  }
  pc::Dos& dos = viewer.machine.dos;
  pc::DosResult<std::string> directory = dos.CurrentDirectory(0);
  if (!directory.ok()) {
    viewer.console.WriteLn("Invalid directory");
    return;
  }
  file_spec = std::string(1, static_cast<char>('A' + dos.CurrentDrive())) + ":\\" + directory.value;
  Cap(file_spec, kMaxString);
  if (file_spec.back() != '\\') {
    file_spec.push_back('\\');
  }
  viewer.path_name = file_spec;
  Cap(viewer.path_name, kMaxString);
  DrawPictureList(viewer);
}

}  // namespace

KeyPair ReadKeyPair(Viewer& viewer) {
  KeyPair pair;
  pair.key = viewer.console.ReadKey();
  if (pair.key == kExtendedPrefix) {
    pair.key = kEscapeKey;
    // The scan code of the same key waits behind its 0; any other waiting
    // key is left for the next read.
    if (viewer.console.KeyPressed()) {
      pair.second = viewer.console.ReadKey();
    }
  }
  return pair;
}

void InitAcceptedKeys(Viewer& viewer) {
  viewer.accepted_keys.reset();
  for (std::uint8_t key : {kEscapeKey, kNoSecond}) {
    viewer.accepted_keys.set(key);
  }
  for (char letter : std::string_view("CDFMNPQR")) {
    viewer.accepted_keys.set(static_cast<std::uint8_t>(letter));
    viewer.accepted_keys.set(static_cast<std::uint8_t>(letter + ('a' - 'A')));
  }
  viewer.accepted_second_codes.reset();
  viewer.accepted_second_codes.set(kNoSecond);
  for (int code = kScanF1; code <= kScanF10; ++code) viewer.accepted_second_codes.set(code);
  for (int code : {kScanHome, kScanUp, kScanPgUp, kScanDown, kScanPgDn}) {
    viewer.accepted_second_codes.set(code);
  }
  for (int code = kScanCtrlF1; code <= kScanAltF10; ++code) viewer.accepted_second_codes.set(code);
}

void ReadCommand(Viewer& viewer, std::string& command_word, int& command_slot,
                 std::string& file_spec) {
  Console& console = viewer.console;
  // Keys typed while the last command ran (the key that stopped a loop among
  // them) are not commands.
  while (console.KeyPressed()) {
    console.ReadKey();
  }
  // Only an extended key reads a Second, and every extended key is accepted
  // as Key 27, so a pair that is read again always starts with a blank Second.
  KeyPair pair;
  do {
    do {
      LoadArrivingFiles(viewer);
      pair = ReadKeyPair(viewer);
      if (pair.key == kHelpKey) {
        ShowHelp(viewer);
      }
    } while (!viewer.accepted_keys.test(pair.key));
  } while (!viewer.accepted_second_codes.test(pair.second));

  const std::uint8_t key = pair.key;
  const int second = pair.second;
  if (second != kNoSecond) {
    if (second >= kScanAltF1 && second <= kScanAltF10) {
      command_word = "Load";
      PrepareTextScreen(viewer);
      console.WriteLn();
      console.WriteLn(kLoadPrompt);
      EditLine(viewer, file_spec);
      if (file_spec.find('.') == std::string::npos) {
        file_spec += ".pic";
      }
      command_slot = second - (kScanAltF1 - 1);
    }
    if (second >= kScanCtrlF1 && second <= kScanCtrlF10) {
      command_word = "Tag";
      command_slot = second - (kScanCtrlF1 - 1);
    }
    if (second >= kScanF1 && second <= kScanF10) {
      command_word = "Display";
      command_slot = second - (kScanF1 - 1);
      viewer.current_slot = command_slot;
    }
  }
  if (IsLetter(key, 'P')) {
    command_word = "Path";
    PathCommand(viewer, file_spec);
  }
  if (IsLetter(key, 'Q')) command_word = "Quit";
  if (IsLetter(key, 'D')) command_word = "Dir";
  if (IsLetter(key, 'C')) {
    command_word = "Cycle";
    PrepareTextScreen(viewer);
    console.Write(kCyclePrompt);
    viewer.speed_factor = console.ReadReal();
  }
  if (IsLetter(key, 'M') || IsLetter(key, 'R')) {
    command_word = "Movie";
    if (viewer.disk_list_pending) {
      AskFileSpec(viewer, kMovieSpecPrompt, "*.cmp", file_spec);
      BuildDiskFileList(viewer, file_spec, 0);
    }
    if (IsLetter(key, 'M')) {
      PrepareTextScreen(viewer);
      console.Write(kMoviePrompt);
      viewer.speed_factor = console.ReadReal();
    } else if (viewer.speed_factor < 0) {
      viewer.speed_factor = kResumeSpeed;
    }
  }
  if (key == kNoSecond) command_word = "Show";
  if (key == kEscapeKey && second == kNoSecond) command_word = "esc";
  if (key == kEscapeKey && second == kScanUp) command_word = "up";
  if (key == kEscapeKey && second == kScanDown) command_word = "down";
  if (IsLetter(key, 'N')) command_word = "nextbuffer";
  if (IsLetter(key, 'F')) {
    command_word.clear();
    AskFileSpec(viewer, kSpecPrompt, "*.pic", file_spec);
    BuildDiskFileList(viewer, file_spec, 0);
  }
  if (key == kEscapeKey && (second == kScanPgUp || second == kScanPgDn)) {
    command_word = second == kScanPgUp ? "pgup" : "pgdown";
    if (viewer.disk_list_pending) {
      AskFileSpec(viewer, kSpecPrompt, "*.pic", file_spec);
      BuildDiskFileList(viewer, file_spec, 0);
    }
  }
  if (key == kEscapeKey && second == kScanHome) {
    command_word = "home";
    if (viewer.disk_list_pending) {
      AskFileSpec(viewer, kSpecPrompt, "*.pic", file_spec);
      // A leading dot gets "*" only when it begins an extension, so that
      // relative paths such as ..\plots\*.pic still name their directory.
      file_spec = CompleteMask(viewer, file_spec);
      Cap(file_spec, kMaxString);
      BuildDiskFileList(viewer, file_spec, 0);
    }
  }
}

}  // namespace zorivan
