/*
 * Opens and reads files that a user names, refusing anything but a regular file before a single
 * byte is read. ReadRegularFile opens through OpenRegularFile and reads at most one byte more than
 * its limit through ReadUpTo; that extra byte is what shows a file is too large. Every path after
 * a successful open closes the descriptor. Failures come back as text in `error`, from strerror or
 * a fixed phrase.
 */
#include "convert/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace trazconv {

// Only the S_IFMT bits are compared; a type outside the listed ones gives "not a regular file".
std::string FileTypePhrase(unsigned mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return "a regular file";
    case S_IFDIR:
      return "a directory";
    case S_IFIFO:
      return "a FIFO";
    case S_IFCHR:
      return "a character device";
    case S_IFBLK:
      return "a block device";
    case S_IFSOCK:
      return "a socket";
    case S_IFLNK:
      return "a symbolic link";
    default:
      return "not a regular file";
  }
}

int OpenRegularFile(const std::string& path, std::uint64_t& size_bytes, std::string& error) {
  // O_NONBLOCK: opening a FIFO does not wait for a writer; it is refused
  // below. It changes nothing for a regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  // fstat on the open descriptor, so the type checked is the type of the very file that will be
  // read.
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    error = std::strerror(errno);
    close(fd);
    return -1;
  }
  if (!S_ISREG(status.st_mode)) {
    // A directory gets the short "is a directory"; other types get their phrase and "passed over".
    error = S_ISDIR(status.st_mode) ? "is a directory"
                                    : "is " + FileTypePhrase(status.st_mode) +
                                          ", not a regular file: passed over";
    close(fd);
    return -1;
  }
  size_bytes = static_cast<std::uint64_t>(status.st_size);
  // The caller owns the descriptor and must close it.
  return fd;
}

// Grows `bytes` by up to 64 KiB at a time, reads into the new tail, then shrinks it to what
// arrived. Short reads loop, EINTR retries, and a read of 0 (end of file) stops. With most_bytes
// 0, `bytes` comes back empty and the result is true.
bool ReadUpTo(int fd, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
              std::string& error) {
  bytes.clear();
  constexpr std::size_t kChunkBytes = 65536;
  while (bytes.size() < most_bytes) {
    const std::size_t before = bytes.size();
    bytes.resize(before + std::min(kChunkBytes, most_bytes - before));
    const ssize_t n = read(fd, bytes.data() + before, bytes.size() - before);
    if (n < 0 && errno == EINTR) {
      bytes.resize(before);
      continue;
    }
    if (n < 0) {
      error = std::strerror(errno);
      return false;
    }
    bytes.resize(before + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  return true;
}

bool ReadRegularFile(const std::string& path, std::size_t most_bytes,
                     std::vector<std::uint8_t>& bytes, std::string& error) {
  std::uint64_t size_bytes = 0;
  const int fd = OpenRegularFile(path, size_bytes, error);
  if (fd < 0) return false;
  // One byte over the limit tells a file of exactly most_bytes from a larger one: with a limit of
  // 100, reading 101 bytes fails.
  const bool ok = ReadUpTo(fd, most_bytes + 1, bytes, error);
  close(fd);
  if (!ok) return false;
  if (bytes.size() > most_bytes) {
    error = "larger than " + std::to_string(most_bytes) + " bytes";
    return false;
  }
  return true;
}

}  // namespace trazconv
