/*
 * Runs the program on a web page through the C functions of the page bridge. present turns a
 * screen into RGBA pixels and UTF-8 text for the page. Keys travel the other way: takePageKeys
 * drains the page's events, translateDomKey turns them into presses, and these queue in input_
 * until takeInput delivers them. waitForInput repeats that draining between the sleeps
 * nextWaitStep chooses. The free functions pass titles, notices, results and score files out, and
 * bring the word list and the zone offset in.
 */
#include "platform/web/web_platform.h"

#include <emscripten/emscripten.h>

#include <array>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "console/pc_charset.h"
#include "console/pc_keyboard.h"
#include "console/utf8.h"
#include "console/wait_policy.h"
#include "platform/palette.h"
#include "platform/web/page_bridge.h"
#include "platform/web/web_keys.h"

namespace talmiro {

namespace {

class WebPlatform final : public Platform {
public:
    void present(const Screen& screen) override;
    bool waitForInput(std::optional<Instant> deadline) override;
    void takeInput(InputSink& sink) override;
    void playTone(int tone_hz, int duration_ms) override;
    void finishTones() override;
    Instant now() override { return Clock::now(); }
    LocalTime localTime() override;
    void close() override { closed_ = true; }
    void hotkeyWaitsForLineEnd() override { showHotkeyWaits(true); }
    // The bridge takes C strings, and a string_view need not end in a NUL, so the text is copied
    // first; the free functions below do the same.
    void speak(std::string_view text) override { talmiro_page_speak(std::string(text).c_str()); }

private:
    void takePageKeys();
    void showHotkeyWaits(bool waits);

    std::vector<std::uint8_t> rgba_ = std::vector<std::uint8_t>(kPlaneWidth * kPlaneHeight * 4);
    bool haveFrame_ = false;
    std::uint64_t frameVersion_ = 0;
    int frameMarkRow_ = 0;
    int frameMarkColumn_ = 0;
    std::string shownText_;
    std::deque<InputEvent> input_;
    bool closed_ = false;
    // When the last page sleep ended; nextWaitStep gets it with each step, so every sleep in
    // waitForInput must update it.
    Instant lastYield_{};
    bool inLineInput_ = false;  // the shown screen has the line input's mark
    bool hotkeyWaitsShown_ = false;
};

void WebPlatform::showHotkeyWaits(bool waits) {
    // The page is told only of changes, so present may call this for every screen.
    if (waits != hotkeyWaitsShown_) {
        hotkeyWaitsShown_ = waits;
        talmiro_page_hotkey_waits(waits ? 1 : 0);
    }
}

void WebPlatform::present(const Screen& screen) {
    // The line input's mark goes with its Return, after which a waiting F10 acts.
    inLineInput_ = screen.markRow != 0;
    // This comes before the early return below, so the notice goes even when the picture itself
    // needs no drawing.
    if (!inLineInput_) {
        showHotkeyWaits(false);
    }
    // The mark is compared as well as the version, so a mark that moves over unchanged text is
    // still drawn. haveFrame_ lets the first screen through whatever its version.
    if (haveFrame_ && screen.version == frameVersion_ && screen.markRow == frameMarkRow_ &&
        screen.markColumn == frameMarkColumn_) {
        return;
    }
    std::uint8_t* out = rgba_.data();
    for (int y = 0; y < kPlaneHeight; ++y) {
        for (int x = 0; x < kPlaneWidth; ++x) {
            // The mask keeps the index within four palette colours. Each colour is 0xRRGGBB and is
            // written as bytes R, G, B and an opaque alpha: 0x123456 gives 12 34 56 FF.
            const std::uint32_t rgb = kPaletteRgb[screen.shownPixel(x, y) & 3];
            *out++ = static_cast<std::uint8_t>(rgb >> 16);
            *out++ = static_cast<std::uint8_t>(rgb >> 8);
            *out++ = static_cast<std::uint8_t>(rgb);
            *out++ = 0xFF;
        }
    }
    haveFrame_ = true;
    frameVersion_ = screen.version;
    frameMarkRow_ = screen.markRow;
    frameMarkColumn_ = screen.markColumn;

    // The text goes along for screen readers, which the page gives it to.
    shownText_.clear();
    for (int row = 1; row <= kTextRows; ++row) {
        for (int column = 1; column <= kTextColumns; ++column) {
            const Cell& cell = screen.cell(row, column);
            // A cell that holds no character becomes a space, so every line keeps its columns.
            const char32_t c = cell.kind == CellKind::Character ? pcToUnicode(cell.code) : U' ';
            appendUtf8(shownText_, c);
        }
        shownText_ += '\n';
    }
    talmiro_page_draw(rgba_.data(), shownText_.c_str(), screen.markRow);
}

void WebPlatform::takePageKeys() {
    std::array<char, 64> key{};
    std::array<char, 64> code{};
    std::vector<KeyPress> presses;
    int modifiers = 0;
    // A result of zero or more is the event's modifiers, and a negative one means no event is
    // left. Zero is a plain key, so the test must not be for nonzero.
    while ((modifiers = talmiro_page_take_key(key.data(), key.size(), code.data(), code.size())) >=
           0) {
        // One event may give no press at all, so the last event's presses must be cleared or they
        // would be queued again.
        presses.clear();
        translateDomKey(key.data(), code.data(), static_cast<std::uint8_t>(modifiers), presses);
        for (const KeyPress& press : presses) {
            input_.push_back(InputEvent{.key = press});
        }
    }
}

// Returns true once input is queued, and false when closed or when the wait is done. Input is
// checked first, so keys already pressed are still reported after close or at a deadline that has
// passed.
bool WebPlatform::waitForInput(std::optional<Instant> deadline) {
    const Instant began = Clock::now();
    while (true) {
        takePageKeys();
        if (!input_.empty()) {
            return true;
        }
        if (closed_) {
            return false;
        }
        // The browser runs its events only while the program sleeps, and a key ends the sleep.
        const Instant now = Clock::now();
        const WaitStep step = nextWaitStep(
            InputWait::PageTimer, WaitState{began, now, deadline, std::nullopt, lastYield_});
        switch (step.kind) {
            case WaitStep::Kind::Done:
                return false;
            case WaitStep::Kind::UntilInput:
                talmiro_page_sleep(-1.0);
                lastYield_ = Clock::now();
                break;
            case WaitStep::Kind::InputUntil:
                // The time left is counted from the same `now` the step was chosen with. A key may
                // end the sleep early, so the loop looks at everything afresh.
                talmiro_page_sleep(
                    std::chrono::duration<double, std::milli>(step.until - now).count());
                lastYield_ = Clock::now();
                break;
            case WaitStep::Kind::LetInputIn:
                talmiro_page_sleep(0.0);
                lastYield_ = Clock::now();
                break;
            case WaitStep::Kind::Spin:  // the keys are looked at again first
            case WaitStep::Kind::Sleep:
                break;
        }
    }
}

void WebPlatform::takeInput(InputSink& sink) {
    // Fetches the page's keys here too, so a caller that polls without waiting still gets them.
    takePageKeys();
    deliverInput(input_, sink);
}

void WebPlatform::playTone(int tone_hz, int duration_ms) {
    talmiro_page_play_tone(tone_hz, duration_ms);
}

// Asks after each sleep what is left: a 200 ms tone whose sleep a key ends at 50 ms is slept on
// for about 150 more.
void WebPlatform::finishTones() {
    // The page wakes the sleep early on a key; the tones are waited for all the same.
    for (double left = talmiro_page_tones_left_ms(); left > 0;
         left = talmiro_page_tones_left_ms()) {
        talmiro_page_sleep(left);
    }
}

LocalTime WebPlatform::localTime() {
    std::array<int, 7> parts{};
    talmiro_page_local_time(parts.data());
    return LocalTime{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]};
}

}  // namespace

std::unique_ptr<Platform> makeWebPlatform() {
    return std::make_unique<WebPlatform>();
}

}  // namespace talmiro

namespace talmiro {

void setPageTitle(std::string_view title) {
    talmiro_page_set_title(std::string(title).c_str());
}

void offerScoreFile(std::string_view name, std::string_view bytes, ScoreFileUse use,
                    int wordReached) {
    // The size goes along because the bytes may contain NULs. `use` crosses as its number, so the
    // order of ScoreFileUse must match the values the bridge lists.
    talmiro_page_score_file(std::string(name).c_str(),
                            reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            static_cast<int>(bytes.size()), static_cast<int>(use), wordReached);
}

void showPageNotice(std::string_view line) {
    talmiro_page_notice(std::string(line).c_str());
}

void showOptionError(std::string_view line) {
    talmiro_page_option_error(std::string(line).c_str());
}

PageWordList waitForPageWordList() {
    PageWordList list;
    // The size must be asked for first, as it settles the buffer: -1 leaves the list as built in,
    // -2 gives an empty buffer and a reason in place of the name, and 0 is still a file.
    const int size = talmiro_page_word_list();
    if (size == -1) {
        return list;
    }
    std::string name(1024, '\0');
    list.bytes.assign(size > 0 ? size : 0, '\0');
    talmiro_page_word_list_take(name.data(), static_cast<int>(name.size()),
                                reinterpret_cast<std::uint8_t*>(list.bytes.data()),
                                static_cast<int>(list.bytes.size()));
    // Cuts the buffer at the first NUL, dropping the padding.
    name.resize(name.find('\0'));
    if (size < 0) {
        list.source = PageWordList::Refused;
        list.refusal = std::move(name);
        list.bytes.clear();
    } else {
        list.source = PageWordList::File;
        list.name = std::move(name);
    }
    return list;
}

void announceLoggedIn(const std::string& login, const std::string& section) {
    talmiro_page_logged_in(login.c_str(), section.c_str());
}

std::string withPageUtcOffset(std::string_view recordTime) {
    std::array<int, 6> parts{};
    char zone[8] = {};
    // "YYYY-MM-DDTHH:MM:SS" and an offset of six characters.
    if (recordTime.size() != 25 ||
        std::sscanf(std::string(recordTime).c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%6s", &parts[0],
                    &parts[1], &parts[2], &parts[3], &parts[4], &parts[5], zone) != 7) {
        return std::string(recordTime);
    }
    const int offset = talmiro_page_utc_offset_minutes(parts.data());
    // The sign is split off first so that hours and minutes both come out positive: -210 gives
    // 210, then "-03:30".
    const int size = offset < 0 ? -offset : offset;
    char text[8];
    std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', size / 60, size % 60);
    return std::string(recordTime.substr(0, 19)) + text;
}

void tellPageResults(std::string_view json) {
    talmiro_page_results(std::string(json).c_str());
}

void announceLessonStarted() {
    talmiro_page_lesson_started();
}

void announceLessonEnded(int exitStatus) {
    talmiro_page_lesson_ended(exitStatus);
}

}  // namespace talmiro
