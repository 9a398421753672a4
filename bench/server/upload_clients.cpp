// Students' machines for the server benchmarks, in processes of their own: the uploads' times
// are then what a school's server gives, not what is left of it while a thousand client threads
// share its process and cores.
//
//   talmiro_upload_clients --files=FOLDER --to=URL [--to=URL ...] [--processes=N]
//       [--forwarded-for] [--teacher-code=CODE] [--connect-only]
//
// FOLDER holds the uploads as files 0, 1, 2, ...; upload i goes to the i-th URL in turn (a
// path with its query, on http://HOST:PORT). Every upload has its own thread and connection;
// the threads of all N processes (forked before any thread starts) are released at one
// instant, and each upload is timed from its request to its answer. --forwarded-for gives
// each upload an X-Forwarded-For address of its own, as a district's proxy sends them. With
// --teacher-code the teacher signs in on the first server and fetches its report again and
// again while the uploads run. --connect-only sends nothing: each thread only opens its
// connection and closes it, timed from the release of its process (its own wake-up included),
// which is the clients' own floor under the uploads' times.
//
// Prints one line per upload, "INDEX STATUS MILLISECONDS" (status -1: no answer), in the
// order of the indexes, then "report pages N".
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Target {
    std::string host;
    int port = 0;
    std::string path;
};

bool readTarget(const std::string& url, Target& target) {
    const std::string scheme = "http://";
    if (url.rfind(scheme, 0) != 0) {
        return false;
    }
    const std::size_t hostEnd = url.find(':', scheme.size());
    const std::size_t portEnd = url.find('/', scheme.size());
    if (hostEnd == std::string::npos || portEnd == std::string::npos || hostEnd > portEnd) {
        return false;
    }
    target.host = url.substr(scheme.size(), hostEnd - scheme.size());
    target.port = std::atoi(url.substr(hostEnd + 1, portEnd - hostEnd - 1).c_str());
    target.path = url.substr(portEnd);
    return target.port > 0;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    int status = -1;
    double milliseconds = 0;
};

// A blocking connect, as the HTTP client's; status 0 once connected.
int connectOnly(const Target& target) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(target.port));
    if (::inet_pton(AF_INET, target.host.c_str(), &address.sin_addr) != 1) {
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return connected ? 0 : -1;
}

// The uploads whose index is `first`, first + step, ...; waits for the gate to open (its
// write end closed) before sending any. Writes its lines to `out`.
void sendShare(const std::vector<std::string>& bodies, const std::vector<Target>& targets,
               bool forwardedFor, bool onlyConnect, std::size_t first, std::size_t step,
               int readyFd, int gateFd, int out) {
    std::vector<std::size_t> mine;
    for (std::size_t i = first; i < bodies.size(); i += step) {
        mine.push_back(i);
    }
    std::vector<Outcome> outcomes(mine.size());
    std::latch ready(static_cast<std::ptrdiff_t>(mine.size()) + 1);
    std::latch released(1);
    std::chrono::steady_clock::time_point releasedAt;
    std::vector<std::thread> threads;
    threads.reserve(mine.size());
    for (std::size_t k = 0; k < mine.size(); ++k) {
        threads.emplace_back([&, k] {
            const std::size_t i = mine[k];
            const Target& target = targets[i % targets.size()];
            httplib::Client client(target.host, target.port);
            client.set_connection_timeout(10, 0);
            client.set_read_timeout(30, 0);
            httplib::Headers headers;
            if (forwardedFor) {
                headers.emplace("X-Forwarded-For", "10." + std::to_string(i / 65536 % 256) + "." +
                                                       std::to_string(i / 256 % 256) + "." +
                                                       std::to_string(i % 256));
            }
            ready.count_down();
            released.wait();
            if (onlyConnect) {
                outcomes[k].status = connectOnly(target);
                outcomes[k].milliseconds = std::chrono::duration<double, std::milli>(
                                               std::chrono::steady_clock::now() - releasedAt)
                                               .count();
                return;
            }
            const auto begin = std::chrono::steady_clock::now();
            auto result = client.Post(target.path, headers, bodies[i], "application/octet-stream");
            outcomes[k].milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                    .count();
            outcomes[k].status = result ? result->status : -1;
        });
    }
    ready.arrive_and_wait();
    const char byte = 1;
    (void)!::write(readyFd, &byte, 1);
    char none;
    while (::read(gateFd, &none, 1) > 0) {
    }
    releasedAt = std::chrono::steady_clock::now();
    released.count_down();
    for (std::thread& t : threads) {
        t.join();
    }
    std::string lines;
    for (std::size_t k = 0; k < mine.size(); ++k) {
        char line[64];
        std::snprintf(line, sizeof line, "%zu %d %.3f\n", mine[k], outcomes[k].status,
                      outcomes[k].milliseconds);
        lines += line;
    }
    for (std::size_t done = 0; done < lines.size();) {
        const ssize_t wrote = ::write(out, lines.data() + done, lines.size() - done);
        if (wrote <= 0) {
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
}

int teacherFetches(const Target& target, const std::string& code, const std::atomic<bool>& end) {
    httplib::Client client(target.host, target.port);
    auto signIn =
        client.Post("/report/sign-in", "code=" + code, "application/x-www-form-urlencoded");
    const std::string cookie =
        signIn ? signIn->get_header_value("Set-Cookie")
                     .substr(0, signIn->get_header_value("Set-Cookie").find(';'))
               : "";
    int pages = 0;
    while (!end) {
        auto page = client.Get("/report/", {{"Cookie", cookie}});
        pages += page && page->status == 200 ? 1 : 0;
    }
    return pages;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    std::vector<Target> targets;
    int processes = 1;
    bool forwardedFor = false;
    bool onlyConnect = false;
    std::string teacherCode;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        Target target;
        if (arg.rfind("--files=", 0) == 0) {
            folder = arg.substr(8);
        } else if (arg.rfind("--to=", 0) == 0 && readTarget(arg.substr(5), target)) {
            targets.push_back(target);
        } else if (arg.rfind("--processes=", 0) == 0) {
            processes = std::max(1, std::atoi(arg.substr(12).c_str()));
        } else if (arg == "--forwarded-for") {
            forwardedFor = true;
        } else if (arg == "--connect-only") {
            onlyConnect = true;
        } else if (arg.rfind("--teacher-code=", 0) == 0) {
            teacherCode = arg.substr(15);
        } else {
            std::fprintf(stderr, "talmiro_upload_clients: cannot read %s\n", arg.c_str());
            return 2;
        }
    }
    std::vector<std::string> bodies;
    for (;;) {
        const std::filesystem::path file =
            std::filesystem::path(folder) / std::to_string(bodies.size());
        if (!std::filesystem::is_regular_file(file)) {
            break;
        }
        bodies.push_back(fileText(file));
    }
    if (bodies.empty() || targets.empty()) {
        std::fprintf(stderr, "talmiro_upload_clients: no uploads in %s or no --to=URL\n",
                     folder.c_str());
        return 2;
    }

    int ready[2], gate[2];
    if (::pipe(ready) != 0 || ::pipe(gate) != 0) {
        return 3;
    }
    std::vector<int> outputs;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        int out[2];
        if (::pipe(out) != 0) {
            return 3;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(out[0]);
            ::close(ready[0]);
            ::close(gate[1]);
            sendShare(bodies, targets, forwardedFor, onlyConnect, static_cast<std::size_t>(p),
                      static_cast<std::size_t>(processes), ready[1], gate[0], out[1]);
            ::_exit(0);
        }
        ::close(out[1]);
        outputs.push_back(out[0]);
        children.push_back(child);
    }
    ::close(ready[1]);
    ::close(gate[0]);
    for (int p = 0; p < processes; ++p) {
        char byte;
        if (::read(ready[0], &byte, 1) != 1) {
            std::fprintf(stderr, "talmiro_upload_clients: a client process ended early\n");
            return 3;
        }
    }
    std::atomic<bool> uploadsDone{false};
    int pages = 0;
    std::thread teacher;
    if (!teacherCode.empty()) {
        teacher =
            std::thread([&] { pages = teacherFetches(targets[0], teacherCode, uploadsDone); });
    }
    ::close(gate[1]);  // every waiting thread of every process released at once

    std::vector<Outcome> outcomes(bodies.size());
    for (int out : outputs) {
        std::string text;
        char buffer[65536];
        ssize_t got;
        while ((got = ::read(out, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(out);
        std::istringstream lines(text);
        std::size_t index;
        Outcome outcome;
        while (lines >> index >> outcome.status >> outcome.milliseconds) {
            if (index < outcomes.size()) {
                outcomes[index] = outcome;
            }
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    uploadsDone = true;
    if (teacher.joinable()) {
        teacher.join();
    }
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        std::printf("%zu %d %.3f\n", i, outcomes[i].status, outcomes[i].milliseconds);
    }
    std::printf("report pages %d\n", pages);
    return 0;
}
