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

// DOS error code of a call on a handle that is not open (the run-time's
// error list has no name for it).
namespace error {
inline constexpr int kInvalidHandle = 6;
}  // namespace error

// Identity of a host file or directory (device and inode), the same for every
// path that reaches it: a tree walk keeps the directories it has entered and
// never enters one twice.
struct FileId {
  std::uint64_t device = 0;  // st_dev
  std::uint64_t inode = 0;   // st_ino
  auto operator<=>(const FileId&) const = default;
};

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
  bool is_link = false;         // a host symbolic link: a tree walk must not descend through it
  FileId id{};                  // what it names (the link's target for a link)
};

struct SearchState;  // internal: the entries a wildcard search found

// The search record a program keeps between find first and find next. The
// state of the search travels with the record, so a copy carries on
// independently, as with DOS's 43-byte record.
struct SearchRecord {
  std::uint8_t attribute = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t size = 0;
  std::string name;  // at most 12 characters
  bool is_link = false;  // a host symbolic link (see DirEntry::is_link)
  FileId id{};           // what the entry names (see DirEntry::id)

  // Search state: the matching entries and the position of the next one.
  // `matches` holds entries known in full (a name found without wildcards);
  // `listed` those of a wildcard search, whose details are read from the host
  // as each is returned. `next` counts through `matches`, then `listed`.
  std::shared_ptr<const std::vector<DirEntry>> matches;
  std::shared_ptr<const SearchState> listed;
  std::size_t next = 0;
};

// How much of each entry a search reads from the host.
enum class SearchDetail {
  kFull,           // every field of every entry
  // Subdirectories (links to them included) in full; every other entry, "."
  // and ".." too, with its name, the attribute bits of its kind and name
  // (never read-only) and is_link, but size, time, date and id 0: nothing is
  // read from the host for them. For a walk that only looks for
  // subdirectories.
  kNamesAndKinds,
  // Every entry with only what reading the directory told: name, the
  // attribute bits of its kind and name (never read-only), is_link and id,
  // but size, time and date 0 ("." and ".." with their name and directory
  // bit alone). Nothing is read from the host for any entry. The id is the
  // directory's device and the entry's inode number as listed (a link's:
  // its target's), so a mount point shows the directory it covers. "."
  // carries the identity of the directory the entries were read from (its
  // status through the descriptor they were read through: no host call of
  // its own when the search used a listing again, which takes that status
  // anyway), or 0 when that descriptor is gone; ".." carries 0. For a tree
  // walk that only looks for subdirectories and checks that the directory it
  // entered is the one its parent listed.
  kListed,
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

// DOS file services of one machine. Copies share the same drives, current
// directories and handle table (one machine, one DOS).
class Dos {
 public:
  // Drive number 0 = A: ... 25 = Z:.
  using DriveMap = std::map<int, std::string>;  // drive -> host directory

  // C: maps to "/" unless `drives` says otherwise. Each drive's current
  // directory is the host's current directory when that lies under the
  // drive's host directory, else its root. The current drive is C:, or, when
  // the host's current directory lies outside C: but under another drive, that
  // drive.
  explicit Dos(DriveMap drives = {});

  // Parses PC_DRIVES ("C=/,D=/srv/plots"): comma-separated LETTER=DIRECTORY
  // items, each directory existing (relative ones are taken from the host's
  // current directory); nullopt with `error` naming the variable when
  // malformed. Unset or empty: no further drives.
  static std::optional<DriveMap> DrivesFromEnvironment(std::string& error);
  static std::optional<DriveMap> ParseDrives(std::string_view text, std::string& error);

  // Directory search. Only the last component may hold wildcards. Entries
  // come in name order (8.3 name, then extension), "." and ".." first in a
  // subdirectory. A last component without wildcards finds the one entry that
  // Open would open (a long host name typed in full included).
  // FindFirst: 0, 3 (any path problem), or 18 (nothing matches).
  int FindFirst(std::string_view pattern, std::uint8_t search_attribute, SearchRecord& record);
  // The same search, reading `detail` of each entry (a name without
  // wildcards is always found in full).
  int FindFirst(std::string_view pattern, std::uint8_t search_attribute, SearchRecord& record,
                SearchDetail detail);
  // FindNext: 0 or 18.
  int FindNext(SearchRecord& record);

  // Files. Handles are 5..19; a handle that is not open gives 6.
  // Open for reading: 2, 3, 4, 5 (a directory, anything but a regular file,
  // or the host refuses).
  DosResult<FileHandle> Open(std::string_view path);
  // Reads up to into.size() bytes; fewer only at the end of the file.
  DosResult<std::size_t> Read(FileHandle handle, std::span<std::uint8_t> into);
  // Length of the open file in bytes.
  DosResult<std::uint32_t> FileSize(FileHandle handle);
  // Moves the read position to `position` bytes from the start.
  int Seek(FileHandle handle, std::uint32_t position);
  // Frees the handle.
  int Close(FileHandle handle);
  // 2, 3 (also a wildcard), 5 (a directory, or a read-only file: one its
  // owner may not write, which is never unlinked).
  int Delete(std::string_view path);

  // Directories and drives. ChangeDirectory sets the current directory of
  // the path's drive (not the current drive); 3 on every failure.
  int ChangeDirectory(std::string_view path);
  void SetCurrentDrive(int drive);             // 0 = A:; reports nothing, as DOS
  int CurrentDrive() const;                    // 0 = A:
  // `drive` 0 = current, 1 = A: ...; path in upper case without drive and
  // leading backslash ("" for the root); error 15 for an invalid drive.
  DosResult<std::string> CurrentDirectory(int drive) const;
  bool DriveExists(int drive) const;  // 0 = A:

  // Read-ahead for tree walks. A walk tells, after a wildcard search of a
  // directory, that it will enter the subdirectories (links excepted) the
  // search returns after its current entry, in that order, each with all
  // below it before the next one, and before anything told earlier. With the
  // read-ahead on, a second thread opens and reads them meanwhile; each is
  // used when it is entered by name from its parent, if the name still
  // leads to the directory read and that has not changed since. Every call
  // returns exactly what it would without; with the read-ahead off
  // ReadAheadOf does nothing.
  void ReadAheadOf(const SearchRecord& record);
  // Turns the read-ahead on or off (off unless asked for).
  void SetReadAhead(bool on);
  // What the user asked for: PC_READAHEAD=1 on when the process may run on
  // more than one core; unset, empty or 0 off; nullopt with `error` naming
  // the variable for any other value.
  static std::optional<bool> ReadAheadFromEnvironment(std::string& error);
  // What the read-ahead has done (all 0 before its first use).
  struct ReadAheadCounts {
    std::uint64_t read = 0;         // directories read ahead
    std::uint64_t taken = 0;        // of them, used when entered
    std::uint64_t dropped = 0;      // read but not used: passed over, changed, or failed
    std::int64_t worker_cpu_ns = 0;  // the reading thread's CPU time
  };
  ReadAheadCounts ReadAheadStatistics() const;
  // Waits until the directories the read-ahead has within reach are read
  // (for tests that change the tree behind it); returns at once when off.
  void SettleReadAhead();

  // The host path a DOS path names (for tools and tests); nullopt if the path
  // is malformed or names nothing.
  std::optional<std::string> HostPath(std::string_view path) const;
  // Identity of the file or directory a DOS path names (links followed);
  // nullopt when it names nothing. A tree walk records its start with it.
  std::optional<FileId> Identify(std::string_view path) const;

  static constexpr int kHandleCount = 20;    // DOS's handle table, per program
  static constexpr int kStandardHandles = 5;  // 0-4: standard input, output, error, aux, printer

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
