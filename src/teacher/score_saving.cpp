#include "teacher/score_saving.h"

#include "console/console.h"
#include "records/file_ops.h"
#include "records/save_record_store.h"
#include "records/score_file_format.h"

namespace talmiro {

namespace {

// Each half of a blink of the call to the teacher, and the wait before each student's scores
// are added to the summaries.
constexpr long long kBlinkPause = 500;
constexpr long long kSavingStudentPause = 20000;

void clearSummaries(const ScoreRecord& record) {
    record.rosterSummary.clear();
    record.overallScores.clear();
}

void addToSummaries(const ScoreRecord& record, const Student& student) {
    record.rosterSummary += rosterSummaryPart(student.loginName, student.section);
    record.overallScores += overallScoresPart(student.loginName, student.score);
}

void showScores(const StudentRoster& roster, Console& console) {
    printLineAt(console, 10, 1, "SCORES");
    for (int i = 1; i <= roster.studentCount; ++i) {
        const Student& student = roster.students[i];
        console.printText(student.loginName);
        console.printText("      SCORES: ");
        console.printNumber(student.score);
        console.newLine();
    }
}

void callTheTeacher(Console& console) {
    for (int blink = 0; blink < 3; ++blink) {
        printLineAt(console, 20, 1, std::string(kTextColumns, ' '));
        console.pause(kBlinkPause);
        printLineAt(console, 20, 1, "STOP! CALL THE TEACHER.");
        console.pause(kBlinkPause);
    }
}

// The record names the score file by the digest of the bytes just stored, so each version of
// the file (and each backup) has its own.
void keepDetails(const StoredScoreFile& stored, FileOps& files, const std::string& folder,
                 SaveDetails* details) {
    if (details == nullptr) {
        return;
    }
    SaveRecord& record = details->record;
    record.scoreFileName = stored.name;
    record.scoreFileDigest = sha256Digest(stored.content);
    record.endedAt = isoLocalTime(stored.savedAt);
    details->problem.clear();
    if (!record.list.builtIn && !details->listBytes.empty()) {
        if (const Result<void> copied =
                storeListCopy(folder, record.list.digest, details->listBytes, files);
            !copied) {
            details->problem = copied.error();
        }
    }
    if (const Result<void> stored = storeSaveRecord(folder, record, files); !stored) {
        details->problem = stored.error();
    }
}

}  // namespace

SaveOutcome saveScores(const ScoreRecord& record, Console& console, FileOps& files,
                       const std::string& folder, SaveDetails* details) {
    console.clearScreen();
    printLineAt(console, 8, 1, "SAVING SCORES");
    if (record.scoresSaved) {
        return SaveOutcome::AlreadySaved;
    }
    showScores(record.roster, console);
    callTheTeacher(console);

    // Emptied first, so that a save abandoned by F10 and begun again lists each student once.
    clearSummaries(record);
    for (int i = 1; i <= record.roster.studentCount; ++i) {
        console.printText("SAVING SCORES ...");
        console.newLine();
        console.pause(kSavingStudentPause);
        addToSummaries(record, record.roster.students[i]);
    }

    // From here on no console call: the file is never open at a poll point.
    keepDetails(writeScoreFile(record, console, files, folder), files, folder, details);
    return SaveOutcome::Written;
}

void fillSummaries(const ScoreRecord& record) {
    clearSummaries(record);
    for (int i = 1; i <= record.roster.studentCount; ++i) {
        addToSummaries(record, record.roster.students[i]);
    }
}

void saveScoresOnExit(const ScoreRecord& record, Console& console, FileOps& files,
                      const std::string& folder, SaveDetails* details) {
    fillSummaries(record);
    keepDetails(writeScoreFile(record, console, files, folder), files, folder, details);
}

}  // namespace talmiro
