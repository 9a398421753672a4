#include "report/class_csv.h"

#include "report/csv_table.h"
#include "report/pc_text.h"

namespace talmiro {

namespace {

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

}  // namespace

std::string studentsCsv(const ClassResults& results) {
    CsvTable csv;
    for (const char* heading :
         {"Student", "Section", "Attempt", "Attempts", "Date", "Time", "Score", "Maximum",
          kWrongAffixAnswers, kWrongClassAnswers, "Words missed", "File"}) {
        csv.text(heading);
    }
    csv.endRow();
    for (const StudentHistory& student : results.students) {
        const long long count = static_cast<long long>(student.attempts.size());
        long long number = 0;
        for (const Attempt& attempt : student.attempts) {
            const SavedResults& record = attempt.record;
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
                .text(attempt.file);
            csv.endRow();
        }
    }
    return csv.content();
}

std::string wordsCsv(const ClassResults& results) {
    CsvTable csv;
    for (const char* heading : {"Number", "Word", kMissedAffixQuestion, kMissedClassQuestion,
                                "Missed either", "Share of class (%)", "Students who reached it",
                                kWrongAffixAnswers, kWrongClassAnswers}) {
        csv.text(heading);
    }
    csv.endRow();
    const long long students = static_cast<long long>(results.students.size());
    for (const WordTally& word : results.wordTallies) {
        csv.number(word.index)
            .text(word.word)
            .number(word.missedFirst)
            .number(word.missedSecond)
            .number(word.missedAny)
            .figure(percentText(word.missedAny, students))
            .number(word.reached)
            .number(word.wrongFirst)
            .number(word.wrongSecond);
        csv.endRow();
    }
    return csv.content();
}

}  // namespace talmiro
