// What the drill and the review work on: the loaded words, the students taking turns, and the
// record of their wrong answers. A view: the run owns the parts.
#pragma once

#include "data/result_log.h"
#include "data/roster.h"
#include "data/word_table.h"
#include "lessons/reply_log.h"

namespace talmiro {

struct Lesson {
    const WordTable& words;
    const ClassDescriptions& classDescriptions;
    StudentRoster& roster;
    ResultLog& resultLog;
    // Where the drill keeps the replies as typed; none kept when null.
    ReplyLog* replies = nullptr;
};

}  // namespace talmiro
