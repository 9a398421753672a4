// The browser backend: the plane on the page's canvas, keys from the page's keyboard events,
// the bell through Web Audio, and waits that hand the browser its event loop back. Besides the
// display, the page is where the program's results and its ending go.
#pragma once

#include <memory>
#include <string_view>

#include "console/platform.h"

namespace talmiro {

std::unique_ptr<Platform> makeWebPlatform();

// The page's title.
void setPageTitle(std::string_view title);

// Hands a score file, written whole, to the page, which sends it to the class server or offers
// it as a download. `leaving`: the page is being closed, so only what the browser still does
// for a closing page can be done with it.
void offerScoreFile(std::string_view name, std::string_view bytes, bool leaving);

// The page shows the line of a bad option in its address instead of the lesson.
void showOptionError(std::string_view line);

// The lesson has begun, or has ended with this exit status.
void announceLessonStarted();
void announceLessonEnded(int exitStatus);

}  // namespace talmiro
