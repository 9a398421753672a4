// `talmiro serve`: the class server from the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/serve_defaults.h"

namespace talmiro {

struct ServeOptions {
    int port = kDefaultServePort;
    std::string bindAddress = kEveryAddress;
    std::string scoreFolder = ".";
    std::optional<std::string> teacherCodeFile;
    // A new teacher's code in the kept file (or teacherCodeFile): the old one stops at once.
    bool newTeacherCode = false;
    std::string tlsCertificate;
    std::string tlsKey;
    std::optional<std::string> webRoot;
    // Default: class.code in the score folder's hidden folder, so that every start keeps it.
    std::optional<std::string> classCodeFile;
    bool newClassCode = false;
    // The word list the class is taught; none: the built-in words.
    std::optional<std::string> wordsFile;
    bool capitals = false;  // the students' address asks the page for capitals
    bool speech = false;    // the students' address turns the speech key on
    bool help = false;
    // The folder of the school's database; none: defaultDataFolder().
    std::optional<std::string> dataFolder;
    // One-off tasks on the database, each ending the program when done.
    std::optional<std::string> addTeacher;
    bool administrator = false;  // with addTeacher
    std::optional<std::string> removeTeacher;
    std::optional<std::string> backupFile;
    std::optional<std::string> restoreFile;
    // "LOGIN SECTION": that student's results erased from the score folder's class, in the
    // database and the folder; `yes`: without asking.
    std::optional<std::string> eraseStudent;
    bool yes = false;
    // Several servers on one database: a postgresql:// URL in place of the data folder.
    std::optional<std::string> databaseUrl;
    // --copy-database: the whole database from one place (a data folder or a URL) to another.
    bool copyDatabase = false;
    std::string copyFrom;
    std::string copyTo;
    // The reverse proxies whose X-Forwarded-For and X-Forwarded-Proto are believed.
    std::vector<std::string> trustedProxies;
    // --classes=ROOT: every class of the database served, new classes' score folders made
    // under ROOT.
    std::optional<std::string> classesRoot;
};

struct ParsedServeOptions {
    ServeOptions options;
    std::string error;  // one line; empty when the command line is good
};

// The arguments after "serve".
ParsedServeOptions parseServeOptions(const std::vector<std::string>& arguments);

std::string serveUsageText();

// Runs the server until SIGINT or SIGTERM. Returns the exit status: 0 after a stop, 2 when it
// could not start (one line on standard error says why). A second signal during the stop ends
// the program at once with 128 + the signal's number; a stop that outlasts its bound, with 1.
int runServeCommand(const std::vector<std::string>& arguments);

// The class server is a module the program loads only for "talmiro serve", so that a lesson
// never loads the HTTP and TLS libraries. Its one exported function, named by
// kServeModuleEntry, returns this.
struct ServeModuleEntry {
    const char* build;  // the build the module belongs to
    int (*runServeCommand)(const std::vector<std::string>& arguments);
};
inline constexpr const char* kServeModuleEntry = "talmiro_serve_module";
inline constexpr const char* kServeModuleFile = "talmiro-serve.so";

}  // namespace talmiro
