// The keyboard half of the console: line input, key polling, F10 capture, counted pauses and the
// poll points.
#include <algorithm>

#include "console/console.h"
#include "console/line_parse.h"
#include "console/pc_charset.h"

namespace talmiro {

namespace {

constexpr std::size_t kMaxLineLength = 255;

}  // namespace

void Console::keyPressed(const KeyPress& typed) {
    KeyPress key = typed;
    if (settings_.capitals) {
        key.charCode = pcCapital(key.charCode);
    }
    // F10 is taken out of the input the moment it arrives: it never reaches the queue, so a
    // line input in progress goes on undisturbed.
    if (isF10(key) && hotkey_.press()) {
        return;
    }
    keyQueue_.push_back(key);
}

void Console::quitRequested() {
    quitPending_ = true;
}

void Console::pollPoint() {
    // Presses already made are taken first, so that an F10 pressed during screen output is
    // honoured at this poll point, before any key pressed after it.
    takeWaitingInput();
    runPollHook();
}

void Console::runPollHook() {
    if (pollHook_) {
        pollHook_();
    }
}

void Console::takeWaitingInput() {
    if (platform_.waitForInput(platform_.now())) {
        pumpInput();
    }
}

void Console::present() {
    if (screen_.version != presentedVersion_) {
        platform_.present(screen_);
        presentedVersion_ = screen_.version;
    }
}

void Console::pumpInput() {
    platform_.takeInput(*this);
    if (quitPending_) {
        quitPending_ = false;
        throw QuitRequested{};
    }
}

void Console::waitForInputUntil(std::optional<Instant> deadline) {
    present();
    if (platform_.waitForInput(deadline)) {
        pumpInput();
    }
}

void Console::armHotkey() {
    hotkey_.capture();
}

bool Console::takeHotkey() {
    return hotkey_.take();
}

void Console::setPollHook(PollHook hook, PollHookRuns runs) {
    pollHook_ = std::move(hook);
    pollHookRuns_ = runs;
}

std::string Console::pollKey() {
    pollPoint();
    present();
    if (keyQueue_.empty()) {
        return {};
    }
    const KeyPress key = keyQueue_.front();
    keyQueue_.pop_front();
    if (key.charCode != 0) {
        return std::string(1, static_cast<char>(key.charCode));
    }
    return std::string{'\0', static_cast<char>(key.scanCode)};
}

void Console::waitForKey() {
    if (keyQueue_.empty()) {
        waitForInputUntil(std::nullopt);
    }
}

void Console::pause(long long count) {
    if (count <= 0) {
        return;
    }
    // Every count begins with a poll point and lasts one unit, measured to absolute deadlines
    // so that rounding never adds up. Between two inputs no poll point can see anything new, so
    // the console sleeps until the next input or the end of the pause, and on waking runs the
    // poll points of the counts that began meanwhile before it takes the input.
    const auto unit = std::chrono::duration_cast<Clock::duration>(settings_.pause_unit);
    const Instant start = platform_.now();
    const Instant end = start + std::chrono::duration_cast<Clock::duration>(unit * count);
    long long done = 0;    // counts whose poll point has run
    bool inputNew = true;  // input may have come since the hook last ran
    auto runBegunCounts = [&] {
        const Instant now = platform_.now();
        long long begun = count;
        if (unit.count() > 0 && now < end) {
            begun = std::min<long long>(count, (now - start) / unit + 1);
        }
        // The input is checked by the waits around this; these poll points only run the hook.
        if (!pollHook_) {
            done = std::max(done, begun);
            return;
        }
        if (pollHookRuns_ == PollHookRuns::WhenInputCame) {
            if (done < begun && inputNew) {
                inputNew = false;
                runPollHook();
            }
            done = std::max(done, begun);
            return;
        }
        for (; done < begun; ++done) {
            runPollHook();
        }
    };
    takeWaitingInput();
    bool inputTaken = false;
    while (true) {
        runBegunCounts();
        if (done >= count && platform_.now() >= end) {
            return;
        }
        // Right after an input, the next count's poll point has to see it at its own time.
        const Instant wake =
            (inputTaken && done < count)
                ? Instant(start + std::chrono::duration_cast<Clock::duration>(unit * done))
                : end;
        inputTaken = false;
        present();
        if (platform_.waitForInput(wake)) {
            runBegunCounts();
            pumpInput();
            inputTaken = true;
            inputNew = true;
        }
    }
}

void Console::setMark(bool on) {
    if (on) {
        screen_.markRow = row_;
        screen_.markColumn = column_;
        screen_.rowInUse = row_;
    } else {
        screen_.markRow = 0;
        screen_.markColumn = 0;
    }
    touched();
}

KeyPress Console::nextLineKey() {
    while (keyQueue_.empty()) {
        waitForInputUntil(std::nullopt);
    }
    const KeyPress key = keyQueue_.front();
    keyQueue_.pop_front();
    return key;
}

void Console::stepBack() {
    if (deferredScroll_) {
        // The last character filled column 40; the scroll it left waiting is not needed now.
        deferredScroll_ = false;
        row_ = lastWriteRow_;
        column_ = kTextColumns;
        return;
    }
    if (column_ > 1) {
        --column_;
    } else if (row_ > 1) {
        --row_;
        column_ = kTextColumns;
    }
}

std::string Console::editLine() {
    std::string line;
    while (true) {
        setMark(true);
        const KeyPress key = nextLineKey();
        setMark(false);
        const bool erase = key.charCode == 8 || (key.charCode == 0 && key.scanCode == scan::Left);
        if (key.charCode == 13) {
            return line;
        }
        if (erase || key.charCode == 27) {
            std::size_t remove = erase ? std::min<std::size_t>(1, line.size()) : line.size();
            for (; remove > 0; --remove) {
                line.pop_back();
                stepBack();
                writeText(" ", false);
                stepBack();
            }
            continue;
        }
        if (line.size() >= kMaxLineLength) {
            continue;
        }
        const char code = static_cast<char>(key.charCode);
        line.push_back(code);
        writeText(std::string_view(&code, 1), false);
    }
}

void Console::readLine(std::string_view prompt, std::string& destination) {
    pollPoint();
    writeText(std::string(prompt) + "? ", false);
    const std::string line = editLine();
    lineEnd();
    lastLine_ = line;
    destination = lineText(line);
    pollPoint();  // the closing poll point: the reply is already stored
}

void Console::readNumber(std::string_view prompt, double& destination) {
    pollPoint();
    writeText(std::string(prompt) + "? ", false);
    const std::string line = editLine();
    lineEnd();
    lastLine_ = line;
    destination = lineNumber(line);
    pollPoint();
}

}  // namespace talmiro
