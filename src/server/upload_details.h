// The details a lesson in a browser sends after its score file, in the save record's own
// lines: the lesson's start and end time and how it ended, then its word lines.
//   started: 2026-12-25T09:15:02+01:00
//   ended: 2026-12-25T09:41:55+01:00
//   ending: finished|hotkey|page closed|unknown
//   word: 1; affix: 2,1; class: 3; finished: yes; go on ms: 15230
// A page of an earlier version sends the word lines alone (its record then has no times and
// an ending known only from a closing page's beacon), and one earlier still sends nothing.
//
// The times are the browser's clock, as a window's lesson's are its machine's: kept as sent
// when they are of the record's form, not corrected, so that a lesson's length stays right on
// a clock that is off. The server's own clock is in the record's "arrived" line beside them;
// the score file, dated by the same browser clock, is refused when that clock is days off.
#pragma once

#include <string>
#include <string_view>

#include "records/save_record.h"

namespace talmiro {

// Reads `details` into `record`'s words, start and end time and ending, and returns the
// problem, empty when none; on a problem `record` is left as it was, so that a record never
// holds half of what was sent. Lines of other keys are passed over, as a later
// version may send more.
std::string readUploadDetails(std::string_view details, SaveRecord& record);

// True for a time of the record's form: "YYYY-MM-DDTHH:MM:SS" and its offset "+HH:MM" or
// "-HH:MM", each part within its range.
bool isRecordTime(std::string_view text);

}  // namespace talmiro
