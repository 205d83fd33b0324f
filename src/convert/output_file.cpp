#include "convert/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "convert/host_file.h"

namespace trazconv {

namespace {

// Temporary names are short, so that an output name of the longest length
// a directory allows still leaves room for them.
constexpr const char* kTemporaryPrefix = ".tz";
constexpr int kTemporaryNameTries = 100;

std::string ErrnoText() { return std::strerror(errno); }

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A fresh temporary name in `directory`.
std::string TemporaryName(const std::filesystem::path& directory) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  std::string name = kTemporaryPrefix;
  for (int i = 0; i < 8; ++i) name += kLetters[letter(random)];
  return (directory / name).string();
}

// Renames without replacing an existing file; falls back to a hard link
// where the file system lacks the no-replace rename.
int RenameNoReplace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (link(from, to) != 0) return -1;
  unlink(from);
  return 0;
}

// Gives the unnamed file `fd` the name `to`, failing with EEXIST when the
// name is taken. Through /proc where it is mounted, else by AT_EMPTY_PATH
// (which needs a privilege).
int LinkUnnamed(int fd, const std::string& to) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
  return linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH);
}

// The unnamed file `fd` linked under a fresh temporary name, then renamed
// over `path`.
int ReplaceWithUnnamed(int fd, const std::filesystem::path& directory, const std::string& path) {
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    const std::string temporary = TemporaryName(directory);
    if (LinkUnnamed(fd, temporary) != 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
      const int saved = errno;
      unlink(temporary.c_str());
      errno = saved;
      return -1;
    }
    return 0;
  }
  errno = EEXIST;
  return -1;
}

std::string ExistsMessage(const std::string& path) {
  return "output " + path + " exists (--force replaces it, --skip-existing passes over it)";
}

}  // namespace

WriteStatus WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes,
                            const OutputOptions& options, std::string& error) {
  const std::filesystem::path target(path);
  const std::filesystem::path directory =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  struct stat status {};
  if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    error = "output directory " + directory.string() + " does not exist";
    return WriteStatus::kFailed;
  }
  if (lstat(path.c_str(), &status) == 0) {
    if (!options.force) {
      error = ExistsMessage(path);
      return WriteStatus::kExists;
    }
    if (!S_ISREG(status.st_mode)) {
      error = "output " + path + " is " + FileTypePhrase(status.st_mode) +
              "; --force replaces regular files only";
      return WriteStatus::kFailed;
    }
  }

  int fd = -1;
  bool unnamed = false;
  if (options.unnamed_temporary) {
    // The mode is 0666 less the umask, as for any new file.
    fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    unnamed = fd >= 0;
    // File systems without O_TMPFILE say so in one of these ways; any other
    // failure (no permission, no space) is the directory's.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
      error = "cannot write in " + directory.string() + ": " + ErrnoText();
      return WriteStatus::kFailed;
    }
  }
  std::string temporary;
  if (!unnamed) {
    temporary = (directory / (std::string(kTemporaryPrefix) + "XXXXXX")).string();
    fd = mkstemp(temporary.data());
    if (fd < 0) {
      error = "cannot write in " + directory.string() + ": " + ErrnoText();
      return WriteStatus::kFailed;
    }
    // mkstemp makes the file private; an output gets the usual 0666 less the
    // umask, read once (reading it means setting it) before any thread races.
    static const mode_t kUmask = [] {
      const mode_t mask = umask(0);
      umask(mask);
      return mask;
    }();
    if (fchmod(fd, 0666 & ~kUmask) != 0) {
      error = "cannot write " + path + ": " + ErrnoText();
      close(fd);
      unlink(temporary.c_str());
      return WriteStatus::kFailed;
    }
  }

  WriteStatus result = WriteStatus::kWritten;
  if (!WriteAll(fd, bytes)) {
    error = "cannot write " + path + ": " + ErrnoText();
    result = WriteStatus::kFailed;
  }
  if (!unnamed) {
    // A named temporary file is closed before it is renamed, so that a
    // failing close (a full disk over the network) never reaches the name.
    if (fd >= 0 && close(fd) != 0 && result == WriteStatus::kWritten) {
      error = "cannot write " + path + ": " + ErrnoText();
      result = WriteStatus::kFailed;
    }
    fd = -1;
  }
  if (result == WriteStatus::kWritten && options.before_naming) options.before_naming(path);
  if (result == WriteStatus::kWritten) {
    int named = 0;
    if (unnamed) {
      named = options.force ? ReplaceWithUnnamed(fd, directory, path) : LinkUnnamed(fd, path);
    } else {
      named = options.force ? rename(temporary.c_str(), path.c_str())
                            : RenameNoReplace(temporary.c_str(), path.c_str());
    }
    if (named != 0) {
      result = errno == EEXIST && !options.force ? WriteStatus::kExists : WriteStatus::kFailed;
      error = result == WriteStatus::kExists ? ExistsMessage(path)
                                             : "cannot write " + path + ": " + ErrnoText();
    }
  }
  if (fd >= 0 && close(fd) != 0 && result == WriteStatus::kWritten) {
    // The name is already given; a failing close means the bytes may not
    // all be there, so the name goes again.
    error = "cannot write " + path + ": " + ErrnoText();
    unlink(path.c_str());
    result = WriteStatus::kFailed;
  }
  if (!unnamed && result != WriteStatus::kWritten) unlink(temporary.c_str());
  return result;
}

}  // namespace trazconv
