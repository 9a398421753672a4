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
#include "records/save_record.h"

namespace talmiro {

namespace {

std::string shown(std::string_view pcText) {
    std::string text;
    for (const char c : pcText) {
        appendUtf8(text, pcToUnicode(static_cast<std::uint8_t>(c)));
    }
    return text;
}

std::string className(int wordClass) {
    static constexpr const char* kNames[] = {"verb", "noun", "adjective", "adverb", "preposition"};
    return wordClass >= 1 && wordClass <= 5 ? kNames[wordClass - 1] : "";
}

std::string wordPreview(const WordEntry& e) {
    std::string text = shown(e.word) + "\n";
    if (e.affixKind == 1) {
        text += "prefix " + shown(e.affix) + " + root " + shown(e.root);
    } else if (e.affixKind == 2) {
        text += "root " + shown(e.root) + " + suffix " + shown(e.affix);
    } else {
        text += "no prefix or suffix";
    }
    text += "; " + className(e.wordClass);
    const std::string second = className(e.altWordClass);
    if (!second.empty()) {
        text += " or " + second;
    }
    text += "\nhint:\n";
    std::string_view hint = e.hint;
    while (true) {
        const std::size_t end = hint.find('#');
        text += "  " + shown(hint.substr(0, end)) + "\n";
        if (end == std::string_view::npos) {
            break;
        }
        hint.remove_prefix(end + 1);
    }
    return text;
}

}  // namespace

ServedWordListRead checkServedWordList(std::string bytes, std::string_view fileName) {
    ServedWordListRead read;
    const WordList list = checkWordList(bytes, fileName);
    read.report = problemLines(list, fileName);
    if (!list.teachable()) {
        read.report += summaryLine(list) + ": the list cannot be taught\n";
        return read;
    }
    read.ok = true;
    for (const WordListWord& word : list.words) {
        read.preview.push_back(wordPreview(word.entry));
    }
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
