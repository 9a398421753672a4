/*
 * Joins a class's uploads, report, folder and retention to the school's database.
 * withSchoolDatabase() wraps the folder's services: a group of uploads is committed to the
 * database first, its files are exported after that, and the ids of exported files wait in memory
 * until the next group's transaction takes them along. exportWaitingResults() makes up for a stop
 * between those steps by going through the rows still unmarked. The report is built from rows
 * turned into the shape of folder files, so that gatherResultsByList() can take them. The services
 * hold a reference to the store, which must outlive them.
 */
#include "server/school_services.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

#include "data/word_points.h"
#include "records/file_ops.h"
#include "records/hidden_folder.h"
#include "records/save_record.h"
#include "records/score_store.h"
#include "report/class_results.h"
#include "server/local_clock.h"
#include "server/report_routes.h"
#include "server/word_list_pages.h"

namespace talmiro {

namespace {

// A file that cannot be opened gives empty bytes, the same as an empty file, so a caller that must
// tell the two apart checks for the file first.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Relies on the results coming in the order they were kept, as SchoolStore::results() gives them.
// Three results named A.KVL become A.KVL.~1~, A.KVL.~2~ and, for the last, A.KVL with backup 0.
// The map holds only pointers into `results`; the bytes are copied into each file.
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
    // Within a name the current file was added last, though its name sorts before its backups'.
    // The order is by text, so .~10~ comes before .~2~.
    std::sort(files.begin(), files.end(),
              [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    return files;
}

std::shared_ptr<const ReportParts> schoolReportParts(SchoolStore& store,
                                                     const SchoolClass& schoolClass,
                                                     const ReportFilter& filter) {
    auto parts = std::make_shared<ReportParts>();
    parts->filter = filter;
    parts->folder = schoolClass.scoreFolder;
    try {
        // Each list from the database, else from the folder's copy (a list taught before the
        // class was on the database).
        const ListFileLookup listFile = [&](const std::string& digest) {
            std::optional<std::string> bytes = store.listBytes(digest);
            if (!bytes) {
                std::string copy;
                const std::filesystem::path path =
                    std::filesystem::path(programFolderIn(schoolClass.scoreFolder)) /
                    listCopyPath(digest);
                if (readPlainFile(path, kMaxListUploadBytes, copy).empty()) {
                    bytes = std::move(copy);
                }
            }
            return bytes;
        };
        parts->results = gatherResultsByList(resultsAsFolderFiles(store.results(schoolClass.id)),
                                             listFile, filter);
        addRoster(*parts, store.roster(schoolClass.id), store.rosterWithoutResults(schoolClass.id));
    } catch (const storage::DatabaseError& error) {
        parts->problem = std::string("the database cannot be read: ") + error.what();
    }
    return parts;
}

ClassReport schoolClassReport(SchoolStore& store, const SchoolClass& schoolClass,
                              const std::string& madeAt) {
    return reportFromParts(schoolReportParts(store, schoolClass, {}), madeAt);
}

namespace {

// The results exported since the last transaction: noted in the next group's transaction rather
// than in one of their own, so that each group costs the database one commit. A note lost with
// a stop only makes the next start look at those files again.
class ExportNotes {
public:
    explicit ExportNotes(SchoolStore& store) : store_(store) {}
    // A destructor must not let an exception out, so a database that is away is passed over here.
    // The object is shared by the two functions that use it, so this runs when the last copy of
    // them goes, and the store must still be there.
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
    // Takes the ids and leaves an empty list in one step under the lock, so that no id goes to two
    // transactions; one added meanwhile waits for the next group.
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
                // A student who sends A, then B under the same name, then A again has A's row
                // already, but the folder's current file is B: comparing the bytes below lets A be
                // exported again.
                for (std::size_t i = 0; i < kept.size(); ++i) {
                    keeps[i].resultId = kept[i].id;
                    keeps[i].startedFrom = kept[i].startedFrom;
                    // Not written again when the folder has it as its current file already.
                    keeps[i].exportedBefore =
                        kept[i].alreadyKept &&
                        fileBytes(std::filesystem::path(
                                      rows[i].scoreFolder.empty() ? folder : rows[i].scoreFolder) /
                                  rows[i].fileName) == rows[i].scoreFile;
                }
            } catch (const storage::DatabaseError& error) {
                notes->putBack(exported);
                // The group is one transaction, so a failure means that none of its rows was kept
                // and each gets the same answer. The kind `failed` is the one not marked for
                // another try.
                for (DatabaseKeep& keep : keeps) {
                    keep.problem = std::string("the database did not keep it: ") + error.what();
                    keep.retryLater = error.kind() != storage::DatabaseError::Kind::failed;
                }
            }
            return keeps;
        };
    services.markExported = [notes](const std::vector<std::int64_t>& ids) { notes->add(ids); };
    // The class's list is its row's: every server of the database teaches the one chosen on
    // any of them. The folder keeps its copy too, for the report made from the folder.
    services.keepClassList = [&store, folderKeep = services.keepClassList,
                              classId = schoolClass.id](const ServedWordList& list) {
        // The folder goes first: when it refuses the list, the class's row is left on the old one.
        std::string failed = folderKeep ? folderKeep(list) : "";
        if (failed.empty()) {
            try {
                store.setClassList(classId, list);
            } catch (const storage::DatabaseError& error) {
                failed = std::string("the database did not keep it: ") + error.what();
            }
        }
        return failed;
    };
    // The capture copies the folder's function before the assignment replaces it; without the copy
    // this would have only itself to ask.
    services.keptList = [&store, folderList = services.keptList](const std::string& digest) {
        if (const auto kept = store.wordList(digest)) {
            return std::optional(ListIdentity{digest, kept->title, false});
        }
        return folderList ? folderList(digest) : std::nullopt;
    };
    // The class is held by copy, so its folder and id stay as they were when the services were put
    // together, while results and roster are read afresh at each call.
    services.gatherReport = [&store, schoolClass](const ReportFilter& filter) {
        return schoolReportParts(store, schoolClass, filter);
    };
    services.buildReport = [&store, schoolClass] {
        return schoolClassReport(store, schoolClass, localNowText("%Y-%m-%d %H:%M"));
    };
    return services;
}

std::string exportWaitingResults(SchoolStore& store, const SchoolClass& schoolClass,
                                 std::int64_t arrivedBefore_s) {
    std::vector<std::int64_t> exported;
    std::string problem;
    // unexported() gives the rows by ascending id, so that of two waiting results with one name
    // the later is stored last and ends as the current file.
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
                // Stopping here keeps that order: going on could store a later result before this
                // one. Those already in place are still marked below.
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
            // Matching only the start of the name finds A.KVL as well as A.KVL.~2~, and the bytes
            // then decide which of them held the erased result.
            if (name.rfind(result.fileName, 0) == 0 &&
                fileBytes(entry.path()) == result.scoreFile) {
                std::filesystem::remove(entry.path(), error);
            }
        }
    }
    return erased.size();
}

std::string classFolderNameProblem(const std::string& folderName) {
    if (folderName.empty()) {
        return "Give the class's folder a name.";
    }
    if (folderName.size() > 64) {
        return "A folder name is at most 64 characters.";
    }
    for (const char c : folderName) {
        // isalnum() follows the locale and may accept bytes above 127, hence the second test. With
        // ASCII alone let through, the 64 counted above are characters as well as bytes, and
        // without '.' or '/' the name cannot climb out of the root.
        if (!(std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128) &&
            c != '-' && c != '_') {
            return "A folder name is made of letters, digits, '-' and '_' only (no '/', no "
                   "'.', no spaces).";
        }
    }
    return "";
}

CreatedClass createClassUnder(SchoolStore& store, const std::string& root, SchoolClass wanted,
                              const std::string& folderName, std::int64_t now_s) {
    if (std::string problem = classFolderNameProblem(folderName); !problem.empty()) {
        return {{}, problem};
    }
    std::error_code error;
    // Resolved to one absolute spelling, because score_folder is compared as text: the same folder
    // reached through a link must not pass for another.
    const std::filesystem::path base = std::filesystem::canonical(root, error);
    if (error) {
        return {{}, "The school's folder of classes cannot be reached: " + error.message() + "."};
    }
    const std::filesystem::path folder = base / folderName;
    wanted.scoreFolder = folder.string();
    if (store.classForFolder(wanted.scoreFolder)) {
        return {{}, "Another class has the folder " + folderName + ": choose another name."};
    }
    // Made here and now, never taken over: whatever lies there already is not this class's.
    if (!std::filesystem::create_directory(folder, error)) {
        return {{},
                error ? "The folder " + folderName + " cannot be made: " + error.message() + "."
                      : "The folder " + folderName +
                            " is there already and is not a class's: choose another name."};
    }
    try {
        return {store.createClass(wanted, now_s), ""};
    } catch (const storage::DatabaseError&) {
        // Another server of the database took the name at the same moment, or the database
        // is away: the empty folder goes with the class that was not made.
        std::filesystem::remove(folder, error);
        // Asked again to tell the two causes apart; if the database does not answer, `taken` stays
        // false and the teacher is told to try again. The folder could be removed because this
        // call made it, and remove() does not take a folder that holds files.
        bool taken = false;
        try {
            taken = store.classForFolder(wanted.scoreFolder).has_value();
        } catch (const storage::DatabaseError&) {
        }
        return {{},
                taken ? "Another class has the folder " + folderName + ": choose another name."
                      : std::string("The database did not keep the class: try again.")};
    }
}

}  // namespace talmiro
