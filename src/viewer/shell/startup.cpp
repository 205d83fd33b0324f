#include "viewer/shell/startup.h"

#include <algorithm>

#include "platform/runtime/runtime.h"
#include "platform/runtime/text_file.h"
#include "viewer/display/browsing.h"
#include "viewer/display/disk_navigation.h"
#include "viewer/display/loader.h"
#include "viewer/display/movie.h"
#include "viewer/display/picture_display.h"
#include "viewer/screens/directory_listing.h"
#include "viewer/screens/picture_list.h"
#include "viewer/screens/screen_modes.h"
#include "viewer/shell/command_reader.h"
#include "viewer/shell/exit_report.h"
#include "viewer/store/picture_store.h"

namespace zorivan {

namespace {

// Text colours of the whole run: white on blue.
constexpr int kTextBackground = 1;
constexpr int kTextForeground = 15;
// Arguments 2 to 11 name pictures; later ones are ignored.
constexpr std::size_t kMaxArguments = 11;
// environ.par: line 1 the screen type, 4 and 5 the colours, 11 lines in all.
constexpr int kEnvironLinesAfterColours = 6;
constexpr std::uint8_t kSearchEverything = 63;

// Strings hold at most 255 characters, as the language's string type did.
std::string Capped(std::string text) {
  if (text.size() > kMaxString) {
    text.resize(kMaxString);
  }
  return text;
}

bool HasDot(const std::string& text) { return text.find('.') != std::string::npos; }

// Opens `name` for reading; a failure ends the program with its code.
pc::FileHandle OpenOrFail(pc::Dos& dos, const std::string& name) {
  pc::DosResult<pc::FileHandle> handle = dos.Open(name);
  if (!handle.ok()) {
    pc::RunError(handle.error);
  }
  return handle.value;
}

// A text reader over an open file, reading it a block at a time; a read
// error ends the program with its code.
pc::TextReader BlockReaderOf(pc::Dos& dos, pc::FileHandle handle) {
  return pc::TextReader([&dos, handle](std::span<char> into) {
    pc::DosResult<std::size_t> read = dos.Read(
        handle, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(into.data()), into.size()));
    if (!read.ok()) {
      pc::RunError(read.error);
    }
    return read.value;
  });
}

// The current directory of the current drive, with exactly one backslash at
// the end (C:\ or C:\DATA\).
std::string CurrentPathName(pc::Dos& dos) {
  pc::DosResult<std::string> directory = dos.CurrentDirectory(0);
  if (!directory.ok()) {
    pc::RunError(directory.error);
  }
  std::string path =
      std::string(1, static_cast<char>('A' + dos.CurrentDrive())) + ":\\" + directory.value + "\\";
  if (std::size_t doubled = path.find("\\\\"); doubled != std::string::npos) {
    path.erase(doubled, 1);
  }
  return Capped(path);
}

// One name of the command line: load it, move the start slot on by the files
// it matched, and write a message it left.
void LoadArgument(Viewer& viewer, std::string file_spec, int& start_slot) {
  viewer.file_spec = Capped(std::move(file_spec));
  LoadMatchingPictures(viewer, viewer.file_spec, start_slot);
  if (FileExists(viewer, viewer.file_spec)) {
    start_slot += viewer.disk_file_count;
  }
  if (!viewer.status_message.empty()) {
    viewer.console.WriteLn(viewer.status_message);
  }
}

void PrintStatus(Viewer& viewer) {
  if (!viewer.graphics_on || !viewer.status_message.empty()) {
    viewer.console.WriteLn(viewer.status_message);
  }
}

}  // namespace

int RunZorivan(pc::Machine& machine, const std::vector<std::string>& arguments) {
  Viewer viewer(machine, arguments);
  return RunViewer(viewer);
}

int RunViewer(Viewer& viewer) {
  return pc::RunOnMachine(viewer.machine, [&viewer] {
    StartUp(viewer);
    RunCommandLoop(viewer);
  });
}

void StartUp(Viewer& viewer) {
  AllocateLoadBuffer(viewer);
  viewer.speed_factor = -1.0;
  // Picture files are opened read only: the DOS layer opens every file so.
  viewer.current_graphics_mode.clear();
  viewer.disk_cursor = 0;
  viewer.current_slot = 1;
  viewer.disk_list_pending = true;
  viewer.graphics_on = false;
  viewer.console.TextBackground(kTextBackground);
  viewer.console.TextColor(kTextForeground);
  InstallExitReport(viewer);
  for (PictureSlot& slot : viewer.slots) {
    slot.tagged = false;
  }
  viewer.path_name = CurrentPathName(viewer.machine.dos);
  viewer.status_message.clear();
  InitAcceptedKeys(viewer);
  ReadEnvironPar(viewer);
  for (PictureSlot& slot : viewer.slots) {
    slot.file_name.clear();
    slot.allocated.fill(false);
  }
  LoadCommandLinePictures(viewer);
  DrawPictureList(viewer);
}

void ReadEnvironPar(Viewer& viewer) {
  const std::string directory = viewer.arguments.empty() ? std::string() : viewer.arguments[0];
  pc::Dos& dos = viewer.machine.dos;
  const pc::FileHandle handle = OpenOrFail(dos, Capped(directory + "\\environ.par"));
  // Only the lines read are read from disk, however long the file.
  pc::TextReader reader = BlockReaderOf(dos, handle);
  viewer.screen_type = reader.ReadString(kMaxScreenType);
  reader.SkipLine();
  reader.SkipLine();
  reader.SkipLine();
  // A colour keeps the low 8 bits of the number written.
  viewer.foreground_colour = static_cast<std::uint8_t>(reader.ReadInteger() & 0xFF);
  reader.SkipLine();
  viewer.background_colour = static_cast<std::uint8_t>(reader.ReadInteger() & 0xFF);
  reader.SkipLine();
  for (int line = 0; line < kEnvironLinesAfterColours; ++line) {
    reader.SkipLine();
  }
  if (int error = dos.Close(handle); error != 0) {
    pc::RunError(error);
  }
}

void LoadCommandLinePictures(Viewer& viewer) {
  const std::vector<std::string>& arguments = viewer.arguments;
  if (arguments.size() == 1) {
    viewer.file_spec = "*.pic";
    LoadMatchingPictures(viewer, viewer.file_spec, 1);
    viewer.file_spec = "*.cmp";
    LoadMatchingPictures(viewer, viewer.file_spec, 1 + viewer.last_load_count);
    return;
  }
  const std::size_t count = std::min(arguments.size(), kMaxArguments);
  int start_slot = 1;
  // A name without a dot is tried as .pic first, then as .cmp with the rest.
  for (std::size_t i = 1; i < count; ++i) {
    if (!HasDot(arguments[i])) {
      LoadArgument(viewer, arguments[i] + ".pic", start_slot);
    }
  }
  for (std::size_t i = 1; i < count; ++i) {
    LoadArgument(viewer, HasDot(arguments[i]) ? arguments[i] : arguments[i] + ".cmp", start_slot);
  }
}

void LoadArrivingFiles(Viewer& viewer) {
  pc::Machine& machine = viewer.machine;
  Console& console = viewer.console;
  for (;;) {
    machine.WaitForKeyOrFiles();
    if (machine.arrived_files.empty()) return;
    const std::vector<std::string> files = std::move(machine.arrived_files);
    machine.arrived_files.clear();
    // The list screen first: the loads write their lines in the command
    // window under it, as the Load command's do. Each load's search
    // scrolls that window, so the lines each load leaves are gathered and
    // shown together at the end.
    DrawPictureList(viewer);
    std::vector<std::string> messages;
    int start_slot = 1;
    while (start_slot <= kSlotCount && !viewer.Slot(start_slot).file_name.empty()) ++start_slot;
    std::size_t left_out = 0;
    for (const std::string& file : files) {
      if (start_slot > kSlotCount) {
        ++left_out;
        continue;
      }
      console.ClrScr();
      // A dropped file is named whole, extension and all; like a name of
      // the command line, it takes its slot whether or not it loads.
      viewer.file_spec = Capped(file);
      LoadMatchingPictures(viewer, viewer.file_spec, start_slot);
      start_slot += viewer.last_load_count;
      if (!viewer.status_message.empty()) console.WriteLn(viewer.status_message);
      viewer.status_message.clear();
      for (int row = console.window_top(); row <= console.window_bottom(); ++row) {
        // The row's own code page 437 characters, blanks at the end left out.
        std::string line;
        for (int column = 0; column < pc::kTextColumns; ++column) {
          line.push_back(static_cast<char>(machine.screen.At(column, row - 1).character));
        }
        line.erase(line.find_last_not_of(' ') + 1);
        if (!line.empty()) messages.push_back(std::move(line));
      }
    }
    if (left_out > 0) {
      messages.push_back("No free slot: " + std::to_string(left_out) +
                         (left_out == 1 ? " file" : " files") + " not loaded");
    }
    console.ClrScr();
    for (const std::string& message : messages) console.WriteLn(message);
    RedrawSlotLines(viewer);
  }
}

bool FileExists(Viewer& viewer, const std::string& name) {
  pc::SearchRecord record;
  return viewer.machine.dos.FindFirst(name, kSearchEverything, record) != pc::error::kNoMoreFiles;
}

void RunCommandLoop(Viewer& viewer) {
  do {
    ReadCommand(viewer, viewer.command_word, viewer.command_slot, viewer.file_spec);
    DispatchCommand(viewer);
    PrintStatus(viewer);
  } while (viewer.command_word != "Quit");
}

void DispatchCommand(Viewer& viewer) {
  const std::string& word = viewer.command_word;
  Console& console = viewer.console;
  if (word == "Load") {
    LoadMatchingPictures(viewer, viewer.file_spec, viewer.command_slot);
  } else if (word == "Display") {
    DisplaySlot(viewer, viewer.command_slot);
  } else if (word == "Show") {
    DrawPictureList(viewer);
  } else if (word == "Quit") {
    // The list stays above the cleared command window: it must be true.
    BackToTextScreen(viewer);
    console.ClrScr();
    viewer.status_message.clear();
  } else if (word == "Tag") {
    ToggleTag(viewer, viewer.command_slot);
  } else if (word == "Cycle") {
    CycleTagged(viewer, viewer.speed_factor);
  } else if (word == "Movie") {
    PlayMovie(viewer, viewer.speed_factor);
  } else if (word == "esc") {
    if (viewer.graphics_on) {
      DrawPictureList(viewer);
    } else {
      LeaveGraphicsMode(viewer);
      console.ClrScr();
      viewer.status_message.clear();
      console.ClrScr();
      pc::Halt(0);
    }
  } else if (word == "Dir") {
    if (viewer.graphics_on) {
      DrawPictureList(viewer);
    }
    console.WriteLn("Enter directory mask (*.pic): ");
    console.ClrEol();
    viewer.directory_mask = console.ReadString(kMaxString);
    if (viewer.directory_mask.empty()) {
      viewer.directory_mask = "*.pic";
    }
    ListDirectory(viewer, viewer.directory_mask, 0);
    viewer.status_message.clear();
  } else if (word == "up") {
    ShowPreviousSlot(viewer);
  } else if (word == "down") {
    ShowNextSlot(viewer);
  } else if (word == "pgup") {
    PreviousDiskPicture(viewer);
  } else if (word == "pgdown") {
    NextDiskPicture(viewer);
  } else if (word == "home") {
    FirstDiskPicture(viewer);
  } else if (word == "nextbuffer") {
    AdvanceCurrentSlot(viewer);
  }
  // Any other word ("Path", or the empty word of F): the reader did the work.
}

}  // namespace zorivan
