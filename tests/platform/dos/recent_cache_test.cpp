// The listings cache's policy with made-up items: which are kept, which
// dropped, within the number of items and the entry budget.
#include "platform/dos/recent_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>

namespace pc::dosfs {
namespace {

// An item: a name, a number of entries, and whether a search holds it.
struct Item {
  std::string name;
  std::size_t entries = 0;
  std::shared_ptr<bool> held_flag = std::make_shared<bool>(false);
  std::size_t size() const { return entries; }
  bool held() const { return *held_flag; }
};



template <std::size_t kMaxItems>
using Cache = RecentCache<Item, kMaxItems>;

// Few hashes, so that items share them and probe runs form in the index.
std::size_t HashOf(const std::string& name) { return std::hash<std::string>()(name) % 5; }

class RecentCacheTest : public ::testing::Test {
 protected:
  // Adds an item named `name` of `entries` entries.
  template <typename AnyCache>
  void Add(AnyCache& cache, const std::string& name, std::size_t entries = 1, bool held = false) {
    Item item{name, entries};
    *item.held_flag = held;
    cache.Add(std::move(item), HashOf(name));
  }
  template <typename AnyCache>
  static typename AnyCache::Slot* Find(AnyCache& cache, const std::string& name) {
    return cache.Find(HashOf(name), [&](const Item& item) { return item.name == name; });
  }
  // The names kept, in name order.
  template <typename AnyCache>
  static std::set<std::string> Kept(const AnyCache& cache) {
    std::set<std::string> names;
    for (const auto& slot : cache.slots()) names.insert(slot.item.name);
    return names;
  }
};

TEST_F(RecentCacheTest, OverTheItemLimit_TheLeastRecentlyUsedGoes) {
  Cache<3> cache(1000);
  Add(cache, "a");
  Add(cache, "b");
  Add(cache, "c");
  cache.Use(*Find(cache, "a"));
  Add(cache, "d");
  EXPECT_EQ(Kept(cache), (std::set<std::string>{"a", "c", "d"}));
  Add(cache, "e");
  EXPECT_EQ(Kept(cache), (std::set<std::string>{"a", "d", "e"}));
  EXPECT_EQ(Find(cache, "b"), nullptr);
}

// Items of one hash are told apart by the comparison.
TEST_F(RecentCacheTest, SameHash_FoundByTheComparison) {
  Cache<4> cache(1000);
  cache.Add(Item{"x", 1}, 5);
  cache.Add(Item{"y", 2}, 5);
  const auto named = [](const char* name) {
    return [name](const Item& item) { return item.name == name; };
  };
  ASSERT_NE(cache.Find(5, named("y")), nullptr);
  EXPECT_EQ(cache.Find(5, named("y"))->item.entries, 2u);
  EXPECT_EQ(cache.Find(5, named("z")), nullptr);
  EXPECT_EQ(cache.Find(6, named("x")), nullptr);
}

// A held item stays alive anyway: it is passed over once, as if just used,
// and the next least recently used goes instead.
TEST_F(RecentCacheTest, HeldItem_GetsASecondChance) {
  Cache<2> cache(1000);
  Add(cache, "walk level", 1, true);
  Add(cache, "other");
  Add(cache, "newest");
  EXPECT_EQ(Kept(cache), (std::set<std::string>{"walk level", "newest"}));
  // Its chance counted as a use: "newest" is now the older one.
  *Find(cache, "walk level")->item.held_flag = false;
  Add(cache, "next");
  EXPECT_EQ(Kept(cache), (std::set<std::string>{"walk level", "next"}));
  // No longer held, it goes as any other.
  Add(cache, "last");
  EXPECT_EQ(Kept(cache), (std::set<std::string>{"next", "last"}));
}

// Chances are bounded: when everything is held the limit still holds, and
// the newest stays.
TEST_F(RecentCacheTest, EverythingHeld_LimitStillKept) {
  Cache<3> cache(1000);
  for (int i = 0; i < 10; ++i) Add(cache, "held" + std::to_string(i), 1, true);
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_NE(Find(cache, "held9"), nullptr);
}

TEST_F(RecentCacheTest, EntryBudget_DropsUntilWithinAndKeepsTheNewestWhateverItsSize) {
  const struct {
    const char* name;
    std::vector<std::size_t> sizes;  // added in order, named "0", "1"...
    std::set<std::string> kept;
  } cases[] = {
      {"within the budget", {30, 30, 40}, {"0", "1", "2"}},
      {"one over", {30, 30, 41}, {"1", "2"}},
      {"the newest takes several", {30, 30, 30, 90}, {"3"}},
      {"the newest alone over the budget", {10, 500}, {"1"}},
  };
  for (const auto& c : cases) {
    Cache<10> cache(100);
    for (std::size_t i = 0; i < c.sizes.size(); ++i) Add(cache, std::to_string(i), c.sizes[i]);
    EXPECT_EQ(Kept(cache), c.kept) << c.name;
  }
}

TEST_F(RecentCacheTest, Recount_FollowsAnItemThatChangedItsSize) {
  Cache<10> cache(100);
  Add(cache, "a", 60);
  auto* a = Find(cache, "a");
  a->item.entries = 20;
  cache.Recount(*a);
  EXPECT_EQ(cache.entries(), 20u);
  Add(cache, "b", 80);  // fits only because "a" was recounted
  EXPECT_EQ(Kept(cache), (std::set<std::string>{"a", "b"}));
}

// Random adds, uses, drops and recounts: the count of entries is always the
// sum over the items kept, the limits hold, and the item just added is kept.
TEST_F(RecentCacheTest, RandomUse_CountsAndLimitsHold) {
  Cache<8> cache(200);
  std::mt19937 random(11);
  for (int step = 0; step < 5000; ++step) {
    const std::string name = std::to_string(random() % 20);
    auto* slot = Find(cache, name);
    switch (random() % 4) {
      case 0:
        if (slot == nullptr) {
          Add(cache, name, random() % 60, random() % 3 == 0);
          ASSERT_NE(Find(cache, name), nullptr);
        }
        break;
      case 1:
        if (slot != nullptr) cache.Drop(*slot);
        break;
      case 2:
        if (slot != nullptr) {
          slot->item.entries = random() % 60;
          cache.Recount(*slot);
        }
        break;
      default:
        if (slot != nullptr) cache.Use(*slot);
    }
    std::size_t sum = 0;
    for (const auto& kept : cache.slots()) sum += kept.item.entries;
    ASSERT_EQ(cache.entries(), sum);
    ASSERT_LE(cache.size(), 8u);
  }
}

}  // namespace
}  // namespace pc::dosfs
