// Test support for the display and text screens: a viewer on a headless
// machine whose front end also records what was shown and when.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/viewer_fixture.h"
#include "viewer/shell/viewer_state.h"

namespace zorivan::testing {

// One Present of a graphics display.
struct ShownFrame {
  std::uint64_t at_ms = 0;  // virtual clock
  pc::VideoMode mode = pc::VideoMode::kText;
  std::uint8_t first_byte = 0;  // offset 0 of the mode's video segment
  std::size_t allocations = 0;  // heap allocations made so far
};

// Forwards everything to the headless front end and remembers each graphics
// frame presented, and the text screen each time the program waits for a key.
class RecordingFrontEnd final : public pc::FrontEnd {
 public:
  explicit RecordingFrontEnd(std::unique_ptr<pc::FrontEnd> inner) : inner_(std::move(inner)) {}

  void Start(pc::Machine& machine) override { inner_->Start(machine); }
  void WaitForKey(pc::Machine& machine) override {
    waits.push_back(machine.screen);
    wait_modes.push_back(machine.adapter.mode());
    inner_->WaitForKey(machine);
  }
  void Poll(pc::Machine& machine) override { inner_->Poll(machine); }
  void Delay(pc::Machine& machine, std::uint32_t delay_ms) override {
    inner_->Delay(machine, delay_ms);
  }
  void Present(pc::Machine& machine) override {
    const pc::VideoMode mode = machine.adapter.mode();
    if (mode != pc::VideoMode::kText) {
      const std::uint16_t segment =
          (mode == pc::VideoMode::kHercules || mode == pc::VideoMode::kCga) ? pc::kSegmentB800
                                                                            : pc::kSegmentA000;
      frames.push_back({machine.clock.now_ms, mode, machine.adapter.Segment(segment)[0],
                        machine.heap.AllocationCount()});
    }
    inner_->Present(machine);
  }
  void Bell(pc::Machine& machine) override { inner_->Bell(machine); }
  void Finish(pc::Machine& machine) override { inner_->Finish(machine); }

  std::vector<ShownFrame> frames;
  std::vector<pc::TextScreen> waits;
  std::vector<pc::VideoMode> wait_modes;

 private:
  std::unique_ptr<pc::FrontEnd> inner_;
};

class DisplayTest : public ViewerTest {
 protected:
  // A viewer whose ScreenType is `screen_type`, the keys of `script`, and a
  // recording front end.
  Viewer& StartDisplay(const std::string& screen_type, std::string_view script = "",
                       std::vector<std::string> arguments = {"C:\\CONF"}) {
    Viewer& viewer = Start(script, std::move(arguments));
    auto recorder = std::make_unique<RecordingFrontEnd>(std::move(machine_->front_end));
    recorder_ = recorder.get();
    machine_->front_end = std::move(recorder);
    viewer.screen_type = screen_type;
    viewer.console.TextBackground(1);
    viewer.console.TextColor(15);
    return viewer;
  }

  // Gives `slot` a buffer of `kind` filled with `fill`, as a load would.
  void GiveBuffer(int slot, AdapterKind kind, std::uint8_t fill) {
    PictureSlot& picture = viewer_->Slot(slot);
    if (!picture.Allocated(kind)) {
      picture.Buffer(kind) = machine_->heap.Allocate(static_cast<std::size_t>(BufferBytes(kind)));
      picture.Allocated(kind) = true;
    }
    std::fill(picture.Buffer(kind).begin(), picture.Buffer(kind).end(), fill);
  }

  // A slot holding a picture of `kind` whose bytes are all `fill`.
  void GivePicture(int slot, AdapterKind kind, std::uint8_t fill) {
    GiveBuffer(slot, kind, fill);
    viewer_->Slot(slot).picture_type = KindName(kind);
    viewer_->Slot(slot).file_name = "C:\\SLOT" + std::to_string(slot) + ".PIC";
  }

  // The first byte of every frame presented (0 while a mode is freshly
  // cleared is left out): which picture was shown, in order.
  std::vector<int> ShownBytes() const {
    std::vector<int> shown;
    for (const ShownFrame& frame : recorder_->frames) {
      if (frame.first_byte != 0) shown.push_back(frame.first_byte);
    }
    return shown;
  }

  // Frames that showed a picture (first byte not 0).
  std::vector<ShownFrame> PictureFrames() const {
    std::vector<ShownFrame> shown;
    for (const ShownFrame& frame : recorder_->frames) {
      if (frame.first_byte != 0) shown.push_back(frame);
    }
    return shown;
  }

  const pc::AdapterEvent::Kind kPort = pc::AdapterEvent::Kind::kPortWrite;
  RecordingFrontEnd* recorder_ = nullptr;
};

}  // namespace zorivan::testing
