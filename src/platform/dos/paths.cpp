// Drives, paths and directories: taking DOS paths apart, the current drive and
// directories, change directory, delete, and host paths for tools.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/dos/dos.h"
#include "platform/dos/dos_impl.h"
#include "platform/dos/listing.h"
#include "platform/dos/names.h"
#include "platform/runtime/runtime.h"

namespace pc {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string NormalizeRoot(const std::string& dir) {
  std::string out = std::filesystem::path(dir).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out.empty() ? "/" : out;
}

// The host names below `root` that lead to `path`, when `path` lies under it.
std::optional<std::vector<std::string>> ComponentsUnder(const std::string& root,
                                                        const std::string& path) {
  std::string_view rest(path);
  if (root != "/") {
    if (rest.substr(0, root.size()) != root) return std::nullopt;
    rest.remove_prefix(root.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
  }
  std::vector<std::string> parts;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return parts;
}

}  // namespace

bool Dos::Impl::Mapped(int drive) const {
  return drive >= 0 && drive < kDriveCount && roots[drive] != nullptr;
}

std::optional<Dos::Impl::Found> Dos::Impl::LookUpIn(std::shared_ptr<dosfs::Listing> listing,
                                                    int error_number, const DirRef& dir,
                                                    std::string_view component) {
  // A directory that may be searched but not read still yields a name typed
  // exactly.
  if (!listing && error_number == EACCES) listing = dosfs::Listing::ReadOne(dir, component);
  if (!listing) return std::nullopt;
  const std::optional<std::size_t> index = listing->LookUp(component);
  if (!index) return std::nullopt;
  return Found{std::move(listing), *index};
}

std::optional<Dos::Impl::Found> Dos::Impl::LookUp(const DirRef& dir, std::string_view component) {
  int error_number = 0;
  std::shared_ptr<dosfs::Listing> listing = listings.Get(dir, error_number);
  return LookUpIn(std::move(listing), error_number, dir, component);
}

bool Dos::Impl::Exists(const DirNode& dir) {
  struct stat st {};
  return dosfs::StatDirectory(dir, st);
}

bool Dos::Impl::Enter(Place& place, std::string_view component) {
  place.dir_checked = false;
  if (component == ".") return true;
  if (component == "..") {
    if (!place.dir->parent()) return false;  // ".." never leaves a drive's root
    place.dir = place.dir->parent();
    // The parent of a directory that was there: an open node of the chain.
    place.dir_checked = true;
    return true;
  }
  if (dosname::HasWildcard(component)) return false;
  // A subdirectory under the name the directory's listing shows is opened
  // from the parent's descriptor straight away; the open tells that it is
  // still there. Anything else, or a failed open, looks the name up in a
  // listing checked against the host.
  if (std::shared_ptr<dosfs::Listing> listed = listings.Peek(place.dir)) {
    if (const std::optional<std::size_t> index = listed->FindShortName(component)) {
      const dosfs::HostEntry& entry = listed->entry(*index);
      if ((entry.attribute & attr::kDirectory) != 0) {
        DirRef child = DirNode::Child(place.dir, listed->HostName(*index));
        if (read_ahead) TakeReadAhead(place.dir, child);
        if (child->Fd() >= 0) {
          place.dir = std::move(child);
          place.dir_checked = true;
          return true;
        }
      }
    }
  }
  const std::optional<Found> found = LookUp(place.dir, component);
  if (!found || (found->entry().attribute & attr::kDirectory) == 0) return false;
  DirRef child = DirNode::Child(place.dir, found->host_name());
  if (read_ahead) TakeReadAhead(place.dir, child);
  place.dir = std::move(child);
  return true;
}

void Dos::Impl::TakeReadAhead(const DirRef& parent, const DirRef& child) {
  std::optional<dosfs::AheadListing> ahead = read_ahead->Take(child->host_path());
  if (!ahead) return;
  // What the name leads to now, as the child's own open would find it: the
  // directory read, unchanged since its status was taken after the read. A
  // listing with links is read again when used, as the cache would.
  struct stat now {};
  const int parent_fd = parent->Fd();
  if (parent_fd < 0 || fstatat(parent_fd, child->host_name().c_str(), &now, 0) != 0 ||
      !(dosfs::StampOf(now) == dosfs::StampOf(ahead->status)) || ahead->listing->has_links()) {
    ++read_ahead_refused;
    return;
  }
  const dosfs::DirectoryStamp stamp = dosfs::StampOf(now);
  child->Adopt(std::move(ahead->fd));
  ahead->listing->Attach(child, stamp, ahead->read_at);
  listings.Prepared(child, std::move(ahead->listing));
}

int Dos::Impl::Locate(std::string_view path, Walk walk, Place& place) {
  path = path.substr(0, path.find('\0'));  // a DOS path ends at a zero byte
  int drive = current_drive;
  if (path.size() >= 2 && path[1] == ':') {
    if (!IsDriveLetter(path[0])) return error::kInvalidDrive;
    drive = (path[0] & ~0x20) - 'A';
    path.remove_prefix(2);
  }
  if (!Mapped(drive)) return error::kInvalidDrive;
  place.drive = drive;
  place.names_nothing = path.empty();
  const bool absolute = !path.empty() && IsSeparator(path.front());
  place.dir = absolute ? roots[drive] : current[drive];
  place.dir_checked = false;
  const bool trailing_separator = !path.empty() && IsSeparator(path.back());
  // The components, walked as they are met; the last one is kept back when
  // the walk stops before it.
  place.last.clear();
  std::string_view pending;
  bool has_pending = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    if (i > start) {
      if (has_pending && !Enter(place, pending)) return error::kPathNotFound;
      pending = path.substr(start, i - start);
      has_pending = true;
    }
    start = i + 1;
  }
  if (!has_pending) return 0;
  if (walk == Walk::kAllButLast && !trailing_separator) {
    place.last = pending;
    return 0;
  }
  return Enter(place, pending) ? 0 : error::kPathNotFound;
}

DirEntry DotEntry(const DirNode& dir, std::string_view which) {
  DirEntry entry;
  struct stat st {};
  const int fd = dir.Fd();
  if (fd >= 0 && fstat(fd, &st) == 0) {
    dosfs::EntryDetails details;
    dosfs::FillDetails(st, details);
    entry.attribute = details.attribute;
    entry.time = details.time;
    entry.date = details.date;
    entry.size = details.size;
    entry.id = details.id;
  }
  entry.attribute |= attr::kDirectory;
  entry.name = std::string(which);
  return entry;
}

std::string Dos::Impl::ShortNameIn(const DirRef& dir, const std::string& host_name) {
  int error_number = 0;
  if (auto listing = listings.Get(dir, error_number)) {
    if (auto index = listing->FindHostName(host_name)) {
      return std::string(listing->ShortNameOf(*index).view());
    }
  }
  // Gone from the host, or unreadable: the name as it would show alone.
  const std::string_view alone[] = {host_name};
  return dosname::AssignShortNames(alone).front();
}

Dos::Dos(DriveMap drives) : impl_(std::make_shared<Impl>()) {
  Impl& dos = *impl_;
  const auto make_root = [&](std::string host_path) {
    return DirNode::Root(std::move(host_path), dos.descriptors);
  };
  for (const auto& [drive, dir] : drives) {
    if (drive >= 0 && drive < kDriveCount && !dir.empty()) {
      dos.roots[drive] = make_root(NormalizeRoot(dir));
    }
  }
  if (!dos.roots[kDriveC]) dos.roots[kDriveC] = make_root(std::string(1, '/'));
  dos.current = dos.roots;
  std::error_code error;
  const std::string cwd = std::filesystem::current_path(error).string();
  if (error) return;
  std::optional<int> holding_cwd;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    if (!dos.roots[drive]) continue;
    const std::string& root = dos.roots[drive]->host_path();
    auto parts = ComponentsUnder(root, cwd);
    if (!parts) {
      // The host names its current directory by the resolved path.
      const auto resolved = std::filesystem::weakly_canonical(root, error);
      if (!error) parts = ComponentsUnder(NormalizeRoot(resolved.string()), cwd);
    }
    if (!parts) continue;
    for (const std::string& part : *parts) {
      dos.current[drive] = DirNode::Child(dos.current[drive], part);
    }
    if (!holding_cwd || drive == kDriveC) holding_cwd = drive;
  }
  dos.current_drive = holding_cwd.value_or(kDriveC);
}

int Dos::Delete(std::string_view path) {
  Impl& dos = *impl_;
  Impl::Place place;
  if (dos.Locate(path, Impl::Walk::kAllButLast, place) != 0) return error::kPathNotFound;
  const std::string& last = place.last;
  if (last.empty()) return place.names_nothing ? error::kFileNotFound : error::kAccessDenied;
  if (last == "..") return place.dir->parent() ? error::kAccessDenied : error::kPathNotFound;
  if (last == ".") return error::kAccessDenied;
  if (dosname::HasWildcard(last)) return error::kPathNotFound;
  std::optional<Impl::Found> found = dos.LookUp(place.dir, last);
  if (!found) return error::kFileNotFound;
  if (found->entry().attribute & attr::kDirectory) return error::kAccessDenied;
  const std::size_t index = found->index;
  const std::string host_name(found->host_name());
  const int dir_fd = found->listing->node()->Fd();
  if (dir_fd < 0) return error::kFileNotFound;
  // Checked afresh: Linux would unlink a file its owner may not write, DOS
  // refuses to delete a read-only file.
  struct stat st {};
  if (fstatat(dir_fd, host_name.c_str(), &st, 0) == 0 &&
      (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0)) {
    return error::kAccessDenied;
  }
  const int result = unlinkat(dir_fd, host_name.c_str(), 0);
  const int error_number = errno;
  if (result == 0) {
    // The listing follows the change instead of being read again.
    std::shared_ptr<dosfs::Listing> listing = std::move(found->listing);
    found.reset();
    dos.listings.Removed(listing, index);
    return 0;
  }
  dos.listings.Invalidate(*place.dir);
  return (error_number == ENOENT || error_number == ENOTDIR) ? error::kFileNotFound
                                                             : error::kAccessDenied;
}

int Dos::ChangeDirectory(std::string_view path) {
  Impl& dos = *impl_;
  Impl::Place place;
  if (dos.Locate(path, Impl::Walk::kAll, place) != 0) return error::kPathNotFound;
  if (place.names_nothing) {
    // "C:" alone names C:'s current directory; an empty path names nothing.
    const std::string_view cut = path.substr(0, path.find('\0'));
    return cut.empty() ? error::kPathNotFound : 0;
  }
  // A directory just opened is there; any other (".", the root, one found
  // by a lookup) is looked at through its descriptor.
  if (!place.dir_checked && !Impl::Exists(*place.dir)) return error::kPathNotFound;
  dos.current[place.drive] = std::move(place.dir);
  return 0;
}

void Dos::SetCurrentDrive(int drive) {
  if (impl_->Mapped(drive)) impl_->current_drive = drive;
}

int Dos::CurrentDrive() const { return impl_->current_drive; }

bool Dos::DriveExists(int drive) const { return impl_->Mapped(drive); }

DosResult<std::string> Dos::CurrentDirectory(int drive) const {
  Impl& dos = *impl_;
  const int index = drive == 0 ? dos.current_drive : drive - 1;
  if (!dos.Mapped(index)) return {error::kInvalidDrive, ""};
  std::vector<const DirNode*> chain;
  for (const DirNode* node = dos.current[index].get(); node->parent();
       node = node->parent().get()) {
    chain.push_back(node);
  }
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path += '\\';
    path += dos.ShortNameIn((*it)->parent(), (*it)->host_name());
  }
  return {0, path};
}

std::optional<std::string> Dos::HostPath(std::string_view path) const {
  Impl& dos = *impl_;
  Impl::Place place;
  if (dos.Locate(path, Impl::Walk::kAllButLast, place) != 0) return std::nullopt;
  const std::string& last = place.last;
  std::string host;
  if (last.empty() || last == ".") {
    host = place.dir->host_path();
  } else if (last == "..") {
    if (!place.dir->parent()) return std::nullopt;
    host = place.dir->parent()->host_path();
  } else if (dosname::HasWildcard(last)) {
    return std::nullopt;
  } else {
    const std::optional<Impl::Found> found = dos.LookUp(place.dir, last);
    if (!found) return std::nullopt;
    return found->listing->HostPathOf(found->index);
  }
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return std::nullopt;
  return host;
}

std::optional<FileId> Dos::Identify(std::string_view path) const {
  struct stat st {};
  // A path that names a directory node itself ("." or a drive's current
  // directory) is looked at through the node's descriptor, with no host path.
  Impl::Place place;
  if (impl_->Locate(path, Impl::Walk::kAllButLast, place) == 0 &&
      (place.last == "." || (place.last.empty() && !place.names_nothing))) {
    const int fd = place.dir->Fd();
    if (fd < 0 || fstat(fd, &st) != 0) return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  }
  const std::optional<std::string> host = HostPath(path);
  if (!host || stat(host->c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace pc
