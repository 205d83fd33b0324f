/*
 * Implements DOS directory search and read-only file handles over the host directories held in the
 * shared Impl. FindFirst resolves the path with Locate and takes the directory's listing from the
 * cache. For a wildcard it gathers the matching listing indexes and dot entries into a
 * SearchState; for a plain name it gathers one fully read DirEntry. It stores either in the record
 * and calls FindNext, which counts record.next through matches, dots and listing indexes and reads
 * host details only for the entry it returns. ReadAheadOf hands the remaining subdirectories to a
 * background reader, and Open, Read, FileSize, Seek and Close work on Impl::files indexed by DOS
 * handle.
 */
#include "platform/dos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

#include "platform/dos/dos_impl.h"
#include "platform/dos/listing.h"
#include "platform/dos/names.h"
#include "platform/runtime/runtime.h"

namespace pc {
namespace {

// The attribute bits a search must ask for to see an entry that has them.
constexpr std::uint8_t kCountedBits = attr::kHidden | attr::kSystem | attr::kVolume |
                                      attr::kDirectory;

// True when the entry carries no hidden, system, volume or directory bit that the search leaves
// out; read-only and archive never exclude. Example: a hidden directory 0x12 searched with 0x10
// gives 0x12 & 0x1E & ~0x10 = 0x02, so it is not eligible; searched with 0x16 it is.
bool Eligible(std::uint8_t entry_attribute, std::uint8_t search_attribute) {
  return (entry_attribute & kCountedBits & ~search_attribute) == 0;
}

// Copies only the reported fields, so the record's search state (matches, listed, next) carries on
// unchanged.
void Fill(SearchRecord& record, const DirEntry& entry) {
  record.attribute = entry.attribute;
  record.time = entry.time;
  record.date = entry.date;
  record.size = entry.size;
  record.name = entry.name;
  record.is_link = entry.is_link;
  record.id = entry.id;
}

}  // namespace

int Dos::FindFirst(std::string_view pattern, std::uint8_t search_attribute,
                   SearchRecord& record) {
  return FindFirst(pattern, search_attribute, record, SearchDetail::kFull);
}

int Dos::FindFirst(std::string_view pattern, std::uint8_t search_attribute, SearchRecord& record,
                   SearchDetail detail) {
  // The old search state is cleared first, so a reused record never continues an earlier search,
  // even when this call fails.
  record.matches.reset();
  record.listed.reset();
  record.next = 0;
  Impl& dos = *impl_;
  Impl::Place place;
  // The directories are walked, but the last component is left unresolved in place.last.
  if (dos.Locate(pattern, Impl::Walk::kAllButLast, place) != 0) return error::kPathNotFound;
  // The directory's status, taken once from its descriptor, validates or
  // reads its listing; a directory that may be searched but not read has none
  // (EACCES) and still finds names typed exactly.
  int error_number = 0;
  std::shared_ptr<dosfs::Listing> listing = dos.listings.Get(place.dir, error_number);
  // With EACCES the search goes on: wildcards fail below, while an exact name is still found by
  // its host name.
  if (!listing && error_number != EACCES) return error::kPathNotFound;
  // Asking for the volume label alone: there is none.
  if ((search_attribute & kCountedBits) == attr::kVolume) return error::kNoMoreFiles;

  const std::string& last = place.last;
  // DOS shows "." and ".." first in every directory but a drive's root.
  const DirRef& parent = place.dir->parent();
  // Only a drive's root has no parent, so only the root lacks "." and "..".
  const bool has_dot_entries = parent != nullptr;
  if (dosname::HasWildcard(last)) {
    // A wildcard needs the names of the directory; an unreadable one reports the path as not
    // found.
    if (!listing) return error::kPathNotFound;
    const dosname::Template pattern_template = dosname::MakeTemplate(last);
    auto state = std::make_shared<SearchState>();
    state->detail = detail;
    if (detail == SearchDetail::kListed) state->dot_id = listing->DirectoryId();
    if (has_dot_entries && Eligible(attr::kDirectory, search_attribute)) {
      // The templates of "." and "..", as DOS stores them.
      static const dosname::Template kDot = dosname::MakeTemplate(".");
      static const dosname::Template kDotDot = dosname::MakeTemplate("..");
      if (dosname::TemplateMatches(pattern_template, kDot)) {
        // At most two dots, "." before "..": FindNext returns them in this order, before any
        // listing entry.
        state->dots[state->dot_count++] = {place.dir, "."};
      }
      if (dosname::TemplateMatches(pattern_template, kDotDot)) {
        state->dots[state->dot_count++] = {parent, ".."};
      }
    }
    const dosname::TemplatePattern matcher(pattern_template);
    const std::vector<std::uint32_t>& order = listing->NameOrder();
    const auto matches = [&](std::uint32_t index) {
      const dosfs::HostEntry& entry = listing->entry(index);
      return matcher.Matches(entry.name_template) && Eligible(entry.attribute, search_attribute);
    };
    // Often every entry matches ("*.*" where nothing is hidden): the search
    // then walks the listing's own order, which no one changes while a
    // search holds the listing.
    std::size_t at = 0;
    while (at < order.size() && matches(order[at])) ++at;
    // Example: if all five entries match, at reaches 5 and nothing is copied. If the third fails,
    // indexes gets the first two and the scan resumes at the fourth.
    if (at == order.size()) {
      state->whole_order = true;
    } else {
      state->indexes.reserve(order.size());
      state->indexes.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(at));
      for (++at; at < order.size(); ++at) {
        if (matches(order[at])) state->indexes.push_back(order[at]);
      }
    }
    // The hold keeps the listing's entries and order fixed while the state lives, which Matches
    // and the stored indexes rely on.
    state->listing = dosfs::ListingHold(std::move(listing));
    // Returns before record.listed is set, so a search that finds nothing leaves the record
    // without state.
    if (state->dot_count == 0 && state->Matches().empty()) return error::kNoMoreFiles;
    record.listed = std::move(state);
    return FindNext(record);
  }
  std::optional<DirEntry> match;
  // An exact "." or ".." is found only outside the root and only when directories are eligible;
  // ".." stands for the parent directory.
  if (last == "." || last == "..") {
    if (has_dot_entries && Eligible(attr::kDirectory, search_attribute)) {
      match = DotEntry(last == "." ? *place.dir : *parent, last);
    }
  } else if (!last.empty()) {
    // A name without wildcards finds what Open would open, long host names
    // included, without listing the directory in order.
    if (std::optional<Impl::Found> found =
            Impl::LookUpIn(std::move(listing), error_number, place.dir, last)) {
      // LookUpIn falls back to the host name when the listing is missing because of EACCES.
      if (Eligible(found->entry().attribute, search_attribute)) {
        match = found->listing->Entry(found->index);
      }
    }
  }
  if (!match) return error::kNoMoreFiles;
  // One entry, and listed stays null, so the FindNext after the first one gives kNoMoreFiles.
  record.matches = std::make_shared<std::vector<DirEntry>>(1, std::move(*match));
  return FindNext(record);
}

int Dos::FindNext(SearchRecord& record) {
  // One counter runs through three sequences in turn: matches, then dots, then listing indexes.
  // Example: with no matches, two dots and next = 4, the entry returned is found[2].
  std::size_t position = record.next;
  if (record.matches) {
    if (position < record.matches->size()) {
      ++record.next;
      Fill(record, (*record.matches)[position]);
      return 0;
    }
    position -= record.matches->size();
  }
  const SearchState* listed = record.listed.get();
  if (listed == nullptr) return error::kNoMoreFiles;
  if (position < listed->dot_count) {
    ++record.next;
    const auto& [dir, name] = listed->dots[position];
    // In kNamesAndKinds and kListed nothing is read from the host for the dots; only "." in
    // kListed gets an id, the one captured at FindFirst.
    if (listed->detail != SearchDetail::kFull) {
      DirEntry known;
      known.name = std::string(name);
      known.attribute = attr::kDirectory;
      if (listed->detail == SearchDetail::kListed && name == ".") known.id = listed->dot_id;
      Fill(record, known);
    } else {
      Fill(record, DotEntry(*dir, name));
    }
    return 0;
  }
  position -= listed->dot_count;
  const std::vector<std::uint32_t>& found = listed->Matches();
  if (position >= found.size()) return error::kNoMoreFiles;
  ++record.next;
  const std::uint32_t index = found[position];
  const dosfs::HostEntry& entry = listed->listing->entry(index);
  // kListed for every entry, and kNamesAndKinds for anything but a directory, fill the record from
  // the listing alone, with size, time and date 0.
  if (listed->detail == SearchDetail::kListed || (listed->detail == SearchDetail::kNamesAndKinds &&
                                                  (entry.attribute & attr::kDirectory) == 0)) {
    // What the directory read told, straight into the record.
    record.attribute = entry.attribute;
    record.time = 0;
    record.date = 0;
    record.size = 0;
    record.name = listed->listing->ShortNameOf(index).view();
    record.is_link = entry.is_link;
    // Only kListed reports the id from the listing; kNamesAndKinds leaves it zero.
    record.id =
        listed->detail == SearchDetail::kListed ? listed->listing->ListedId(index) : FileId{};
    return 0;
  }
  // Read now, for the entry actually returned.
  const dosfs::EntryDetails& details = listed->listing->Details(index);
  record.attribute = details.attribute;
  record.time = details.time;
  record.date = details.date;
  record.size = details.size;
  record.name = listed->listing->ShortNameOf(index).view();
  record.is_link = entry.is_link;
  record.id = details.id;
  return 0;
}

void Dos::ReadAheadOf(const SearchRecord& record) {
  Impl& dos = *impl_;
  const SearchState* listed = record.listed.get();
  if (!dos.read_ahead_on || listed == nullptr) return;
  dosfs::Listing& listing = *listed->listing;
  const std::vector<std::uint32_t>& found = listed->Matches();
  const std::size_t matches_before = record.matches ? record.matches->size() : 0;
  const std::size_t passed = matches_before + listed->dot_count;
  std::vector<std::string> next;
  // The start index skips the entries already returned. Example: with two dots and next = 3, the
  // scan begins at found[1], right after the entry just returned; while next is still within the
  // matches or dots, it begins at 0.
  for (std::size_t at = record.next > passed ? record.next - passed : 0; at < found.size(); ++at) {
    const dosfs::HostEntry& entry = listing.entry(found[at]);
    // Links are skipped even when they lead to directories, as the walk does not enter them.
    if ((entry.attribute & attr::kDirectory) == 0 || entry.is_link) continue;
    next.push_back(dosfs::JoinHost(listing.host_dir(), listing.HostName(found[at])));
  }
  if (next.empty()) return;
  const int fd = listing.node()->Fd();
  if (fd < 0) return;
  // The duplicate is handed over to the reader, so the node keeps its own descriptor.
  dosfs::UniqueFd parent(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!parent.valid()) return;
  // The reader is made at the first hint, so statistics stay zero until then.
  if (!dos.read_ahead) dos.read_ahead = std::make_unique<dosfs::ReadAhead>();
  dos.read_ahead->Hint(std::move(parent), next);
}

void Dos::SetReadAhead(bool on) {
  impl_->read_ahead_on = on;
  // Turning it off destroys the reader with its counts.
  if (!on) impl_->read_ahead.reset();
}

std::optional<bool> Dos::ReadAheadFromEnvironment(std::string& error) {
  const std::optional<bool> on = dosfs::ReadAhead::FromEnvironment();
  if (!on) error = "PC_READAHEAD must be 0 (off) or 1 (on)";
  return on;
}

void Dos::SettleReadAhead() {
  if (impl_->read_ahead) impl_->read_ahead->Settle();
}

Dos::ReadAheadCounts Dos::ReadAheadStatistics() const {
  if (!impl_->read_ahead) return {};
  const dosfs::ReadAhead::Counts counts = impl_->read_ahead->counts();
  const std::uint64_t refused = impl_->read_ahead_refused;
  // Entries that were taken but refused because the name no longer led to the directory read are
  // moved from taken to dropped.
  return {counts.read, counts.taken - refused, counts.dropped + refused, counts.worker_ns};
}

DosResult<FileHandle> Dos::Open(std::string_view path) {
  Impl& dos = *impl_;
  int handle = -1;
  // Takes the lowest free handle from 5 up; 0 to 4 are never handed out.
  for (int h = kStandardHandles; h < kHandleCount; ++h) {
    if (!dos.files[h].valid()) {
      handle = h;
      break;
    }
  }
  if (handle < 0) return {error::kTooManyOpenFiles, 0};
  Impl::Place place;
  if (dos.Locate(path, Impl::Walk::kAllButLast, place) != 0) return {error::kPathNotFound, 0};
  const std::string& last = place.last;
  // An empty or drive-only path gives file not found; an empty last component after a directory
  // (such as a root) gives access denied.
  if (last.empty()) return {place.names_nothing ? error::kFileNotFound : error::kAccessDenied, 0};
  if (last == "..") {
    // ".." in a root has nothing above it, hence path not found.
    return {place.dir->parent() ? error::kAccessDenied : error::kPathNotFound, 0};
  }
  if (last == ".") return {error::kAccessDenied, 0};
  if (dosname::HasWildcard(last)) return {error::kFileNotFound, 0};
  const std::optional<Impl::Found> found = dos.LookUp(place.dir, last);
  if (!found) return {error::kFileNotFound, 0};
  if (found->entry().attribute & attr::kDirectory) return {error::kAccessDenied, 0};
  // openat works relative to the descriptor of the directory where the entry was found, so the
  // name resolves in that same directory.
  const int dir_fd = found->listing->node()->Fd();
  if (dir_fd < 0) return {dosfs::OpenErrorCode(errno), 0};
  // Non-blocking, so that a FIFO met on the way cannot hang the program.
  dosfs::UniqueFd fd(openat(dir_fd, found->host_name().data(),
                            O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return {dosfs::OpenErrorCode(errno), 0};
  struct stat st {};
  // Anything but a regular file is refused; the descriptor is released when fd goes out of scope.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {error::kAccessDenied, 0};
  const int flags = fcntl(fd.get(), F_GETFL);
  // Clears non-blocking mode so that later reads behave normally. If F_GETFL fails, the flags are
  // left as they are.
  if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  dos.files[handle] = std::move(fd);
  return {0, handle};
}

DosResult<std::size_t> Dos::Read(FileHandle handle, std::span<std::uint8_t> into) {
  if (!impl_->ValidHandle(handle)) return {error::kInvalidHandle, 0};
  const int fd = impl_->files[handle].get();
  std::size_t total = 0;
  // Loops until the span is full or the end of the file is reached, retrying on EINTR. On an error
  // it reports access denied together with the bytes read so far.
  while (total < into.size()) {
    const ssize_t n = read(fd, into.data() + total, into.size() - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {error::kAccessDenied, total};
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  return {0, total};
}

DosResult<std::uint32_t> Dos::FileSize(FileHandle handle) {
  if (!impl_->ValidHandle(handle)) return {error::kInvalidHandle, 0};
  struct stat st {};
  if (fstat(impl_->files[handle].get(), &st) != 0) return {error::kAccessDenied, 0};
  // A negative size becomes 0, and anything above 4294967295 is clamped to that value.
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  return {0, static_cast<std::uint32_t>(
                 std::min<std::uint64_t>(size, std::numeric_limits<std::uint32_t>::max()))};
}

int Dos::Seek(FileHandle handle, std::uint32_t position) {
  if (!impl_->ValidHandle(handle)) return error::kInvalidHandle;
  // lseek accepts a position past the end; reads from there return 0 bytes.
  if (lseek(impl_->files[handle].get(), static_cast<off_t>(position), SEEK_SET) < 0) {
    return error::kAccessDenied;
  }
  return 0;
}

int Dos::Close(FileHandle handle) {
  if (!impl_->ValidHandle(handle)) return error::kInvalidHandle;
  // An empty UniqueFd makes the slot invalid, so Open may hand the handle out again.
  impl_->files[handle] = dosfs::UniqueFd();
  return 0;
}

}  // namespace pc
