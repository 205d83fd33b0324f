// The main of the test programs of the WebAssembly build, run in Node.
//
// The file system is emscripten's in-memory one, as in the page; the source
// tree is mounted read-only at its own path so that fixtures read from it
// (samples/) are found. Cases that need what the in-memory file system or a
// browser's sandbox cannot have are left out by name; node_skips.txt says why
// for each, and the list is printed at every run.
#include <emscripten.h>
#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace {

// "Suite.Case" patterns (gtest wildcards) left out here, each with its reason.
struct Skip {
  const char* pattern;
  const char* reason;
};
constexpr Skip kSkips[] = {
#include "node_skips.inc"
};

}  // namespace

int main(int argc, char** argv) {
  EM_ASM(
      {
        const dir = UTF8ToString($0);
        FS.mkdirTree(dir);
        FS.mount(NODEFS, {root : dir}, dir);
      },
      PC_SOURCE_DIR);
  testing::InitGoogleTest(&argc, argv);
  std::string filter = testing::GTEST_FLAG(filter);
  std::string negative;
  for (const Skip& skip : kSkips) {
    negative += std::string(negative.empty() ? "" : ":") + skip.pattern;
  }
  if (!negative.empty()) {
    testing::GTEST_FLAG(filter) =
        filter + (filter.find('-') == std::string::npos ? "-" : ":") + negative;
    if (!testing::GTEST_FLAG(list_tests)) {
      for (const Skip& skip : kSkips) {
        std::cout << "[ SKIPPED in Node ] " << skip.pattern << ": " << skip.reason << "\n";
      }
    }
  }
  return RUN_ALL_TESTS();
}
