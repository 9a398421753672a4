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

std::optional<std::string> readCopy(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) > kLargestListCopy || error) {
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

}  // namespace

std::optional<ListIdentity> keptListCopy(const std::string& scoreFolder, std::string_view digest) {
    // Empty unless the digest is well formed: the only way from a request to a file name.
    const std::string inside = listCopyPath(digest);
    if (inside.empty()) {
        return std::nullopt;
    }
    const std::optional<std::string> bytes =
        readCopy(std::filesystem::path(programFolderIn(scoreFolder)) / inside);
    // A copy changed by hand no longer holds the words its name stands for.
    if (!bytes || sha256Digest(*bytes) != digest) {
        return std::nullopt;
    }
    const WordList list = checkWordList(*bytes, "");
    if (!list.teachable()) {
        return std::nullopt;
    }
    return ListIdentity{std::string(digest), list.title, false};
}

}  // namespace talmiro
