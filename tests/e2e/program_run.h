// Runs a real executable of ours headless, in a temporary C: drive, with a
// key script, and collects its standard output and exit code.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace e2e {

// What one run left behind.
struct RunResult {
  int exit_code = -1;  // -1 when the program did not exit normally
  std::string out;     // standard output: dumps and the final dump
  std::string err;     // standard error
};

// A temporary directory that serves as drive C: and as the working directory.
class Drive {
 public:
  const std::filesystem::path& root() const { return root_; }

  // Writes a host file under the drive.
  void Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Runs `exe` with `arguments` in `relative_cwd`, keys from `script`;
  // `extra_env` entries ("NAME=value") are added to the environment and
  // take the place of the defaults of the same name.
  RunResult Run(const std::string& exe, const std::vector<std::string>& arguments,
                const std::string& script, const std::string& relative_cwd = "",
                const std::vector<std::string>& extra_env = {}) const {
    const std::filesystem::path keys = root_.parent_path() / (root_.filename().string() + ".keys");
    std::ofstream(keys, std::ios::binary) << script;
    const std::filesystem::path out_path = keys.string() + ".out";
    const std::filesystem::path err_path = keys.string() + ".err";

    // The extra entries come first, so that one of them can stand in for a
    // default below (the first of two equal names is the one read).
    std::vector<std::string> env = extra_env;
    for (std::string entry : {std::string("PC_DISPLAY=headless"), "PC_KEYS=" + keys.string(),
                              "PC_DRIVES=C=" + root_.string()}) {
      env.push_back(std::move(entry));
    }
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);

    std::vector<std::string> argv_text = {exe};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& text : env) envp.push_back(text.data());
    envp.push_back(nullptr);
    const std::string cwd = (root_ / relative_cwd).string();

    RunResult result;
    pid_t pid = fork();
    if (pid == 0) {
      int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int in = open("/dev/null", O_RDONLY);
      if (out < 0 || err < 0 || in < 0 || chdir(cwd.c_str()) != 0) _exit(127);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      execve(exe.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
      result.exit_code = WEXITSTATUS(status);
    }
    result.out = Slurp(out_path);
    result.err = Slurp(err_path);
    std::filesystem::remove(keys);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return result;
  }

 private:
  static std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  testing_support::TempDir dir_{"zorivan-e2e-"};
  const std::filesystem::path root_ = dir_.path();
};

// The dumps of an output, each as its 25 rows plus the mode line.
inline std::vector<std::vector<std::string>> Dumps(const std::string& out) {
  std::vector<std::vector<std::string>> dumps;
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    rows.push_back(line);
    if (line.rfind("-- mode=", 0) == 0) {
      if (rows.size() >= 26) {
        dumps.emplace_back(rows.end() - 26, rows.end());
      }
      rows.clear();
    }
    start = end + 1;
  }
  return dumps;
}

}  // namespace e2e
