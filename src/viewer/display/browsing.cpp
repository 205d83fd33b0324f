#include "viewer/display/browsing.h"

#include <cmath>

#include "viewer/display/picture_display.h"
#include "viewer/screens/picture_list.h"
#include "viewer/screens/screen_modes.h"

namespace zorivan {

namespace {

// Slow speeds up to this value mean "no delay" (and so does a speed never
// entered, -1).
constexpr double kSlowestSpeed = 0.05;
constexpr double kMillisecondsPerSecond = 1000.0;

constexpr int kLightGrey = 7;
constexpr int kYellow = 14;

int NextSlotNumber(int slot) { return slot >= kSlotCount ? 1 : slot + 1; }
int PreviousSlotNumber(int slot) { return slot <= 1 ? kSlotCount : slot - 1; }

// Steps CurrentSlot with `step` until it names a slot that holds a picture or
// a key is waiting, then shows that slot in its own mode.
template <typename Step>
void ShowSteppedSlot(Viewer& viewer, Step step) {
  do {
    viewer.current_slot = step(viewer.current_slot);
  } while (!viewer.Slot(viewer.current_slot).HoldsPicture() && !viewer.console.KeyPressed());
  EnterGraphicsMode(viewer, viewer.Slot(viewer.current_slot).picture_type);
  DisplaySlot(viewer, viewer.current_slot);
  if (!viewer.status_message.empty()) BackToTextScreen(viewer);
}

}  // namespace

std::uint16_t FrameDelayMs(double speed) {
  if (!(speed > kSlowestSpeed)) return 0;
  // Half up: floor(x + 0.5). Above 0.05 the delay stays under 20000 ms.
  return static_cast<std::uint16_t>(std::floor(kMillisecondsPerSecond / speed + 0.5));
}

void ToggleTag(Viewer& viewer, int slot) {
  if (slot < 1 || slot > kSlotCount) return;
  Console& console = viewer.console;
  const int column = console.WhereX();
  const int row = console.WhereY();
  console.Window(1, 1, pc::kTextColumns, pc::kTextRows);

  PictureSlot& picture = viewer.Slot(slot);
  picture.tagged = !picture.tagged;
  console.TextColor(kLightGrey);
  console.GotoXY(1, SlotRow(slot));
  console.Write("F");
  console.WriteInt(slot, 2);
  if (!picture.tagged) console.TextColor(kYellow);
  console.Write("    ");
  console.Write(std::string_view(picture.file_name).substr(0, kMaxFileNameShown));
  console.WriteLn();

  console.Window(1, kCommandWindowTop, pc::kTextColumns, kCommandWindowBottom);
  console.GotoXY(column, row);
  console.TextColor(kYellow);
}

void CycleTagged(Viewer& viewer, double speed) {
  const std::uint16_t delay_ms = FrameDelayMs(speed);
  EnterGraphicsMode(viewer, viewer.screen_type);
  int slot = 0;
  for (;;) {
    slot = NextSlotNumber(slot);
    // The keyboard is tested only at untagged slots: the slot reached when a
    // key arrives is shown once more before the cycle ends.
    if (!viewer.Slot(slot).tagged && !viewer.console.KeyPressed()) continue;
    DisplaySlot(viewer, slot);
    viewer.console.Delay(delay_ms);
    if (viewer.console.KeyPressed()) break;
  }
  if (!viewer.status_message.empty()) BackToTextScreen(viewer);
}

void ShowNextSlot(Viewer& viewer) { ShowSteppedSlot(viewer, NextSlotNumber); }

void ShowPreviousSlot(Viewer& viewer) { ShowSteppedSlot(viewer, PreviousSlotNumber); }

}  // namespace zorivan
