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

std::string JoinDirs(const std::string& root, const std::vector<std::string>& dirs,
                     std::size_t count) {
  std::string out = root;
  for (std::size_t i = 0; i < count && i < dirs.size(); ++i) out = dosfs::JoinHost(out, dirs[i]);
  return out;
}

bool Dos::Impl::Mapped(int drive) const {
  return drive >= 0 && drive < kDriveCount && !roots[drive].empty();
}

std::string Dos::Impl::HostDir(const Place& place, std::size_t depth) const {
  return JoinDirs(roots[place.drive], place.dirs, depth);
}

std::string Dos::Impl::HostDir(const Place& place) const {
  return HostDir(place, place.dirs.size());
}

std::optional<Dos::Impl::Found> Dos::Impl::LookUp(const std::string& host_dir,
                                                   std::string_view component) {
  int error_number = 0;
  std::shared_ptr<dosfs::Listing> listing = listings.Get(host_dir, error_number);
  // A directory that may be searched but not read still yields a name typed
  // exactly.
  if (!listing && error_number == EACCES) listing = dosfs::Listing::ReadOne(host_dir, component);
  if (!listing) return std::nullopt;
  const std::optional<std::size_t> index = listing->LookUp(component);
  if (!index) return std::nullopt;
  return Found{listing, *index};
}

bool Dos::Impl::Enter(int drive, std::vector<std::string>& dirs, std::string_view component) {
  if (component == ".") return true;
  if (component == "..") {
    if (dirs.empty()) return false;  // ".." never leaves a drive's root
    dirs.pop_back();
    return true;
  }
  if (dosname::HasWildcard(component)) return false;
  const std::optional<Found> found = LookUp(JoinDirs(roots[drive], dirs, dirs.size()), component);
  if (!found || (found->entry().attribute & attr::kDirectory) == 0) return false;
  dirs.push_back(found->entry().host_name);
  return true;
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
  place.dirs = absolute ? std::vector<std::string>() : current[drive];
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  const bool trailing_separator = !path.empty() && IsSeparator(path.back());
  std::size_t walk_count = parts.size();
  place.last.clear();
  if (walk == Walk::kAllButLast && !trailing_separator && !parts.empty()) {
    place.last = parts.back();
    --walk_count;
  }
  for (std::size_t i = 0; i < walk_count; ++i) {
    if (!Enter(drive, place.dirs, parts[i])) return error::kPathNotFound;
  }
  return 0;
}

DirEntry Dos::Impl::DotEntry(const Place& place, std::string_view which) const {
  DirEntry entry;
  const std::size_t depth = place.dirs.size() - (which == ".." ? 1 : 0);
  entry.host_path = HostDir(place, depth);
  struct stat st {};
  if (stat(entry.host_path.c_str(), &st) == 0) dosfs::FillDetails(st, entry);
  entry.attribute |= attr::kDirectory;
  entry.name = std::string(which);
  return entry;
}

std::string Dos::Impl::ShortNameIn(const std::string& host_dir, const std::string& host_name) {
  int error_number = 0;
  if (auto listing = listings.Get(host_dir, error_number)) {
    if (auto index = listing->FindHostName(host_name)) return listing->entry(*index).short_name;
  }
  // Gone from the host, or unreadable: the name as it would show alone.
  const std::string_view alone[] = {host_name};
  return dosname::AssignShortNames(alone).front();
}

Dos::Dos(DriveMap drives) : impl_(std::make_shared<Impl>()) {
  Impl& dos = *impl_;
  for (const auto& [drive, dir] : drives) {
    if (drive >= 0 && drive < kDriveCount && !dir.empty()) dos.roots[drive] = NormalizeRoot(dir);
  }
  if (dos.roots[kDriveC].empty()) dos.roots[kDriveC].push_back('/');
  std::error_code error;
  const std::string cwd = std::filesystem::current_path(error).string();
  if (error) return;
  std::optional<int> holding_cwd;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    if (dos.roots[drive].empty()) continue;
    auto parts = ComponentsUnder(dos.roots[drive], cwd);
    if (!parts) {
      // The host names its current directory by the resolved path.
      const auto resolved = std::filesystem::weakly_canonical(dos.roots[drive], error);
      if (!error) parts = ComponentsUnder(NormalizeRoot(resolved.string()), cwd);
    }
    if (!parts) continue;
    dos.current[drive] = std::move(*parts);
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
  if (last == "..") return place.dirs.empty() ? error::kPathNotFound : error::kAccessDenied;
  if (last == ".") return error::kAccessDenied;
  if (dosname::HasWildcard(last)) return error::kPathNotFound;
  const std::string host_dir = dos.HostDir(place);
  const std::optional<Impl::Found> found = dos.LookUp(host_dir, last);
  if (!found) return error::kFileNotFound;
  if (found->entry().attribute & attr::kDirectory) return error::kAccessDenied;
  const std::string host_path = found->listing->HostPathOf(found->index);
  // Checked afresh: Linux would unlink a file its owner may not write, DOS
  // refuses to delete a read-only file.
  struct stat st {};
  if (stat(host_path.c_str(), &st) == 0 &&
      (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0)) {
    return error::kAccessDenied;
  }
  const int result = unlink(host_path.c_str());
  const int error_number = errno;
  dos.listings.Invalidate(host_dir);
  if (result == 0) return 0;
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
  struct stat st {};
  const std::string host_dir = dos.HostDir(place);
  if (stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return error::kPathNotFound;
  dos.current[place.drive] = std::move(place.dirs);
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
  const std::vector<std::string>& dirs = dos.current[index];
  std::string path;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    if (i > 0) path += '\\';
    path += dos.ShortNameIn(JoinDirs(dos.roots[index], dirs, i), dirs[i]);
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
    host = dos.HostDir(place);
  } else if (last == "..") {
    if (place.dirs.empty()) return std::nullopt;
    host = dos.HostDir(place, place.dirs.size() - 1);
  } else if (dosname::HasWildcard(last)) {
    return std::nullopt;
  } else {
    const std::optional<Impl::Found> found = dos.LookUp(dos.HostDir(place), last);
    if (!found) return std::nullopt;
    return found->listing->HostPathOf(found->index);
  }
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return std::nullopt;
  return host;
}

std::optional<FileId> Dos::Identify(std::string_view path) const {
  const std::optional<std::string> host = HostPath(path);
  struct stat st {};
  if (!host || stat(host->c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace pc
