#include "console/pc_charset.h"
#include "data/roster.h"
#include "records/score_file.h"

namespace talmiro {

std::string scoreFileName(const StudentRoster& roster) {
    const Student& first = roster.students[1];
    return scoreFileName(first.loginName, first.section);
}

std::string scoreFileName(std::string_view loginName, std::string_view section) {
    std::string name = "!";
    if (!section.empty()) {
        name += section.back();
    }
    name += loginName.substr(0, 5);
    name += ".KVL";
    return name;
}

namespace {

void appendUtf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string diskFileName(const std::string& shownName) {
    std::string name;
    for (char c : shownName) {
        const auto code = static_cast<unsigned char>(c);
        if (c >= 'a' && c <= 'z') {
            name += static_cast<char>(c - 'a' + 'A');
        } else if (c == '/' || code < 32 || code == 127) {
            name += '_';
        } else {
            appendUtf8(name, pcToUnicode(code));
        }
    }
    return name;
}

}  // namespace talmiro
