// An honest class of 30 (one upload each, the teacher's report fetched meanwhile) while another
// machine of the loopback range (127.0.0.2) attacks the class server, one attack at a time; then
// 1,000 report views of a folder of 180 files. Prints, for each: uploads stored, the median and
// 99th percentile of an upload, and the process's peak memory during it (the server, the
// attacker and the clients together: an upper bound for the server's own).
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "class_load.h"
#include "raw_connection.h"

using namespace talmiro::testing;
using namespace std::chrono_literals;

namespace {

constexpr const char* kAttacker = "127.0.0.2";

// Takes the kernel's high-water mark of resident memory, VmHWM, which Linux gives in kB. Without
// such a line the result is -1.
long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // Skips the six characters of the label; atol passes over the blanks and stops before
            // the unit, so "VmHWM:  20480 kB" gives 20480, printed later as 20.0 MB.
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// Writing 5 here makes Linux set the peak back to the memory resident now, not to zero. All loads
// run in one process, so without it a later line would show the peak of an earlier, heavier one.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

using Attack = std::function<void(ServerFixture&, std::atomic<bool>& done)>;

// `count` connections that each send `opening`, then a byte every second until done; closed
// ones are opened again, so that the attack keeps its size.
Attack slowConnections(int count, std::string opening) {
    // Both values are captured by copy because the returned function outlives this call.
    return [count, opening](ServerFixture& server, std::atomic<bool>& done) {
        std::vector<std::unique_ptr<RawConnection>> connections;
        const auto openOne = [&] {
            auto c = std::make_unique<RawConnection>(server.port(), 0, kAttacker);
            if (!opening.empty()) {
                c->send(opening);
            }
            return c;
        };
        for (int i = 0; i < count; ++i) {
            connections.push_back(openOne());
        }
        while (!done) {
            for (auto& c : connections) {
                // A failed send is taken as a closed connection. An empty opening skips the send,
                // so those connections stay idle.
                if (!opening.empty() && !c->send("X")) {
                    c = openOne();
                }
            }
            // The second is slept in ten slices so that a set done flag ends the wait after about
            // 100 ms.
            for (int i = 0; i < 10 && !done; ++i) {
                std::this_thread::sleep_for(100ms);
            }
        }
    };
}

Attack flood(int threads, std::function<void(ServerFixture&, std::atomic<bool>&)> one) {
    return [threads, one](ServerFixture& server, std::atomic<bool>& done) {
        std::vector<std::thread> flooders;
        for (int t = 0; t < threads; ++t) {
            // The threads share one, server and done by reference; these stay valid because all
            // threads are joined before the function returns.
            flooders.emplace_back([&] { one(server, done); });
        }
        for (std::thread& t : flooders) {
            t.join();
        }
    };
}

void headerFlood(ServerFixture& server, std::atomic<bool>& done) {
    // 5 + 8000 + 2 = 8007 bytes a chunk, so 3200 chunks make about 25.6 MB. The blank line that
    // would end the headers is never sent.
    const std::string chunk = "X-F: " + std::string(8000, 'c') + "\r\n";
    while (!done) {
        RawConnection c(server.port(), 0, kAttacker);
        c.send("GET / HTTP/1.1\r\nHost: x\r\n");
        // Up to 25 MB a connection, until the server closes it.
        for (int i = 0; i < 3200 && !done && c.send(chunk); ++i) {
        }
    }
}

void uploadFlood(ServerFixture& server, std::atomic<bool>& done, const std::string& code) {
    int n = 0;
    while (!done) {
        RawConnection c(server.port(), 0, kAttacker);
        // Each sender counts for itself, from F0 to F4999 and then from F0 again, so parallel
        // senders repeat each other's names.
        const std::string file = scoreFile("F" + std::to_string(n++ % 5000), "OPZ", 1);
        c.send("POST /api/scores?class=" + code +
               " HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
               "Connection: close\r\nContent-Length: " +
               std::to_string(file.size()) + "\r\n\r\n" + file);
        c.receive(2s);
    }
}

// Every load gets a server of its own. The result is 0 only if all 30 uploads were stored and none
// lost, so that main can add the results up.
int runAttack(const char* name, const Attack& attack) {
    ServerFixture server;
    server.start();
    std::atomic<bool> done{false};
    resetPeak();
    std::thread attacker([&] { attack(server, done); });
    // The attack is in full swing before the class comes.
    std::this_thread::sleep_for(1500ms);
    const ClassLoadOutcome outcome = runClassLoad(server, 30, 30);
    // Must come before the join: the loads loop until they see the flag. The join in turn must
    // come before the server, which the thread uses by reference, goes out of scope.
    done = true;
    attacker.join();
    std::printf(
        "%-34s %2d of 30 stored, %d lost; upload median %6.1f ms, p99 %6.1f ms; peak "
        "memory %5.1f MB\n",
        name, outcome.stored, outcome.lost, outcome.percentile(50), outcome.percentile(99),
        peakKilobytes() / 1024.0);
    std::fflush(stdout);
    return outcome.stored == 30 && outcome.lost == 0 ? 0 : 1;
}

int reportViews(int views, int files) {
    ServerFixture server;
    server.start();
    httplib::Client c = server.client();
    for (int i = 0; i < files; ++i) {
        auto r = c.Post(server.uploadPath().c_str(),
                        scoreFile("V" + std::to_string(i), "OPA", i % 40, i % 30), "text/plain");
        if (!r || r->status != 201) {
            std::printf("upload %d not stored\n", i);
            return 1;
        }
    }
    auto signIn = c.Post("/report/sign-in", "code=" + std::string(kTeacherCode),
                         "application/x-www-form-urlencoded");
    // Keeps only the part before the first semicolon, as "s=abc; Path=/" becomes "s=abc": the
    // attributes don't belong in a request's Cookie header.
    const std::string cookie = signIn->get_header_value("Set-Cookie")
                                   .substr(0, signIn->get_header_value("Set-Cookie").find(';'));
    // Reset after the uploads, so that the peak is that of the views.
    resetPeak();
    // Eight teachers' browsers at once, a file arriving between views so that each rebuilds.
    std::atomic<int> done{0};
    std::vector<std::thread> viewers;
    for (int t = 0; t < 8; ++t) {
        viewers.emplace_back([&, t] {
            httplib::Client v = server.client();
            // Thread t takes views t, t + 8, t + 16 and so on, so 1,000 views split into 125 for
            // each thread with no shared counter.
            for (int i = t; i < views; i += 8) {
                // As i keeps its remainder by 8, only threads 0 and 4 upload, one file before each
                // of their views.
                if (i % 4 == 0) {
                    v.Post(server.uploadPath().c_str(),
                           scoreFile("V" + std::to_string(i % files), "OPA", i % 40), "text/plain");
                }
                auto page = v.Get("/report/", {{"Cookie", cookie}});
                // A view without a response or with another status is just not counted, and the
                // comparison with views at the end shows it.
                done += page && page->status == 200 ? 1 : 0;
            }
        });
    }
    for (std::thread& t : viewers) {
        t.join();
    }
    std::printf("%-34s %d of %d views; peak memory %5.1f MB\n", "report views, 180 files",
                done.load(), views, peakKilobytes() / 1024.0);
    return done == views ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit to the hard one: server and clients share this process, so 2,000
    // connections can take some 4,000 descriptors, above the common soft limit of 1,024.
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    // "attacks" or "report" runs that part alone, no argument runs both, and any other word runs
    // neither.
    const std::string only = argc > 1 ? argv[1] : "";
    // Announces 3000 bytes and sends one; at a byte a second the rest would take about 50 minutes.
    const std::string slowUpload =
        "POST /api/scores?class=" + std::string(kClassCode) +
        " HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\nContent-Length: "
        "3000\r\n\r\n!";
    // The first entry does nothing and gives the figures to compare the others with.
    const std::vector<std::pair<const char*, Attack>> attacks = {
        {"none", [](ServerFixture&, std::atomic<bool>&) {}},
        {"1,000 slow-header connections",
         slowConnections(1000, "POST /api/scores?class=" + std::string(kClassCode) +
                                   " HTTP/1.1\r\nHost: x\r\nX-A: ")},
        {"1,000 slow-body connections", slowConnections(1000, slowUpload)},
        {"2,000 idle connections", slowConnections(2000, "")},
        {"header flood (8 x 25 MB)", flood(8, headerFlood)},
        {"upload flood (8 senders)",
         flood(8, [](ServerFixture& s, std::atomic<bool>& d) { uploadFlood(s, d, kClassCode); })},
        {"wrong-code flood (8 senders)",
         flood(8, [](ServerFixture& s, std::atomic<bool>& d) { uploadFlood(s, d, "guessing"); })},
    };
    int problems = 0;
    for (const auto& [name, attack] : attacks) {
        if (only.empty() || only == "attacks") {
            problems += runAttack(name, attack);
        }
    }
    if (only.empty() || only == "report") {
        problems += reportViews(1000, 180);
    }
    return problems == 0 ? 0 : 1;
}
