// Recent listings by host directory, reused while the directory is unchanged
// (see Freshness): its status is taken once a call, from the node's
// descriptor.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/dos/listing.h"
#include "platform/dos/nodes.h"
#include "platform/dos/recent_cache.h"

namespace pc::dosfs {

class ListingCache {
 public:
  // A tree walk resolves every ancestor of the directory it lists on each
  // search, so the ancestors must stay; the entry budget bounds the memory
  // (the newest listing is kept whatever its size).
  static constexpr std::size_t kMaxListings = 64;
  static constexpr std::size_t kMaxEntries = 100'000;

  // The listing of `node`'s directory; nullptr with `error_number` when it is
  // gone or unreadable (EACCES: searchable, not readable).
  std::shared_ptr<Listing> Get(const DirRef& node, int& error_number);
  // The cached listing of `node`'s directory, as it is, nothing checked
  // (it counts as used).
  std::shared_ptr<Listing> Peek(const DirRef& node);
  // Entry `index` of `listing` was removed through DOS: the cached listing
  // follows (changed in place, or a changed copy when a search holds it).
  void Removed(const std::shared_ptr<Listing>& listing, std::size_t index);
  // Forgets the listing of `node`'s directory.
  void Invalidate(const DirNode& node);
  // Keeps `listing` (read ahead, just checked against `node`'s directory) as
  // if the next Get of `node` had read it: when the listing is trusted, that
  // Get takes no status; otherwise it is judged on use as any cached one (a
  // change in the read's own tick could carry the same stamp).
  void Prepared(const DirRef& node, std::shared_ptr<Listing> listing);

 private:
  // What the cache keeps of a listing.
  struct Cached {
    std::shared_ptr<Listing> listing;
    std::size_t size() const { return listing->size(); }
    bool held() const { return listing->held(); }
  };
  using Recent = RecentCache<Cached, kMaxListings>;
  // The slot of `node`'s directory, by its host path, or nullptr.
  Recent::Slot* Find(const DirNode& node);

  Recent recent_{kMaxEntries};
  // The node whose next Get uses its listing unchecked (see Prepared); any
  // other call forgets it.
  DirRef prepared_;
};

}  // namespace pc::dosfs
