// Host files as DOS sees them: owned descriptors, the details of an entry
// from the host's status, DOS's codes for refusals, and host paths.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>

#include "platform/dos/listing.h"
#include "platform/runtime/runtime.h"

namespace pc::dosfs {
namespace {

// DOS's packed time and date of a host time, in local time as DOS kept it;
// clamped to the years a FAT date can hold (1980-2107).
void PackTimeDate(time_t t, std::uint16_t& time, std::uint16_t& date) {
  tm local{};
  if (localtime_r(&t, &local) == nullptr || local.tm_year + 1900 < 1980) {
    time = 0;
    date = (1 << 5) | 1;  // 1980-01-01
    return;
  }
  if (local.tm_year + 1900 > 2107) {
    time = (23 << 11) | (59 << 5) | 29;
    date = (127 << 9) | (12 << 5) | 31;
    return;
  }
  time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                    (std::min(local.tm_sec, 59) / 2));
  date = static_cast<std::uint16_t>(((local.tm_year + 1900 - 1980) << 9) |
                                    ((local.tm_mon + 1) << 5) | local.tm_mday);
}

}  // namespace

void FillDetails(const struct stat& st, EntryDetails& entry, PackedTimeMemo* memo) {
  entry.attribute = 0;
  if (S_ISDIR(st.st_mode)) entry.attribute |= attr::kDirectory;
  if (S_ISREG(st.st_mode)) entry.attribute |= attr::kArchive;
  if ((st.st_mode & S_IWUSR) == 0) entry.attribute |= attr::kReadOnly;
  const time_t host_time = st.st_mtim.tv_sec;
  if (memo != nullptr && memo->known && memo->host_time == host_time) {
    entry.time = memo->time;
    entry.date = memo->date;
  } else {
    PackTimeDate(host_time, entry.time, entry.date);
    if (memo != nullptr) *memo = PackedTimeMemo{true, host_time, entry.time, entry.date};
  }
  // A FAT size field holds 32 bits; larger host files show the largest size.
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  entry.size = S_ISREG(st.st_mode)
                   ? static_cast<std::uint32_t>(
                         std::min<std::uint64_t>(size, std::numeric_limits<std::uint32_t>::max()))
                   : 0;
  entry.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

int OpenErrorCode(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return error::kFileNotFound;
    case EMFILE:
    case ENFILE:
      return error::kTooManyOpenFiles;
    default:
      return error::kAccessDenied;
  }
}

std::string JoinHost(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace pc::dosfs
