#include "server/school_services.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

#include "data/word_points.h"
#include "records/file_ops.h"
#include "records/save_record.h"
#include "records/score_store.h"
#include "report/class_csv.h"
#include "report/class_page.h"
#include "report/class_results.h"

namespace talmiro {

namespace {

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string notYetDone(const std::vector<RosterEntry>& missing) {
    if (missing.empty()) {
        return "";
    }
    std::string section = "<section class=\"not-yet\"><h2>On the roster, no result yet</h2><ul>\n";
    for (const RosterEntry& entry : missing) {
        section += "<li>" + escapeHtml(entry.displayName) + " (" + escapeHtml(entry.loginName) +
                   (entry.section.empty() ? "" : ", " + escapeHtml(entry.section)) + ")</li>\n";
    }
    return section + "</ul></section>\n";
}

}  // namespace

std::vector<FolderFile> resultsAsFolderFiles(const std::vector<StoredResult>& results) {
    std::map<std::string, std::vector<const StoredResult*>> byName;
    for (const StoredResult& result : results) {
        byName[result.fileName].push_back(&result);
    }
    std::vector<FolderFile> files;
    for (const auto& [name, kept] : byName) {
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const bool current = i + 1 == kept.size();
            FolderFile file;
            file.parts.stem = name;
            file.parts.backup = current ? 0 : static_cast<int>(i + 1);
            file.name = current ? name : name + ".~" + std::to_string(i + 1) + "~";
            file.bytes = kept[i]->scoreFile;
            if (!kept[i]->saveRecord.empty()) {
                if (Result<SaveRecord> record = readSaveRecord(kept[i]->saveRecord)) {
                    file.details = std::move(*record);
                }
            }
            files.push_back(std::move(file));
        }
    }
    std::sort(files.begin(), files.end(),
              [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    return files;
}

ClassReport schoolClassReport(SchoolStore& store, const SchoolClass& schoolClass,
                              const std::string& madeAt) {
    try {
        const ClassResults results = gatherClassResults(
            resultsAsFolderFiles(store.results(schoolClass.id)), builtInWordTable());
        std::string page = classPage(results, PageContext{schoolClass.scoreFolder, madeAt});
        const std::string missing = notYetDone(store.rosterWithoutResults(schoolClass.id));
        const std::size_t end = page.rfind("</body>");
        page.insert(end == std::string::npos ? page.size() : end, missing);
        return ClassReport{std::move(page), studentsCsv(results), wordsCsv(results), ""};
    } catch (const storage::DatabaseError& error) {
        return ClassReport{"", "", "", std::string("the database cannot be read: ") + error.what()};
    }
}

namespace {

// The results exported since the last transaction: noted in the next group's transaction rather
// than in one of their own, so that each group costs the database one commit. A note lost with
// a stop only makes the next start look at those files again.
class ExportNotes {
public:
    explicit ExportNotes(SchoolStore& store) : store_(store) {}
    ~ExportNotes() {
        try {
            store_.markExported(take());
        } catch (const storage::DatabaseError&) {
            // The next start finds the files in place.
        }
    }
    void add(const std::vector<std::int64_t>& ids) {
        std::lock_guard lock(mutex_);
        ids_.insert(ids_.end(), ids.begin(), ids.end());
    }
    std::vector<std::int64_t> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(ids_, {});
    }
    // Handed back when their transaction failed.
    void putBack(const std::vector<std::int64_t>& ids) { add(ids); }

private:
    SchoolStore& store_;
    std::mutex mutex_;
    std::vector<std::int64_t> ids_;
};

}  // namespace

ScoreServices withSchoolDatabase(ScoreServices services, SchoolStore& store,
                                 const SchoolClass& schoolClass) {
    auto notes = std::make_shared<ExportNotes>(store);
    services.keepInDatabase =
        [&store, notes, folder = schoolClass.scoreFolder](const std::vector<ResultToKeep>& rows) {
            std::vector<DatabaseKeep> keeps(rows.size());
            if (rows.empty()) {
                return keeps;
            }
            const std::vector<std::int64_t> exported = notes->take();
            try {
                const std::vector<KeptResult> kept = store.keepResults(rows, exported);
                for (std::size_t i = 0; i < kept.size(); ++i) {
                    keeps[i].resultId = kept[i].id;
                    // Not written again when the folder has it as its current file already.
                    keeps[i].exportedBefore =
                        kept[i].alreadyKept && fileBytes(std::filesystem::path(folder) /
                                                         rows[i].fileName) == rows[i].scoreFile;
                }
            } catch (const storage::DatabaseError& error) {
                notes->putBack(exported);
                for (DatabaseKeep& keep : keeps) {
                    keep.problem = std::string("the database did not keep it: ") + error.what();
                    keep.retryLater = error.kind() != storage::DatabaseError::Kind::failed;
                }
            }
            return keeps;
        };
    services.markExported = [notes](const std::vector<std::int64_t>& ids) { notes->add(ids); };
    services.buildReport = [&store, schoolClass] {
        const std::time_t seconds = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&seconds, &local);
        char madeAt[32];
        std::strftime(madeAt, sizeof madeAt, "%Y-%m-%d %H:%M", &local);
        return schoolClassReport(store, schoolClass, madeAt);
    };
    return services;
}

std::string exportWaitingResults(SchoolStore& store, const SchoolClass& schoolClass,
                                 std::int64_t arrivedBefore_s) {
    std::vector<std::int64_t> exported;
    std::string problem;
    for (const StoredResult& result : store.unexported(schoolClass.id)) {
        if (result.arrived_s >= arrivedBefore_s) {
            continue;
        }
        const std::filesystem::path current =
            std::filesystem::path(schoolClass.scoreFolder) / result.fileName;
        std::error_code error;
        // Already in place when the stop came between the file and its note.
        const bool inPlace =
            std::filesystem::exists(current, error) && fileBytes(current) == result.scoreFile;
        if (!inPlace) {
            const StoreResult stored = storeScoreFile(schoolClass.scoreFolder, result.fileName,
                                                      result.scoreFile, systemFileOps());
            if (!stored.stored()) {
                problem = stored.problem();
                break;
            }
        }
        exported.push_back(result.id);
    }
    store.markExported(exported);
    return problem;
}

std::size_t eraseExpiredResults(SchoolStore& store, std::int64_t now_s) {
    const std::vector<ErasedResult> erased = store.eraseExpired(now_s);
    for (const ErasedResult& result : erased) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(result.scoreFolder, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(result.fileName, 0) == 0 &&
                fileBytes(entry.path()) == result.scoreFile) {
                std::filesystem::remove(entry.path(), error);
            }
        }
    }
    return erased.size();
}

}  // namespace talmiro
