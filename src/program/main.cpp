// Chooses the display backend and runs the program over it.
#include <cstdio>
#include <cstdlib>
#include <ext/stdio_sync_filebuf.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/display_named.h"
#include "platform/signal_pipe.h"
#include "platform/terminal/terminal_platform.h"
#include "program/driver.h"
#include "program/options.h"
#include "program/package_command.h"
#include "program/window_loader.h"
#include "program/words_command.h"
#include "records/score_folder_check.h"
#include "report/report_command.h"
#include "server/serve_command.h"

using namespace talmiro;

namespace {

// The display is gone in the middle of a run: the scores are saved as for a closed window. A
// score file that cannot be written ends the process here, after its error line.
void saveWhenTheDisplayIsLost(Program* program) {
    if (program == nullptr) {
        return;  // lost before the program ran: nothing to save
    }
    try {
        program->endWithoutDisplay();
    } catch (const ProgramExit& exit) {
        std::fputs("talmiro: the connection to the display was lost\n", stderr);
        std::fflush(stderr);
        std::_Exit(exit.exitStatus);
    }
}

// The program's first code of its own. An executable's pre-initialisers run once the loader has
// linked it, before every library's initialisers and the program's static objects: held from
// here, a quit signal in those first milliseconds waits for the handlers main() sets instead of
// ending the program unhandled.
void holdSignalsFromTheStart(int, char**, char**) {
    SignalPipe::holdFromStart();
}
using PreInitialiser = void (*)(int, char**, char**);
[[gnu::used, gnu::section(".preinit_array")]] PreInitialiser holdSignals = holdSignalsFromTheStart;

}  // namespace

int main(int argc, char** argv) {
    // The class server takes its signals its own way (a graceful stop once the requests in
    // flight are answered), so it starts before the lesson's signal handling, with the signals
    // as the program found them.
    if (argc > 1 && std::string(argv[1]) == "serve") {
        SignalPipe::releaseHeld();
        std::string error;
        const auto* serve = static_cast<const ServeModuleEntry*>(
            loadModule(kServeModuleFile, kServeModuleEntry, "the class server", error));
        if (serve == nullptr) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return exit_status::kRefused;
        }
        return serve->runServeCommand(std::vector<std::string>(argv + 2, argv + argc));
    }
    // The signals are taken over first, so that one at any moment of the run, the start
    // included (held until now), ends the program the one way it ends from outside. Without
    // them SIGTERM would end a lesson without saving it, so the program does not run.
    std::string error;
    SignalPipe signals;
    if (!signals.install(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exit_status::kRefused;
    }

    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments.front() == "package") {
        const auto* package = static_cast<const PackageModuleEntry*>(
            loadModule(kPackageModuleFile, kPackageModuleEntry, "the package command", error));
        if (package == nullptr) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return exit_status::kRefused;
        }
        __gnu_cxx::stdio_sync_filebuf<char> outBuffer(stdout);
        __gnu_cxx::stdio_sync_filebuf<char> errorBuffer(stderr);
        std::ostream out(&outBuffer);
        std::ostream errors(&errorBuffer);
        return package->runPackageCommand(
            std::vector<std::string>(arguments.begin() + 1, arguments.end()), out, errors);
    }
    if (!arguments.empty() && (arguments.front() == "report" || arguments.front() == "words")) {
        const bool report = arguments.front() == "report";
        arguments.erase(arguments.begin());
        // Streams over stdio, made only here: the lesson itself sets up no C++ streams.
        __gnu_cxx::stdio_sync_filebuf<char> outBuffer(stdout);
        __gnu_cxx::stdio_sync_filebuf<char> errorBuffer(stderr);
        std::ostream out(&outBuffer);
        std::ostream errors(&errorBuffer);
        return report ? runReportCommand(arguments, out, errors)
                      : runWordsCommand(arguments, out, errors);
    }
    ParsedOptions parsed = parseOptions(arguments);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        return exit_status::kRefused;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return exit_status::kOk;
    }
    if (options.version) {
        std::printf("talmiro %s\n", TALMIRO_VERSION);
        return exit_status::kOk;
    }

    // Checked before any display opens, so that no lesson is ever run whose results could not
    // be kept.
    ProgramSettings programSettings;
    if (options.scores) {
        programSettings.scoreFolder = *options.scores;
    }
    if (const Result<void> checked = scoreFolderCheckLine(programSettings.scoreFolder); !checked) {
        std::fprintf(stderr, "%s\n", checked.error().c_str());
        return exit_status::kRefused;
    }

    // A teacher's list is checked whole before any display opens: none is taught half-right.
    if (options.words) {
        std::string report;
        const bool teachable =
            readListForLesson(*options.words, programSettings.wordItems, report,
                              &programSettings.wordListBytes, &programSettings.wordListTitle);
        std::fputs(report.c_str(), stderr);
        if (!teachable) {
            return exit_status::kRefused;
        }
    }

    DisplayChoice display = options.display;
    WindowModule windowModule;
    if (display == DisplayChoice::Automatic) {
        // SDL is loaded only where a graphical display is named at all.
        if (graphicalDisplayNamed() && windowModule.load(error) &&
            windowModule.displayAvailable()) {
            display = DisplayChoice::Window;
        } else if (terminalDisplayAvailable()) {
            display = DisplayChoice::Terminal;
        } else {
            std::fprintf(stderr, "%s\n",
                         error.empty() ? "talmiro: no display: there is no graphical display and "
                                         "standard input and output are not a terminal"
                                       : error.c_str());
            return exit_status::kRefused;
        }
        error.clear();
    }

    std::unique_ptr<Platform> platform;
    Program* running = nullptr;
    if (display == DisplayChoice::Window) {
        WindowOptions windowOptions;
        windowOptions.windowed = options.windowed;
        windowOptions.monitor = options.monitor;
        windowOptions.title = kProgramTitle;
        windowOptions.displayLost = [&running] { saveWhenTheDisplayIsLost(running); };
        if (windowModule.load(error)) {
            platform = windowModule.makePlatform(windowOptions, signals, error);
        }
    } else {
        platform = makeTerminalPlatform(signals, error);
    }
    if (!platform) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exit_status::kRefused;
    }

    Console console(*platform, consoleSettingsFor(options));
    if (options.credit) {
        programSettings.creditLine = *options.credit;
    }
    programSettings.keepSaveRecords = true;
    // A terminal ends from outside only by a signal (its hang-up included). A window's quit
    // request does not say whether the window was closed or a signal came; closing it is what
    // a class does.
    programSettings.display = display == DisplayChoice::Window ? "window" : "terminal";
    programSettings.quitEnding =
        display == DisplayChoice::Window ? LessonEnding::WindowClosed : LessonEnding::Signal;
    Program program(console, programSettings);
    running = &program;
    return program.runProgram();
}
