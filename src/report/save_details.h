// The details each save keeps beside its score file, read for the report: the record of every
// score file found by the file's own digest, and the copy of every word list those records name.
// A score file without a record is a lesson of the built-in list, shown as the file alone has it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/word_table.h"
#include "records/save_record.h"
#include "report/score_folder.h"

namespace talmiro {

// The key results are grouped under: the list's digest, or this for the built-in list.
inline constexpr const char* kBuiltInListKey = "built-in";

struct TaughtList {
    ListIdentity identity;
    WordTable table;
    // The list's copy was found and read; without it the words are known by number only.
    bool known = false;
};

struct FolderDetails {
    std::map<std::string, TaughtList> lists;  // by kBuiltInListKey or the list's digest
    std::vector<std::string> problems;        // "FILE: why", records or copies that did not read
};

std::string listKey(const FolderFile& file);

// Reads the record of each readable file of `folder` (found in `path`) into its `details`, and
// the lists they name.
FolderDetails readFolderDetails(const std::filesystem::path& path, ScoreFolder& folder);

}  // namespace talmiro

namespace talmiro {

// The built-in list, as the results of a save without a record are judged by.
TaughtList builtInTaughtList();

// The list `identity` names, from its file's bytes where they were found (`bytes` nullopt when
// not): read as a list copy is, its digest checked. Without its words, one line in `problems`
// ("WHERE: why") and the words are known by number only.
TaughtList taughtListFromBytes(const ListIdentity& identity,
                               const std::optional<std::string>& bytes, const std::string& where,
                               std::vector<std::string>& problems);

}  // namespace talmiro
