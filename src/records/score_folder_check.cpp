/*
 * Runs the probe of the score folder and, when it fails, wraps its reason in a full message with
 * the folder and the option that changes it; the short overload only supplies the system's file
 * operations.
 */
#include "records/score_folder_check.h"

#include <filesystem>

#include "records/file_ops.h"
#include "records/score_folder.h"
#include "records/score_record.h"

namespace talmiro {

Result<void> scoreFolderCheckLine(const std::string& folder) {
    return scoreFolderCheckLine(folder, systemFileOps());
}

Result<void> scoreFolderCheckLine(const std::string& folder, FileOps& files) {
    const Result<void> probed = probeScoreFolder(folder, files);
    if (probed) {
        return {};
    }
    std::string shown = "'" + folder + "'";
    if (folder == kDefaultScoreFolder) {
        // With an error_code current_path does not throw; on failure it gives an empty path, and
        // the message then says just "the current folder".
        std::error_code ignored;
        const std::filesystem::path here = std::filesystem::current_path(ignored);
        shown = "the current folder" + (here.empty() ? "" : " '" + here.string() + "'");
    }
    return Unexpected{"talmiro: score files cannot be saved in " + shown + ": " + probed.error() +
                      " (choose a folder with --scores=FOLDER)"};
}

}  // namespace talmiro
