// Storing a score file in a folder so that no result is ever lost: the new content goes to a
// temporary file that is synced and then renamed over the old one, and the old one is kept as a
// numbered backup first. Used by score saving and by anything else that receives a score file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/score_file_format.h"

namespace talmiro {

class FileOps;

struct StoreResult {
    int errorCode = 0;       // a file_error code; 0 when the file was stored
    int step = 0;            // the step of a failure (step::ScoreFile...)
    std::string backupName;  // the name the earlier file is kept under; empty when there was none
    int systemError = 0;     // the errno value of the failure, when it had one

    // The failure in words, with the program's code and step: "the disk is full (error 61 at
    // 510)".
    std::string problem() const;

    bool stored() const { return errorCode == 0; }
};

// Stores `bytes` as the file `name` in `folder`. Either the file holds exactly `bytes` and the
// earlier file of that name (if any) is kept as `name.~N~`, N one above the highest such
// number in the folder; or nothing under `name` has changed, no temporary file is left, and
// the result names the failure: create 500, write 510, sync 520, putting the file in place
// (the backup and the rename) 530. A failed sync of the folder after the rename is reported at
// 520 with the new file already in place. A name that is not a plain file name (empty, "." or
// "..", or holding "/" or NUL) is refused with 51 at 500 and nothing is touched.
StoreResult storeScoreFile(const std::string& folder, const std::string& name,
                           std::string_view bytes, FileOps& files);

class ScoreFileStore;

// storeScoreFile in two steps, for a server storing many files side by side: the file is
// written under its temporary name at once, and synced and put in place only by finish(), once
// the others are written too, so that their syncs reach the disk together instead of one after
// another. Under `name` nothing changes before finish(); destroyed unfinished, it leaves
// nothing behind. Until then it holds the temporary file open. `listing`, when given, is the
// folder's names as read by the caller once for many stores, after the last store of `name`
// had finished (the earlier files and leftovers of `name` are found there); it must last until
// finish() has returned.
class StagedScoreFile {
public:
    StagedScoreFile(const std::string& folder, const std::string& name, std::string_view bytes,
                    FileOps& files, const std::vector<std::string>* listing = nullptr);
    ~StagedScoreFile();
    StagedScoreFile(const StagedScoreFile&) = delete;
    StagedScoreFile& operator=(const StagedScoreFile&) = delete;

    // The temporary file synced, and nothing else yet: the syncs of many files made side by
    // side before any is put in place. False when it failed (finish() then tells why).
    bool sync();
    // What storeScoreFile would have answered; once.
    StoreResult finish();

private:
    std::unique_ptr<ScoreFileStore> store_;
};

// The path of `name` in `folder`.
std::string pathIn(const std::string& folder, const std::string& name);

}  // namespace talmiro
