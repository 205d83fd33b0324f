/*
 * Directory nodes open their descriptors lazily and share one budget that keeps them in a
 * least-recently-used list threaded through the nodes. Fd returns a held descriptor after marking
 * it used, or calls OpenHere, which first takes the parent's descriptor (possibly opening
 * ancestors in turn) and opens relative to it. Every fresh descriptor goes through Opened, which
 * puts the node at the front and closes the least recent beyond kMaxOpen. Reopen, Adopt and the
 * destructor take the node out of the list before its descriptor is replaced or dropped, so the
 * count matches the nodes listed.
 */
#include "platform/dos/nodes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "platform/dos/listing.h"

namespace pc::dosfs {

// The self check keeps a self-move from closing the very descriptor it would then keep.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

// Leaves this object at -1, so its destructor closes nothing.
int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

// A root has no parent, so OpenHere always opens it by its whole path relative to the working
// directory.
DirRef DirNode::Root(std::string host_path, std::shared_ptr<DescriptorBudget> budget) {
  auto root = std::make_shared<DirNode>(Token{});
  root->host_path_ = std::move(host_path);
  root->path_hash_ = std::hash<std::string_view>()(root->host_path_);
  root->budget_ = std::move(budget);
  return root;
}

// The child shares the parent's budget, and its path hash is computed once here.
DirRef DirNode::Child(const DirRef& parent, std::string_view host_name) {
  auto node = std::make_shared<DirNode>(Token{});
  node->parent_ = parent;
  node->host_name_ = host_name;
  node->host_path_ = JoinHost(parent->host_path_, host_name);
  node->path_hash_ = std::hash<std::string_view>()(node->host_path_);
  node->budget_ = parent->budget_;
  return node;
}

// A listed node must leave the list, or its neighbours would keep pointers to freed memory.
DirNode::~DirNode() {
  if (in_budget_) budget_->Closed(*this);
}

int DirNode::Fd() const {
  if (fd_.valid()) {
    budget_->Used(*this);
    return fd_.get();
  }
  // Not held, never opened or closed by the budget: opened now, which may reopen ancestors first.
  return OpenHere();
}

// Leaving the list before the old descriptor is dropped keeps open_count_ equal to the nodes
// listed.
int DirNode::Reopen() const {
  if (in_budget_) budget_->Closed(*this);
  fd_ = UniqueFd();
  return OpenHere();
}

void DirNode::Adopt(UniqueFd fd) const {
  if (in_budget_) budget_->Closed(*this);
  fd_ = std::move(fd);
  // The adopted descriptor was read to its end, so the read position is not at the start; the new
  // generation tells listings read through the old descriptor that it was replaced.
  readable_ = true;
  at_start_ = false;
  ++generation_;
  budget_->Opened(*this);
}

int DirNode::OpenHere() const {
  // Read access for getdents; a directory that may be searched but not read
  // still serves *at calls through an O_PATH descriptor.
  const auto open_at = [this](int at, const char* name) {
    int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    readable_ = fd >= 0;
    // readable_ reflects only the O_RDONLY attempt, so an O_PATH fallback leaves it false.
    if (fd < 0 && errno == EACCES) fd = openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
  };
  int fd = -1;
  const int parent_fd = parent_ ? parent_->Fd() : -1;
  if (parent_fd >= 0) fd = open_at(parent_fd, host_name_.c_str());
  // No parent descriptor, or the parent was removed (and perhaps made again):
  // the whole path names what is there now.
  if (fd < 0 && (parent_fd < 0 || errno == ENOENT)) fd = open_at(AT_FDCWD, host_path_.c_str());
  // Nothing is recorded on failure; errno is left from the last openat.
  if (fd < 0) return -1;
  fd_ = UniqueFd(fd);
  at_start_ = true;
  ++generation_;
  budget_->Opened(*this);
  return fd;
}

// A null neighbour means the node is at that end, so the list's head or tail pointer is updated
// instead.
void DescriptorBudget::Unlink(const DirNode& node) {
  (node.more_recent_ ? node.more_recent_->less_recent_ : most_recent_) = node.less_recent_;
  (node.less_recent_ ? node.less_recent_->more_recent_ : least_recent_) = node.more_recent_;
  node.more_recent_ = nullptr;
  node.less_recent_ = nullptr;
}

void DescriptorBudget::PushFront(const DirNode& node) {
  node.more_recent_ = nullptr;
  node.less_recent_ = most_recent_;
  (most_recent_ ? most_recent_->more_recent_ : least_recent_) = &node;
  most_recent_ = &node;
}

void DescriptorBudget::Opened(const DirNode& node) {
  PushFront(node);
  node.in_budget_ = true;
  ++open_count_;
  // Example: with 128 held, a 129th open closes the least recent node's descriptor and the count
  // returns to 128; that node stays valid and reopens on its next Fd.
  while (open_count_ > kMaxOpen) {
    const DirNode& oldest = *least_recent_;
    Unlink(oldest);
    --open_count_;
    oldest.in_budget_ = false;
    oldest.fd_ = UniqueFd();
  }
}

void DescriptorBudget::Used(const DirNode& node) {
  // Nothing to move when the node holds no listed descriptor or is already first.
  if (!node.in_budget_ || most_recent_ == &node) return;
  Unlink(node);
  PushFront(node);
}

void DescriptorBudget::Closed(const DirNode& node) {
  // Tolerates nodes not listed, so Reopen, Adopt and the destructor may call it unconditionally.
  if (!node.in_budget_) return;
  Unlink(node);
  --open_count_;
  node.in_budget_ = false;
}

}  // namespace pc::dosfs
