// The check, made before any lesson starts, that score files can be saved in a folder.
#pragma once

#include <string>

#include "console/result.h"

namespace talmiro {

class FileOps;

// Done when a file can be made in `folder`; otherwise why not, in the words of
// systemErrorWords ("the folder does not exist", "permission denied", "the disk is full", ...).
// A probe file the size of the largest score file is written and removed, so that a full disk
// shows now and not at the end of the lesson.
Result<void> probeScoreFolder(const std::string& folder, FileOps& files);

}  // namespace talmiro
