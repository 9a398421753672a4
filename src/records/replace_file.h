// Replacing a file whole: a reader, or a page open in a browser, sees the old content or the
// new, never half of it.
#pragma once

#include <string>
#include <string_view>

#include "console/result.h"

namespace talmiro {

// Writes `content` under a hidden temporary name beside `path` and renames it over `path`, as
// readable as any file the user makes (0666 less the umask). On a failure the temporary file
// is removed, `path` is as it was, and the problem is the system's words for it.
Result<void> replaceFile(const std::string& path, std::string_view content);

}  // namespace talmiro
