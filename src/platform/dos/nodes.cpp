#include "platform/dos/nodes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/listing.h"

namespace pc::dosfs {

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

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

DirRef DirNode::Root(std::string host_path, std::shared_ptr<DescriptorBudget> budget) {
  std::shared_ptr<DirNode> root(new DirNode());
  root->host_path_ = std::move(host_path);
  root->budget_ = std::move(budget);
  return root;
}

DirRef DirNode::Child(const DirRef& parent, const std::string& host_name) {
  std::shared_ptr<DirNode> node(new DirNode());
  node->parent_ = parent;
  node->host_name_ = host_name;
  node->host_path_ = JoinHost(parent->host_path_, host_name);
  node->budget_ = parent->budget_;
  return node;
}

DirNode::~DirNode() {
  if (in_budget_) budget_->Closed(*this);
}

int DirNode::Fd() const {
  if (fd_.valid()) {
    budget_->Used(*this);
    return fd_.get();
  }
  return OpenHere();
}

int DirNode::Reopen() const {
  if (in_budget_) budget_->Closed(*this);
  fd_ = UniqueFd();
  return OpenHere();
}

int DirNode::OpenHere() const {
  // Read access for getdents; a directory that may be searched but not read
  // still serves *at calls through an O_PATH descriptor.
  const auto open_at = [this](int at, const char* name) {
    int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    readable_ = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
  };
  int fd = -1;
  const int parent_fd = parent_ ? parent_->Fd() : -1;
  if (parent_fd >= 0) fd = open_at(parent_fd, host_name_.c_str());
  // No parent descriptor, or the parent was removed (and perhaps made again):
  // the whole path names what is there now.
  if (fd < 0 && (parent_fd < 0 || errno == ENOENT)) fd = open_at(AT_FDCWD, host_path_.c_str());
  if (fd < 0) return -1;
  fd_ = UniqueFd(fd);
  at_start_ = true;
  ++generation_;
  budget_->Opened(*this);
  return fd;
}

void DescriptorBudget::Opened(const DirNode& node) {
  open_.push_front(&node);
  node.budget_position_ = open_.begin();
  node.in_budget_ = true;
  while (open_.size() > kMaxOpen) {
    const DirNode* oldest = open_.back();
    open_.pop_back();
    oldest->in_budget_ = false;
    oldest->fd_ = UniqueFd();
  }
}

void DescriptorBudget::Used(const DirNode& node) {
  if (node.in_budget_) open_.splice(open_.begin(), open_, node.budget_position_);
}

void DescriptorBudget::Closed(const DirNode& node) {
  if (!node.in_budget_) return;
  open_.erase(node.budget_position_);
  node.in_budget_ = false;
}

}  // namespace pc::dosfs
