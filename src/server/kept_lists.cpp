#include "server/kept_lists.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "lessons/word_list_check.h"
#include "records/hidden_folder.h"

namespace talmiro {

namespace {

// A list is at most 100 words; a file far larger than any list is no copy of one.
constexpr std::uintmax_t kLargestListCopy = 4 * 1024 * 1024;
// A record holds a line per word reached; far larger, it is none.
constexpr std::uintmax_t kLargestRecord = 64 * 1024;
// The records looked through for a title: a year of a class's saves.
constexpr int kMostRecordsRead = 20000;

std::optional<std::string> readSmallFile(const std::filesystem::path& path,
                                         std::uintmax_t largest) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) > largest || error) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// The title an earlier save of the list recorded: the name the list was served under.
std::string recordedTitle(const std::filesystem::path& programFolder, std::string_view digest) {
    std::error_code error;
    std::filesystem::directory_iterator saves(programFolder / "saves", error);
    int read = 0;
    for (; !error && saves != std::filesystem::directory_iterator() && read < kMostRecordsRead;
         saves.increment(error), ++read) {
        if (saves->path().extension() != ".rec") {
            continue;
        }
        const std::optional<std::string> text = readSmallFile(saves->path(), kLargestRecord);
        if (!text) {
            continue;
        }
        const Result<SaveRecord> record = readSaveRecord(*text);
        if (record && record->list.digest == digest && !record->list.title.empty()) {
            return record->list.title;
        }
    }
    return "";
}

}  // namespace

std::optional<ListIdentity> keptListCopy(const std::string& scoreFolder, std::string_view digest) {
    // Empty unless the digest is well formed: the only way from a request to a file name.
    const std::string inside = listCopyPath(digest);
    if (inside.empty()) {
        return std::nullopt;
    }
    const std::filesystem::path programFolder = programFolderIn(scoreFolder);
    const std::optional<std::string> bytes =
        readSmallFile(programFolder / inside, kLargestListCopy);
    // A copy changed by hand no longer holds the words its name stands for.
    if (!bytes || sha256Digest(*bytes) != digest) {
        return std::nullopt;
    }
    const WordList list = checkWordList(*bytes, "");
    if (!list.teachable()) {
        return std::nullopt;
    }
    const std::string title =
        list.title.empty() ? recordedTitle(programFolder, digest) : list.title;
    return ListIdentity{std::string(digest), title, false};
}

}  // namespace talmiro
