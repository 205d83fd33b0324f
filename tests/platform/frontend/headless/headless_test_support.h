// A headless machine over a temporary C: drive, for the front end's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/frontend/headless/headless.h"
#include "support/temp_dir.h"

namespace pc::testing {

class HeadlessTest : public ::testing::Test {
 protected:
  // Builds the machine and starts its front end, as RunOnMachine does.
  Machine& Start(std::string_view script) {
    machine_ = MakeHeadlessMachine(script, out_, root_.string());
    machine_->front_end->Start(*machine_);
    return *machine_;
  }

  // Writes `text` on row `row` (from 0) from column 0.
  void Write(int row, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      machine_->screen.At(static_cast<int>(i), row).character = static_cast<std::uint8_t>(text[i]);
    }
  }

  testing_support::TempDir dir_{"headless-"};
  const std::filesystem::path root_ = dir_.path();  // drive C:
  std::ostringstream out_;
  std::unique_ptr<Machine> machine_;
};

}  // namespace pc::testing
