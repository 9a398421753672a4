#include "server/score_services.h"

#include <ctime>
#include <filesystem>

#include "data/word_points.h"
#include "records/file_ops.h"
#include "records/score_file.h"
#include "records/score_file_reader.h"
#include "records/score_folder_check.h"
#include "records/score_store.h"
#include "report/class_csv.h"
#include "report/class_page.h"
#include "report/class_results.h"
#include "report/score_folder.h"

namespace talmiro {

namespace {

UploadCheck checkScoreFileUpload(std::string_view bytes) {
    const ScoreFileReading reading = parseScoreFile(bytes);
    if (!reading) {
        return {"", reading.reason()};
    }
    // The reader has checked that the name on line 1 is the one the login and section give.
    return {diskFileName(reading.record().nameOnLine1), ""};
}

std::string madeNow() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

}  // namespace

std::string scoreFolderProblemLine(const std::string& folder) {
    return scoreFolderCheckLine(folder);
}

ScoreServices folderScoreServices(const std::string& folder) {
    ScoreServices services;
    services.checkUpload = checkScoreFileUpload;
    services.store = [folder](const std::string& name, std::string_view bytes) {
        const StoreResult result = storeScoreFile(folder, name, bytes, systemFileOps());
        return result.stored() ? StoreOutcome{result.backupName, ""}
                               : StoreOutcome{"", result.problem()};
    };
    services.buildReport = [folder] {
        const ScoreFolder files = readScoreFolder(folder);
        const ClassResults results = gatherClassResults(files.files, builtInWordTable());
        const PageContext context{std::filesystem::absolute(folder).lexically_normal().string(),
                                  madeNow()};
        return ClassReport{classPage(results, context), studentsCsv(results), wordsCsv(results)};
    };
    return services;
}

}  // namespace talmiro
