#include "convert/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace trazconv {

namespace {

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

// Renames without replacing an existing file; falls back to a hard link
// where the file system lacks the no-replace rename.
int RenameNoReplace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (link(from, to) != 0) return -1;
  unlink(from);
  return 0;
}

}  // namespace

bool WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes, bool force,
                     std::string& error) {
  const std::filesystem::path target(path);
  const std::filesystem::path directory =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  struct stat status {};
  if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    error = "output directory " + directory.string() + " does not exist";
    return false;
  }
  if (!force && lstat(path.c_str(), &status) == 0) {
    error = "output " + path + " exists (--force replaces it)";
    return false;
  }
  std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = "cannot write in " + directory.string() + ": " + ErrnoText();
    return false;
  }
  // mkstemp makes the file private; an output gets the usual 0666 less the
  // umask, read once (reading it means setting it) before any thread races.
  static const mode_t kUmask = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
  }();
  bool ok = fchmod(fd, 0666 & ~kUmask) == 0 && WriteAll(fd, bytes);
  if (!ok) error = "cannot write " + path + ": " + ErrnoText();
  if (close(fd) != 0 && ok) {
    ok = false;
    error = "cannot write " + path + ": " + ErrnoText();
  }
  if (ok) {
    const int renamed = force ? rename(temporary.c_str(), path.c_str())
                              : RenameNoReplace(temporary.c_str(), path.c_str());
    if (renamed != 0) {
      ok = false;
      error = errno == EEXIST ? "output " + path + " exists (--force replaces it)"
                              : "cannot write " + path + ": " + ErrnoText();
    }
  }
  if (!ok) unlink(temporary.c_str());
  return ok;
}

}  // namespace trazconv
