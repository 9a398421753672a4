/*
 * Collects the replies word by word: wordReached opens a record, and each later call writes to the
 * newest one, so the calls must follow the order of the drill. Before the first wordReached those
 * later calls do nothing.
 */
#include "lessons/reply_log.h"

#include <chrono>

#include "console/console.h"
#include "console/pc_charset.h"
#include "console/utf8.h"

namespace talmiro {

std::string typedText(const std::string& pcLine) {
    std::string text;
    for (const char c : pcLine) {
        // Unsigned first: where char is signed, a code such as 0x84 would be negative and pass the
        // ASCII test.
        const auto code = static_cast<std::uint8_t>(c);
        if (code < 0x80) {
            text += c;
        } else {
            appendUtf8(text, pcToUnicode(code));
        }
    }
    return text;
}

void ReplyLog::wordReached(int index, Console& console) {
    WordReplies word;
    word.index = index;
    word.shownAt = console.platform().now();
    words.push_back(std::move(word));
}

void ReplyLog::affixReplied(const Console& console) {
    if (!words.empty()) {
        words.back().affixReplies.push_back(typedText(console.lastLine()));
    }
}

void ReplyLog::classReplied(const Console& console) {
    if (!words.empty()) {
        words.back().classReplies.push_back(typedText(console.lastLine()));
    }
}

void ReplyLog::hintReached() {
    if (!words.empty()) {
        words.back().finished = true;
    }
}

void ReplyLog::wentOn(Console& console) {
    if (!words.empty()) {
        WordReplies& word = words.back();
        // Counted from this word's shownAt, the fraction of a millisecond dropped: 1999.9 ms gives
        // 1999.
        word.goOnMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          console.platform().now() - word.shownAt)
                          .count();
    }
}

}  // namespace talmiro
