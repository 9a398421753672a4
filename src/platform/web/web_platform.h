// The browser backend: the plane on the page's canvas, keys from the page's keyboard events,
// the bell through Web Audio, and waits that hand the browser its event loop back. Besides the
// display, the page is where the program's results and its ending go.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "console/platform.h"

namespace talmiro {

// A live F10 taken during a line input acts only after Return: the page says so on its own
// line, outside the lesson's screen, until the line input ends.
std::unique_ptr<Platform> makeWebPlatform();

// The page's title.
void setPageTitle(std::string_view title);

// What a score file handed to the page is for.
enum class ScoreFileUse {
    Save,      // the lesson's save: to the class server, or offered as a download
    Leaving,   // the page is being closed: kept in the browser's storage, and sent if it can be
    Snapshot,  // what a save would write now, kept in case the browser ends without a word
};

// Hands a score file, written whole, to the page, with the last word the lesson has shown (0
// before the first), which a closing page tells the class server.
void offerScoreFile(std::string_view name, std::string_view bytes, ScoreFileUse use,
                    int wordReached);

// A one-line notice at the foot of the page, the lesson running all the same.
void showPageNotice(std::string_view line);

// The page shows the line of a bad option in its address instead of the lesson.
void showOptionError(std::string_view line);

// The word list the page fetched for the lesson, from its address's words option or from the
// class server, waited for.
struct PageWordList {
    enum Source { BuiltIn, File, Refused } source = BuiltIn;
    std::string name;     // File: the name its check lines give
    std::string bytes;    // File: the file as fetched
    std::string refusal;  // Refused: the line that says why
};
PageWordList waitForPageWordList();

// A local time of the save record's form ("2026-12-25T09:15:02+01:00") with the offset the
// browser's zone has at that time: the page's C library knows no zone and gives "+00:00" for
// every one. Text of another form is returned as it is.
std::string withPageUtcOffset(std::string_view recordTime);

// The run's results as JSON, for the page to report to a learning platform.
void tellPageResults(std::string_view json);

// A student has logged in (login name and section, UTF-8).
void announceLoggedIn(const std::string& login, const std::string& section);

// The lesson has begun, or has ended with this exit status.
void announceLessonStarted();
void announceLessonEnded(int exitStatus);

}  // namespace talmiro
