#include "report/save_details.h"

#include <utility>

#include "data/word_list_file.h"
#include "data/word_points.h"
#include "records/hidden_folder.h"

namespace talmiro {

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramFolder = kProgramFolderName;
// A record or a list copy is small; anything far larger is not one.
constexpr std::size_t kLargestDetailFile = 4 * 1024 * 1024;

// One open and one read: a folder of a year's saves holds thousands of records.
bool readWhole(const fs::path& path, std::string& bytes) {
    return readPlainFile(path, kLargestDetailFile, bytes).empty() &&
           bytes.size() <= kLargestDetailFile;
}
bool readWholeAt(const FolderHandle& folder, const std::string& name, std::string& bytes) {
    return readPlainFileAt(folder.fd(), name.c_str(), kLargestDetailFile, bytes).empty() &&
           bytes.size() <= kLargestDetailFile;
}

TaughtList builtInList() {
    TaughtList list;
    list.identity.title = std::string(kBuiltInListTitle);
    list.identity.builtIn = true;
    list.table = builtInWordTable();
    list.known = true;
    return list;
}

// A list read whole: its words, and its file's title where the record named none.
TaughtList withWords(TaughtList list, const WordList& words) {
    const std::vector<std::string> items = wordTableItems(words);
    const std::vector<std::string_view> views(items.begin(), items.end());
    ClassDescriptions descriptions;
    loadWordTable(list.table, descriptions, views);
    if (list.identity.title.empty()) {
        list.identity.title = words.title;
    }
    list.known = true;
    return list;
}

TaughtList readListCopy(const fs::path& programFolder, const ListIdentity& identity,
                        std::vector<std::string>& problems) {
    TaughtList list;
    list.identity = identity;
    const fs::path copy = programFolder / listCopyPath(identity.digest);
    std::string bytes;
    if (!readWhole(copy, bytes)) {
        problems.push_back(std::string(kProgramFolder) + "/" + listCopyPath(identity.digest) +
                           ": the copy of the list \"" + identity.title +
                           "\" is missing, so its words are shown by number only");
        return list;
    }
    const WordList words = readWordList(bytes, identity.title);
    if (!words.teachable() || sha256Digest(bytes) != identity.digest) {
        problems.push_back(std::string(kProgramFolder) + "/" + listCopyPath(identity.digest) +
                           ": the copy of the list \"" + identity.title +
                           "\" is damaged, so its words are shown by number only");
        return list;
    }
    return withWords(std::move(list), words);
}

}  // namespace

std::string listKey(const FolderFile& file) {
    if (!file.details || file.details->list.builtIn || file.details->list.digest.empty()) {
        return kBuiltInListKey;
    }
    return file.details->list.digest;
}

FolderDetails readFolderDetails(const fs::path& path, ScoreFolder& folder) {
    FolderDetails details;
    details.lists.emplace(kBuiltInListKey, builtInList());
    const fs::path programFolder = path / kProgramFolder;
    std::error_code error;
    if (!fs::is_directory(programFolder, error)) {
        return details;
    }
    std::string text;  // one buffer for every record, grown to the largest
    const FolderHandle handle(programFolder);
    for (FolderFile& file : folder.files) {
        if (!file.unreadable.empty()) {
            continue;
        }
        const std::string record = saveRecordPath(sha256Digest(file.bytes));
        if (!(handle.open() ? readWholeAt(handle, record, text)
                            : readWhole(programFolder / record, text))) {
            continue;
        }
        Result<SaveRecord> read = readSaveRecord(text);
        if (!read) {
            details.problems.push_back(file.name + ": its save record does not read (" +
                                       read.error() + "); shown from the score file alone");
            continue;
        }
        file.details = std::move(read).value();
        const std::string key = listKey(file);
        if (!details.lists.contains(key)) {
            details.lists.emplace(
                key, readListCopy(programFolder, file.details->list, details.problems));
        }
    }
    return details;
}

}  // namespace talmiro

namespace talmiro {

TaughtList builtInTaughtList() {
    return builtInList();
}

TaughtList taughtListFromBytes(const ListIdentity& identity,
                               const std::optional<std::string>& bytes, const std::string& where,
                               std::vector<std::string>& problems) {
    TaughtList list;
    list.identity = identity;
    const WordList words = bytes ? readWordList(*bytes, identity.title) : WordList{};
    if (!bytes || !words.teachable() || sha256Digest(*bytes) != identity.digest) {
        problems.push_back(where + ": the list \"" + identity.title + "\" is " +
                           (bytes ? "damaged" : "missing") +
                           ", so its words are shown by number only");
        return list;
    }
    return withWords(std::move(list), words);
}

}  // namespace talmiro
