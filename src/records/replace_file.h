// Replacing a file whole: a reader, or a page open in a browser, sees the old content or the
// new, never half of it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/result.h"

namespace talmiro {

// Takes one piece of the new content; false when it could not be written (the maker stops).
using PieceWriter = std::function<bool(std::string_view piece)>;

// Writes the content `make` hands to its writer, in one piece or many, under a hidden
// temporary name beside `path` and renames it over `path`, as readable as any file the user
// makes (0666 less the umask); a large file need never be held whole. On a failure the
// temporary file is removed, `path` is as it was, and the problem is the system's words for it.
Result<void> replaceFileInPieces(const std::string& path,
                                 const std::function<bool(const PieceWriter& write)>& make);

// The same for content in one piece.
Result<void> replaceFile(const std::string& path, std::string_view content);

}  // namespace talmiro
