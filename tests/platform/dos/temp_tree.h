// Test support: a temporary host directory tree that a Dos drive maps to.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace pc::testing {

inline constexpr int kDriveC = 2;
inline constexpr int kDriveD = 3;

// A temporary directory, removed with everything in it when dropped.
class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "dos-test-XXXXXX").string();
    root_ = mkdtemp(templ.data());
  }
  ~TempDir() {
    // Give back write permission taken away by a test, so the tree can go.
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (!it->is_symlink()) chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(root_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(const std::string& relative) const { return root_ / relative; }

  // Writes a host file (directories made as needed).
  void File(const std::string& relative, const std::string& bytes = "") const {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void Dir(const std::string& relative) const {
    std::filesystem::create_directories(root_ / relative);
  }
  // A symbolic link at `relative` pointing to `target` (as written).
  void Link(const std::string& target, const std::string& relative) const {
    std::filesystem::create_symlink(target, root_ / relative);
  }
  void Mode(const std::string& relative, mode_t mode) const {
    chmod((root_ / relative).c_str(), mode);
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(std::filesystem::symlink_status(root_ / relative));
  }

 private:
  std::filesystem::path root_;
};

// Every name a search returns, in order.
inline std::vector<std::string> Listing(Dos& dos, std::string_view pattern,
                                        std::uint8_t attribute) {
  std::vector<std::string> names;
  SearchRecord record;
  for (int error = dos.FindFirst(pattern, attribute, record); error == 0;
       error = dos.FindNext(record)) {
    names.push_back(record.name);
  }
  return names;
}

// The record a search for `pattern` finds first (attribute 63).
inline SearchRecord Found(Dos& dos, std::string_view pattern) {
  SearchRecord record;
  EXPECT_EQ(dos.FindFirst(pattern, attr::kAnyFile, record), 0) << pattern;
  return record;
}

// A Dos whose C: is `c`.
inline Dos DosOver(const TempDir& c) { return Dos(Dos::DriveMap{{kDriveC, c.root().string()}}); }

}  // namespace pc::testing
