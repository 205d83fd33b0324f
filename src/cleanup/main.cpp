// KORBLANE, the clean-up utility: the entry point only.
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>

#include "cleanup/korblane.h"
#include "platform/dos/dos.h"

int main(int argc, char** argv) {
  std::string error;
  std::optional<pc::Dos::DriveMap> drives = pc::Dos::DrivesFromEnvironment(error);
  if (!drives) {
    std::cerr << "korblane: " << error << "\n";
    return 2;
  }
  pc::Dos dos(std::move(*drives));
  return korblane::RunKorblane(pc::DosArguments(argc, argv), dos, std::cout,
                               korblane::ScreenOptionsFor(STDOUT_FILENO));
}
