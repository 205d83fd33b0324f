// Test support: a fresh viewer on a headless machine whose C: drive is a
// temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "support/temp_dir.h"
#include "viewer/shell/viewer_state.h"

namespace zorivan::testing {

class ViewerTest : public ::testing::Test {
 protected:
  // Builds the machine and viewer; `script` feeds the keyboard.
  Viewer& Start(std::string_view script = "", std::vector<std::string> arguments = {},
                std::size_t heap_bytes = pc::DefaultHeapBytes()) {
    machine_ = pc::MakeHeadlessMachine(script, out_, root_.string(), heap_bytes);
    viewer_ = std::make_unique<Viewer>(*machine_, std::move(arguments));
    viewer_->path_name = "C:\\";
    return *viewer_;
  }

  // Writes a host file under the C: drive.
  void WriteFile(const std::string& relative, const std::string& bytes) {
    std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::string Row(int row_from_1) const { return machine_->screen.RowText(row_from_1 - 1); }

  testing_support::TempDir dir_{"zorivan-"};
  const std::filesystem::path root_ = dir_.path();  // drive C:
  std::ostringstream out_;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<Viewer> viewer_;
};

}  // namespace zorivan::testing
