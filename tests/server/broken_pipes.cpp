// A client's write to a connection the server has just refused and closed (503, 413, 431 with
// the body still coming) raises SIGPIPE in the test process, as it would in any client that
// does not ask for MSG_NOSIGNAL: browsers and curl ignore it, and so do these tests, so that
// such a refusal shows as the failed write it is instead of ending the whole test program.
#include <csignal>

namespace {

[[maybe_unused]] const bool kBrokenPipesIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

}  // namespace
