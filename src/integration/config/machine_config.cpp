/*
 * Finds and reads the environ.par that describes the machine pictures are shown on. ConfigPlaces
 * carries the three places to look. FindEnvironDirectory picks the first candidate directory whose
 * environ.par is a regular file, and ReadMachineConfig parses that file into a MachineConfig.
 * ConfiguredMachine chains the two and keeps MachineConfig's defaults when no file is found or the
 * file cannot be read.
 */
#include "integration/config/machine_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/runtime/text_file.h"

#ifndef PC_INSTALLED_CONFIG_DIR
#error "PC_INSTALLED_CONFIG_DIR names the installed default's directory"
#endif

namespace integration {

namespace {

constexpr const char* kFileName = "environ.par";
constexpr const char* kProgramDir = "zorivan";
// The viewer reads the screen type as a string of at most 10 characters.
constexpr std::size_t kMaxScreenType = 10;
constexpr std::size_t kMaxLineChars = 255;
// Lines 4 and 5 (from 0: 3 and 4) hold the colours of set and clear pixels.
constexpr std::size_t kForegroundLine = 3;
constexpr std::size_t kBackgroundLine = 4;

// An unset variable and an empty one both come back as the empty string, which the callers treat
// as absent.
std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Strips spaces and tabs at both ends. An all-blank string comes back empty, because the first
// erase already removes everything.
std::string Trimmed(std::string text) {
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t") + 1);
  return text;
}

}  // namespace

ConfigPlaces ConfigPlaces::FromEnvironment() {
  return {EnvValue("XDG_CONFIG_HOME"), EnvValue("HOME"), PC_INSTALLED_CONFIG_DIR};
}

// Candidates are tried in order, the user's directory first and the installed one last. For
// example, XDG_CONFIG_HOME "/x" gives "/x/zorivan", and a relative "cfg" with HOME "/h" gives
// "/h/.config/zorivan". With both empty, only the installed directory is tried.
std::optional<std::string> FindEnvironDirectory(const ConfigPlaces& places) {
  std::vector<std::string> candidates;
  // The base directory rules ignore a relative XDG_CONFIG_HOME.
  if (places.xdg_config_home.starts_with('/')) {
    candidates.push_back(places.xdg_config_home + "/" + kProgramDir);
  } else if (!places.home.empty()) {
    candidates.push_back(places.home + "/.config/" + kProgramDir);
  }
  if (!places.installed_dir.empty()) candidates.push_back(places.installed_dir);
  for (const std::string& directory : candidates) {
    if (IsRegularFile(directory + "/" + kFileName)) return directory;
  }
  return std::nullopt;
}

bool ReadMachineConfig(const std::string& directory, MachineConfig& machine, std::string& error) {
  const std::string path = directory + "/" + kFileName;
  // Non-blocking, so that a FIFO put there cannot hold the caller.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  // Checks the opened descriptor rather than the path, so the file that is tested is the file that
  // is read.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    error = path + ": not a regular file";
    close(fd);
    return false;
  }
  std::string text;
  std::array<char, 4096> chunk{};
  // Stops at end of file, on an error other than EINTR, or once kMostConfigBytes are held. A
  // longer file is parsed from its first part only.
  while (text.size() < kMostConfigBytes) {
    const ssize_t n =
        read(fd, chunk.data(), std::min(chunk.size(), kMostConfigBytes - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
  close(fd);

  pc::TextReader reader(std::move(text));
  std::vector<std::string> lines;
  for (std::size_t line = 0; line <= kBackgroundLine; ++line) {
    lines.push_back(reader.ReadString(kMaxLineChars));
    reader.SkipLine();
  }
  MachineConfig read;
  // The type is cut to kMaxScreenType characters before it is compared with the four known names.
  read.screen_type = lines[0].substr(0, kMaxScreenType);
  if (read.screen_type != "hercules" && read.screen_type != "cga" &&
      read.screen_type != "ega" && read.screen_type != "vga") {
    error = path + ": line 1: unknown screen type \"" + read.screen_type + "\"";
    return false;
  }
  // Keeps only the low 8 bits of each number, so 270 gives 14 and -1 gives 255.
  for (const std::size_t index : {kForegroundLine, kBackgroundLine}) {
    const std::string number = Trimmed(lines[index]);
    const std::optional<std::int32_t> value = pc::ParseInteger(number);
    if (!value) {
      error = path + ": line " + std::to_string(index + 1) + ": not a number: \"" + number + "\"";
      return false;
    }
    (index == kForegroundLine ? read.foreground : read.background) =
        static_cast<std::uint8_t>(*value & 0xFF);
  }
  // machine is written only here, after every check has passed, so a failed read leaves it as it
  // was.
  machine = read;
  return true;
}

MachineConfig ConfiguredMachine(const ConfigPlaces& places) {
  MachineConfig machine;
  if (const std::optional<std::string> directory = FindEnvironDirectory(places)) {
    std::string error;
    // The error is dropped, so on failure machine keeps its built-in values.
    ReadMachineConfig(*directory, machine, error);
  }
  return machine;
}

}  // namespace integration
