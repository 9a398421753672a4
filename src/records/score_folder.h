// The check, made before any lesson starts, that score files can be saved in a folder.
#pragma once

#include <string>

namespace talmiro {

class FileOps;

// Empty when a file can be made in `folder`; otherwise why not, as words for the user ("the
// folder does not exist", "it is not a folder", "permission denied", "read-only file system",
// "the disk is full", or the system's own words for anything else). A probe file the size of a
// large score file is written and removed, so that a full disk shows now and not at the end of
// the lesson.
std::string scoreFolderProblem(const std::string& folder, FileOps& files);

}  // namespace talmiro
