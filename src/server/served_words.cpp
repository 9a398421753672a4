#include "server/served_words.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "data/word_list_file.h"
#include "data/word_table.h"
#include "lessons/word_list_check.h"
#include "records/save_record.h"

namespace talmiro {

ServedWordListRead checkServedWordList(std::string bytes, std::string_view fileName) {
    ServedWordListRead read;
    const WordList list = checkWordList(bytes, fileName);
    read.report = problemLines(list, fileName);
    if (!list.teachable()) {
        read.report += summaryLine(list) + ": the list cannot be taught\n";
        return read;
    }
    read.ok = true;
    read.list.digest = sha256Digest(bytes);
    read.list.title = list.title;
    read.list.bytes = std::move(bytes);
    return read;
}

ServedWordListRead readServedWordList(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ServedWordListRead read;
        read.report =
            "talmiro: cannot read the word list " + path + ": " + std::strerror(errno) + "\n";
        return read;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return checkServedWordList(bytes.str(), path);
}

std::string builtInWordListDigest() {
    WordTable table;
    ClassDescriptions descriptions;
    loadWordTable(table, descriptions);
    // As `talmiro words export` writes it.
    return sha256Digest(writeWordList(table, ""));
}

}  // namespace talmiro
