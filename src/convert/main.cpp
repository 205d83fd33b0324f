// trazconv: converts TRAZ picture files to PNG and back.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "convert/trazconv.h"

namespace {

// Handed to RunTrazconv through console.stop.
std::atomic<bool> stop_requested{false};

void RequestStop(int) { stop_requested = true; }

}  // namespace

int main(int argc, char** argv) {
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART flag is set.
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  trazconv::Console console;
  console.err_is_terminal = isatty(STDERR_FILENO) == 1;
  // hardware_concurrency may return 0, so at least one thread is used.
  console.threads = std::max(1u, std::thread::hardware_concurrency());
  console.stop = &stop_requested;
  return trazconv::RunTrazconv(std::vector<std::string>(argv + 1, argv + argc), console);
}
