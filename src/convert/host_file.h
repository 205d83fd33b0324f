// Reading host files that a user names, without blocking on what is not a
// file: a FIFO, a device or a socket is refused before any read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trazconv {

// What the file type bits of `mode` name, as a phrase ("a directory",
// "a FIFO", "a character device" ...).
std::string FileTypePhrase(unsigned mode);

// Opens `path` for reading; -1 with `error` set when it cannot be opened or
// is not a regular file. The open never waits for a FIFO's writer.
// `size_bytes` receives the file's size.
int OpenRegularFile(const std::string& path, std::uint64_t& size_bytes, std::string& error);

// Reads up to `most_bytes` of `fd` from where it stands into `bytes`;
// false with `error` set on a read error.
bool ReadUpTo(int fd, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
              std::string& error);

// The whole of the regular file `path`; false with `error` set when it
// cannot be read, is no regular file, or holds more than `most_bytes`.
bool ReadRegularFile(const std::string& path, std::size_t most_bytes,
                     std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace trazconv
