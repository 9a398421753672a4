// Where a run-time error line goes on standard error: before the display closes, unless the
// display shows standard error itself (a terminal's full-screen picture takes along whatever
// was written while it was open), and always exactly once.
#include <gtest/gtest.h>

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "support/headless_console.h"

namespace talmiro {
namespace {

using testing::HeadlessConsole;

// An error stream that notes, for each line, whether the display was closed by then.
class WatchedLines : public std::streambuf {
public:
    explicit WatchedLines(const HeadlessPlatform& platform) : platform_(platform) {}
    std::vector<std::pair<std::string, bool>> lines;

protected:
    int overflow(int c) override {
        if (c == '\n') {
            lines.emplace_back(pending_, platform_.closed());
            pending_.clear();
        } else if (c != traits_type::eof()) {
            pending_ += static_cast<char>(c);
        }
        return c;
    }

private:
    const HeadlessPlatform& platform_;
    std::string pending_;
};

TEST(RunErrorLine, IsWrittenOnceAndAfterCloseWhereTheDisplayShowsStandardError) {
    struct Case {
        const char* display;
        bool showsStandardError;
        bool pictureGoesWithClose;
        bool writtenAfterClose;
    };
    const Case cases[] = {
        {"a terminal", true, false, true},
        {"a window, which holds the line until a key", false, true, false},
        {"no display of its own (headless, a browser)", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        HeadlessConsole h;
        h.platform.setShowsStandardError(c.showsStandardError);
        h.platform.setPictureGoesWithClose(c.pictureGoesWithClose);
        h.platform.type("x");  // the key a window waits for
        WatchedLines watched(h.platform);
        std::ostream errors(&watched);
        h.console.setErrorStream(&errors);
        EXPECT_THROW(h.console.reportRunError(75, 500), ProgramExit);
        ASSERT_EQ(watched.lines.size(), 1u);
        EXPECT_EQ(watched.lines[0].first, "Error 75  at pgm-ctr: 500 ");
        EXPECT_EQ(watched.lines[0].second, c.writtenAfterClose);
        EXPECT_TRUE(h.platform.closed());
    }
}

}  // namespace
}  // namespace talmiro
