// The score folder's hidden folder of the server's own files: the kept class code and the lock
// that keeps a second server off the folder.
#pragma once

#include <string>

namespace talmiro {

std::string programFolderOf(const std::string& scoreFolder);

// Makes the folder (its owner's alone) when it is missing. Empty when the folder is there,
// otherwise one line saying why not.
std::string makeProgramFolder(const std::string& folder);

}  // namespace talmiro
