#include "records/score_file.h"

#include <string_view>

#include "console/console.h"
#include "data/word_table.h"
#include "records/file_ops.h"
#include "records/score_record.h"
#include "records/score_store.h"

namespace talmiro {

namespace {

// Joins the pieces of the file, counting the characters since the last line end for padToZone.
class ScoreFileText {
public:
    void write(std::string_view text) {
        column_ += text.size();
        text_ += text;
    }

    void padToZone() { write(std::string(paddingAfter(column_), ' ')); }

    void lineEnd() {
        write(kLineEnd);
        column_ = 0;
    }

    std::string take() { return std::move(text_); }

private:
    std::string text_;
    std::size_t column_ = 0;
};

}  // namespace

std::string scoreFileContent(const ScoreRecord& record, const LocalTime& now) {
    ScoreFileText file;
    file.write(scoreFileName(record.roster));
    file.padToZone();
    file.write(dateText(now));
    file.padToZone();
    file.write(timeText(now));
    file.padToZone();
    file.write(record.rosterSummary);
    file.padToZone();
    file.write(record.overallScores);
    file.lineEnd();

    file.padToZone();
    file.padToZone();
    file.lineEnd();

    for (int entry = 1; entry <= kResultLogEntries; ++entry) {
        file.write(record.resultLog[entry]);
        file.lineEnd();
    }
    return file.take();
}

StoredScoreFile writeScoreFile(const ScoreRecord& record, Console& console, FileOps& files,
                               const std::string& folder) {
    // One reading of the clock gives both texts, so the date and the time always belong to the
    // same moment (the date is not advanced when the time rounds up past midnight).
    StoredScoreFile stored;
    stored.savedAt = console.platform().localTime();
    stored.content = scoreFileContent(record, stored.savedAt);
    stored.name = diskFileName(scoreFileName(record.roster));
    const StoreResult result = storeScoreFile(folder, stored.name, stored.content, files);
    if (!result.stored()) {
        console.reportRunError(result.errorCode, result.step);
    }
    return stored;
}

}  // namespace talmiro
