#include "data/roster.h"
#include "records/score_file.h"

namespace talmiro {

std::string scoreFileName(const StudentRoster& roster) {
    const Student& first = roster.students[1];
    std::string name = "!";
    if (!first.section.empty()) {
        name += first.section.back();
    }
    name += first.loginName.substr(0, 5);
    name += ".KVL";
    return name;
}

std::string diskFileName(const std::string& shownName) {
    std::string name = shownName;
    for (char& c : name) {
        const auto code = static_cast<unsigned char>(c);
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c == '/' || code < 32) {
            c = '_';
        }
    }
    return name;
}

}  // namespace talmiro
