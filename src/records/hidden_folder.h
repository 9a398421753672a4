// The score folder's hidden folder of the program's own files (".talmiro"), and the making of
// it and the folders inside it, each its owner's alone.
#pragma once

#include <string>

#include "console/result.h"

namespace talmiro {

// The name of the program's own folder inside a score folder.
inline constexpr const char* kProgramFolderName = ".talmiro";

// "<scoreFolder>/.talmiro", the score folder's trailing slashes left out.
std::string programFolderIn(const std::string& scoreFolder);

// Makes `folder` with mode 0700 when it is missing. Done when the folder is there afterwards,
// otherwise one line saying why not.
Result<void> makeOwnFolder(const std::string& folder);

}  // namespace talmiro
