#include "viewer/screens/picture_list.h"

#include <string_view>

#include "viewer/screens/screen_modes.h"

namespace zorivan {

namespace {

// Code page 437 double-line box characters.
constexpr char kTopLeft = static_cast<char>(213);      // ╒
constexpr char kHorizontal = static_cast<char>(205);   // ═
constexpr char kTopRight = static_cast<char>(184);     // ╕
constexpr char kVertical = static_cast<char>(179);     // │
constexpr char kBottomLeft = static_cast<char>(212);   // ╘
constexpr char kBottomRight = static_cast<char>(190);  // ╛
constexpr std::size_t kBoxInside = 78;

constexpr std::string_view kTitle =
    "                                ZORIVAN                           v. 3.4";
constexpr std::string_view kPathLabel = "Path-name: ";
constexpr std::string_view kColumnHeads = "Key    Picture file";
constexpr std::string_view kKeyBar =
    " ?=help  D=Directory  F-Key=display picture  Alt-F-Key=Load picture  P=Set path";

constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kLightGrey = 7;
constexpr int kLightGreen = 10;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

// Room on row 5 after the label: one column is kept free, since a write that
// fills column 80 already moves the cursor to the next row and the line end
// would then leave a row empty and push the slot lines down.
constexpr std::size_t kPathRoom = pc::kTextColumns - kPathLabel.size() - 1;

// A path too long for its row is shown by its end, where the directory the
// user is in is named.
std::string ShownPath(const std::string& path) {
  if (path.size() <= kPathRoom) return path;
  constexpr std::string_view kEllipsis = "...";
  return std::string(kEllipsis) + path.substr(path.size() - (kPathRoom - kEllipsis.size()));
}

void DrawSlotLine(Console& console, int slot, const PictureSlot& picture) {
  console.TextColor(kLightGrey);
  console.Write("F");
  console.WriteInt(slot, 2);
  if (!picture.tagged) console.TextColor(kYellow);
  console.Write("    ");
  console.WriteLn(std::string_view(picture.file_name).substr(0, kMaxFileNameShown));
}

}  // namespace

void DrawTitleBox(Viewer& viewer, const std::string& title) {
  Console& console = viewer.console;
  const std::string_view shown = std::string_view(title).substr(0, kBoxInside);
  const std::size_t left = (kBoxInside - shown.size()) / 2;
  const std::size_t right = kBoxInside - left - shown.size();
  const std::string top = kTopLeft + std::string(kBoxInside, kHorizontal) + kTopRight;
  const std::string middle =
      kVertical + std::string(left, ' ') + std::string(shown) + std::string(right, ' ') + kVertical;
  const std::string bottom = kBottomLeft + std::string(kBoxInside, kHorizontal) + kBottomRight;

  console.ClrScr();
  // Each row fills all 80 columns, so the console carries on at the next row.
  console.Write(top);
  console.Write(middle);
  console.Write(bottom);
  console.WriteLn();
}

void DrawPictureList(Viewer& viewer) {
  Console& console = viewer.console;
  console.Window(1, 1, pc::kTextColumns, pc::kTextRows);
  LeaveGraphicsMode(viewer);
  // The background stays as the previous drawing (or start-up) left it: blue.
  console.TextColor(kLightGreen);
  DrawTitleBox(viewer, std::string(kTitle));

  console.TextColor(kLightGrey);
  console.Write(kPathLabel);
  console.TextColor(kYellow);
  console.WriteLn(ShownPath(viewer.path_name));
  console.WriteLn();
  console.TextColor(kLightGrey);
  console.WriteLn(kColumnHeads);
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    DrawSlotLine(console, slot, viewer.Slot(slot));
  }
  // A message holds at most 255 characters: four rows at most, so the whole
  // screen never scrolls under it.
  if (!viewer.status_message.empty()) {
    console.WriteLn(std::string_view(viewer.status_message).substr(0, kMaxString));
  }
  viewer.status_message.clear();

  // Background 15 keeps only its low three bits: light grey.
  console.TextColor(kBlack);
  console.TextBackground(kWhite);
  console.Window(1, pc::kTextRows, pc::kTextColumns, pc::kTextRows);
  console.ClrScr();
  console.Write(kKeyBar);
  console.TextColor(kWhite);
  console.TextBackground(kBlue);
  console.Window(1, kCommandWindowTop, pc::kTextColumns, kCommandWindowBottom);
  viewer.list_outdated = false;
  viewer.machine.Caption("Home");
}

void RedrawSlotLines(Viewer& viewer) {
  Console& console = viewer.console;
  const int column = console.WhereX(), row = console.WhereY();
  console.Window(1, 1, pc::kTextColumns, pc::kTextRows);
  console.TextBackground(kBlue);
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    console.GotoXY(1, SlotRow(slot));
    console.ClrEol();
    DrawSlotLine(console, slot, viewer.Slot(slot));
  }
  console.TextColor(kWhite);
  console.Window(1, kCommandWindowTop, pc::kTextColumns, kCommandWindowBottom);
  console.GotoXY(column, row);
}

void BackToTextScreen(Viewer& viewer) {
  LeaveGraphicsMode(viewer);
  if (!viewer.list_outdated) return;
  // Loads may have changed slots while the picture was up: the list is drawn
  // afresh, and the message is left for the command loop to print under it.
  std::string message = std::move(viewer.status_message);
  viewer.status_message.clear();
  DrawPictureList(viewer);
  viewer.status_message = std::move(message);
}

}  // namespace zorivan
