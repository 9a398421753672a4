/*
 * Lays out class results as a plain-text table with aligned columns, followed by lists of notes.
 * The cells are first collected as UTF-8 strings, then measured, and only then padded and joined,
 * because a column's width is not known until the last row is in. One list and a folder of lists
 * share the table and the notes code; a folder prints its notes once, after the last table.
 */
#include "report/class_summary.h"

#include <algorithm>
#include <vector>

#include "report/pc_text.h"

namespace talmiro {

namespace {

using Row = std::vector<std::string>;

// The width counts characters, not bytes, so accented names still line up. The min keeps the
// unsigned subtraction from wrapping round when the text is wider than the column; such a text
// comes back unpadded.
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

namespace {

std::string listTable(const ClassResults& results) {
    // The optional columns are settled over the whole class before a row is built, because rows
    // and heading must have the same number of cells: widths gets its size from the heading and is
    // indexed by the cells of each row.
    bool retakes = false;
    bool unfinished = false;
    for (const StudentHistory& student : results.students) {
        retakes = retakes || student.attempts.size() > 1;
        unfinished = unfinished || student.latest().unfinished;
    }
    std::vector<Row> rows;
    rows.push_back(
        {"Student", "Section", "Date", "Time", "Score", "Wrong first", "Wrong second", "Reached"});
    if (retakes) {
        rows.front().push_back("Attempts");
    }
    if (unfinished) {
        rows.front().push_back("Unfinished");
    }
    for (const StudentHistory& student : results.students) {
        const Attempt& attempt = student.latest();
        const SavedResults& record = attempt.record;
        Row row{pcTextToUtf8(student.loginName),
                pcTextToUtf8(student.section),
                isoDate(record.savedAt),
                isoTime(record.savedAt),
                std::to_string(record.score) + "/" + std::to_string(results.maximumScore),
                std::to_string(record.wrongFirstAnswers()),
                std::to_string(record.wrongSecondAnswers()),
                std::to_string(attempt.wordsReached) + "/" + std::to_string(results.wordCount)};
        if (retakes) {
            row.push_back(std::to_string(student.attempts.size()));
        }
        if (unfinished) {
            row.push_back(attempt.progressText(results.wordCount));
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
            // Two spaces part the columns: where "Section" (7 characters) is the widest cell, its
            // column takes 9.
            line += c + 1 < row.size() ? padded(row[c], widths[c] + 2) : row[c];
        }
        // An empty last cell would leave the padding of the cell before it at the end of the line.
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        text += line + "\n";
    }
    return text;
}

std::string notesText(const std::vector<FileNote>& notices, const std::vector<FileNote>& skipped) {
    std::string text;
    if (!notices.empty()) {
        text += "\nWorth a look:\n" + notesList(notices);
    }
    if (!skipped.empty()) {
        text += "\nSkipped:\n" + notesList(skipped);
    }
    return text;
}

}  // namespace

std::string classSummary(const ClassResults& results) {
    return listTable(results) + notesText(results.notices, results.skipped);
}

std::string folderSummary(const FolderResults& results) {
    std::string text;
    for (const ClassResults& list : results.lists) {
        // The title is left out only for a single built-in list.
        if (results.lists.size() > 1 || !list.list.builtIn) {
            text += (text.empty() ? "" : "\n") + std::string("Word list: ") + list.list.title +
                    " (" + std::to_string(list.wordCount) + " words, best possible score " +
                    std::to_string(list.maximumScore) + ")\n";
        }
        text += listTable(list);
    }
    return text + notesText(results.notices, results.skipped);
}

}  // namespace talmiro
