#include "records/score_file.h"

#include <cerrno>
#include <string_view>

#include "console/console.h"
#include "data/word_table.h"
#include "records/file_ops.h"
#include "records/score_saving.h"

namespace talmiro {

namespace {

// Writes each piece of text the moment it is produced, counting the characters since the last
// line end for padToZone. Any failure closes the file, keeps what was written, and goes to
// reportRunError, which ends the program.
class ScoreFileWriter {
public:
    ScoreFileWriter(Console& console, FileOps& files) : console_(console), files_(files) {}

    void create(const std::string& name) {
        do {
            fd_ = files_.create(name);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) {
            fail(fileErrorCode(errno), step::ScoreFileCreate);
        }
    }

    void write(std::string_view text) {
        column_ += static_cast<long>(text.size());
        // A partial count is not yet a failure: the rest is offered again, and a file system
        // that is really full then refuses it with ENOSPC or takes nothing.
        while (!text.empty()) {
            const long written = files_.write(fd_, text.data(), text.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail(fileErrorCode(errno), step::ScoreFileWrite);
            }
            if (written == 0) {
                fail(file_error::DiskFull, step::ScoreFileWrite);
            }
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // Blanks up to the next zone boundary; a full zone when the count already stands on one.
    void padToZone() { write(std::string(kZoneWidth - column_ % kZoneWidth, ' ')); }

    void lineEnd() {
        write("\r\n");
        column_ = 0;
    }

    // Synced before the close, so that a closed file is on the disk.
    void close() {
        int result;
        do {
            result = files_.sync(fd_);
        } while (result < 0 && errno == EINTR);
        // A file system that cannot sync at all (EINVAL, ENOTSUP) has still taken every byte;
        // that is as saved as it gets there, and no reason to lose the lesson.
        if (result < 0 && errno != EINVAL && errno != ENOTSUP) {
            fail(fileErrorCode(errno), step::ScoreFileSync);
        }
        const int fd = fd_;
        fd_ = -1;
        // On Linux the descriptor is released even when close reports EINTR, and the data is
        // already on the disk, so EINTR is no failure and close is never repeated.
        if (files_.close(fd) < 0 && errno != EINTR) {
            fail(fileErrorCode(errno), step::ScoreFileClose);
        }
    }

private:
    [[noreturn]] void fail(int code, int pgmStep) {
        if (fd_ >= 0) {
            files_.close(fd_);
            fd_ = -1;
        }
        console_.reportRunError(code, pgmStep);
    }

    Console& console_;
    FileOps& files_;
    int fd_ = -1;
    long column_ = 0;
};

}  // namespace

void writeScoreFile(const ScoreRecord& record, Console& console, FileOps& files) {
    const std::string name = scoreFileName(record.roster);
    ScoreFileWriter file(console, files);
    file.create(diskFileName(name));

    // One reading of the clock gives both texts, so the date and the time always belong to the
    // same moment (the date is not advanced when the time rounds up past midnight).
    const LocalTime now = console.platform().localTime();
    file.write(name);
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

    for (int entry = 1; entry <= kWordCapacity; ++entry) {
        file.write(record.resultLog[entry]);
        file.lineEnd();
    }
    file.close();
}

}  // namespace talmiro
