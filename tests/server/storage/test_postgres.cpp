/*
 * Runs a throwaway PostgreSQL server for tests by calling a shell script, one bash process for
 * each start, create, restart or stop. script() builds the command and hands back its exit status
 * and output; starting a server takes its URL from the last line of that output and its passwords
 * from a file in the server's folder. Those passwords gather in one file that PGPASSFILE names for
 * the whole process, so it has to exist before the first server starts and outlast the last one.
 * The shared server is started at most once, whether that succeeds or fails.
 */
#include "server/storage/test_postgres.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#ifndef TALMIRO_POSTGRES_SERVER_SCRIPT
#error "TALMIRO_POSTGRES_SERVER_SCRIPT names tests/server/storage/postgres_server.sh"
#endif

namespace talmiro::testing {

namespace {

// Within single quotes the shell takes everything literally except the quote itself, so each one
// closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellWord(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

class PassFile {
public:
    PassFile() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "talmiro-pgpass-XXXXXX").string();
        // mkstemp fills in the X's within pattern itself and creates the file for its owner only,
        // which libpq demands before it reads a password file.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            throw std::runtime_error("mkstemp failed");
        }
        ::close(fd);
        path_ = pattern;
        ::setenv("PGPASSFILE", path_.c_str(), 1);
    }
    ~PassFile() { std::filesystem::remove(path_); }

    void add(const std::string& lines) {
        // Appending keeps the passwords of servers started earlier; the lock keeps two starts from
        // mixing their lines.
        std::lock_guard lock(mutex_);
        std::ofstream(path_, std::ios::app) << lines;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::mutex mutex_;
};

// Made at the first call and destroyed at exit, in reverse order of construction among the
// statics.
PassFile& passFile() {
    static PassFile file;
    return file;
}

struct Outcome {
    // Stays -1 when the command could not be run or was ended by a signal, so a test for 0 covers
    // both.
    int status = -1;
    std::string output;  // standard output and standard error together
};

// The arguments go into the command line as they are, so callers pass folders and options through
// shellWord first.
Outcome script(const std::string& arguments) {
    // The watcher removes this process's password file too, should the process die.
    const std::string command = "TALMIRO_PG_WATCH_PID=" + std::to_string(::getpid()) +
                                " TALMIRO_PG_WATCH_FILE=" + shellWord(passFile().path()) +
                                " bash " + shellWord(TALMIRO_POSTGRES_SERVER_SCRIPT) + " " +
                                arguments + " 2>&1";
    Outcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        outcome.output = "cannot run " + command;
        return outcome;
    }
    char buffer[4096];
    // Reads until the script closes its output, before pclose waits for it: a script blocked on a
    // full pipe would never exit.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
        outcome.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Without its trailing newlines, the output's last line is simply what follows the last
    // newline, which start() relies on.
    while (!outcome.output.empty() && outcome.output.back() == '\n') {
        outcome.output.pop_back();
    }
    return outcome;
}

}  // namespace

const std::string& testPassFile() {
    return passFile().path();
}

TestPostgres::Started TestPostgres::start(bool durable) {
    Started started;
    std::string pattern = (std::filesystem::temp_directory_path() / "talmiro-pg-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        started.problem = "mkdtemp failed";
        return started;
    }
    PassFile& pass = passFile();
    const Outcome outcome =
        script("start " + shellWord(pattern) + (durable ? std::string(" durable") : ""));
    if (outcome.status != 0) {
        // Exit status 77 is how the script says that PostgreSQL is not installed; other failures
        // leave missing false, so a caller can tell a skip from an error.
        started.missing = outcome.status == 77;
        started.problem = outcome.output;
        // The folder exists by now but no TestPostgres owns it yet, so no destructor would call
        // stop for it.
        script("stop " + shellWord(pattern));
        return started;
    }
    std::ifstream in(pattern + "/pgpass");
    std::stringstream lines;
    lines << in.rdbuf();
    pass.add(lines.str());
    // With a single line rfind gives npos, and npos + 1 wraps to 0, so the whole output is taken.
    const std::string base = outcome.output.substr(outcome.output.rfind('\n') + 1);
    started.server = std::make_unique<TestPostgres>(pattern, base);
    return started;
}

TestPostgres::~TestPostgres() {
    script("stop " + shellWord(folder_));
}

std::string TestPostgres::createDatabase(std::string& problem, const std::string& options) {
    // The number rises even when the creation fails, so a name is not tried twice on one server:
    // test_1, then test_2. The counter has no lock.
    const std::string name = "test_" + std::to_string(++databases_);
    const Outcome outcome =
        script("create " + shellWord(folder_) + " " + name + " " + shellWord(options));
    if (outcome.status != 0) {
        problem = outcome.output;
        return "";
    }
    return base_ + "/" + name;
}

std::string TestPostgres::restart() {
    const Outcome outcome = script("restart " + shellWord(folder_));
    return outcome.status == 0 ? "" : outcome.output;
}

TestPostgres* sharedTestPostgres(std::string& problem, bool& missing) {
    // Made first, so that it is removed last: the server's stop at exit still names it.
    passFile();
    static std::mutex mutex;
    static TestPostgres::Started started;
    static bool tried = false;
    std::lock_guard lock(mutex);
    if (!tried) {
        // Set before the attempt, so a failed start is remembered and later callers get the same
        // problem at once instead of trying again.
        tried = true;
        started = TestPostgres::start();
    }
    problem = started.problem;
    missing = started.missing;
    // The static keeps ownership; callers must not delete the pointer.
    return started.server.get();
}

}  // namespace talmiro::testing
