/*
 * Checks by table which adapter kinds each screen-type string accepts: ega and vga also accept the
 * lesser colour kinds, hercules stands alone, and matching is exact, so other case, a trailing
 * space or an empty string accept none.
 */
#include "picture/adapter_kind.h"

#include <gtest/gtest.h>

namespace zorivan {
namespace {

TEST(ScreenTypeAccepts, KindsByScreenType_ByTable) {
  struct Case {
    const char* screen_type;
    bool hercules, cga, ega, vga;
  };
  const Case cases[] = {
      {"hercules", true, false, false, false},
      {"cga", false, true, false, false},
      {"ega", false, true, true, false},
      {"vga", false, true, true, true},
      {"VGA", false, false, false, false},
      {"ega ", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const Case& c : cases) {
    // Names the screen type in each failure, since every row runs the same four checks.
    SCOPED_TRACE(c.screen_type);
    EXPECT_EQ(ScreenTypeAccepts(c.screen_type, AdapterKind::kHercules), c.hercules);
    EXPECT_EQ(ScreenTypeAccepts(c.screen_type, AdapterKind::kCga), c.cga);
    EXPECT_EQ(ScreenTypeAccepts(c.screen_type, AdapterKind::kEga), c.ega);
    EXPECT_EQ(ScreenTypeAccepts(c.screen_type, AdapterKind::kVga), c.vga);
  }
}

}  // namespace
}  // namespace zorivan
