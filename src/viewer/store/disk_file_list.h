// The list of picture files on disk that match a mask.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/shell/viewer_state.h"

namespace zorivan {

// True when a mask's leading dot begins an extension (".cmp"), so that "*"
// goes in front; false for "." and "..", and for masks that begin with ".\",
// "..\", "./" or "../" (relative paths).
bool DotBeginsExtension(std::string_view mask);

// Completes a mask as every file name is completed: "*" before a leading
// extension, PathName before a mask without a colon, ".pic" when it has no dot.
std::string CompleteMask(const Viewer& viewer, std::string_view mask);

// Lists the full names (up to 255 characters) of the files matching the
// completed mask, at most 600, with its console lines. The search pattern
// keeps 8 characters of the name and 4 of the extension; when that finds
// nothing for a name without wildcards, the name as typed is looked up
// whole (a long host name) and lists that one file.
void BuildDiskFileList(Viewer& viewer, const std::string& mask, std::uint8_t attribute);

}  // namespace zorivan
