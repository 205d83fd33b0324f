/*
 * Keeps recent listings in a RecentCache keyed by the hash of the host path, and hands them out
 * through Get, Peek, Removed, Invalidate and Prepared. Get checks a cached listing against a fresh
 * status of the directory and reads it again when that fails. Prepared lets the next Get of the
 * same node skip that status. Any other call clears prepared_, so the skip holds only when Get
 * comes next.
 */
#include "platform/dos/listing_cache.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/dos/freshness.h"

namespace pc::dosfs {

ListingCache::Recent::Slot* ListingCache::Find(const DirNode& node) {
  // Hashes can collide, so the slot is confirmed by comparing host paths.
  return recent_.Find(node.path_hash(), [&](const Cached& cached) {
    return cached.listing->host_dir() == node.host_path();
  });
}

std::shared_ptr<Listing> ListingCache::Get(const DirRef& node, int& error_number) {
  // Taken and cleared first, so the unchecked use covers this one Get, whichever path it returns
  // by.
  const DirRef prepared = std::move(prepared_);
  prepared_.reset();
  struct stat st {};
  const struct stat* known = nullptr;
  if (Recent::Slot* found = Find(*node)) {
    if (prepared == node) {
      recent_.Use(*found);
      return found->item.listing;
    }
    // When no status can be taken, errno is returned and the cached listing is kept.
    if (!StatDirectory(*node, st)) {
      error_number = errno;
      return nullptr;
    }
    known = &st;
    if (found->item.listing->StillValid(*node, StampOf(st), CoarseNow())) {
      recent_.Use(*found);
      return found->item.listing;
    }
    // A stale listing is dropped so that the read below replaces it.
    recent_.Drop(*found);
  }
  std::shared_ptr<Listing> listing = Listing::Read(node, known, error_number);
  // Retried only when no status was taken here, that is, when nothing was cached for this node.
  if (!listing && error_number == ENOENT && known == nullptr) {
    // Removed since its descriptor was opened: what bears its name now.
    if (node->Reopen() < 0) {
      error_number = errno;
      return nullptr;
    }
    listing = Listing::Read(node, nullptr, error_number);
  }
  if (listing) recent_.Add(Cached{listing}, node->path_hash());
  return listing;
}

void ListingCache::Prepared(const DirRef& node, std::shared_ptr<Listing> listing) {
  if (Recent::Slot* old = Find(*node)) recent_.Drop(*old);
  const bool trusted = listing->trusted();
  recent_.Add(Cached{std::move(listing)}, node->path_hash());
  // An untrusted listing is judged on use like any cached one, so no skip is recorded for it.
  prepared_ = trusted ? node : nullptr;
}

std::shared_ptr<Listing> ListingCache::Peek(const DirRef& node) {
  prepared_.reset();
  Recent::Slot* found = Find(*node);
  if (found == nullptr) return nullptr;
  recent_.Use(*found);
  return found->item.listing;
}

void ListingCache::Removed(const std::shared_ptr<Listing>& listing, std::size_t index) {
  prepared_.reset();
  Recent::Slot* found = Find(*listing->node());
  if (found == nullptr) return;
  struct stat st {};
  const int fd = listing->node()->Fd();
  // Dropped when the cache holds another listing than the one changed, or when the directory's
  // status cannot be taken, since then the cached one cannot follow the removal.
  if (found->item.listing != listing || fd < 0 || fstat(fd, &st) != 0) {
    recent_.Drop(*found);
    return;
  }
  // A search in progress keeps the entries it found: the cache takes a copy.
  if (listing->held()) found->item.listing = listing->Copy();
  // The status just taken becomes the stamp the changed listing is judged by.
  found->item.listing->Remove(index, st);
  recent_.Recount(*found);
}

void ListingCache::Invalidate(const DirNode& node) {
  prepared_.reset();
  if (Recent::Slot* found = Find(node)) recent_.Drop(*found);
}

}  // namespace pc::dosfs
