// 8.3 names and wildcards through the DOS layer. Host names from the input
// are created in two directories in opposite orders; the DOS listings of the
// two must be equal, every name unique, upper case and of the 8.3 shape (at
// most 12 characters), each found again by its own name, and a wildcard
// search must give exactly the names WildcardMatches accepts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "scratch.h"

namespace {

constexpr int kDriveC = 2;
constexpr std::size_t kMaxNames = 24;
constexpr std::size_t kMaxNameBytes = 80;

struct HostName {
  std::string name;
  bool directory = false;
};

// Host names from the NUL-separated fields after the first (the pattern).
std::vector<HostName> NamesOf(std::string_view text) {
  std::vector<HostName> names;
  std::set<std::string> seen;
  while (!text.empty() && names.size() < kMaxNames) {
    const std::size_t end = text.find('\0');
    std::string field(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::erase(field, '/');
    if (field.size() > kMaxNameBytes) field.resize(kMaxNameBytes);
    if (field.empty() || field == "." || field == "..") continue;
    // A leading 0x01 makes it a directory (the byte is not part of the name).
    bool directory = false;
    if (field[0] == '\x01' && field.size() > 1) {
      directory = true;
      field.erase(0, 1);
      if (field == "." || field == "..") continue;
    }
    if (!seen.insert(field).second) continue;
    names.push_back({field, directory});
  }
  return names;
}

void Create(const std::filesystem::path& dir, const HostName& entry) {
  const std::filesystem::path path = dir / entry.name;
  if (entry.directory) {
    mkdir(path.c_str(), 0700);
  } else {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd >= 0) close(fd);
  }
}

// The names a search of `pattern` in C:\`dir` reports, "." and ".." left out.
std::vector<std::string> Search(pc::Dos& dos, const std::string& dir, const std::string& pattern) {
  std::vector<std::string> names;
  pc::SearchRecord record;
  for (int error = dos.FindFirst("C:\\" + dir + "\\" + pattern, pc::attr::kAnyFile, record);
       error == 0; error = dos.FindNext(record)) {
    if (record.name != "." && record.name != "..") names.push_back(record.name);
  }
  return names;
}

bool IsShortShape(const std::string& name) {
  if (name.empty() || name.size() > 12) return false;
  const std::size_t dot = name.find('.');
  const std::size_t base = std::min(dot, name.size());
  if (base == 0 || base > 8) return false;
  if (dot != std::string::npos &&
      (name.size() - dot - 1 > 3 || name.find('.', dot + 1) != std::string::npos)) {
    return false;
  }
  for (char c : name) {
    if (c >= 'a' && c <= 'z') return false;
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("*?/\\:\"<>|+=;,[] ").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t end = text.find('\0');
  std::string pattern(text.substr(0, std::min<std::size_t>(end, 16)));
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  const std::vector<HostName> names = NamesOf(text);
  if (pattern.empty() || pattern.find_first_of("\\/:") != std::string::npos) pattern = "*.*";

  const std::filesystem::path root = fuzzing::ScratchDirectory() / "names";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "one");
  std::filesystem::create_directories(root / "two");
  for (const HostName& entry : names) Create(root / "one", entry);
  for (auto it = names.rbegin(); it != names.rend(); ++it) Create(root / "two", *it);

  pc::Dos dos(pc::Dos::DriveMap{{kDriveC, root.string()}});
  const std::vector<std::string> one = Search(dos, "ONE", "*.*");
  const std::vector<std::string> two = Search(dos, "TWO", "*.*");
  // The same names in the same order, whatever order the host lists them in.
  if (one != two) std::abort();
  // Every host name is there, once, under a name of the 8.3 shape.
  std::set<std::string> unique(one.begin(), one.end());
  if (unique.size() != one.size()) std::abort();
  if (one.size() != names.size()) std::abort();
  for (const std::string& name : one) {
    if (!IsShortShape(name)) std::abort();
    if (!pc::WildcardMatches("*.*", name) || !pc::WildcardMatches(name, name)) std::abort();
    // Found again by its own name, as itself.
    const std::vector<std::string> found = Search(dos, "ONE", name);
    if (found.size() != 1 || found[0] != name) std::abort();
  }
  // A wildcard search finds exactly what the template match accepts.
  if (pattern.find_first_of("*?") != std::string::npos) {
    std::vector<std::string> expected;
    for (const std::string& name : one) {
      if (pc::WildcardMatches(pattern, name)) expected.push_back(name);
    }
    if (Search(dos, "ONE", pattern) != expected) std::abort();
  }
  return 0;
}
