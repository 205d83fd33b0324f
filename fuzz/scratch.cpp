/*
 * Gives each fuzz process one directory of its own, made on the first call of ScratchDirectory
 * through a function-local static and removed when statics are destroyed at normal exit. It is
 * made with mkdtemp under /dev/shm when that is a directory, otherwise under the system temporary
 * directory, and the process aborts if it cannot be made.
 */
#include "scratch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace fuzzing {
namespace {

class Scratch {
 public:
  Scratch() {
    std::error_code ignored;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ignored)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string templ = (base / "pc-fuzz-XXXXXX").string();
    // mkdtemp rewrites the six X characters of `templ` in place, so the buffer it changed becomes
    // the path.
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    path_ = templ;
  }
  ~Scratch() {
    // Read-only fixtures inside are made writable first so that they go too.
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      // Links are skipped so that chmod, which follows them, cannot change a directory outside the
      // scratch tree.
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        chmod(it->path().c_str(), 0700);
      }
    }
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

const std::filesystem::path& ScratchDirectory() {
  static const Scratch scratch;
  return scratch.path();
}

}  // namespace fuzzing
