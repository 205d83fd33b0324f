// DOS file services over host directories: drives, paths, 8.3 names, directory
// search, files, and DOS's error codes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// DOS attribute bits of a directory entry.
namespace attr {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kVolume = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;
inline constexpr std::uint8_t kAnyFile = 0x3F;
}  // namespace attr

// One directory entry as a search reports it.
struct DirEntry {
  std::string name;             // 8.3 name as DOS shows it: "NAME.EXT", upper case, <= 12 chars
  std::uint8_t attribute = 0;   // attr:: bits
  std::uint16_t time = 0;       // hours 15-11, minutes 10-5, seconds/2 4-0
  std::uint16_t date = 0;       // year-1980 15-9, month 8-5, day 4-0
  std::uint32_t size = 0;       // bytes
  std::string host_path;        // the host file it stands for (internal)
};

// The search record a program keeps between find first and find next. The
// state of the search travels with the record, so a copy carries on
// independently, as with DOS's 43-byte record.
struct SearchRecord {
  std::uint8_t attribute = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t size = 0;
  std::string name;  // at most 12 characters

  // Search state: the matching entries and the position of the next one.
  std::shared_ptr<const std::vector<DirEntry>> matches;
  std::size_t next = 0;
};

// A value or a DOS error code (0 = success).
template <typename T>
struct DosResult {
  int error = 0;
  T value{};
  bool ok() const { return error == 0; }
};

// DOS handle of an open file.
using FileHandle = int;

class Dos {
 public:
  // Drive number 0 = A: ... 25 = Z:.
  using DriveMap = std::map<int, std::string>;  // drive -> host directory

  // C: maps to "/" unless `drives` says otherwise; the current drive is C:
  // and its current directory the host's current directory when that lies
  // under C:'s host directory (else its root).
  explicit Dos(DriveMap drives = {});

  // Parses PC_DRIVES ("C=/,D=/srv/plots"); nullopt with `error` naming the
  // variable when malformed.
  static std::optional<DriveMap> DrivesFromEnvironment(std::string& error);
  static std::optional<DriveMap> ParseDrives(std::string_view text, std::string& error);

  // Directory search. Only the last component may hold wildcards.
  // FindFirst: 0, 3 (any path problem), or 18 (nothing matches).
  int FindFirst(std::string_view pattern, std::uint8_t search_attribute, SearchRecord& record);
  // FindNext: 0 or 18.
  int FindNext(SearchRecord& record);

  // Files.
  DosResult<FileHandle> Open(std::string_view path);                   // 2, 3, 4, 5
  DosResult<std::size_t> Read(FileHandle handle, std::span<std::uint8_t> into);  // bytes read
  DosResult<std::uint32_t> FileSize(FileHandle handle);
  int Seek(FileHandle handle, std::uint32_t position);
  int Close(FileHandle handle);
  int Delete(std::string_view path);  // 2, 3, 5

  // Directories and drives.
  int ChangeDirectory(std::string_view path);  // 3 on every failure
  void SetCurrentDrive(int drive);             // reports nothing, as DOS
  int CurrentDrive() const;
  // `drive` 0 = current, 1 = A: ...; path in upper case without drive and
  // leading backslash ("" for the root); error 15 for an invalid drive.
  DosResult<std::string> CurrentDirectory(int drive) const;
  bool DriveExists(int drive) const;

  // The host path a DOS path names (for tools and tests); nullopt if the path
  // is malformed or names nothing.
  std::optional<std::string> HostPath(std::string_view path) const;

  static constexpr int kHandleCount = 20;   // per program
  static constexpr int kStandardHandles = 5;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// DOS's 11-byte wildcard template match of `pattern` (last component only)
// against an 8.3 `name` ("NAME.EXT").
bool WildcardMatches(std::string_view pattern, std::string_view name);

// The program's command-line arguments (argv[1] on), each with every '/' turned into '\'.
std::vector<std::string> DosArguments(int argc, const char* const* argv);

}  // namespace pc
