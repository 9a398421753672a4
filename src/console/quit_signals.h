// The signals that end the program from outside, as a closed window does: SIGINT (Ctrl+C),
// SIGTERM and SIGHUP (the terminal went away). The lesson and the class server take the same
// set, each its own way.
#pragma once

#include <signal.h>

namespace talmiro {

// Adds the quit signals to `set`. Only system calls, no data of its own: the program's very
// first code uses it before anything else of the program is brought in.
[[gnu::always_inline]] inline void addQuitSignals(sigset_t* set) {
    sigaddset(set, SIGINT);
    sigaddset(set, SIGTERM);
    sigaddset(set, SIGHUP);
}

}  // namespace talmiro
