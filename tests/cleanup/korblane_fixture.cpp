/*
 * Runs the real executable in a child process and captures what it produced. The child is started
 * with `posix_spawn`, with standard input from /dev/null, standard output and error redirected to
 * files in the scratch directory, and an environment rebuilt from the test's own. Once the child
 * has exited, both files are read back. `KorblaneTest` makes the tree and scratch directories
 * under its temporary directory in the constructor; its Make helpers fill the tree, and `Run` and
 * `RunOnTree` forward to `RunKorblaneExe`. `ListTree` gives a comparable snapshot of a tree, for
 * before-and-after checks.
 */
#include "cleanup/korblane_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

// The process environment, read by `ChildEnvironment` to copy the test's variables into the child.
extern char** environ;

namespace korblane::testing {

namespace {

std::string ReadWhole(const std::filesystem::path& path) {
  // Binary mode keeps every byte, carriage returns included, so outputs are compared exactly.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The test's environment without PC_DRIVES and PC_READAHEAD, plus each when
// asked for.
std::vector<std::string> ChildEnvironment(const RunSetup& setup) {
  std::vector<std::string> env;
  // Inherited PC_DRIVES and PC_READAHEAD are dropped first. Each then appears at most once, and an
  // unset optional means the child does not have the variable at all, even when the test process
  // has it.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (!text.starts_with("PC_DRIVES=") && !text.starts_with("PC_READAHEAD=")) {
      env.emplace_back(text);
    }
  }
  if (setup.pc_drives) env.push_back("PC_DRIVES=" + *setup.pc_drives);
  if (setup.pc_readahead) env.push_back("PC_READAHEAD=" + *setup.pc_readahead);
  return env;
}

// The pointers point into `strings`, so that vector must stay alive and unmodified until
// `posix_spawn` returns. The trailing null ends the argv or envp array.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

RunOutput RunKorblaneExe(const RunSetup& setup, const std::filesystem::path& scratch) {
  const std::filesystem::path out_path = scratch / "stdout";
  const std::filesystem::path err_path = scratch / "stderr";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With standard input on /dev/null the child can never wait on terminal input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // `O_TRUNC` makes each run replace the previous run's output in the same scratch files.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // With an empty path no chdir action is added, so the child starts in the test's own working
  // directory.
  if (!setup.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, setup.working_directory.c_str());
  }

  // `argv[0]` is the executable path, followed by the setup's arguments in order.
  std::vector<std::string> argv_strings{KORBLANE_EXE};
  argv_strings.insert(argv_strings.end(), setup.arguments.begin(), setup.arguments.end());
  std::vector<std::string> env_strings = ChildEnvironment(setup);
  std::vector<char*> argv = PointersTo(argv_strings);
  std::vector<char*> envp = PointersTo(env_strings);

  RunOutput result;
  pid_t pid = 0;
  const int spawn_error = posix_spawn(&pid, KORBLANE_EXE, &actions, nullptr, argv.data(), envp.data());
  // The file actions are destroyed whether or not the spawn succeeded.
  posix_spawn_file_actions_destroy(&actions);
  // On a failed start the result keeps `exit_code` -1 and empty outputs, and the test is marked
  // failed.
  if (spawn_error != 0) {
    ADD_FAILURE() << "cannot start " << KORBLANE_EXE;
    return result;
  }
  int status = 0;
  // Blocks until the child ends; only then are both output files complete.
  waitpid(pid, &status, 0);
  // A child ended by a signal leaves `exit_code` at -1.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = ReadWhole(out_path);
  result.err = ReadWhole(err_path);
  return result;
}

TreeListing ListTree(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  TreeListing listing;
  // `recursive_directory_iterator` does not follow directory links by default, so a link loop is
  // recorded once and never walked.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string key = entry.path().lexically_relative(root).generic_string();
    // `symlink_status` classifies the link itself, not its target. For example a link "a/up" to
    // ".." is listed as "l:..".
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      listing[key] = "l:" + fs::read_symlink(entry.path()).string();
    } else if (fs::is_directory(status)) {
      listing[key] = "d";
    } else {
      // For example a 5-byte file becomes "f:5".
      listing[key] = "f:" + std::to_string(entry.file_size());
    }
  }
  return listing;
}

// Only separators change: "/tmp/k/tree" becomes "\tmp\k\tree". Case is kept and no drive letter is
// added.
std::string DosForm(const std::filesystem::path& path) {
  std::string text = path.string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

KorblaneTest::KorblaneTest() {
  // If the temporary directory could not be made, `root_` is empty and `tree_` and `scratch_` stay
  // empty. `root_` is already set here because `dir_` and `root_` are declared before the
  // constructor body runs.
  if (root_.empty()) return;
  tree_ = root_ / "tree";
  scratch_ = root_ / "scratch";
  std::filesystem::create_directory(tree_);
  std::filesystem::create_directory(scratch_);
}

std::filesystem::path KorblaneTest::MakeFile(const std::string& relative, std::size_t size_bytes) {
  const std::filesystem::path path = tree_ / relative;
  std::filesystem::create_directories(path.parent_path());
  // Overwrites any existing file with `size_bytes` copies of 'x'; a size of 0 gives an empty file.
  std::ofstream(path, std::ios::binary) << std::string(size_bytes, 'x');
  return path;
}

std::filesystem::path KorblaneTest::MakeDirectory(const std::string& relative) {
  const std::filesystem::path path = tree_ / relative;
  std::filesystem::create_directories(path);
  return path;
}

void KorblaneTest::MakeLink(const std::string& relative, const std::string& target) {
  const std::filesystem::path path = tree_ / relative;
  std::filesystem::create_directories(path.parent_path());
  // The target is stored as written, so a relative target such as ".." resolves from the link's
  // own directory.
  std::filesystem::create_symlink(target, path);
}

RunOutput KorblaneTest::RunOnTree() {
  RunSetup setup;
  // Running from `scratch_` means the output files and any relative path resolution stay outside
  // the tree.
  setup.arguments = {tree_.string()};
  setup.working_directory = scratch_;
  return Run(setup);
}

RunOutput KorblaneTest::Run(const RunSetup& setup) { return RunKorblaneExe(setup, scratch_); }

}  // namespace korblane::testing
