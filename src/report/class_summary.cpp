#include "report/class_summary.h"

#include <algorithm>
#include <vector>

#include "report/pc_text.h"

namespace talmiro {

namespace {

using Row = std::vector<std::string>;

std::string padded(const std::string& text, std::size_t width) {
    return text + std::string(width - std::min(width, utf8Length(text)), ' ');
}

std::string notesList(const std::vector<FileNote>& notes) {
    std::string text;
    for (const FileNote& note : notes) {
        text += "  " + note.file + ": " + note.text + "\n";
    }
    return text;
}

}  // namespace

std::string classSummary(const ClassResults& results) {
    bool retakes = false;
    for (const StudentHistory& student : results.students) {
        retakes = retakes || student.attempts.size() > 1;
    }
    std::vector<Row> rows;
    rows.push_back({"Student", "Section", "Date", "Time", "Score", "Wrong first", "Wrong second"});
    if (retakes) {
        rows.front().push_back("Attempts");
    }
    for (const StudentHistory& student : results.students) {
        const SavedResults& record = student.latest().record;
        Row row{pcTextToUtf8(student.loginName),
                pcTextToUtf8(student.section),
                isoDate(record.savedAt),
                isoTime(record.savedAt),
                std::to_string(record.score) + "/" + std::to_string(results.maximumScore),
                std::to_string(record.wrongFirstAnswers()),
                std::to_string(record.wrongSecondAnswers())};
        if (retakes) {
            row.push_back(std::to_string(student.attempts.size()));
        }
        rows.push_back(std::move(row));
    }
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], utf8Length(row[c]));
        }
    }
    std::string text;
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += c + 1 < row.size() ? padded(row[c], widths[c] + 2) : row[c];
        }
        text += line + "\n";
    }
    if (!results.notices.empty()) {
        text += "\nWorth a look:\n" + notesList(results.notices);
    }
    if (!results.skipped.empty()) {
        text += "\nSkipped:\n" + notesList(results.skipped);
    }
    return text;
}

}  // namespace talmiro
