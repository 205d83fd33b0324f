#include "cleanup/korblane.h"

#include "cleanup/tree_walk.h"
#include "platform/runtime/runtime.h"

namespace korblane {

namespace {

std::string WithTrailingBackslash(std::string dir) {
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

// "C:\WORK" for the current directory of the current drive ("C:\" at the root).
std::string CurrentDirectoryPath(const pc::Dos& dos) {
  std::string path;
  path += static_cast<char>('A' + dos.CurrentDrive());
  path += ":\\";
  pc::DosResult<std::string> dir = dos.CurrentDirectory(0);
  if (dir.ok()) path += dir.value;
  return path;
}

}  // namespace

std::string StartDirectory(const std::vector<std::string>& arguments, const pc::Dos& dos) {
  // An empty argument cannot be typed at a DOS prompt; taken as a path it
  // would become "\", the root of the whole drive, so it counts as none.
  if (arguments.empty() || arguments.front().empty()) {
    return WithTrailingBackslash(CurrentDirectoryPath(dos));
  }
  return WithTrailingBackslash(arguments.front());
}

void Korblane(const std::vector<std::string>& arguments, pc::Dos& dos, Screen& screen,
              const WalkHook& before_enter) {
  screen.Banner();
  if (!arguments.empty() && arguments.front() == kUsageArgument) {
    screen.Usage();
    return;
  }
  const std::string start = StartDirectory(arguments, dos);
  const WalkTotals totals = CleanDirectory(dos, start, screen, before_enter);
  screen.Total(totals.freed_bytes);
}

int RunKorblane(const std::vector<std::string>& arguments, pc::Dos& dos, std::ostream& out,
                ScreenOptions options, const WalkHook& before_enter) {
  Screen screen(out, options);
  pc::Runtime runtime;
  const int exit_code =
      runtime.RunProgram([&] { Korblane(arguments, dos, screen, before_enter); }, out);
  out.flush();
  return exit_code;
}

}  // namespace korblane
