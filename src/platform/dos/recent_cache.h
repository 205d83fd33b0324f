// The policy of the listings cache, apart from any file system: a few items
// kept by recency, each found by a hash and a comparison, within a number of
// items and a budget of entries.
//
//   RecentCache<Cached> cache({.max_items = 64, .max_entries = 100'000});
//   if (auto* slot = cache.Find(hash, same)) cache.Use(*slot); else cache.Add(item, hash);
//
// `Item` tells its number of entries (`std::size_t size() const`) and whether
// someone besides the cache holds it (`bool held() const`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pc::dosfs {

template <typename Item>
class RecentCache {
 public:
  struct Limits {
    std::size_t max_items = 0;    // items kept at most (the newest always stays)
    std::size_t max_entries = 0;  // entries of all items kept at most (the newest always stays)
  };
  // One kept item.
  struct Slot {
    Item item;
    std::size_t hash = 0;     // the hash it is found by
    std::size_t entries = 0;  // item.size() when last counted
    std::uint64_t used = 0;   // when last used, by the count of uses
  };

  explicit RecentCache(Limits limits) : limits_(limits) { slots_.reserve(limits.max_items + 1); }

  // The slot with this hash whose item `same(item)` accepts, or nullptr. A
  // plain scan of the hashes: the slots are few, and adding or dropping one
  // allocates nothing.
  template <typename Same>
  Slot* Find(std::size_t hash, const Same& same) {
    for (Slot& slot : slots_) {
      if (slot.hash == hash && same(slot.item)) return &slot;
    }
    return nullptr;
  }
  // Marks `slot` as the most recently used.
  void Use(Slot& slot) { slot.used = ++uses_; }
  // Keeps `item` as the most recently used, then drops what the limits ask
  // (see Trim). A slot found before is no longer valid.
  void Add(Item item, std::size_t hash) {
    const std::size_t entries = item.size();
    entries_ += entries;
    slots_.push_back(Slot{std::move(item), hash, entries, ++uses_});
    Trim();
  }
  // `slot`'s item changed its number of entries (or was replaced by `item`).
  void Recount(Slot& slot) {
    entries_ -= slot.entries;
    slot.entries = slot.item.size();
    entries_ += slot.entries;
  }
  // Forgets `slot`'s item. A slot found before is no longer valid.
  void Drop(Slot& slot) {
    entries_ -= slot.entries;
    if (&slot != &slots_.back()) slot = std::move(slots_.back());
    slots_.pop_back();
  }

  std::size_t size() const { return slots_.size(); }      // items kept
  std::size_t entries() const { return entries_; }        // their entries
  const std::vector<Slot>& slots() const { return slots_; }  // in no order

 private:
  // While over a limit, the least recently used goes first. An item someone
  // else holds stays alive anyway, so it gets a second chance, once, as if
  // just used: a tree walk holds the listing of every directory it is inside
  // and needs each again to enter the next subdirectory. The newest always
  // stays.
  void Trim() {
    const std::uint64_t newest = uses_;
    std::size_t chances = slots_.size();
    while (slots_.size() > 1 &&
           (slots_.size() > limits_.max_items || entries_ > limits_.max_entries)) {
      Slot* least = nullptr;
      for (Slot& slot : slots_) {
        if (slot.used != newest && (least == nullptr || slot.used < least->used)) least = &slot;
      }
      if (chances > 0 && least->item.held()) {
        --chances;
        Use(*least);
        continue;
      }
      Drop(*least);
    }
  }

  Limits limits_;
  std::vector<Slot> slots_;
  std::uint64_t uses_ = 0;
  std::size_t entries_ = 0;  // entries of all items kept
};

}  // namespace pc::dosfs
