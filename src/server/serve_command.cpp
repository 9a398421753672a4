/*
 * Turns the arguments of talmiro serve into one task that ends, such as a backup, or into a server
 * that runs until it is stopped. runServeCommand parses, branches to a task or to serveEveryClass,
 * and otherwise prepares a single class itself. Both server starts follow one order: web files and
 * own folder, lock, database, settings, blocked signals, log queue, listening, background threads,
 * serving. The server and the background threads share the store and the log queue, which are
 * therefore declared before them and outlive them. Failures mostly travel as printable text, where
 * an empty string means that all went well.
 */
#include "server/serve_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

#include "console/exit_status.h"
#include "records/file_ops.h"
#include "records/hidden_folder.h"
#include "records/save_record_store.h"
#include "report/student_data.h"
#include "server/access_codes.h"
#include "server/class_code_file.h"
#include "server/class_server.h"
#include "server/data_folder.h"
#include "server/local_addresses.h"
#include "server/local_clock.h"
#include "server/log_queue.h"
#include "server/request_fields.h"
#include "server/school_database.h"
#include "server/school_services.h"
#include "server/school_store.h"
#include "server/score_services.h"
#include "server/serve_lock.h"
#include "server/served_words.h"
#include "server/stop_signals.h"
#include "server/storage/postgres_database.h"
#include "server/storage/sqlite_database.h"
#include "server/web_files.h"

#ifndef TALMIRO_WEB_ROOT
// A build that names no web root still compiles. Here the value only fills in the default shown by
// the help; the folder that is served comes from --web-root or installedWebRoot().
#define TALMIRO_WEB_ROOT ""
#endif

namespace talmiro {

namespace {

// Lines that may wait for a log stopped by Ctrl+S or a pipe nobody reads; beyond them lines
// are counted and dropped, never waited for.
constexpr std::size_t kLogQueueLines = 4096;
// The graceful stop's own bound is shorter; this one only ends a stop that hangs.
constexpr std::chrono::seconds kStopBound{10};
// The status when the stop is ended by kStopBound. A stop cut short by a second signal exits with
// the status of that signal instead.
constexpr int kStatusStopOutlasted = exit_status::kNotDone;
// A code the teacher keeps in a file must still take long to guess.
constexpr std::size_t kShortestTeacherCode = 8;

// Takes only the form option=value: "--port=80" with the option "--port" leaves "80" in value. A
// bare "--port" does not match, while "--port=" matches with an empty value. Apart from --port and
// --database, the callers in parseServeOptions also ask for a value that is not empty, so
// "--bind=" falls through the whole chain and is reported as an unknown option.
bool takeValue(const std::string& arg, const std::string& option, std::string& value) {
    if (arg.compare(0, option.size() + 1, option + "=") != 0) {
        return false;
    }
    value = arg.substr(option.size() + 1);
    return true;
}

// Reads the teacher's code from the file, or makes one and keeps it there (readable by the
// owner only) when the file does not exist yet.
std::string teacherCodeFrom(const std::string& path, std::string& problem) {
    std::ifstream in(path);
    if (in) {
        std::string code;
        std::getline(in, code);
        // Only the first line counts, and blanks, tabs and the carriage return of a CRLF file are
        // cut from both ends. Two blanks, "abcd1234" and a carriage return give begin 2 and end 9,
        // so 8 characters are kept, just enough for kShortestTeacherCode. A blank line finds no
        // begin and becomes an empty code, which the length test refuses.
        const std::size_t begin = code.find_first_not_of(" \t\r");
        const std::size_t end = code.find_last_not_of(" \t\r");
        code = begin == std::string::npos ? "" : code.substr(begin, end - begin + 1);
        if (code.size() < kShortestTeacherCode) {
            problem = "talmiro: the teacher's code in " + path + " must have at least " +
                      std::to_string(kShortestTeacherCode) + " characters";
        }
        return code;
    }
    const std::string code = newTeacherCode();
    // O_EXCL lets the file be created but never overwritten. This matters because a file that
    // exists but cannot be read also arrives here: the open then fails and is reported, and the
    // code in that file stays. The mode 0600 applies from the moment of creation, so there is no
    // time in which others could read it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const std::string line = code + "\n";
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        problem =
            "talmiro: cannot keep the teacher's code in " + path + ": " + std::strerror(errno);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return code;
}

// The single-class teacher's code for this start: the named file's, else the one kept beside
// the class code, made there at the first start. It lasts, so that the code one server
// printed still signs in after a restart and on every other server of the class.
struct TeacherCodeStart {
    std::string code;  // empty: kept where this server may not read it, and left as stored
    std::string file;
    bool renewal = false;  // a new code, kept and stored once the port is taken
    std::string note;      // the line said at the start
    std::string problem;   // one line: the start is refused
};

// Where a code file is, as servers on other machines are told: this machine's name and the
// file's absolute path.
std::string placeOnThisMachine(const std::string& file) {
    // The array starts zeroed and its last byte is not offered to gethostname, so the name ends in
    // a null even when it is cut short. If the call fails the host part is empty and the place
    // begins with the colon. The path is tidied as text only: symbolic links in it are not
    // followed.
    char host[256] = {};
    if (::gethostname(host, sizeof(host) - 1) != 0) {
        host[0] = '\0';
    }
    return std::string(host) + ":" + std::filesystem::absolute(file).lexically_normal().string();
}

// Settles which code signs the folder's teacher in, from the file named by option, the file kept
// beside the class code, and the place recorded in the database. A renewal returns with a fresh
// code that is stored nowhere yet; renewTeacherCodeOnStart does that after the port is taken. Two
// other early returns leave code empty and the database as it is, because the code lives where
// this server cannot read it. The caller must look at problem before it uses code.
TeacherCodeStart startTeacherCode(const ServeOptions& options, const std::string& keptFile,
                                  SchoolStore& school, std::int64_t teacherId) {
    TeacherCodeStart start;
    start.file = options.teacherCodeFile.value_or(keptFile);
    const std::string here = placeOnThisMachine(start.file);
    if (options.newTeacherCode) {
        start.code = newTeacherCode();
        start.renewal = true;
        start.note = "A new teacher's code: the one before no longer signs in.";
        return start;
    }
    start.note =
        "The teacher's code is kept in " + start.file + " (--new-teacher-code makes a new one).";
    if (options.teacherCodeFile) {
        start.code = teacherCodeFrom(start.file, start.problem);
    } else {
        KeptClassCode kept = readTeacherCode(start.file);
        // The recorded place is asked for only when the file is missing here. If it names another
        // place, that code is left in force. If it equals this place, the file has gone since it
        // was recorded, and if it is empty none was recorded; in both cases keepTeacherCode is
        // called below.
        const std::string place = kept.missing ? school.teacherCodePlace(teacherId) : "";
        if (kept.missing && !place.empty() && place != here) {
            // Made by a server that keeps its folder elsewhere: its code stays the one that
            // signs in, here too.
            start.note = "The teacher's code is kept in " + place +
                         ", which this server does not see: the code kept there signs in here "
                         "too (--new-teacher-code makes a new one).";
            return start;
        }
        if (kept.othersFile) {
            // Another machine's server made it, as another user: its code stays the one that
            // signs in, here too.
            start.note = "The teacher's code is kept in " + start.file +
                         ", which this server's user cannot read: the code it holds signs in, "
                         "and is left as it is.";
            return start;
        }
        if (kept.missing) {
            kept = keepTeacherCode(start.file);
        }
        start.code = kept.code;
        start.problem = kept.problem;
    }
    if (start.problem.empty()) {
        // The file wins, as the class code file does: a code written there by hand is taken.
        const std::optional<Teacher> holder = school.teacherWithCode(start.code);
        // The database is written only when the code from the file does not already belong to this
        // teacher, so an ordinary restart changes nothing. When the code matches but no place was
        // recorded, the place alone is added, for servers elsewhere to find.
        if (!holder || holder->id != teacherId) {
            school.setTeacherCode(teacherId, start.code);
            school.setTeacherCodePlace(teacherId, here);
        } else if (school.teacherCodePlace(teacherId).empty()) {
            school.setTeacherCodePlace(teacherId, here);
        }
    }
    return start;
}

// The second half of a --new-teacher-code start, to be called once listen() has succeeded. For any
// other start it does nothing and returns an empty string. If the file cannot be written, the
// database is not touched and the former code stays the stored one.
std::string renewTeacherCodeOnStart(const TeacherCodeStart& start, SchoolStore& school,
                                    std::int64_t teacherId) {
    if (!start.renewal) {
        return "";
    }
    // Kept before it is stored: a code that signs in is never one that was lost.
    const std::string problem = renewTeacherCode(start.file, start.code);
    if (problem.empty()) {
        school.setTeacherCode(teacherId, start.code);
        school.setTeacherCodePlace(teacherId, placeOnThisMachine(start.file));
    }
    return problem;
}

std::string timeStamp() {
    return localNowText("%H:%M:%S");
}

// Raises the soft limit on open files to the hard one, which a process may do without special
// rights; a soft limit of 1024 under a hard one of 4096 becomes 4096. Each connection takes a
// descriptor, so the limit bounds how many browsers can be connected at a time. A failure is
// passed over and the server runs with the limit it was given.
void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

// Reads the arguments one by one and stops at the first that is wrong, then looks at which options
// go together. After an error the options may be half filled, so a caller must test error before
// it uses them. An option given twice keeps its last value, except --trusted-proxy, whose
// addresses add up.
ParsedServeOptions parseServeOptions(const std::vector<std::string>& arguments) {
    ParsedServeOptions parsed;
    ServeOptions& o = parsed.options;
    for (const std::string& arg : arguments) {
        std::string value;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (takeValue(arg, "--port", value)) {
            int port = -1;
            // from_chars stops at the first character that is not part of a number, so end must
            // have reached the end of the text: "80a" reads as 80 but is refused. It skips no
            // leading blanks, and a number too large for an int sets ec.
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
                port < 1 || port > 65535) {
                parsed.error =
                    "talmiro: --port needs a port number from 1 to 65535, not '" + value + "'";
                return parsed;
            }
            o.port = port;
        } else if (takeValue(arg, "--bind", value) && !value.empty()) {
            o.bindAddress = value;
        } else if (takeValue(arg, "--scores", value) && !value.empty()) {
            o.scoreFolder = value;
        } else if (takeValue(arg, "--teacher-code-file", value) && !value.empty()) {
            o.teacherCodeFile = value;
        } else if (takeValue(arg, "--tls-cert", value) && !value.empty()) {
            o.tlsCertificate = value;
        } else if (takeValue(arg, "--tls-key", value) && !value.empty()) {
            o.tlsKey = value;
        } else if (takeValue(arg, "--web-root", value) && !value.empty()) {
            o.webRoot = value;
        } else if (takeValue(arg, "--class-code-file", value) && !value.empty()) {
            o.classCodeFile = value;
        } else if (takeValue(arg, "--words", value) && !value.empty()) {
            o.wordsFile = value;
        } else if (takeValue(arg, "--data", value) && !value.empty()) {
            o.dataFolder = value;
        } else if (takeValue(arg, "--add-teacher", value) && !value.empty()) {
            o.addTeacher = value;
        } else if (arg == "--administrator") {
            o.administrator = true;
        } else if (takeValue(arg, "--remove-teacher", value) && !value.empty()) {
            o.removeTeacher = value;
        } else if (takeValue(arg, "--backup", value) && !value.empty()) {
            o.backupFile = value;
        } else if (takeValue(arg, "--restore", value) && !value.empty()) {
            o.restoreFile = value;
        } else if (takeValue(arg, "--erase-student", value) && !value.empty()) {
            o.eraseStudent = value;
        } else if (takeValue(arg, "--database", value)) {
            if (!storage::looksLikePostgresUrl(value)) {
                parsed.error = "talmiro: --database needs postgresql://USER@HOST:PORT/DBNAME";
                return parsed;
            }
            o.databaseUrl = value;
        } else if (arg == "--copy-database") {
            o.copyDatabase = true;
        } else if (takeValue(arg, "--from", value) && !value.empty()) {
            o.copyFrom = value;
        } else if (takeValue(arg, "--to", value) && !value.empty()) {
            o.copyTo = value;
        } else if (takeValue(arg, "--trusted-proxy", value) && !value.empty()) {
            // Walks over the pieces between commas. In "one,two" the first piece runs from 0 to 3,
            // the next begins at 4, where no comma is found and min() sets the end to the size, 7;
            // begin then becomes 8 and the loop ends. Because the test is <= and not <, a comma at
            // the very end still yields an empty piece, which is put to isIpAddress like the
            // others.
            for (std::size_t begin = 0; begin <= value.size();) {
                const std::size_t end = std::min(value.find(',', begin), value.size());
                const std::string proxy = trimmed(value.substr(begin, end - begin));
                if (!isIpAddress(proxy)) {
                    parsed.error =
                        "talmiro: --trusted-proxy needs IP addresses, not '" + proxy + "'";
                    return parsed;
                }
                o.trustedProxies.push_back(proxy);
                begin = end + 1;
            }
        } else if (takeValue(arg, "--classes", value) && !value.empty()) {
            o.classesRoot = value;
        } else if (arg == "--yes") {
            o.yes = true;
        } else if (arg == "--new-class-code") {
            o.newClassCode = true;
        } else if (arg == "--new-teacher-code") {
            o.newTeacherCode = true;
        } else if (arg == "--capitals") {
            o.capitals = true;
        } else if (arg == "--speech") {
            o.speech = true;
        } else {
            parsed.error = "talmiro: unknown option for serve '" + arg + "' (try serve --help)";
            return parsed;
        }
    }
    // Both names or neither: the start is refused when just one of them is empty. This does not
    // return, and since only one error is kept, a failed test below replaces this message with its
    // own.
    if (o.tlsCertificate.empty() != o.tlsKey.empty()) {
        parsed.error = "talmiro: HTTPS needs both --tls-cert and --tls-key";
    }
    // runServeCommand runs the first task it finds and returns, so a second one would be dropped
    // without a word. Counting them here lets such a command line be refused instead.
    const int tasks = (o.addTeacher ? 1 : 0) + (o.removeTeacher ? 1 : 0) + (o.backupFile ? 1 : 0) +
                      (o.restoreFile ? 1 : 0) + (o.eraseStudent ? 1 : 0) + (o.copyDatabase ? 1 : 0);
    if (o.copyDatabase != (!o.copyFrom.empty() && !o.copyTo.empty()) &&
        (o.copyDatabase || !o.copyFrom.empty() || !o.copyTo.empty())) {
        parsed.error =
            "talmiro: --copy-database goes with --from=FOLDER-OR-URL and "
            "--to=FOLDER-OR-URL";
    } else if (o.databaseUrl && o.dataFolder) {
        parsed.error = "talmiro: give --data=FOLDER or --database=URL, not both";
    } else if (tasks > 1) {
        parsed.error =
            "talmiro: give one of --add-teacher, --remove-teacher, --backup and "
            "--restore, --erase-student and --copy-database at a time";
    } else if (o.administrator && !o.addTeacher) {
        parsed.error = "talmiro: --administrator goes with --add-teacher=NAME";
    } else if (o.classesRoot) {
        // What one class is given on the command line is on each class's own page here.
        for (const std::string& arg : arguments) {
            // The raw arguments are read once more because some of the parsed options, such as the
            // score folder, do not tell a value that was given from a default.
            for (const char* one :
                 {"--scores=", "--words=", "--class-code-file=", "--new-class-code",
                  "--teacher-code-file=", "--capitals", "--speech", "--erase-student="}) {
                // rfind with position 0 can only match at the start, so this is a prefix test. The
                // message cuts the argument at its equals sign: "--words=list.csv" is reported as
                // "--words". An argument without one, such as "--speech", is kept whole, because
                // find then gives npos.
                if (arg.rfind(one, 0) == 0) {
                    parsed.error = "talmiro: " + arg.substr(0, arg.find('=')) +
                                   " is for a server of one class; with --classes each class "
                                   "has it on its teacher's pages";
                    return parsed;
                }
            }
        }
    }
    return parsed;
}

// The default port and web root are joined in from their constants, so the text follows them when
// they change. The options themselves are not: one added to parseServeOptions needs its lines here
// by hand.
std::string serveUsageText() {
    return "Usage: talmiro serve [OPTION]...\n"
           "Serves the lesson to the browsers of a class and collects every score file.\n"
           "\n"
           "  --port=N                 the port to listen on (default " +
           std::to_string(kDefaultServePort) +
           ")\n"
           "  --bind=ADDRESS           listen on this address only (default: every address\n"
           "                           of this machine; 127.0.0.1 is this machine only)\n"
           "  --scores=FOLDER          where score files go (default: the current folder)\n"
           "  --capitals               the students' address asks for capitals, as with\n"
           "                           Caps Lock on\n"
           "  --speech                 F2 says the word aloud in the students' browsers\n"
           "                           (off in a class by default)\n"
           "  --class-code-file=F      keep the class code in F (default: the file\n"
           "                           .talmiro/class.code in the score folder), so that\n"
           "                           a class link stays valid from one start to the next\n"
           "  --new-class-code         make a new class code: the links given out before\n"
           "                           no longer work\n"
           "  --teacher-code-file=F    keep the teacher's code in F: read it from there, or\n"
           "                           make one and write it there (default: the file\n"
           "                           .talmiro/teacher.code in the score folder)\n"
           "  --new-teacher-code       make a new teacher's code: the old one no longer\n"
           "                           signs in, on any server of the class\n"
           "  --tls-cert=F --tls-key=F serve HTTPS with this certificate and key (PEM)\n"
           "  --web-root=DIR           the browser lesson's files (index.html, page.js,\n"
           "                           talmiro.js, talmiro.wasm); no code or key may lie\n"
           "                           in it (default: " +
           std::string(TALMIRO_WEB_ROOT) +
           ")\n"
           "  --words=FILE             teach the class the words of a word-list file\n"
           "                           (checked first, as by talmiro words check; default:\n"
           "                           the list chosen on the teacher's pages, kept in\n"
           "                           .talmiro/class-words.csv, else the built-in words)\n"
           "  --classes=ROOT           serve every class of the school's database, each\n"
           "                           teacher's classes on their pages; a new class's\n"
           "                           score folder is made under ROOT\n"
           "  --data=FOLDER            the school's database is kept in FOLDER, on this\n"
           "                           machine's own disk (default: $XDG_DATA_HOME/talmiro,\n"
           "                           else ~/.local/share/talmiro)\n"
           "  --database=URL           keep it in a PostgreSQL database instead, shared by\n"
           "                           several servers: postgresql://USER@HOST:PORT/DBNAME\n"
           "                           (the password from ~/.pgpass or PGPASSFILE, never in\n"
           "                           the URL)\n"
           "  --copy-database --from=A --to=B\n"
           "                           copy the whole database from A into the empty B, each\n"
           "                           a data folder or a postgresql:// URL, then end\n"
           "  --trusted-proxy=ADDRESS  a reverse proxy in front (repeatable, or a list with\n"
           "                           commas): from it alone the client's address is taken\n"
           "                           from X-Forwarded-For, and HTTPS from\n"
           "                           X-Forwarded-Proto\n"
           "  --add-teacher=NAME       add a teacher and print their code once, then end\n"
           "  --administrator          with --add-teacher: may add teachers on the web pages\n"
           "  --remove-teacher=NAME    remove a teacher (their classes and results stay)\n"
           "  --backup=FILE            copy the database into FILE, also while a server runs\n"
           "  --restore=FILE           put the backup FILE in the database's place (only\n"
           "                           while no server uses the data folder; the one it\n"
           "                           replaces is kept beside it)\n"
           "  --erase-student=\"LOGIN SECTION\"\n"
           "                           erase that student's results from the score folder's\n"
           "                           class, in the database and the folder (asks first;\n"
           "                           --yes: without asking)\n"
           "  --help                   show this help and exit\n"
           "\n"
           "Students open the address shown at start, with its class code; the teacher opens\n"
           "/report with the teacher's code. On plain HTTP both codes travel unencrypted\n"
           "over the classroom network; use --tls-cert and --tls-key where that matters.\n"
           "One server serves a score folder at a time, except on a shared --database.\n"
           "Ctrl+C stops the server once the requests in flight are done; a second Ctrl+C\n"
           "stops it at once.\n";
}

namespace {

// The secrets the server is given, none of which may lie where the lesson is served from.
std::string secretInWebFolderLine(const ServeOptions& options, const std::string& webRoot,
                                  const std::string& classCodeFile) {
    // Options that were not given go in as empty strings. The single-class start passes its class
    // code file as classCodeFile, and serveEveryClass passes its whole own folder.
    const std::string secret =
        secretInside(webRoot, {classCodeFile, options.teacherCodeFile.value_or(""),
                               options.tlsCertificate, options.tlsKey});
    if (secret.empty()) {
        return "";
    }
    return "talmiro: " + secret + " lies in the web folder " + webRoot +
           ": keep codes and keys outside it";
}

// Writes one link per host, all on one line. For the host pc1, port 8000 and code abc, with
// capitals on and speech off, the part after the scheme is "pc1:8000/?class=abc&capitals". The
// scheme must bring its own "://", an IPv6 host must already be in brackets, as addressesToShow
// returns it, and the code is put in as it is, without URL escaping.
std::string studentsAddressLine(const std::vector<std::string>& hosts, const std::string& scheme,
                                const std::string& port, const std::string& classCode,
                                bool capitals, bool speech) {
    std::string line = "Students open:";
    for (const std::string& host : hosts) {
        line += "  " + scheme + host + ':' + port + "/?class=" + classCode;
        if (capitals) {
            line += "&capitals";
        }
        if (speech) {
            line += "&speech=on";
        }
    }
    return line;
}

std::string databasePath(const std::string& dataFolder) {
    return databaseFileIn(dataFolder);
}

// The data folder's file, or the database --database names.
SchoolDatabasePlace placeOf(const ServeOptions& options, const std::string& dataFolder) {
    // One string stands for either kind of place, so a given URL simply takes the folder's
    // position. The tasks and both server starts that open the school come through here, which
    // keeps them on the same database for the same options.
    return SchoolDatabasePlace{options.databaseUrl.value_or(dataFolder)};
}

// Takes both places from --from and --to and so ignores --data and --database. parseServeOptions
// has made sure that both are there whenever --copy-database is given.
int copyDatabaseCommand(const ServeOptions& options) {
    const std::string problem = copySchoolDatabase(SchoolDatabasePlace{options.copyFrom},
                                                   SchoolDatabasePlace{options.copyTo}, std::cout);
    if (!problem.empty()) {
        std::cerr << problem << '\n';
        return 2;
    }
    return 0;
}

// Needs options.addTeacher to be set, which runServeCommand has tested. The administrator flag
// comes from the same command line, and the output shows what was stored, not what was asked for.
// This is the one moment at which the command prints the new code.
int addTeacherCommand(const ServeOptions& options, const std::string& dataFolder) {
    std::string problem;
    auto school = openSchool(placeOf(options, dataFolder), problem);
    if (!school) {
        std::cerr << problem << '\n';
        return 2;
    }
    const AddedTeacher added =
        school->addTeacher(*options.addTeacher, options.administrator, std::time(nullptr));
    if (!added.problem.empty()) {
        std::cerr << "talmiro: " << added.problem << '\n';
        return 2;
    }
    std::cout << "Teacher " << added.teacher.name
              << (added.teacher.administrator ? " (administrator)" : "")
              << " added. Their code, shown only now: " << added.code << '\n';
    return 0;
}

int removeTeacherCommand(const ServeOptions& options, const std::string& dataFolder) {
    std::string problem;
    auto school = openSchool(placeOf(options, dataFolder), problem);
    if (!school) {
        std::cerr << problem << '\n';
        return 2;
    }
    if (!school->removeTeacher(*options.removeTeacher)) {
        std::cerr << "talmiro: there is no teacher named " << *options.removeTeacher << '\n';
        return 2;
    }
    std::cout << "Teacher " << *options.removeTeacher
              << " removed; their classes and results are kept.\n";
    return 0;
}

// Works on the data folder's own database file. It takes no DataFolderUse, so a running server,
// which holds the folder as shared, does not stand in its way.
int backupCommand(const std::string& file, const std::string& dataFolder) {
    const std::string path = databasePath(dataFolder);
    // Asked before the database is opened, so that a folder without one gets a plain message and
    // is not put through an open at all.
    if (!storage::looksLikeSqliteFile(path)) {
        std::cerr << "talmiro: there is no database in " << dataFolder << " to back up\n";
        return 2;
    }
    auto opened = storage::openSqliteDatabase(path);
    if (!opened.database) {
        std::cerr << opened.problem << '\n';
        return 2;
    }
    const std::string problem = opened.database->backupTo(file);
    if (!problem.empty()) {
        std::cerr << "talmiro: no backup: " << problem << '\n';
        return 2;
    }
    std::cout << "The database " << path << " is copied into " << file << ".\n";
    return 0;
}

// Goes in stages so that an unusable backup is turned down before the current database is moved.
// The file is looked at, the folder is held alone, and the backup is opened, examined and copied
// to a name of its own beside the database. Only then do the renames put the copy in place. The
// returns before the renames leave the current database where it was.
int restoreCommand(const std::string& file, const std::string& dataFolder) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error) || !storage::looksLikeSqliteFile(file)) {
        std::cerr << "talmiro: " << file << " is not a talmiro database: nothing restored\n";
        return 2;
    }
    std::string problem = prepareDataFolder(dataFolder);
    if (!problem.empty()) {
        std::cerr << problem << '\n';
        return 2;
    }
    // Held until the function returns. Servers on this folder hold it as shared, so holding it
    // alone means that none of them is running. A server started meanwhile fails to get its shared
    // hold and says that the folder is being restored.
    const DataFolderUse alone(dataFolder, DataFolderUse::Kind::alone);
    if (!alone.held()) {
        std::cerr << "talmiro: a server is using the data folder " << dataFolder
                  << ": stop it before restoring\n";
        return 2;
    }
    // Read through a copy of its own: the backup is never written to.
    const std::string incoming = databasePath(dataFolder) + ".restoring";
    // A copy left by a restore that was interrupted must not be mixed with this one. Usually there
    // is none, and the result is not looked at.
    std::filesystem::remove(incoming, error);
    {
        // Lives in a block of its own, so that the backup is closed before any file is renamed.
        auto source = storage::openSqliteDatabase(file);
        if (!source.database) {
            std::cerr << "talmiro: " << file << " is not a talmiro database: nothing restored\n";
            return 2;
        }
        int version = 0;
        bool talmiro = false;
        try {
            source.database->read([&](storage::Connection& c) {
                version = storage::schemaVersion(c);
                // The two queries only prove that the tables exist. A count gives one row even for
                // an empty table, so a school without teachers or results still passes. A query on
                // a missing table fails, and the catch below turns that into the same refusal.
                talmiro = version > 0 && !c.query("SELECT count(*) FROM teachers").empty() &&
                          !c.query("SELECT count(*) FROM results").empty();
            });
        } catch (const storage::DatabaseError&) {
            talmiro = false;
        }
        if (!talmiro) {
            std::cerr << "talmiro: " << file << " is not a talmiro database: nothing restored\n";
            return 2;
        }
        // The last migration is taken as the newest schema this program knows. With 4 known, a
        // backup of version 5 is refused, while 4 or lower goes on.
        const int known = schoolMigrations().back().version;
        if (version > known) {
            std::cerr << "talmiro: " << file << " has schema version " << version
                      << ", newer than this program's " << known << ": nothing restored\n";
            return 2;
        }
        problem = source.database->backupTo(incoming);
        if (!problem.empty()) {
            std::cerr << "talmiro: nothing restored: " << problem << '\n';
            return 2;
        }
    }
    // The database it replaces is kept beside it, with its journal.
    const std::string current = databasePath(dataFolder);
    // The time in seconds makes the name differ from one restore to the next, so a database kept
    // earlier is not replaced by a later restore in another second.
    const std::string kept = current + ".before-restore-" + std::to_string(std::time(nullptr));
    if (std::filesystem::exists(current, error)) {
        // The endings -wal and -shm are those of SQLite's write-ahead log and its index. They must
        // move under the same new name: the kept database may need its log to be complete, and the
        // restored one must not find the log of another database beside it. Either of the two may
        // be absent, and its failed rename is then of no interest.
        for (const char* part : {"", "-wal", "-shm"}) {
            std::filesystem::rename(current + part, kept + part, error);
        }
    }
    std::filesystem::rename(incoming, current, error);
    if (error) {
        std::cerr << "talmiro: nothing restored: " << error.message() << '\n';
        return 2;
    }
    std::cout << "The database in " << dataFolder << " is now the one of " << file
              << (std::filesystem::exists(kept, error) ? "; the one before is kept as " + kept
                                                       : std::string())
              << ".\n";
    return 0;
}

// Erases a student's results from the folder's class: the database's rows, then the files of
// the folder that hold them (the score files, their backups and records).
int eraseStudentCommand(const ServeOptions& options, const std::string& dataFolder) {
    const auto student = parseStudentName(*options.eraseStudent);
    if (!student) {
        std::cerr << "talmiro: --erase-student needs \"LOGIN SECTION\", not '"
                  << *options.eraseStudent << "'\n";
        return 2;
    }
    std::string problem;
    auto school = openSchool(placeOf(options, dataFolder), problem);
    if (!school) {
        std::cerr << problem << '\n';
        return 2;
    }
    const std::string folder =
        std::filesystem::absolute(options.scoreFolder).lexically_normal().string();
    // Empty when the database knows no class for this folder. The files can still be erased then,
    // and the count of rows stays 0.
    const auto served = school->classForFolder(folder);
    const std::vector<std::filesystem::path> files = studentFiles(folder, *student);
    // Called with the extra true before the question is asked, and only the size of the result is
    // used. The erasing call is the one without it, after the answer. Both must name the same
    // student and section, or the number shown would not be the number erased.
    const std::size_t rows =
        served ? school->eraseStudent(served->id, student->login, student->section, true).size()
               : 0;
    if (files.empty() && rows == 0) {
        std::cerr << "talmiro: nothing of " << student->login << " " << student->section << " in "
                  << folder << '\n';
        return 2;
    }
    if (!options.yes) {
        // A piped answer is not taken: when standard input is not a terminal, only --yes lets the
        // erasing go on. At the question, anything but the four spellings of yes ends the command
        // with status 0 and erases nothing.
        if (::isatty(STDIN_FILENO) == 0) {
            std::cerr << "talmiro: not erased: with no terminal to ask on, give --yes to erase "
                         "them\n";
            return 2;
        }
        std::cout << "Erase " << rows << " results of " << student->login << " " << student->section
                  << " from the database and " << files.size() << " files from " << folder
                  << " for good? Type yes to erase: " << std::flush;
        std::string answer;
        std::getline(std::cin, answer);
        if (answer != "yes" && answer != "y" && answer != "YES" && answer != "Y") {
            std::cout << "Nothing erased.\n";
            return 0;
        }
    }
    // The database first: a file erased while its row stayed would be written back.
    if (served) {
        school->eraseStudent(served->id, student->login, student->section);
    }
    int failed = 0;
    for (const std::filesystem::path& path : files) {
        std::error_code error;
        // remove() returns false without an error for a file that is already gone, and that counts
        // as erased. A real failure is reported and the loop goes on with the others. With 5 files
        // and 1 failure the last line says 4 files, and the exit status is 2.
        if (!std::filesystem::remove(path, error) && error) {
            std::cerr << "talmiro: cannot erase " << path.string() << ": " << error.message()
                      << '\n';
            ++failed;
        }
    }
    std::cout << "Erased " << rows << " results of " << student->login << " " << student->section
              << " from the database and " << files.size() - failed << " files from " << folder
              << ".\n";
    return failed == 0 ? 0 : 2;
}

// Erases the results past their class's retention at start and then once a day, until it goes.
class DailyRetention {
public:
    // Members are initialised in the order of their declaration, and thread_ is declared last. The
    // mutex, the condition and the flag therefore exist before run() can touch them; moving
    // thread_ up would break that. The store, and whatever log refers to, must outlive this
    // object.
    DailyRetention(SchoolStore& store, std::function<void(const std::string&)> log)
        : store_(store), log_(std::move(log)), thread_([this] { run(); }) {}
    // The flag is set under the mutex so that the thread cannot miss it between testing it and
    // going to sleep. Without the notification a stop would have to sit out the rest of the day's
    // wait. The join lets a round in progress finish, so the store is no longer used once this
    // returns.
    ~DailyRetention() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            // The mutex is free while results are erased, so the destructor can set the flag in
            // the middle of a long round. The lock is taken again before the wait, which returns
            // at once if the flag was set meanwhile.
            lock.unlock();
            try {
                const std::size_t erased = eraseExpiredResults(store_, std::time(nullptr));
                if (erased > 0) {
                    log_("erased " + std::to_string(erased) +
                         " results past their class's retention, with their files");
                }
            } catch (const storage::DatabaseError& error) {
                // An exception that left the thread's function would end the whole program. A
                // database that fails now costs one round instead: the failure is logged and the
                // next attempt comes a day later.
                log_(std::string("the retention could not run: ") + error.what());
            }
            lock.lock();
            wake_.wait_for(lock, std::chrono::hours(24), [this] { return stopping_; });
        }
    }

    SchoolStore& store_;
    std::function<void(const std::string&)> log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

// Every server of a shared database exports the results that another left unexported when
// it stopped between storing one and writing its file (killed, or its machine lost): those
// still unexported a while after they arrived. On its own database a server does so at start.
class LeftResultsExport {
public:
    // Turns the single class into a function that returns the same list at each round, so that
    // run() has one form for both kinds of server. The class is a copy taken here, and later
    // changes to it are not seen by this thread.
    LeftResultsExport(SchoolStore& store, SchoolClass served,
                      std::function<void(const std::string&)> log)
        : LeftResultsExport(
              store, [served = std::move(served)] { return std::vector<SchoolClass>{served}; },
              std::move(log)) {}
    // The classes, read at each round: a school's new ones are among them.
    LeftResultsExport(SchoolStore& store, std::function<std::vector<SchoolClass>()> classes,
                      std::function<void(const std::string&)> log)
        : store_(store),
          classes_(std::move(classes)),
          log_(std::move(log)),
          thread_([this] { run(); }) {}
    // Cuts the wait short in the same way as DailyRetention does. The round in progress is carried
    // to its end, so this may take as long as the exports that are under way.
    ~LeftResultsExport() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    // With a round about every 5 s and a least age of 15 s, a result left behind is written some
    // 15 to 20 s after it arrived, plus the time the rounds themselves take.
    static constexpr std::chrono::seconds kPeriod{5};
    // Far longer than an upload takes from its commit to its file.
    static constexpr std::int64_t kLeftAfter_s = 15;

    void run() {
        std::unique_lock lock(mutex_);
        // wait_for returns the value of the flag: false when the period has passed, which starts a
        // round, and true when stopping, which ends the loop. Unlike DailyRetention it waits
        // before its first round, because both starts have already exported the waiting results
        // themselves.
        while (!wake_.wait_for(lock, kPeriod, [this] { return stopping_; })) {
            lock.unlock();
            try {
                for (const SchoolClass& served : classes_()) {
                    // The third argument holds back recent results: at time 1000 the bound is 985,
                    // as a newer result may still be on its way to its file from the server that
                    // received it. A problem with one class is logged and the loop goes on to the
                    // next.
                    const std::string problem =
                        exportWaitingResults(store_, served, std::time(nullptr) - kLeftAfter_s);
                    if (!problem.empty()) {
                        log_("results another server left could not be written: " + problem);
                    }
                }
            } catch (const storage::DatabaseError& error) {
                log_(std::string("results another server left could not be read: ") + error.what());
            }
            lock.lock();
        }
    }

    SchoolStore& store_;
    const std::function<std::vector<SchoolClass>()> classes_;
    std::function<void(const std::string&)> log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

// `talmiro serve --classes=ROOT`: one server for every class of the school's database.
// The addresses the students' machines can open, for the lines the server starts with: every
// network address of this machine when it listens on all of them (none when it has none).
std::vector<std::string> addressesToShow(const std::string& bindAddress) {
    // An address given with --bind is the only one that can work, so it is shown as it is. One
    // that contains a colon is IPv6 and gets brackets, since its colons would otherwise run into
    // the one before the port. The list can be empty only when listening on all addresses, and
    // both callers then put in the loopback address.
    if (bindAddress == kEveryAddress || bindAddress == "::") {
        return networkAddresses(bindAddress == "::");
    }
    return {bindAddress.find(':') != std::string::npos ? "[" + bindAddress + "]" : bindAddress};
}

// Serves until Ctrl+C or a stop signal: the first finishes the requests in flight, the second
// (or a stop outlasting its bound) ends the process at once.
int serveUntilStopped(ClassServer& server, const sigset_t& stopSignals, LogQueue& output,
                      const std::function<void(const std::string&)>& log) {
    {
        // The signals must be blocked before this is called, and both callers do so before they
        // create the log queue and the server. serve() keeps this thread until the first handler's
        // server.stop() makes it return. The enclosing block then ends the watcher, so "stopped"
        // is logged only when no handler can run any more.
        StopWatcher watcher(
            stopSignals, kStopBound,
            {[&](int) {
                 log("stopping: the requests in flight are finished first "
                     "(Ctrl+C again stops at once)");
                 server.stop();
             },
             [&](int signal) {
                 log(signal > 0 ? "stopped at once: requests in flight were cut off"
                                : "stopped at once: the requests in flight took "
                                  "longer than " +
                                      std::to_string(kStopBound.count()) + " s");
                 // _Exit runs no destructors and no exit handlers, so lines still queued would be
                 // lost without this flush. It is given half a second at most, because the log may
                 // be the very thing that is stuck. A signal of 0 or less means that the time
                 // bound ran out.
                 output.flush(std::chrono::milliseconds(500));
                 // Nothing may wait now, not even on a log stopped by Ctrl+S.
                 std::_Exit(signal > 0 ? exit_status::forSignal(signal) : kStatusStopOutlasted);
             }});
        server.serve();
    }
    log("stopped");
    return exit_status::kOk;
}

// What both starts check and make before they serve `served` (`servedName` in the messages):
// the lesson's files found and loaded into `settings`, from a web folder that is not the served
// one and holds no secret (`secretFile`, checked before anything is made, so that a refused
// start leaves no code in the web folder), and the server's own folder made. False, with its
// line printed, when the start is refused.
bool prepareServedFolder(const ServeOptions& options, const std::string& served,
                         const char* servedName, const std::string& secretFile,
                         ServerSettings& settings) {
    // A folder given with --web-root wins even where an installed one exists; installedWebRoot()
    // is not asked then.
    const std::string webRoot = options.webRoot ? *options.webRoot : installedWebRoot();
    if (webRoot.empty()) {
        std::cerr << "talmiro: the browser lesson's files were not found; give their folder "
                     "with --web-root=DIR\n";
        return false;
    }
    std::error_code error;
    // Compares the folders themselves and not their names, so another spelling or a symbolic link
    // to the same folder is noticed. If either cannot be examined the answer is false, and the
    // steps below go on with it.
    if (std::filesystem::equivalent(webRoot, served, error)) {
        std::cerr << "talmiro: " << servedName
                  << " cannot be the web folder: its files would be served to anyone\n";
        return false;
    }
    const std::string secretProblem = secretInWebFolderLine(options, webRoot, secretFile);
    if (!secretProblem.empty()) {
        std::cerr << secretProblem << '\n';
        return false;
    }
    std::string problem;
    settings.webFiles = loadWebFiles(webRoot, problem);
    if (!problem.empty()) {
        std::cerr << "talmiro: " << problem << '\n';
        return false;
    }
    // The first thing this function creates, and so its last step: a refusal above leaves the
    // served folder as it was. The callers rely on it afterwards, as the serve lock goes into this
    // folder, and so do the code files unless options name others.
    if (const Result<void> made = makeOwnFolder(programFolderIn(served)); !made) {
        std::cerr << "talmiro: the server's own folder: " << made.error() << '\n';
        return false;
    }
    return true;
}

// Unlike the single-class start, it makes no teacher, class or code of its own: they come from the
// database. Services are built for each class through classServices, so classes added while the
// server runs need no restart. It returns the exit status of the process.
int serveEveryClass(const ServeOptions& options, const std::string& dataFolder) {
    std::error_code error;
    const std::string root =
        std::filesystem::weakly_canonical(std::filesystem::absolute(*options.classesRoot), error)
            .string();
    if (!std::filesystem::is_directory(root, error)) {
        std::cerr << "talmiro: the folder of classes " << root
                  << " is not there: make it, then give it with --classes=ROOT\n";
        return exit_status::kRefused;
    }
    // Making an entry in a folder takes both the right to write and the right to search it. Asking
    // here refuses the start at once, where otherwise the first new class would run into it.
    if (::access(root.c_str(), W_OK | X_OK) != 0) {
        std::cerr << "talmiro: the folder of classes " << root
                  << " cannot be written: " << std::strerror(errno) << '\n';
        return exit_status::kRefused;
    }
    const std::string ownFolder = programFolderIn(root);
    ServerSettings settings;
    // The server's own folder itself stands in for the secret file: there is no class code file in
    // this mode, but a web folder that contains the own folder is refused all the same.
    if (!prepareServedFolder(options, root, "the folder of classes", ownFolder, settings)) {
        return exit_status::kRefused;
    }
    std::string problem;
    // One server for the root on its own database; servers sharing one database share it.
    const std::optional<ServeLock> lock =
        options.databaseUrl
            ? std::nullopt
            : std::make_optional<ServeLock>(ownFolder + "/serve.lock", root, problem);
    if (lock && !lock->held()) {
        // Its advice is for a class's folder; here the one way on is to stop the other.
        std::cerr << problem.substr(0, problem.find(", or give this one other --scores")) << '\n';
        return exit_status::kRefused;
    }
    std::unique_ptr<SchoolStore> school = openSchool(placeOf(options, dataFolder), problem);
    if (!school) {
        std::cerr << problem << '\n';
        return 2;
    }
    // Keeps a restore away while this server runs, as restoreCommand asks for the same folder
    // alone. With --database there is no data folder to hold, so the optional stays empty and the
    // test below is skipped.
    const std::optional<DataFolderUse> use =
        options.databaseUrl
            ? std::nullopt
            : std::make_optional<DataFolderUse>(dataFolder, DataFolderUse::Kind::shared);
    if (use && !use->held()) {
        std::cerr << "talmiro: the data folder " << dataFolder
                  << " is being restored: start again once it is done\n";
        return 2;
    }
    // A class whose folder cannot be written now keeps its results in the database until it
    // can; the school's other classes are served meanwhile.
    for (const SchoolClass& schoolClass : school->allClasses()) {
        problem = exportWaitingResults(*school, schoolClass);
        if (!problem.empty()) {
            std::cerr << "talmiro: results of the class " << schoolClass.name
                      << " kept in the database could not be written to " << schoolClass.scoreFolder
                      << " yet: " << problem << '\n';
        }
    }
    settings.bindAddress = options.bindAddress;
    settings.port = options.port;
    settings.tlsCertificate = options.tlsCertificate;
    settings.tlsKey = options.tlsKey;
    settings.trustedProxies = options.trustedProxies;
    settings.builtInListDigest = builtInWordListDigest();
    // A plain pointer: the store stays owned by this function. It is declared before the server,
    // and locals are destroyed in reverse order, so the server is gone before the store is. The
    // pointer captured by classServices relies on the same order.
    settings.school = school.get();
    settings.roster = rosterServicesFor(*school);
    settings.classesRoot = root;
    // Makes the services of one class when the server asks for them. The cast to void shows that a
    // failed folder is passed over at this point, so that one class with an unwritable folder does
    // not keep the others from being served.
    settings.classServices = [store = school.get()](const SchoolClass& schoolClass) {
        // Its own hidden folder holds the copies of the lists it is taught.
        (void)makeOwnFolder(programFolderIn(schoolClass.scoreFolder));
        return withSchoolDatabase(folderScoreServices(schoolClass.scoreFolder), *store,
                                  schoolClass);
    };
    // The server starts without a teacher too. This only decides whether the hint about
    // --add-teacher is shown.
    const bool noTeacher = school->teachers().empty();

    // Blocked before the log queue and the server exist, because a new thread inherits the mask of
    // the one that starts it. The signals then remain for the watcher in serveUntilStopped. With
    // SIGPIPE ignored, writing to a browser that has hung up returns an error instead of ending
    // the process.
    const sigset_t stopSignals = blockStopSignals();
    ::signal(SIGPIPE, SIG_IGN);
    raiseOpenFileLimit();

    LogQueue output(STDOUT_FILENO, kLogQueueLines);
    // Refers to output, so the queue must outlive everything that is handed this function: the
    // server and both background threads. They are declared after it and therefore destroyed
    // before it. The time is that of the push, not of the moment the line is written out.
    auto log = [&output](const std::string& line) { output.push(timeStamp() + "  " + line); };
    // The checks every class shares; each class's own services are made with it.
    ClassServer server(std::move(settings), folderScoreServices(root), log);
    // Takes the port before anything is announced, so no address is printed that this server does
    // not have. The scheme and the port shown below are asked of the server after this step.
    const std::string listenProblem = server.listen();
    if (!listenProblem.empty()) {
        std::cerr << listenProblem << '\n';
        return exit_status::kRefused;
    }
    const std::string scheme = server.usesTls() ? "https://" : "http://";
    const std::string port = std::to_string(server.port());
    std::vector<std::string> hosts = addressesToShow(options.bindAddress);
    // The lines below use hosts.front(), which needs at least one entry.
    if (hosts.empty()) {
        hosts.push_back("127.0.0.1");
    }
    output.push(
        "talmiro school server: every class of the database " +
        (options.databaseUrl ? std::string("on the PostgreSQL server") : databasePath(dataFolder)) +
        "; new classes' score folders go under " + root);
    output.push("Teachers sign in at " + scheme + hosts.front() + ':' + port +
                "/report with their own code; each class's students' address is on its page.");
    if (noTeacher) {
        output.push(
            "No teacher yet: add the first with talmiro serve --add-teacher=NAME "
            "--administrator");
    }
    if (!server.usesTls()) {
        output.push("Plain HTTP: the codes cross the school's network unencrypted.");
    }
    output.push("Ctrl+C stops the server.");
    // Started after listen() and declared after the store, the log queue and the server. When
    // serving ends, the background objects are destroyed first and join their threads while
    // everything they use still exists.
    const DailyRetention retention(*school, log);
    const std::optional<LeftResultsExport> leftResults =
        options.databaseUrl
            ? std::make_optional<LeftResultsExport>(
                  *school, [store = school.get()] { return store->allClasses(); }, log)
            : std::nullopt;
    return serveUntilStopped(server, stopSignals, output, log);
}

}  // namespace

// Returns the exit status of the process. The tasks that end by themselves are tried first, and
// parseServeOptions has let through at most one of them. What follows is the start for a single
// class. Its order matters: the lock comes before the database and the code files, and codes asked
// for by --new-class-code and --new-teacher-code replace the old ones only after the port is
// taken.
int runServeCommand(const std::vector<std::string>& arguments) {
    const ParsedServeOptions parsed = parseServeOptions(arguments);
    if (!parsed.error.empty()) {
        std::cerr << parsed.error << '\n';
        return exit_status::kRefused;
    }
    const ServeOptions& options = parsed.options;
    if (options.help) {
        std::cout << serveUsageText();
        return exit_status::kOk;
    }
    // Worked out even when --database is given. placeOf then prefers the URL, and the single-class
    // and every-class starts leave the folder unheld.
    const std::string dataFolder = options.dataFolder.value_or(defaultDataFolder());
    if (options.addTeacher) {
        return addTeacherCommand(options, dataFolder);
    }
    if (options.removeTeacher) {
        return removeTeacherCommand(options, dataFolder);
    }
    if (options.copyDatabase) {
        return copyDatabaseCommand(options);
    }
    // Both tasks work on the SQLite file in the data folder. Adding or removing a teacher and
    // erasing a student go through openSchool instead, and so work with either kind of database.
    if (options.databaseUrl && (options.backupFile || options.restoreFile)) {
        std::cerr << "talmiro: --backup and --restore are for a data folder's database; back up "
                     "a PostgreSQL database with pg_dump, restore it with pg_restore\n";
        return 2;
    }
    if (options.backupFile) {
        return backupCommand(*options.backupFile, dataFolder);
    }
    if (options.restoreFile) {
        return restoreCommand(*options.restoreFile, dataFolder);
    }
    if (options.eraseStudent) {
        return eraseStudentCommand(options, dataFolder);
    }
    if (options.classesRoot) {
        return serveEveryClass(options, dataFolder);
    }

    // A list that cannot be taught is never served, not even for a moment.
    ServedWordListRead words;
    if (options.wordsFile) {
        words = readServedWordList(*options.wordsFile);
        // Printed before ok is tested, so what the reader of the list has to say appears for an
        // accepted list as well as for a refused one.
        std::cerr << words.report;
        if (!words.ok) {
            return exit_status::kRefused;
        }
    }

    const std::string folderProblem = scoreFolderProblemLine(options.scoreFolder);
    if (!folderProblem.empty()) {
        std::cerr << folderProblem << '\n';
        return exit_status::kRefused;
    }
    const std::string ownFolder = programFolderIn(options.scoreFolder);
    // Only a name at this point: the default folder is made by prepareServedFolder, which first
    // makes sure that this file would not lie inside the web folder.
    const std::string classCodeFile = options.classCodeFile.value_or(ownFolder + "/class.code");
    ServerSettings settings;
    if (!prepareServedFolder(options, options.scoreFolder, "the score folder", classCodeFile,
                             settings)) {
        return exit_status::kRefused;
    }
    std::error_code error;
    std::string problem;
    const std::string classWordsFile = ownFolder + "/" + kClassWordsFile;
    // A list given with --words wins, and the teacher's choice is then not even read. Without
    // either, words stays as it was created and the class is taught the built-in list.
    if (!options.wordsFile && std::filesystem::exists(classWordsFile, error)) {
        // The list the teacher chose on the server's pages, at an earlier start.
        words = readServedWordList(classWordsFile);
        std::cerr << words.report;
        if (!words.ok) {
            return exit_status::kRefused;
        }
    }
    if (words.ok) {
        // Kept with the results, so that a report made after the file has changed still
        // shows the words that were taught.
        if (const Result<void> copied = storeListCopy(options.scoreFolder, words.list.digest,
                                                      words.list.bytes, systemFileOps());
            !copied) {
            std::cerr << copied.error() << '\n';
            return exit_status::kRefused;
        }
        // Set only for a list that was read and copied. Further down, empty bytes in
        // settings.words are what marks the built-in words.
        settings.words = words.list;
    }
    settings.builtInListDigest = builtInWordListDigest();
    // Held until the program ends: a second server would remove this one's files in the making.
    // Servers sharing one database share its folders too: the store holds a folder while it
    // writes its files, across servers.
    const std::optional<ServeLock> lock =
        options.databaseUrl
            ? std::nullopt
            : std::make_optional<ServeLock>(
                  ownFolder + "/serve.lock",
                  std::filesystem::absolute(options.scoreFolder).lexically_normal().string(),
                  problem);
    if (lock && !lock->held()) {
        std::cerr << problem << '\n';
        return exit_status::kRefused;
    }
    std::unique_ptr<SchoolStore> school = openSchool(placeOf(options, dataFolder), problem);
    if (!school) {
        std::cerr << problem << '\n';
        return 2;
    }
    // Every server of the data folder holds it; a restore waits for none.
    const std::optional<DataFolderUse> use =
        options.databaseUrl
            ? std::nullopt
            : std::make_optional<DataFolderUse>(dataFolder, DataFolderUse::Kind::shared);
    if (use && !use->held()) {
        std::cerr << "talmiro: the data folder " << dataFolder
                  << " is being restored: start again once it is done\n";
        return 2;
    }
    // The folder is how the class is found in the database, so it is written the way
    // eraseStudentCommand writes it. A relative path depends on the directory the server is
    // started from, and symbolic links are not followed.
    const std::string servedFolder =
        std::filesystem::absolute(options.scoreFolder).lexically_normal().string();
    std::optional<SchoolClass> served = school->classForFolder(servedFolder);
    // A new code is kept only once the port is taken: a refused start changes nothing. A
    // class the database does not know yet takes the code its folder kept before, so that a
    // running class keeps its links.
    // A code file the teacher names is read at every start and wins.
    KeptClassCode kept = options.newClassCode ? KeptClassCode{newClassCode(), "", true}
                         : served && !options.classCodeFile
                             ? KeptClassCode{served->classCode, "", false}
                             : keepClassCode(classCodeFile);
    // Of the three sources above, only keepClassCode goes to the code file. A new code exists just
    // in memory so far, and the code of a class already known is taken from the database even if
    // the default file holds another.
    if (!kept.problem.empty()) {
        std::cerr << kept.problem << '\n';
        return exit_status::kRefused;
    }
    // The folder's own teacher, whose code is the code file's (or a new one each start).
    const std::string teacherName = "teacher of " + servedFolder;
    // The name is built from the folder's path, so each served folder has a teacher of its own,
    // and the next start on the same folder finds the same one again.
    std::optional<Teacher> folderTeacher = school->teacherNamed(teacherName);
    if (!folderTeacher) {
        // The false keeps this teacher from being an administrator. A problem does not end the
        // start by itself: the name is looked up again, and only if it is still not there is the
        // problem taken as a real one.
        const AddedTeacher added = school->addTeacher(teacherName, false, std::time(nullptr));
        // Another server of the same database and folder, started at the same moment, added it.
        folderTeacher = added.problem.empty() ? std::optional(added.teacher)
                                              : school->teacherNamed(teacherName);
        if (!folderTeacher) {
            std::cerr << "talmiro: " << added.problem << '\n';
            return 2;
        }
    }
    if (!served) {
        // Reached when the database has no class for this folder, as at the first start on it.
        // Later starts find the class and skip this whole block, so its name and owner are set
        // here once.
        SchoolClass wanted;
        wanted.teacherId = folderTeacher->id;
        wanted.name = std::filesystem::path(servedFolder).filename().string();
        wanted.scoreFolder = servedFolder;
        wanted.classCode = kept.code;
        // As the folder's server has always begun: only what its command line turns on.
        wanted.capitals = options.capitals;
        wanted.speech = options.speech;
        try {
            served = school->createClass(wanted, std::time(nullptr));
        } catch (const storage::DatabaseError& error) {
            // Made by another server of the same database and folder at the same moment: its
            // class, and its code, are the ones served.
            served = school->classForFolder(servedFolder);
            // Both conditions are needed to take the error for two starts at the same moment: it
            // is a conflict, and the class can now be found. Any other failure is passed on to the
            // caller.
            if (error.kind() != storage::DatabaseError::Kind::conflict || !served) {
                throw;
            }
            // A code file named by option still wins over the class the other server made: kept is
            // left alone, and the comparison below can write its code to the database.
            if (!options.classCodeFile) {
                kept = KeptClassCode{served->classCode, "", false};
            }
        }
    }
    // This is how a code changed by hand in a file named with --class-code-file reaches a class
    // that is already known. With --new-class-code the database keeps the old code for now; the
    // new one is stored after listen().
    if (!options.newClassCode && served->classCode != kept.code) {
        school->setClassCode(served->id, kept.code);
        served->classCode = kept.code;
    }
    // The command line turns a setting on; the teacher's pages turn it on and off.
    served->capitals = served->capitals || options.capitals;
    served->speech = served->speech || options.speech;
    // Clearing the digest returns a class to the built-in words, also when an earlier start had
    // taught it a list. Otherwise the list itself is stored first and the class refers to it
    // afterwards, so that updateClass does not record a digest whose list is not there yet.
    if (settings.words.bytes.empty()) {
        served->listDigest.clear();
    } else {
        school->keepList(settings.words.digest, settings.words.title, settings.words.bytes);
        served->listDigest = settings.words.digest;
    }
    school->updateClass(*served);
    // Writes results that are in the database but have no file yet, for instance from a server
    // that stopped in between. A failure refuses the start here, whereas serveEveryClass goes on
    // because its other classes can still be served.
    problem = exportWaitingResults(*school, *served);
    if (!problem.empty()) {
        std::cerr << "talmiro: results kept in the database could not be written to "
                  << servedFolder << ": " << problem << '\n';
        return 2;
    }
    settings.bindAddress = options.bindAddress;
    settings.port = options.port;
    settings.tlsCertificate = options.tlsCertificate;
    settings.tlsKey = options.tlsKey;
    settings.trustedProxies = options.trustedProxies;
    settings.classCode = kept.code;
    const TeacherCodeStart teacherStart =
        startTeacherCode(options, ownFolder + "/teacher.code", *school, folderTeacher->id);
    // Tested before the code is used, because a code that is too short or could not be kept comes
    // back together with its problem.
    if (!teacherStart.problem.empty()) {
        std::cerr << teacherStart.problem << '\n';
        return exit_status::kRefused;
    }
    // Empty when the code is kept where this server cannot read it. That is no failure: the code
    // stored in the database still signs in, and the line about the teacher's report then leaves
    // the code out.
    settings.teacherCode = teacherStart.code;
    settings.school = school.get();
    settings.roster = rosterServicesFor(*school);
    settings.classId = served->id;
    // Copies made before settings is moved into the server. Both codes are still needed
    // afterwards, for the renewal and for the lines shown at the start.
    const std::string classCode = settings.classCode;
    const std::string teacherCode = settings.teacherCode;

    // The signals are taken by the watcher; every thread started from here on inherits the
    // mask, so none of the server's threads is interrupted by them.
    const sigset_t stopSignals = blockStopSignals();
    ::signal(SIGPIPE, SIG_IGN);
    raiseOpenFileLimit();

    LogQueue output(STDOUT_FILENO, kLogQueueLines);
    auto log = [&output](const std::string& line) { output.push(timeStamp() + "  " + line); };
    // The same pairing of folder and database that classServices makes for each class in
    // serveEveryClass, here made once. The list, capitals and speech of served have to be settled
    // before this line.
    ScoreServices services =
        withSchoolDatabase(folderScoreServices(options.scoreFolder), *school, *served);
    ClassServer server(std::move(settings), std::move(services), log);
    const std::string listenProblem = server.listen();
    if (!listenProblem.empty()) {
        std::cerr << listenProblem << '\n';
        return exit_status::kRefused;
    }
    // Past listen() the port is this server's, so the old links are given up only by a start that
    // can serve the new ones. A start refused because the port is taken leaves the stored code and
    // its file alone.
    if (options.newClassCode) {
        school->setClassCode(served->id, classCode);
        problem = renewClassCode(classCodeFile, classCode);
        if (!problem.empty()) {
            std::cerr << problem << '\n';
            return exit_status::kRefused;
        }
    }
    // Does nothing unless --new-teacher-code was given. It needs the store and the teacher of this
    // folder, and comes after listen() for the same reason as the class code.
    problem = renewTeacherCodeOnStart(teacherStart, *school, folderTeacher->id);
    if (!problem.empty()) {
        std::cerr << problem << '\n';
        return exit_status::kRefused;
    }

    const std::string scheme = server.usesTls() ? "https://" : "http://";
    const std::string port = std::to_string(server.port());
    std::vector<std::string> hosts = addressesToShow(options.bindAddress);
    // Noted before the loopback address is added, since hosts is no longer empty after that and
    // the students' line could not tell the two cases apart.
    const bool noNetwork = hosts.empty();
    if (noNetwork) {
        hosts.push_back("127.0.0.1");
    }
    output.push("talmiro class server: score files go to " +
                std::filesystem::absolute(options.scoreFolder).lexically_normal().string());
    std::string students =
        studentsAddressLine(hosts, scheme, port, classCode, served->capitals, served->speech);
    if (noNetwork) {
        students += "  (this machine only: it has no network address)";
    }
    output.push(students);
    // A different case from noNetwork: here the machine may well have a network address, but
    // --bind keeps the server off it, so the advice is to change the option.
    if (isLoopbackAddress(options.bindAddress)) {
        output.push("Only this machine can open that address: " + options.bindAddress +
                    " is a loopback address. For the students' machines leave out --bind or "
                    "give this machine's network address.");
    }
    output.push(kept.made && options.newClassCode
                    ? "A new class code: links given out before no longer work."
                    : "The class code is kept in " + classCodeFile +
                          " (--new-class-code makes a new one).");
    output.push("The teacher's report: " + scheme + hosts.front() + ':' + port + "/report" +
                (teacherCode.empty() ? "" : "   teacher's code: " + teacherCode));
    output.push(teacherStart.note);
    if (!server.usesTls()) {
        output.push("Plain HTTP: the codes cross the classroom network unencrypted.");
    }
    output.push("Ctrl+C stops the server.");
    const DailyRetention retention(*school, log);
    // Gets a copy of the class as it is now. Without --database the export made earlier in this
    // start is enough, and no thread is started.
    const std::optional<LeftResultsExport> leftResults =
        options.databaseUrl ? std::make_optional<LeftResultsExport>(*school, *served, log)
                            : std::nullopt;
    // When this returns, the locals go in reverse order: the background threads are joined first,
    // then the server, the log queue and the store follow. The serve lock was taken before all of
    // them and is let go after them, so the next server gets the folder only when this one has
    // finished with it.
    return serveUntilStopped(server, stopSignals, output, log);
}

}  // namespace talmiro
