/*
 * Writes class results as CSV text: one table of attempts, one of words, one of average scores.
 * Each public function fills a CsvTable of its own with a heading row and then data rows, and
 * returns its content. For attempts and words the headings are a separate step, so that a folder
 * of several word lists gets them once, above the rows of one list after another. Cells carry no
 * column names, so a column added or moved in the headings must be added or moved at the same
 * place in the rows.
 */
#include "report/class_csv.h"

#include "report/csv_table.h"
#include "report/pc_text.h"

namespace talmiro {

namespace {

// Puts one space between words and none at the ends: "one" and "two" give "one two", and no words
// at all give an empty cell.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

void studentsHeader(CsvTable& csv) {
    for (const char* heading :
         {"Student", "Section", "Attempt", "Attempts", "Date", "Time", "Score", "Maximum",
          kWrongAffixAnswers, kWrongClassAnswers, "Words missed", "File", "Words reached",
          "Words in the list", "Unfinished", "Ending", "List"}) {
        csv.text(heading);
    }
    csv.endRow();
}

void studentsRows(CsvTable& csv, const ClassResults& results) {
    for (const StudentHistory& student : results.students) {
        const long long count = static_cast<long long>(student.attempts.size());
        // Counts up within one student and starts again at the next: three attempts are numbered
        // 1, 2 and 3, each beside the same 3 in the Attempts column.
        long long number = 0;
        for (const Attempt& attempt : student.attempts) {
            const SavedResults& record = attempt.record;
            // The login name and section are held as PC text and converted here; the other text
            // cells go in without that step.
            csv.text(pcTextToUtf8(student.loginName))
                .text(pcTextToUtf8(student.section))
                .number(++number)
                .number(count)
                .text(isoDate(record.savedAt))
                .text(isoTime(record.savedAt))
                .number(record.score)
                .number(results.maximumScore)
                .number(record.wrongFirstAnswers())
                .number(record.wrongSecondAnswers())
                .text(joined(wordsMissed(results, record)))
                .text(attempt.file)
                .number(attempt.wordsReached)
                .number(results.wordCount)
                .text(attempt.progressText(results.wordCount))
                .text(attempt.ending)
                .text(results.list.title);
            csv.endRow();
        }
    }
}

void wordsHeader(CsvTable& csv) {
    for (const char* heading :
         {"Number", "Word", kMissedAffixQuestion, kMissedClassQuestion, "Missed either",
          "Share who missed it (%)", "Students who reached it", kWrongAffixAnswers,
          kWrongClassAnswers, "Facility index", kRightFirstAffix,
          "Students asked the part-of-speech question", kRightFirstClass,
          "Most common wrong answer", "Students who gave it", "Students whose replies were kept",
          "List"}) {
        csv.text(heading);
    }
    csv.endRow();
}

void wordsRows(CsvTable& csv, const ClassResults& results) {
    for (const WordTally& word : results.wordTallies) {
        csv.number(word.index)
            .text(word.word)
            .number(word.missedFirst)
            .number(word.missedSecond)
            .number(word.missedAny)
            .figure(percentText(word.missedAny, word.reached))
            .number(word.reached)
            .number(word.wrongFirst)
            .number(word.wrongSecond)
            .figure(word.facilityText())
            .number(word.rightFirstAffix)
            .number(word.askedClass)
            .number(word.rightFirstClass)
            .text(word.commonWrong)
            .number(word.commonWrongStudents)
            .number(word.studentsWithReplies)
            .text(results.list.title);
        csv.endRow();
    }
}

// An empty Section cell marks the row of the whole class, so students without a section go under
// "none" instead. Sections are found by a change from one student to the next, which gives one row
// for each only while the students of a section stand together.
void averagesRows(CsvTable& csv, const ClassResults& results) {
    const auto row = [&](const std::string& section, const ScoreStats& stats) {
        csv.text(results.list.title)
            .text(section)
            .number(stats.students)
            .figure(stats.mean)
            .figure(stats.median)
            .number(results.maximumScore);
        csv.endRow();
    };
    row("", scoreStats(results.students, nullptr));
    std::string last;
    // Needed because `last` starts empty: if the first students have no section, the comparison
    // alone would see no change and leave out their row. Sections "", "", "A" give the rows "none"
    // and "A".
    bool first = true;
    for (const StudentHistory& student : results.students) {
        if (first || student.section != last) {
            row(pcTextToUtf8(student.section.empty() ? "none" : student.section),
                scoreStats(results.students, &student.section));
            last = student.section;
            first = false;
        }
    }
}

}  // namespace

std::string studentsCsv(const ClassResults& results) {
    CsvTable csv;
    studentsHeader(csv);
    studentsRows(csv, results);
    return csv.content();
}

std::string wordsCsv(const ClassResults& results) {
    CsvTable csv;
    wordsHeader(csv);
    wordsRows(csv, results);
    return csv.content();
}

std::string studentsCsv(const FolderResults& results) {
    CsvTable csv;
    studentsHeader(csv);
    for (const ClassResults& list : results.lists) {
        studentsRows(csv, list);
    }
    return csv.content();
}

std::string wordsCsv(const FolderResults& results) {
    CsvTable csv;
    wordsHeader(csv);
    for (const ClassResults& list : results.lists) {
        wordsRows(csv, list);
    }
    return csv.content();
}

std::string averagesCsv(const FolderResults& results) {
    CsvTable csv;
    for (const char* heading :
         {"List", "Section", "Students", "Mean score", "Median score", "Maximum"}) {
        csv.text(heading);
    }
    csv.endRow();
    // A list without students still gets its class row, since averagesRows writes that one before
    // it looks at any student.
    for (const ClassResults& list : results.lists) {
        averagesRows(csv, list);
    }
    return csv.content();
}

}  // namespace talmiro
