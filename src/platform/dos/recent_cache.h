// The policy of the listings cache, apart from any file system: a few items
// kept by recency, each found by a hash and a comparison, within a number of
// items and a budget of entries.
//
//   RecentCache<Cached, 64> cache(100'000);  // 64 items, 100,000 entries
//   if (auto* slot = cache.Find(hash, same)) cache.Use(*slot); else cache.Add(item, hash);
//
// `Item` tells its number of entries (`std::size_t size() const`) and whether
// someone besides the cache holds it (`bool held() const`).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pc::dosfs {

template <typename Item, std::size_t kMaxItems>
class RecentCache {
 public:
  // One kept item.
  struct Slot {
    Item item;
    std::size_t hash = 0;     // the hash it is found by
    std::size_t entries = 0;  // item.size() when last counted
    std::uint64_t used = 0;   // when last used, by the count of uses
  };

  // At most kMaxItems items and `max_entries` entries of all items are
  // kept, but the newest always stays.
  explicit RecentCache(std::size_t max_entries) : max_entries_(max_entries) {
    slots_.reserve(kMaxItems + 1);
  }

  // The slot with this hash whose item `same(item)` accepts, or nullptr.
  template <typename Same>
  Slot* Find(std::size_t hash, const Same& same) {
    for (std::size_t at = hash & kMask; index_[at] != 0; at = (at + 1) & kMask) {
      Slot& slot = slots_[index_[at] - 1];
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
    std::size_t at = hash & kMask;
    while (index_[at] != 0) at = (at + 1) & kMask;
    index_[at] = static_cast<std::uint8_t>(slots_.size());
    Trim();
  }
  // `slot`'s item changed its number of entries (or was replaced).
  void Recount(Slot& slot) {
    entries_ -= slot.entries;
    slot.entries = slot.item.size();
    entries_ += slot.entries;
  }
  // Forgets `slot`'s item. A slot found before is no longer valid.
  void Drop(Slot& slot) {
    entries_ -= slot.entries;
    const std::size_t number = static_cast<std::size_t>(&slot - slots_.data());
    Unindex(IndexPosition(number));
    const std::size_t last = slots_.size() - 1;
    if (number != last) {
      index_[IndexPosition(last)] = static_cast<std::uint8_t>(number + 1);
      slot = std::move(slots_[last]);
    }
    slots_.pop_back();
  }

  std::size_t size() const { return slots_.size(); }         // items kept
  std::size_t entries() const { return entries_; }           // their entries
  const std::vector<Slot>& slots() const { return slots_; }  // in no order

 private:
  // The slots are kept in no order, found through a small open-addressing
  // index of slot numbers (+ 1; 0 = free) on their hashes, so that adding and
  // dropping an item allocates nothing. (A plain scan of the slots' hashes
  // took more instructions on a tree walk, which looks a directory up several
  // times a call.) The index is kept under half full, so probe runs stay
  // short; one more slot than kMaxItems is held while an item is added.
  static constexpr std::size_t kIndexSize = std::bit_ceil(2 * (kMaxItems + 1) + 1);
  static constexpr std::size_t kMask = kIndexSize - 1;
  static_assert(std::has_single_bit(kIndexSize), "the index wraps by a mask");
  static_assert(kIndexSize > 2 * (kMaxItems + 1), "the index stays under half full");
  static_assert(kMaxItems + 1 <= 255, "a slot number + 1 fits a byte");

  // The position in `index_` of slot `slot`.
  std::size_t IndexPosition(std::size_t slot) const {
    std::size_t at = slots_[slot].hash & kMask;
    while (index_[at] != slot + 1) at = (at + 1) & kMask;
    return at;
  }
  // Empties position `position` of `index_`, moving later entries of its
  // probe run back.
  void Unindex(std::size_t position) {
    std::size_t hole = position;
    for (std::size_t next = (hole + 1) & kMask; index_[next] != 0; next = (next + 1) & kMask) {
      // An entry whose own position lies at or before the hole (going round)
      // moves into it.
      const std::size_t home = slots_[index_[next] - 1].hash & kMask;
      if (((next - home) & kMask) >= ((next - hole) & kMask)) {
        index_[hole] = index_[next];
        hole = next;
      }
    }
    index_[hole] = 0;
  }

  // While over a limit, the least recently used goes first. An item someone
  // else holds stays alive anyway, so it gets a second chance, once, as if
  // just used: a tree walk holds the listing of every directory it is inside
  // and needs each again to enter the next subdirectory. The newest always
  // stays.
  void Trim() {
    const std::uint64_t newest = uses_;
    std::size_t chances = slots_.size();
    while (slots_.size() > 1 && (slots_.size() > kMaxItems || entries_ > max_entries_)) {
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

  std::size_t max_entries_ = 0;
  std::vector<Slot> slots_;
  std::array<std::uint8_t, kIndexSize> index_{};
  std::uint64_t uses_ = 0;
  std::size_t entries_ = 0;  // entries of all items kept
};

}  // namespace pc::dosfs
