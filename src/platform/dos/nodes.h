// Directory nodes: one host directory of a drive, linked to its parent up to
// the drive's root, holding a descriptor that every host call below it is
// relative to. The descriptors held at once are bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pc::dosfs {

class DescriptorBudget;

// An owned host file descriptor, closed when dropped.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }          // the descriptor, -1 when none
  bool valid() const { return fd_ >= 0; }  // whether one is held
  int Release();                           // gives the descriptor up without closing it

 private:
  int fd_ = -1;
};

// One directory of a drive. A path walk shares the chain it starts from
// instead of copying it, so a call costs the components it names, not the
// depth of the current directory. Which directory a node names never changes;
// its descriptor is opened when first needed (relative to its parent's) and
// may be closed by the budget and opened again.
class DirNode {
  struct Token {};  // only DirNode makes nodes

 public:
  explicit DirNode(Token) {}
  // The root of a drive at `host_path`.
  static std::shared_ptr<const DirNode> Root(std::string host_path,
                                             std::shared_ptr<DescriptorBudget> budget);
  // The subdirectory `host_name` of `parent` (nothing is opened yet).
  static std::shared_ptr<const DirNode> Child(const std::shared_ptr<const DirNode>& parent,
                                              std::string_view host_name);
  DirNode(const DirNode&) = delete;
  DirNode& operator=(const DirNode&) = delete;
  ~DirNode();

  const std::shared_ptr<const DirNode>& parent() const { return parent_; }  // nullptr at the root
  const std::string& host_name() const { return host_name_; }  // the name in the parent
  const std::string& host_path() const { return host_path_; }  // the whole host path
  // A hash of host_path(), made once: caches keyed by the path look it up
  // several times a call.
  std::size_t path_hash() const { return path_hash_; }

  // The directory's descriptor, opened (relative to the parent's) when not
  // open; -1 with errno when it cannot be. Readable (getdents) when
  // readable(); else it only serves *at calls. Valid until the next call
  // that may open another node's descriptor.
  int Fd() const;
  // Opens the descriptor afresh (the directory was removed, and perhaps made
  // again under the same name): relative to the parent, or by the whole path
  // when the parent no longer holds it. -1 with errno when it is gone.
  int Reopen() const;
  // Takes `fd`, a readable descriptor of this directory opened elsewhere and
  // read to its end, as its own (in place of any it held).
  void Adopt(UniqueFd fd) const;
  bool open() const { return fd_.valid(); }  // a descriptor is held
  // Counts the descriptors opened: a listing read through one descriptor
  // knows when another has taken its place.
  std::uint64_t generation() const { return generation_; }
  bool readable() const { return readable_; }
  // Whether the descriptor's read position is at the start of the
  // directory; a reader clears it.
  bool at_start() const { return at_start_; }
  void set_at_start(bool at_start) const { at_start_ = at_start; }

 private:
  friend class DescriptorBudget;
  int OpenHere() const;

  std::shared_ptr<const DirNode> parent_;
  std::string host_name_;
  std::string host_path_;
  std::size_t path_hash_ = 0;
  std::shared_ptr<DescriptorBudget> budget_;
  // Descriptor state: opening or closing it does not change what the node is.
  mutable UniqueFd fd_;
  mutable bool readable_ = false;
  mutable bool at_start_ = false;
  mutable std::uint64_t generation_ = 0;
  // The budget's list of nodes holding a descriptor runs through the nodes
  // themselves, so that opening one allocates nothing.
  mutable bool in_budget_ = false;
  mutable const DirNode* more_recent_ = nullptr;
  mutable const DirNode* less_recent_ = nullptr;
};
using DirRef = std::shared_ptr<const DirNode>;

// The directory descriptors of one Dos, least recently used closed first
// once more than kMaxOpen are held. A deep current directory keeps working:
// a node whose descriptor was closed opens it again from its parent's.
class DescriptorBudget {
 public:
  static constexpr std::size_t kMaxOpen = 128;
  // Records that `node` holds a descriptor now (and uses it).
  void Opened(const DirNode& node);
  // Marks `node` as the most recently used.
  void Used(const DirNode& node);
  // `node` gave its descriptor up (or is going).
  void Closed(const DirNode& node);
  std::size_t open_count() const { return open_count_; }

 private:
  void Unlink(const DirNode& node);
  void PushFront(const DirNode& node);

  // The nodes holding a descriptor, most recently used first.
  const DirNode* most_recent_ = nullptr;
  const DirNode* least_recent_ = nullptr;
  std::size_t open_count_ = 0;
};

}  // namespace pc::dosfs
