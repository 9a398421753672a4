/*
 * Turns a word list's bytes into what the server teaches: the checker's report, a digest, a title
 * and, on request, the lesson screens as UTF-8 text. A file read from disk goes through the same
 * check as bytes handed in directly, and differs only in getting no preview. The built-in list's
 * digest is taken over its exported form, so it compares with the digest of an exported file.
 */
#include "server/served_words.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "console/pc_charset.h"
#include "console/utf8.h"
#include "data/word_list_file.h"
#include "data/word_table.h"
#include "lessons/word_list_check.h"
#include "lessons/word_preview.h"
#include "records/save_record.h"

namespace talmiro {

namespace {

std::string shown(std::string_view pcText) {
    std::string text;
    for (const char c : pcText) {
        // The cast keeps bytes from 0x80 up positive where char is signed.
        appendUtf8(text, pcToUnicode(static_cast<std::uint8_t>(c)));
    }
    return text;
}

}  // namespace

ServedWordListRead checkServedWordList(std::string bytes, std::string_view fileName,
                                       bool withPreview) {
    ServedWordListRead read;
    const WordList list = checkWordList(bytes, fileName);
    read.report = problemLines(list, fileName);
    // A refused list returns with ok still false and its digest, title and bytes unset; the report
    // says why.
    if (!list.teachable()) {
        read.report += summaryLine(list) + ": the list cannot be taught\n";
        return read;
    }
    read.ok = true;
    const std::vector<WordScreens> screens =
        withPreview ? previewWords(wordTableItems(list)) : std::vector<WordScreens>{};
    // Without a preview, screens is empty and the loop does not run.
    for (std::size_t i = 0; i < screens.size() && i < list.words.size(); ++i) {
        read.preview.push_back({shown(list.words[i].entry.word),
                                screenPicture(screens[i].wordScreen),
                                screenPicture(screens[i].hintScreen)});
    }
    // The digest must be taken before bytes is moved from below.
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
    return checkServedWordList(bytes.str(), path, false);
}

std::string builtInWordListDigest() {
    WordTable table;
    ClassDescriptions descriptions;
    loadWordTable(table, descriptions);
    // As `talmiro words export` writes it.
    return sha256Digest(writeWordList(table, ""));
}

}  // namespace talmiro
