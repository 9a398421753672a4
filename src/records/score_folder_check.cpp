#include "records/score_folder_check.h"

#include <filesystem>

#include "records/file_ops.h"
#include "records/score_folder.h"
#include "records/score_record.h"

namespace talmiro {

std::string scoreFolderCheckLine(const std::string& folder) {
    return scoreFolderCheckLine(folder, systemFileOps());
}

std::string scoreFolderCheckLine(const std::string& folder, FileOps& files) {
    const std::string problem = scoreFolderProblem(folder, files);
    if (problem.empty()) {
        return {};
    }
    std::string shown = "'" + folder + "'";
    if (folder == kDefaultScoreFolder) {
        std::error_code ignored;
        const std::filesystem::path here = std::filesystem::current_path(ignored);
        shown = "the current folder" + (here.empty() ? "" : " '" + here.string() + "'");
    }
    return "talmiro: score files cannot be saved in " + shown + ": " + problem +
           " (choose a folder with --scores=FOLDER)";
}

}  // namespace talmiro
