// ZORIVAN, the picture viewer: the entry point only.
#include <iostream>
#include <string>

#include "platform/machine/machine.h"
#include "viewer/shell/startup.h"

int main(int argc, char** argv) {
  std::string error;
  std::unique_ptr<pc::Machine> machine = pc::MachineFromEnvironment(error);
  if (!machine) {
    std::cerr << "zorivan: " << error << "\n";
    return 2;
  }
  return zorivan::RunZorivan(*machine, pc::DosArguments(argc, argv));
}
