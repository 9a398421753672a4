// What every save keeps beside its score file: which word list the lesson taught, and every
// reply as the student typed it. The score file stays exactly as it always was; the record is
// read beside it, and a score file without one is a lesson of the built-in list without
// details.
//
// Where, in the score folder:
//   .talmiro/saves/<hex>.rec   one record per save, <hex> the SHA-256 of the score file's bytes
//                              as saved; written atomically, so machines saving into one shared
//                              folder never write the same name unless they wrote the same file
//   .talmiro/lists/<hex>.csv   each taught list's file as it was, <hex> the SHA-256 of its bytes
//
// The record is plain UTF-8 text, one "key: value" line each, so that a technician can read it:
//   talmiro save record 1
//   score file: ALICE7B.KVL
//   score file digest: sha256:<64 hex>
//   list digest: sha256:<64 hex>
//   list title: Unit 4: people and jobs
//   list built in: yes|no
//   display: window|terminal|browser|headless
//   started: 2026-12-25T09:15:02+01:00
//   ended: 2026-12-25T09:41:55+01:00
//   ending: finished|hotkey|window closed|page closed|signal|unknown
//   arrived: 2026-12-25T09:41:56+01:00        (the class server only)
//   sender: 192.0.2.7                          (the class server only)
//   word: 1; affix: 2,1; class: 3; finished: yes; go on ms: 15230
//   word: 2; affix: 0; class: ; finished: no; go on ms: -1
// Replies are written as typed, with "," and ";" and line ends replaced by blanks; a reply of
// nothing is written as one blank (and one blank is read as nothing), so that one empty reply
// differs from none. A record that is not UTF-8, lacks the first line or one of the lines
// "score file", "score file digest", "list digest" and "list built in", gives a line twice, or
// holds a value that is not of its kind is refused with the reason. Lines with
// an unknown key are passed over when read, so a later version can add lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/result.h"
#include "records/save_record_replies.h"
#include "records/sha256.h"

namespace talmiro {

inline constexpr std::string_view kSaveRecordFirstLine = "talmiro save record 1";
inline constexpr std::string_view kBuiltInListTitle = "Built-in words";

enum class LessonEnding { Finished, Hotkey, WindowClosed, PageClosed, Signal, Unknown };

struct ListIdentity {
    std::string digest;  // "sha256:" and 64 lowercase hex digits of the list file's bytes
    std::string title;
    bool builtIn = false;  // the built-in list; its digest is that of its export
};

struct WordDetail {
    int index = 0;           // the word's place in the list, from 1
    ReplyList affixReplies;  // every reply to the prefix/suffix question
    ReplyList classReplies;  // every reply to the part-of-speech question
    bool finished = false;   // the hint was reached
    long long goOnMs = -1;   // from the word screen to the go-on reply; -1 when not reached
};

struct SaveRecord {
    std::string scoreFileName;    // the disk name, e.g. "ALICE7B.KVL"
    std::string scoreFileDigest;  // "sha256:..." of the score file's bytes as saved
    ListIdentity list;
    std::string display;
    std::string startedAt;  // local time, ISO 8601 with its offset
    std::string endedAt;
    LessonEnding ending = LessonEnding::Unknown;
    std::string arrivedAt;          // the class server's clock when the upload arrived
    std::string sender;             // the address the upload came from
    std::vector<WordDetail> words;  // in the order reached
};

std::string saveRecordText(const SaveRecord& record);
// The record the text holds, or why it is not a save record ("line 3: ...").
Result<SaveRecord> readSaveRecord(std::string_view text);

// The details a lesson in a browser sends with its upload: the record's word lines alone, in
// the record's own form ("word: 1; affix: 2,1; ..."); the class server adds the rest. The
// reader takes them into `words` (left as it was on a problem) and returns the problem,
// empty when none; lines of other keys are passed over.
std::string saveDetailsText(const SaveRecord& record);
std::string readSaveDetails(std::string_view text, std::vector<WordDetail>& words);

// The names inside the program folder: "saves/<hex>.rec" and "lists/<hex>.csv" for a digest
// as sha256Digest gives it.
std::string saveRecordPath(std::string_view scoreFileDigest);
std::string listCopyPath(std::string_view listDigest);

std::string_view endingText(LessonEnding ending);
// The ending a record's line names; none for a text that names none.
std::optional<LessonEnding> endingFromText(std::string_view text);

}  // namespace talmiro
