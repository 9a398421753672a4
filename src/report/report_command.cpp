/*
 * Runs the report command, from its arguments to an exit status. The arguments are parsed into a
 * ReportOptions, which, unless it asks for help, leads to one of four jobs: exporting one
 * student's data, erasing one student's files, writing a gradebook file, or writing the full set
 * of report files. The first two look up the student's files themselves and end before the score
 * folder is read; the other two share the results gathered from it. Errors go to err, the table
 * and the outcome to out.
 */
#include "report/report_command.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <utility>

#include "data/word_points.h"
#include "records/replace_file.h"
#include "report/class_csv.h"
#include "report/class_page.h"
#include "report/class_results.h"
#include "report/class_summary.h"
#include "report/gradebook.h"
#include "report/pc_text.h"
#include "report/score_folder.h"
#include "report/student_data.h"
#include "report/student_page.h"

namespace talmiro {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPageName = "class-report.html";

// What the arguments asked for. Without out, files are written into the score folder itself. When
// set, exportOf, erase and gradebook each replace the full report with another job; best is
// accepted only with gradebook, and yes only with erase.
struct ReportOptions {
    fs::path folder = ".";
    std::optional<fs::path> out;
    ReportFilter filter;
    std::optional<GradebookKind> gradebook;
    bool best = false;
    std::optional<StudentName> erase;
    std::optional<StudentName> exportOf;
    bool yes = false;
    bool help = false;
};

// The fixed shape, with leading zeros, is what lets dates be compared as plain text further on.
// The day is held to 1 to 31 for each month alike.
bool isIsoDate(std::string_view text) {
    // The length is tested first, so that the fixed positions read here and below lie inside the
    // text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    const int month = (text[5] - '0') * 10 + (text[6] - '0');
    const int day = (text[8] - '0') * 10 + (text[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Changes only the bytes a to z, whatever the locale; bytes of other characters stay as they are.
std::string upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// Goes through the arguments once and stops at the first error, so --help next to an unknown
// option still gives the error. An option given twice keeps its last value, while a second FOLDER
// is refused. Rules between options are checked after the loop, so that their order on the command
// line does not matter.
Result<ReportOptions> parseArguments(const std::vector<std::string>& arguments) {
    ReportOptions options;
    bool folderGiven = false;
    bool scoresGiven = false;
    bool optionsEnded = false;
    for (const std::string& arg : arguments) {
        // After "--" an argument is taken as the folder even when it begins with a hyphen, a
        // second "--" included.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            options.help = true;
        } else if (!optionsEnded && arg.starts_with("--out=")) {
            // The numbers compared with the size or given to substr are the lengths of the
            // prefixes: "--out=" has 6 characters, so a size of 6 means nothing follows it.
            // Renaming an option means changing its number too.
            if (arg.size() == 6) {
                return Unexpected{"--out needs a folder"};
            }
            options.out = arg.substr(6);
        } else if (!optionsEnded && arg.starts_with("--gradebook=")) {
            options.gradebook = gradebookKind(arg.substr(12));
            if (!options.gradebook) {
                return Unexpected{"--gradebook takes moodle, canvas or csv, not '" +
                                  arg.substr(12) + "'"};
            }
        } else if (!optionsEnded && arg == "--best") {
            options.best = true;
        } else if (!optionsEnded && arg == "--yes") {
            options.yes = true;
        } else if (!optionsEnded && (arg.starts_with("--erase=") || arg.starts_with("--export="))) {
            // The fourth character is where the two names part, r in --erase= and x in --export=.
            // Their prefixes differ in length as well, 8 and 9.
            const bool erase = arg[3] == 'r';
            const std::string value = arg.substr(erase ? 8 : 9);
            std::optional<StudentName> student = parseStudentName(value);
            if (!student) {
                return Unexpected{std::string(erase ? "--erase" : "--export") +
                                  " needs a login and a section, such as \"ANNA OPC\", not '" +
                                  value + "'"};
            }
            (erase ? options.erase : options.exportOf) = std::move(student);
        } else if (!optionsEnded && arg.starts_with("--section=")) {
            if (arg.size() == 10) {
                return Unexpected{"--section needs a section, such as --section=OPC"};
            }
            options.filter.section = upperAscii(arg.substr(10));
        } else if (!optionsEnded && (arg.starts_with("--since=") || arg.starts_with("--until="))) {
            // One number serves both options, since "--since=" and "--until=" are both 8
            // characters long; the third character then tells them apart.
            const std::string date = arg.substr(8);
            if (!isIsoDate(date)) {
                return Unexpected{arg.substr(0, 7) + " needs a date as YYYY-MM-DD, not '" + date +
                                  "'"};
            }
            (arg[2] == 's' ? options.filter.since : options.filter.until) = date;
        } else if (!optionsEnded && arg.starts_with("--scores=")) {
            // The score folder the lesson was started with: the same option names the same
            // folder here, and a FOLDER given as well would leave it unclear which is meant.
            if (arg.size() == 9) {
                return Unexpected{"--scores needs a folder"};
            }
            if (folderGiven) {
                return Unexpected{"a FOLDER and --scores name two folders; give one"};
            }
            options.folder = arg.substr(9);
            scoresGiven = true;
        } else if (!optionsEnded && arg.starts_with("-") && arg != "-") {
            return Unexpected{"unknown option '" + arg + "'"};
        } else if (folderGiven || scoresGiven) {
            return Unexpected{"one folder only, not '" + arg + "' as well"};
        } else if (arg.empty()) {
            return Unexpected{"the folder name is empty"};
        } else {
            options.folder = arg;
            folderGiven = true;
        }
    }
    // These checks must wait for the end of the loop: --yes may stand before its --erase, and
    // --best before its --gradebook.
    if (options.erase && options.exportOf) {
        return Unexpected{"--erase and --export: one at a time"};
    }
    if (options.yes && !options.erase) {
        return Unexpected{"--yes answers the question of --erase: give --erase as well"};
    }
    if (options.best && !options.gradebook) {
        return Unexpected{"--best chooses the score of a gradebook file: give --gradebook as well"};
    }
    // Both dates have passed isIsoDate, so text order is date order: "2026-09-01" is greater than
    // "2026-03-31" from the 9 and the 3 on. Equal dates pass and mean a single day.
    if (!options.filter.since.empty() && !options.filter.until.empty() &&
        options.filter.since > options.filter.until) {
        return Unexpected{"--since " + options.filter.since + " is after --until " +
                          options.filter.until};
    }
    return options;
}

// Local time in the given format. The result must fit in 31 characters and the closing zero; the
// formats used here need 16 and 10. A longer one needs a larger buffer, because strftime leaves
// the text undefined when it does not fit.
std::string now(const char* format = "%Y-%m-%d %H:%M") {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

std::string shown(const fs::path& path) {
    return fileNameForDisplay(path.string());
}

// "." (or "..", or a path ending in "/") is no name to title a page with: the page names the
// folder it really is.
std::string folderForPage(const fs::path& folder) {
    // A path ending in "/" has an empty filename, which is why empty is tested beside the dots.
    // When the real path cannot be found, the page shows the folder as it was given.
    const fs::path name = folder.filename();
    if (name.empty() || name == "." || name == "..") {
        std::error_code error;
        const fs::path real = fs::weakly_canonical(fs::absolute(folder, error), error);
        if (!error && !real.empty()) {
            return shown(real);
        }
    }
    return shown(folder);
}

}  // namespace

// This text is kept by hand: parseArguments decides which options exist and report_status which
// codes are returned, so a change to either needs one here as well.
std::string reportUsageText() {
    return "Usage: talmiro report [FOLDER | --scores=FOLDER] [--out=DIR] [--section=SECTION]\n"
           "                      [--since=YYYY-MM-DD] [--until=YYYY-MM-DD]\n"
           "                      [--gradebook=moodle|canvas|csv [--best]]\n"
           "The class's results from the score files in FOLDER (default: the current\n"
           "folder), the backups of earlier saves (NAME.KVL.~N~) included.\n"
           "\n"
           "Results are grouped by the word list each lesson taught.\n"
           "\n"
           "Writes class-report.html (one page to view or print), class-students.csv (one\n"
           "row per student and attempt), class-words.csv (one row per word, those that\n"
           "need teaching first at the top) and class-averages.csv (means and medians)\n"
           "into FOLDER, or into DIR, with class-students.html, each student's own page\n"
           "(linked from the class page, one A4 page to print), and prints a short table\n"
           "of the students.\n"
           "\n"
           "  --scores=FOLDER  the score folder, as the lesson's --scores names it\n"
           "  --out=DIR        write the files into DIR (made if missing)\n"
           "  --section=SECTION  only the students of one section, such as OPC\n"
           "  --since=DATE     only the saves made on DATE or later (YYYY-MM-DD)\n"
           "  --until=DATE     only the saves made on DATE or earlier\n"
           "  --gradebook=moodle|canvas|csv\n"
           "                   write instead a gradebook file to import\n"
           "                   (gradebook-KIND-DATE.csv): each student's latest score of\n"
           "                   each list, as a percentage\n"
           "  --best           the best finished attempt's score instead of the latest\n"
           "  --export=\"LOGIN SECTION\"\n"
           "                   write instead all the data of one student as one file\n"
           "                   (export-SECTION-LOGIN.txt)\n"
           "  --erase=\"LOGIN SECTION\"\n"
           "                   erase one student's score files, backups and records, after\n"
           "                   listing them and asking; --yes erases without asking\n"
           "  --help           show this help and exit\n"
           "\n"
           "Exit status: 0 report written; 1 no score file in the folder; 2 a bad command\n"
           "line; 3 the folder could not be read or the report not written.\n";
}

namespace {

std::string studentText(const StudentName& student) {
    return student.login + " (" + student.section + ")";
}

// Writes one student's data as a single file. A student with no files ends the job before the
// target folder is made, so a mistyped name leaves nothing behind.
int exportStudent(const ReportOptions& options, std::ostream& out, std::ostream& err) {
    const StudentName& student = *options.exportOf;
    const std::vector<fs::path> files = studentFiles(options.folder, student);
    if (files.empty()) {
        err << "talmiro report: nothing of " << studentText(student) << " in "
            << shown(options.folder) << "\n";
        return report_status::NoScoreFile;
    }
    const fs::path target = options.out.value_or(options.folder);
    // The error is not looked at here: when the folder could not be made, the write below fails
    // and is what gets reported.
    std::error_code error;
    fs::create_directories(target, error);
    const fs::path path = target / studentExportName(student);
    if (const Result<void> written =
            replaceFile(path.string(), studentExport(options.folder, student, files));
        !written) {
        err << "talmiro report: cannot write " << shown(path) << ": " << written.error() << "\n";
        return report_status::CannotWrite;
    }
    out << "The data of " << studentText(student) << " (" << files.size()
        << (files.size() == 1 ? " file" : " files") << ") written to " << shown(path) << "\n";
    return report_status::Written;
}

// Erases in three steps: list the files, ask, remove. The list is printed with --yes too, so the
// output names what was about to go. The answer is read from in, and terminal says whether there
// is anyone to ask.
int eraseStudent(const ReportOptions& options, std::istream& in, std::ostream& out,
                 std::ostream& err, bool terminal) {
    const StudentName& student = *options.erase;
    const std::vector<fs::path> files = studentFiles(options.folder, student);
    if (files.empty()) {
        err << "talmiro report: nothing of " << studentText(student) << " in "
            << shown(options.folder) << "\n";
        return report_status::NoScoreFile;
    }
    out << "The files of " << studentText(student) << " in " << shown(options.folder) << ":\n";
    for (const fs::path& path : files) {
        out << "  " << shown(fs::relative(path, options.folder)) << "\n";
    }
    if (!options.yes) {
        // Piped input is not read for an answer; without a terminal, only --yes lets the erasing
        // go on.
        if (!terminal) {
            err << "talmiro report: not erased: with no terminal to ask on, give --yes to erase "
                   "them\n";
            return report_status::BadCommandLine;
        }
        out << "Erase these " << files.size()
            << " files for good? Type yes to erase: " << std::flush;
        std::string answer;
        // At the end of the input the answer stays empty, which counts as a no.
        std::getline(in, answer);
        if (answer != "yes" && answer != "y" && answer != "YES" && answer != "Y") {
            out << "Nothing erased.\n";
            // Declining is not a failure, so it returns the same status as a finished job.
            return report_status::Written;
        }
    }
    int failed = 0;
    // One file that cannot be removed does not stop the others; the failures are counted and
    // decide the status at the end.
    for (const fs::path& path : files) {
        std::error_code error;
        // remove also returns false, but without an error, when the file is already gone. That is
        // the wanted outcome, so only false together with an error counts as a failure.
        if (!fs::remove(path, error) && error) {
            err << "talmiro report: cannot erase " << shown(path) << ": " << error.message()
                << "\n";
            ++failed;
        }
    }
    if (failed > 0) {
        return report_status::CannotWrite;
    }
    out << "Erased " << files.size() << (files.size() == 1 ? " file" : " files") << " of "
        << studentText(student)
        << ". Make the report again: the report's own files still name the student.\n";
    return report_status::Written;
}

}  // namespace

// Binds the command to the process's standard input. The other overload takes the input stream and
// the terminal flag as arguments, so the question of --erase can be answered from another stream.
int runReportCommand(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err) {
    return runReportCommand(arguments, std::cin, out, err, ::isatty(STDIN_FILENO) == 1);
}

int runReportCommand(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                     std::ostream& err, bool terminal) {
    Result<ReportOptions> parsed = parseArguments(arguments);
    if (!parsed) {
        err << "talmiro report: " << parsed.error() << " (try talmiro report --help)\n";
        return report_status::BadCommandLine;
    }
    const ReportOptions options = std::move(parsed).value();
    if (options.help) {
        out << reportUsageText();
        return report_status::Written;
    }
    // Passing an error code keeps the file system calls from throwing; a folder that cannot be
    // examined counts as no folder and ends the command here.
    std::error_code error;
    if (!fs::is_directory(options.folder, error)) {
        err << "talmiro report: " << shown(options.folder)
            << (fs::exists(options.folder, error) ? ": not a folder\n" : ": no such folder\n");
        return report_status::BadCommandLine;
    }

    // Parsing has refused --export together with --erase, so the order of these two tests does not
    // matter. Neither job is given the filter's section or dates, so --section, --since and
    // --until do not narrow what is exported or erased.
    if (options.exportOf) {
        return exportStudent(options, out, err);
    }
    if (options.erase) {
        return eraseStudent(options, in, out, err, terminal);
    }
    ScoreFolder folder = readScoreFolder(options.folder);
    // A folder that cannot be read and a folder without score files are kept apart, because they
    // return different statuses, 3 and 1 in the usage text.
    if (!folder.error.empty()) {
        err << "talmiro report: cannot read " << shown(options.folder) << ": " << folder.error
            << "\n";
        return report_status::CannotWrite;
    }
    if (folder.files.empty()) {
        err << "talmiro report: no score files (*.KVL) in " << shown(options.folder) << "\n";
        return report_status::NoScoreFile;
    }
    // The folder is moved from here, so nothing below may use it again.
    const FolderResults results =
        gatherFolderResults(std::move(folder), options.folder, options.filter);
    // There were score files, but none gave a student, perhaps because of the filter, which the
    // message then names. The summary is still printed, since its notes list the skipped files.
    if (results.studentCount() == 0) {
        out << folderSummary(results);
        const std::string only = options.filter.description();
        err << "talmiro report: no readable score file with a student's results"
            << (only.empty() ? "" : " (" + only + ")") << " in " << shown(options.folder) << "\n";
        return report_status::NoScoreFile;
    }

    // The target is made only once there is something to write, so a run without results leaves no
    // new folder. A folder that already exists is not an error.
    const fs::path target = options.out.value_or(options.folder);
    fs::create_directories(target, error);
    if (error) {
        err << "talmiro report: cannot make " << shown(target) << ": " << error.message() << "\n";
        return report_status::CannotWrite;
    }
    if (options.gradebook) {
        // The name holds the kind and today's date, so a second run of the same kind on the same
        // day writes to the same file.
        const std::string name = gradebookFileName(*options.gradebook, now("%Y-%m-%d"));
        if (const Result<void> written = replaceFile(
                (target / name).string(), gradebookCsv(results, *options.gradebook, options.best));
            !written) {
            err << "talmiro report: cannot write " << shown(target / name) << ": "
                << written.error() << "\n";
            return report_status::CannotWrite;
        }
        out << folderSummary(results) << "\nThe " << (options.best ? "best" : "latest")
            << " score of " << results.studentCount()
            << (results.studentCount() == 1 ? " student" : " students") << " written to "
            << shown(target / name) << "\n";
        return report_status::Written;
    }
    // The time is taken once, so both pages carry the same one even when the minute changes while
    // they are written.
    const PageContext context{folderForPage(options.folder), now()};
    const std::vector<std::vector<std::string>> anchors = studentPageNames(results);
    // The links are made from the anchors, list by list and in the same order, so that each one
    // finds its target: an anchor x becomes the students' page name followed by #x. The students'
    // page gets the bare anchors, the class page the links.
    std::vector<std::vector<std::string>> links = anchors;
    for (std::vector<std::string>& list : links) {
        for (std::string& link : list) {
            link = std::string(kStudentPagesName) + "#" + link;
        }
    }
    // Each file made as it is written, the large students' page in pieces, so that they are
    // never all held at once.
    const std::pair<const char*, std::function<bool(const PieceWriter&)>> outputs[] = {
        {kPageName,
         [&](const PieceWriter& write) {
             return writeFolderPage(results, context, options.filter.description(), &links, write);
         }},
        {kStudentPagesName,
         [&](const PieceWriter& write) {
             return writeStudentsPage(results, anchors, context, write);
         }},
        {kStudentsCsvName, [&](const PieceWriter& write) { return write(studentsCsv(results)); }},
        {kWordsCsvName, [&](const PieceWriter& write) { return write(wordsCsv(results)); }},
        {kAveragesCsvName, [&](const PieceWriter& write) { return write(averagesCsv(results)); }},
    };
    // The functions hold the results, context, anchors and links by reference, so they must run
    // while these locals exist, as they do here. The first failure ends the command, and the files
    // written before it stay in place.
    for (const auto& [name, make] : outputs) {
        if (const Result<void> written = replaceFileInPieces((target / name).string(), make);
            !written) {
            err << "talmiro report: cannot write " << shown(target / name) << ": "
                << written.error() << "\n";
            return report_status::CannotWrite;
        }
    }

    out << folderSummary(results);
    const int students = results.studentCount();
    out << "\n" << students << (students == 1 ? " student" : " students");
    // A single list has one best possible score to name. Several lists may differ in theirs, and
    // the summary above already gives each score in the list's title line.
    if (results.lists.size() == 1) {
        out << ", best possible score " << results.lists[0].maximumScore;
    } else {
        out << ", " << results.lists.size() << " word lists";
    }
    out << ". Written to " << shown(target) << ": " << kPageName << ", " << kStudentsCsvName << ", "
        << kWordsCsvName << ", " << kAveragesCsvName << ", " << kStudentPagesName << "\n";
    return report_status::Written;
}

}  // namespace talmiro

namespace talmiro {

// Makes the same filter as the command line does, from three separate values; an empty one sets no
// limit and skips its check. The messages name the values without the hyphens of an option.
Result<ReportFilter> reportFilterOf(const std::string& section, const std::string& since,
                                    const std::string& until) {
    for (const std::string* date : {&since, &until}) {
        if (!date->empty() && !isIsoDate(*date)) {
            // The loop goes over pointers to the parameters themselves, so comparing addresses
            // tells which date is wrong, even when both hold the same text.
            return Unexpected{std::string(date == &since ? "since" : "until") +
                              " needs a date as YYYY-MM-DD, not '" + *date + "'"};
        }
    }
    if (!since.empty() && !until.empty() && since > until) {
        return Unexpected{"since " + since + " is after until " + until};
    }
    ReportFilter filter;
    // Upper-cased as parseArguments does it, so that opc and OPC give the same filter either way.
    filter.section = upperAscii(section);
    filter.since = since;
    filter.until = until;
    return filter;
}

}  // namespace talmiro
