#include "console/pc_charset.h"
#include "console/utf8.h"
#include "data/roster.h"
#include "records/score_file.h"

namespace talmiro {

std::string scoreFileName(const StudentRoster& roster) {
    const Student& first = roster.students[1];
    return scoreFileName(first.loginName, first.section);
}

std::string scoreFileName(std::string_view loginName, std::string_view section) {
    std::string name = "!";
    // Calling back() on an empty section is undefined; without one, the login name follows "!"
    // directly.
    if (!section.empty()) {
        name += section.back();
    }
    name += loginName.substr(0, 5);
    name += ".KVL";
    return name;
}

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
