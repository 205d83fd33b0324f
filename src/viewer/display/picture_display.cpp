#include "viewer/display/picture_display.h"

#include <array>
#include <string_view>

#include "viewer/screens/screen_modes.h"

namespace zorivan {

namespace {

constexpr std::string_view kNoPicture = "No picture loaded for that key";
constexpr std::string_view kInvalidScreenType = "Invalid screen type";

// What one row of an adapter's rules asks: show a kind, or refuse with the
// adapter's message.
enum class Action { kShow, kRefuse };

// One row: applies when the slot's type equals `type` (any type when empty)
// and, if `needs_buffer`, the slot owns a buffer of `kind`.
struct Rule {
  std::string_view type;
  AdapterKind kind = AdapterKind::kHercules;
  bool needs_buffer = true;
  Action action = Action::kShow;
};

// The rules of one adapter, tested from the top; a slot that matches none
// holds nothing this adapter can show.
struct AdapterRules {
  std::string_view screen_type;
  std::string_view refusal_tail;  // after "Can't load " + the slot's type
  std::array<Rule, 4> rules{};
  int rule_count = 0;
};

constexpr std::array<AdapterRules, 4> kAdapters = {{
    {"hercules",
     " pictures with Hercules graphics card.",
     {{{"hercules", AdapterKind::kHercules, true, Action::kShow},
       {"", AdapterKind::kHercules, true, Action::kRefuse}}},
     2},
    {"cga",
     " pictures with CGA card.",
     {{{"cga", AdapterKind::kCga, true, Action::kShow},
       {"", AdapterKind::kCga, true, Action::kRefuse}}},
     2},
    {"ega",
     " pictures with EGA card.",
     {{{"ega", AdapterKind::kEga, true, Action::kShow},
       {"cga", AdapterKind::kCga, true, Action::kShow},
       {"vga", AdapterKind::kVga, false, Action::kRefuse}}},
     3},
    {"vga",
     " pictures with VGA card.",
     {{{"ega", AdapterKind::kEga, true, Action::kShow},
       {"cga", AdapterKind::kCga, true, Action::kShow},
       {"vga", AdapterKind::kVga, true, Action::kShow},
       {"hercules", AdapterKind::kHercules, false, Action::kRefuse}}},
     4},
}};

const AdapterRules* RulesFor(const std::string& screen_type) {
  for (const AdapterRules& adapter : kAdapters) {
    if (adapter.screen_type == screen_type) return &adapter;
  }
  return nullptr;
}

bool Holds(const Rule& rule, PictureSlot& slot) {
  if (!rule.type.empty() && slot.picture_type != rule.type) return false;
  return !rule.needs_buffer || slot.Allocated(rule.kind);
}

// The last part of a DOS path: the picture's own name.
std::string BaseName(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void Show(Viewer& viewer, PictureSlot& slot, int slot_number, AdapterKind kind) {
  EnterGraphicsMode(viewer, KindName(kind));
  CopyToVideo(viewer, kind, slot.Buffer(kind), static_cast<std::size_t>(ScreenBytes(kind)));
  viewer.machine.Caption(BaseName(slot.file_name) + " (F" + std::to_string(slot_number) + ")");
}

}  // namespace

void DisplaySlot(Viewer& viewer, int slot_number) {
  viewer.status_message.clear();
  const AdapterRules* adapter = RulesFor(viewer.screen_type);
  if (adapter == nullptr) {
    viewer.status_message = kInvalidScreenType;
    return;
  }
  if (slot_number < 1 || slot_number > kSlotCount) {
    viewer.status_message = kNoPicture;
    return;
  }
  PictureSlot& slot = viewer.Slot(slot_number);
  const std::string refusal =
      "Can't load " + slot.picture_type + std::string(adapter->refusal_tail);
  for (int i = 0; i < adapter->rule_count; ++i) {
    const Rule& rule = adapter->rules[i];
    if (!Holds(rule, slot)) continue;
    if (rule.action == Action::kShow) {
      Show(viewer, slot, slot_number, rule.kind);
    } else {
      viewer.status_message = refusal;
    }
    return;
  }
  viewer.status_message = kNoPicture;
}

}  // namespace zorivan
