#include "server/serve_command.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "server/access_codes.h"
#include "server/class_server.h"
#include "server/local_addresses.h"
#include "server/score_services.h"

#ifndef TALMIRO_WEB_ROOT
#define TALMIRO_WEB_ROOT ""
#endif

namespace talmiro {

namespace {

constexpr int kClassCodeLength = 8;
constexpr int kTeacherCodeLength = 10;
// A code the teacher keeps in a file must still take long to guess.
constexpr std::size_t kShortestTeacherCode = 8;

bool takeValue(const std::string& arg, const std::string& option, std::string& value) {
    if (arg.compare(0, option.size() + 1, option + "=") != 0) {
        return false;
    }
    value = arg.substr(option.size() + 1);
    return true;
}

// The folder of the running program, for a web folder beside it in a build tree.
std::string programFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

std::string defaultWebRoot() {
    std::vector<std::string> candidates;
    if (std::string(TALMIRO_WEB_ROOT).size() > 0) {
        candidates.emplace_back(TALMIRO_WEB_ROOT);
    }
    const std::string here = programFolder();
    if (!here.empty()) {
        candidates.push_back(here + "/web");
        // An installed tree moved elsewhere, or unpacked for a look.
        candidates.push_back(here + "/../share/talmiro/web");
        candidates.push_back(here + "/../build-web/page");
    }
    for (const std::string& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::exists(candidate + "/index.html", error)) {
            return candidate;
        }
    }
    return "";
}

// Reads the teacher's code from the file, or makes one and keeps it there (readable by the
// owner only) when the file does not exist yet.
std::string teacherCodeFrom(const std::string& path, std::string& problem) {
    std::ifstream in(path);
    if (in) {
        std::string code;
        std::getline(in, code);
        const std::size_t begin = code.find_first_not_of(" \t\r");
        const std::size_t end = code.find_last_not_of(" \t\r");
        code = begin == std::string::npos ? "" : code.substr(begin, end - begin + 1);
        if (code.size() < kShortestTeacherCode) {
            problem = "talmiro: the teacher's code in " + path + " must have at least " +
                      std::to_string(kShortestTeacherCode) + " characters";
        }
        return code;
    }
    const std::string code = randomCode(kTeacherCodeLength);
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

std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof(text), "%H:%M:%S", &local);
    return text;
}

void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

ParsedServeOptions parseServeOptions(const std::vector<std::string>& arguments) {
    ParsedServeOptions parsed;
    ServeOptions& o = parsed.options;
    for (const std::string& arg : arguments) {
        std::string value;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (takeValue(arg, "--port", value)) {
            int port = -1;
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
        } else {
            parsed.error = "talmiro: unknown option for serve '" + arg + "' (try serve --help)";
            return parsed;
        }
    }
    if (o.tlsCertificate.empty() != o.tlsKey.empty()) {
        parsed.error = "talmiro: HTTPS needs both --tls-cert and --tls-key";
    }
    return parsed;
}

std::string serveUsageText() {
    return "Usage: talmiro serve [OPTION]...\n"
           "Serves the lesson to the browsers of a class and collects every score file.\n"
           "\n"
           "  --port=N                 the port to listen on (default 8080)\n"
           "  --bind=ADDRESS           listen on this address only (default: every address\n"
           "                           of this machine)\n"
           "  --scores=FOLDER          where score files go (default: the current folder)\n"
           "  --teacher-code-file=F    keep the teacher's code in F: read it from there, or\n"
           "                           make one and write it there (default: a new code each\n"
           "                           start)\n"
           "  --tls-cert=F --tls-key=F serve HTTPS with this certificate and key (PEM)\n"
           "  --web-root=DIR           the browser lesson's files (index.html, talmiro.js,\n"
           "                           talmiro.wasm)\n"
           "  --help                   show this help and exit\n"
           "\n"
           "Students open the address shown at start, with its class code; the teacher opens\n"
           "/report with the teacher's code. On plain HTTP both codes travel unencrypted over\n"
           "the classroom network; use --tls-cert and --tls-key where that matters.\n";
}

int runServeCommand(const std::vector<std::string>& arguments) {
    const ParsedServeOptions parsed = parseServeOptions(arguments);
    if (!parsed.error.empty()) {
        std::cerr << parsed.error << '\n';
        return 2;
    }
    const ServeOptions& options = parsed.options;
    if (options.help) {
        std::cout << serveUsageText();
        return 0;
    }

    const std::string folderProblem = scoreFolderProblemLine(options.scoreFolder);
    if (!folderProblem.empty()) {
        std::cerr << folderProblem << '\n';
        return 2;
    }
    const std::string webRoot = options.webRoot ? *options.webRoot : defaultWebRoot();
    if (webRoot.empty()) {
        std::cerr << "talmiro: the browser lesson's files were not found; give their folder "
                     "with --web-root=DIR\n";
        return 2;
    }
    std::error_code error;
    if (std::filesystem::equivalent(webRoot, options.scoreFolder, error)) {
        std::cerr << "talmiro: the score folder cannot be the web folder: its files would be "
                     "served to anyone\n";
        return 2;
    }
    ServerSettings settings;
    std::string problem;
    settings.webFiles = loadWebFiles(webRoot, problem);
    if (!problem.empty()) {
        std::cerr << "talmiro: " << problem << '\n';
        return 2;
    }
    settings.bindAddress = options.bindAddress;
    settings.port = options.port;
    settings.tlsCertificate = options.tlsCertificate;
    settings.tlsKey = options.tlsKey;
    settings.classCode = randomCode(kClassCodeLength);
    settings.teacherCode = options.teacherCodeFile
                               ? teacherCodeFrom(*options.teacherCodeFile, problem)
                               : randomCode(kTeacherCodeLength);
    if (!problem.empty()) {
        std::cerr << problem << '\n';
        return 2;
    }
    const std::string classCode = settings.classCode;
    const std::string teacherCode = settings.teacherCode;

    // The signals are taken by one thread of ours; every thread started from here on inherits
    // the mask, so none of the server's threads is interrupted by them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Closing the terminal window the server runs in is a stop too.
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    raiseOpenFileLimit();

    std::mutex outputMutex;
    auto log = [&outputMutex](const std::string& line) {
        std::lock_guard lock(outputMutex);
        std::cout << timeStamp() << "  " << line << std::endl;
    };
    ClassServer server(std::move(settings), folderScoreServices(options.scoreFolder), log);
    const std::string listenProblem = server.listen();
    if (!listenProblem.empty()) {
        std::cerr << listenProblem << '\n';
        return 2;
    }

    const std::string scheme = server.usesTls() ? "https://" : "http://";
    const std::string port = std::to_string(server.port());
    std::vector<std::string> hosts;
    if (options.bindAddress == "0.0.0.0" || options.bindAddress == "::") {
        hosts = networkAddresses(options.bindAddress == "::");
    } else {
        hosts.push_back(options.bindAddress.find(':') != std::string::npos
                            ? "[" + options.bindAddress + "]"
                            : options.bindAddress);
    }
    const bool onlyHere = hosts.empty();
    if (onlyHere) {
        hosts.push_back("127.0.0.1");
    }
    {
        std::lock_guard lock(outputMutex);
        std::cout << "talmiro class server: score files go to "
                  << std::filesystem::absolute(options.scoreFolder).lexically_normal().string()
                  << '\n';
        std::cout << "Students open:";
        for (const std::string& host : hosts) {
            std::cout << "  " << scheme << host << ':' << port << "/?class=" << classCode;
        }
        if (onlyHere) {
            std::cout << "  (this machine only: it has no network address)";
        }
        std::cout << "\nThe teacher's report: " << scheme << hosts.front() << ':' << port
                  << "/report   teacher's code: " << teacherCode << '\n';
        if (!server.usesTls()) {
            std::cout << "Plain HTTP: the codes cross the classroom network unencrypted.\n";
        }
        std::cout << "Ctrl+C stops the server." << std::endl;
    }

    std::atomic<bool> done{false};
    std::thread signalWatcher([&] {
        const timespec poll{0, 200'000'000};
        while (!done) {
            const int signal = ::sigtimedwait(&stopSignals, nullptr, &poll);
            if (signal > 0) {
                log("stopping: the requests in flight are finished first");
                server.stop();
                return;
            }
        }
    });
    server.serve();
    done = true;
    signalWatcher.join();
    log("stopped");
    return 0;
}

}  // namespace talmiro
