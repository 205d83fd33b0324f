// Drive maps from PC_DRIVES, the programs' arguments, and the public wildcard
// match.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/dos/dos.h"
#include "platform/dos/names.h"

namespace pc {
namespace {

// Names the variable that is read and also opens every complaint.
constexpr std::string_view kVariable = "PC_DRIVES";

// Only spaces and tabs count as blanks.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string Complaint(std::string_view item, std::string_view what) {
  std::string out(kVariable);
  out += ": \"";
  out += item;
  out += "\" ";
  out += what;
  out += " (expected LETTER=DIRECTORY items separated by commas, as in C=/,D=/srv/plots)";
  return out;
}

}  // namespace

std::optional<Dos::DriveMap> Dos::ParseDrives(std::string_view text, std::string& error) {
  DriveMap drives;
  // Unset, empty or blank text maps no drives and is not an error.
  if (TrimBlanks(text).empty()) return drives;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = TrimBlanks(text.substr(0, comma));
    const char letter = item.empty() ? '\0' : item[0];
    const bool is_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    if (!is_letter || item.size() < 2 || item[1] != '=') {
      error = Complaint(item, "is not LETTER=DIRECTORY");
      return std::nullopt;
    }
    // Clearing bit 0x20 upper-cases an ASCII letter: 'd' (0x64) becomes 'D' (0x44), which is drive
    // 3.
    const int drive = (letter & ~0x20) - 'A';
    const std::string_view directory = item.substr(2);
    if (directory.empty()) {
      error = Complaint(item, "names no directory");
      return std::nullopt;
    }
    if (drives.count(drive) != 0) {
      error = Complaint(item, "maps a drive a second time");
      return std::nullopt;
    }
    std::error_code ignored;
    // Relative directories are taken from the host's current directory. lexically_normal drops "."
    // and ".." textually without following links, so "/srv/x/../plots" becomes "/srv/plots".
    const std::filesystem::path absolute =
        std::filesystem::absolute(std::filesystem::path(directory), ignored).lexically_normal();
    struct stat st {};
    // stat follows links, so a link to a directory is accepted; its path is stored as written,
    // unresolved.
    if (ignored || stat(absolute.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      error = Complaint(item, "does not name an existing directory");
      return std::nullopt;
    }
    drives[drive] = absolute.string();
    // The last item has no comma after it. A trailing comma leaves an empty item, which fails the
    // letter check.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return drives;
}

std::optional<Dos::DriveMap> Dos::DrivesFromEnvironment(std::string& error) {
  // Unset is treated the same as empty.
  const char* value = std::getenv(std::string(kVariable).c_str());
  return ParseDrives(value == nullptr ? std::string_view() : std::string_view(value), error);
}

bool WildcardMatches(std::string_view pattern, std::string_view name) {
  return dosname::TemplateMatches(dosname::MakeTemplate(pattern), dosname::MakeTemplate(name));
}

std::vector<std::string> DosArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    // Stops at a null entry even if argc counts further.
    if (argv[i] == nullptr) break;
    std::string argument(argv[i]);
    for (char& c : argument) {
      if (c == '/') c = '\\';
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace pc
