// KORBLANE, the clean-up utility: the entry point only.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "cleanup/korblane.h"
#include "platform/dos/dos.h"

namespace {

// The Linux usage text. Only the exact first argument "--help" shows it; "?"
// still shows the program's own usage, and any other argument is the start
// directory.
constexpr const char* kHelp =
    "Usage: korblane [PATHNAME]\n"
    "       korblane ?\n"
    "       korblane --help | --version\n"
    "\n"
    "Deletes every TRAZ.TRZ work file (in any case) in the directory tree below\n"
    "PATHNAME, or below the current directory, and reports the bytes freed.\n"
    "Hidden (dot) directories and symbolic links to directories are not entered.\n"
    "\n"
    "PATHNAME is a DOS path: C: is the host's root, so /home/me/plots works as it\n"
    "is. PC_DRIVES maps drive letters to host directories (C=/,D=/srv/plots).\n"
    "\n"
    "PC_READAHEAD=1 reads the directories entered next on a second thread when\n"
    "there is a second core; by default the walk runs on one.\n"
    "\n"
    "Exit status: 0 after a complete walk; the DOS error code (5, access denied)\n"
    "when a work file cannot be deleted; 2 for a malformed PC_DRIVES or\n"
    "PC_READAHEAD.\n"
    "See korblane(1).\n";

}  // namespace

// Only argv[1] is checked for "--help" and "--version"; anywhere later on the command line they go
// on as ordinary program arguments.
int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << kHelp;
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "korblane " << PC_VERSION << "\n";
    return 0;
  }
  // One error string serves both environment readers; each fills it only when it returns nothing.
  std::string error;
  // The environment is checked before the run-time starts, so a malformed PC_DRIVES or
  // PC_READAHEAD ends with status 2 and an error on stderr, before the banner is printed.
  std::optional<pc::Dos::DriveMap> drives = pc::Dos::DrivesFromEnvironment(error);
  if (!drives) {
    std::cerr << "korblane: " << error << "\n";
    return 2;
  }
  const std::optional<bool> read_ahead = pc::Dos::ReadAheadFromEnvironment(error);
  if (!read_ahead) {
    std::cerr << "korblane: " << error << "\n";
    return 2;
  }
  pc::Dos dos(std::move(*drives));
  dos.SetReadAhead(*read_ahead);
  // The screen options describe the same descriptor that std::cout writes to, so when standard
  // output is a pipe or a file the progress line is off. The exit code is whatever the run-time
  // gives back.
  return korblane::RunKorblane(pc::DosArguments(argc, argv), dos, std::cout,
                               korblane::ScreenOptionsFor(STDOUT_FILENO));
}
