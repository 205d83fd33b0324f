// Shared helpers of the shell's tests: running a piece of the viewer as a
// program (so that a run-time error ends it as it would end the viewer) and
// reading cells of the text screen.
#pragma once

#include <functional>
#include <sstream>
#include <string>

#include "support/viewer_fixture.h"
#include "viewer/shell/command_reader.h"

namespace zorivan::testing {

class ShellTest : public ViewerTest {
 protected:
  // Runs `body` with the run-time's exit handling; returns the exit code.
  // The run-time's own report goes to report_.
  int RunBody(const std::function<void()>& body) {
    return machine_->runtime.RunProgram(body, report_);
  }

  // Starts a viewer whose reader knows its keys.
  Viewer& StartReader(std::string_view script) {
    Viewer& viewer = Start(script);
    InitAcceptedKeys(viewer);
    return viewer;
  }

  const pc::Cell& CellAt(int column_from_1, int row_from_1) const {
    return machine_->screen.At(column_from_1 - 1, row_from_1 - 1);
  }
  int CursorColumn() const { return machine_->screen.cursor_column + 1; }
  int CursorRow() const { return machine_->screen.cursor_row + 1; }

  std::ostringstream report_;
};

}  // namespace zorivan::testing
