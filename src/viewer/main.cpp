// ZORIVAN, the picture viewer: the entry point only.
#include <cstring>
#include <iostream>
#include <string>

#include "platform/machine/machine.h"
#include "viewer/screens/picture_list.h"
#include "viewer/shell/startup.h"

namespace {

// The Linux usage text. Only the exact first argument "--help" shows it: any
// other first argument is the configuration directory.
constexpr const char* kHelp =
    "Usage: zorivan [CONFIGDIR [PICTURE...]]\n"
    "       zorivan --help | --version\n"
    "\n"
    "Shows TRAZ picture files (.pic raw, .cmp compressed) full-screen on an\n"
    "emulated DOS PC, ten at a time on the keys F1 to F10.\n"
    "\n"
    "  CONFIGDIR  the directory of environ.par (line 1 the adapter: hercules,\n"
    "             cga, ega or vga; lines 4 and 5 the palette values); without\n"
    "             it, \\environ.par on drive C: is read\n"
    "  PICTURE    up to ten file names or DOS masks (* and ?); a name without\n"
    "             an extension is tried as .pic and then as .cmp. With CONFIGDIR\n"
    "             alone, every .pic and then every .cmp file of the current\n"
    "             directory is loaded.\n"
    "\n"
    "Paths are DOS paths of the emulated PC: drive C: is the host's root (see\n"
    "PC_DRIVES) and every / reads as \\, so CONFIGDIR may be /home/me/plots. A\n"
    "PICTURE name without a drive letter is taken relative to the default path\n"
    "(at start the current directory), even one that begins with /: name a host\n"
    "file anywhere by its drive, as the desktop opener does:\n"
    "  PC_DRIVES=C=/ zorivan CONFIGDIR C:/home/me/a.pic\n"
    "\n"
    "Keys: F1-F10 show a slot, Alt-F1-F10 load one, ? help, Esc back, Q quit.\n"
    "\n"
    "Environment: PC_DRIVES (drive letters over host directories), PC_HEAP (heap\n"
    "bytes), PC_DISPLAY (terminal, window or headless), PC_KEYS (the headless\n"
    "key script). See zorivan(1) and zorivan-scripts(5).\n";

}  // namespace

// Handles --help and --version on the host before anything is emulated, and otherwise builds the
// emulated PC from the environment and hands it the program's arguments. The viewer's own result
// becomes the exit status. A machine that cannot be built ends the program with status 2 and the
// reason on standard error. Both early exits return 0 without creating a machine.
int main(int argc, char** argv) {
  // Only the first position is tested, so a "--help" after a configuration directory goes on to
  // the viewer like any other argument.
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << kHelp;
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "zorivan " << PC_VERSION << " (the release of this program)\n"
              << zorivan::kHomeScreenVersion << " (the viewer's version, as its home screen shows it)\n";
    return 0;
  }
  std::string error;
  // On failure the machine is null and `error` holds the reason printed below.
  std::unique_ptr<pc::Machine> machine = pc::MachineFromEnvironment(error);
  if (!machine) {
    std::cerr << "zorivan: " << error << "\n";
    // Status 2 tells a failed machine set-up apart from any status the viewer itself returns.
    return 2;
  }
  // The machine lives until main returns, so it outlasts the whole viewer run.
  return zorivan::RunZorivan(*machine, pc::DosArguments(argc, argv));
}
