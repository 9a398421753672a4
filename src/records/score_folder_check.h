// The start-up check of the folder that score files go to, as the line the user sees.
#pragma once

#include <string>

namespace talmiro {

class FileOps;

// Empty when score files can be saved in `folder`; otherwise one line naming the folder and
// the reason.
std::string scoreFolderCheckLine(const std::string& folder);
std::string scoreFolderCheckLine(const std::string& folder, FileOps& files);

}  // namespace talmiro
