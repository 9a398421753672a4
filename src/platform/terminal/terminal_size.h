// The size negotiation: a terminal too small for the whole screen is asked to grow (xterm's
// request, which many terminals honour and the others ignore), and given its size back at the
// end when it took the one asked for.
#pragma once

#include <optional>
#include <string>

namespace talmiro {

struct TerminalSize {
    int rows = 0;
    int columns = 0;

    friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// The size to ask for so that 40x25 fits, keeping what is larger; none when it fits already.
std::optional<TerminalSize> grownSize(TerminalSize now);

// The bytes of the request for `size`.
std::string sizeRequest(TerminalSize size);

// The size of the terminal on standard output, when it tells.
std::optional<TerminalSize> terminalSize();

class TerminalGrowth {
public:
    // Asks the terminal to grow when it is too small. Called before the terminal is taken over.
    void atOpen();
    // Asks for the earlier size again, if the terminal has the size that was asked for.
    void atClose();

private:
    std::optional<TerminalSize> before_;
    TerminalSize asked_;
};

}  // namespace talmiro
