// Test support: runs a check as an unprivileged user, so that tests of host
// permission refusals also run when the tests run as root (as CI does).
#pragma once

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace testing_support {

// The "nobody" user and group of Debian.
inline constexpr uid_t kUnprivilegedId = 65534;

// Runs `check` directly when the process is not root. As root, opens
// `tree_root` to others and runs `check` in a child process that has given up
// root for the unprivileged user; the child's answer is the result.
inline ::testing::AssertionResult PassesWithoutRoot(const std::filesystem::path& tree_root,
                                                    const std::function<bool()>& check) {
  if (geteuid() != 0) {
    return check() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "check failed";
  }
  chmod(tree_root.c_str(), 0755);
  const pid_t child = fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork failed";
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 ||
        setuid(kUnprivilegedId) != 0) {
      _exit(2);
    }
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return ::testing::AssertionFailure() << "the unprivileged child did not exit normally";
  }
  switch (WEXITSTATUS(status)) {
    case 0:
      return ::testing::AssertionSuccess();
    case 2:
      return ::testing::AssertionFailure() << "could not give up root";
    default:
      return ::testing::AssertionFailure() << "check failed as the unprivileged user";
  }
}

}  // namespace testing_support
