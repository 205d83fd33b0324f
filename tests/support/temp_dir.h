// A fresh directory under the system's temporary directory for one test,
// removed with everything in it when the object goes:
//
//   testing_support::TempDir dir("trazconv-");
//   std::ofstream(dir.path() / "a.pic") << "...";
//
// A directory that cannot be made fails the test; path() is then empty.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace testing_support {

class TempDir {
 public:
  // `prefix` plus six random characters names the directory.
  explicit TempDir(std::string_view prefix) {
    std::string templ =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (mkdtemp(templ.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a temporary directory " << templ;
      return;
    }
    path_ = templ;
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
