/*
 * Asks a terminal smaller than the text screen to grow, and asks for the old size back at the end.
 * atOpen records the old and requested sizes, which atClose needs to decide whether there is
 * anything to undo.
 */
#include "platform/terminal/terminal_size.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/screen.h"

namespace talmiro {

namespace {

// One write may take only part of the bytes, so the rest is sent in turn; any failure but an
// interrupted call drops the request silently.
void request(TerminalSize size) {
    const std::string bytes = sizeRequest(size);
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::optional<TerminalSize> grownSize(TerminalSize now) {
    if (now.rows >= kTextRows && now.columns >= kTextColumns) {
        return std::nullopt;
    }
    // Each side grows on its own: 24 rows by 100 columns becomes 25 by 100.
    return TerminalSize{std::max(now.rows, kTextRows), std::max(now.columns, kTextColumns)};
}

std::string sizeRequest(TerminalSize size) {
    return "\x1b[8;" + std::to_string(size.rows) + ";" + std::to_string(size.columns) + "t";
}

std::optional<TerminalSize> terminalSize() {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        return TerminalSize{size.ws_row, size.ws_col};
    }
    return std::nullopt;
}

void TerminalGrowth::atOpen() {
    const std::optional<TerminalSize> now = terminalSize();
    if (!now) {
        return;
    }
    if (const std::optional<TerminalSize> grown = grownSize(*now)) {
        before_ = now;
        asked_ = *grown;
        request(asked_);
    }
}

void TerminalGrowth::atClose() {
    // An unknown size compares unequal, so nothing is sent then either.
    if (before_ && terminalSize() == asked_) {
        request(*before_);
    }
    before_.reset();
}

}  // namespace talmiro
