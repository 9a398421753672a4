// A class of simulated students sending their score files all at once, many under the same
// file name, while the teacher's report is fetched again and again; then every file in the
// folder is checked against what was sent.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "server_fixture.h"

namespace talmiro::testing {

struct ClassLoadOutcome {
    int students = 0;
    int stored = 0;     // answered 201
    int lost = 0;       // sent but found in no file of its name
    int corrupted = 0;  // files of the folder that match no upload, or an upload found twice
    int reportFetches = 0;
    std::map<int, int> statuses;  // how many uploads got each status (-100 - error: none)
    std::vector<double> uploadMilliseconds;  // sorted

    double percentile(double p) const {
        if (uploadMilliseconds.empty()) {
            return 0;
        }
        const auto at = static_cast<std::size_t>(p / 100.0 * (uploadMilliseconds.size() - 1) + 0.5);
        return uploadMilliseconds[at];
    }
};

inline std::string loadLogin(int name) {
    static const char* const kNames[] = {"MARIA", "MARIANNE", "MARIAN", "anna", "ANNA", "JONAS",
                                         "LEA",   "TOBIAS",   "Zoe",    "MIRA", "PAUL", "IDA"};
    const int count = static_cast<int>(std::size(kNames));
    // Past the fixed names (which collide in their first five letters), plain distinct ones.
    return name < count ? kNames[name] : "S" + std::to_string(name);
}

inline std::string loadTime(int student) {
    char text[16];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", 8 + student / 3600, (student / 60) % 60,
                  student % 60);
    return text;
}

// The uploads of a class load: each file, and the name it is stored under.
struct ClassLoadFiles {
    std::vector<std::string> files;
    std::vector<std::string> fileNames;
};

// `names` different logins among `students` uploads, so most names are sent several times.
inline ClassLoadFiles classLoadFiles(int students, int names) {
    ClassLoadFiles load;
    for (int s = 0; s < students; ++s) {
        const std::string login = loadLogin(s % names);
        const std::string section = std::string("OP") + static_cast<char>('A' + s % 3);
        // A score the 48 words allow (at most 96); the time keeps every file distinct.
        load.files.push_back(scoreFile(login, section, s % 97, s % 40, 48, loadTime(s)));
        load.fileNames.push_back(scoreFileNameOnDisk(load.files.back()));
    }
    return load;
}

// Every file of the folder under its upload's name (the file or one of its backups): counts
// the uploads lost and the files that match none, into `outcome`.
inline void checkClassLoadFolder(const std::filesystem::path& folder, const ClassLoadFiles& load,
                                 ClassLoadOutcome& outcome) {
    const std::vector<std::string>& files = load.files;
    std::map<std::string, std::size_t> uploadsByContent;
    for (std::size_t s = 0; s < files.size(); ++s) {
        uploadsByContent[files[s]] = s;
    }
    std::vector<int> found(files.size(), 0);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == ".talmiro") {
            continue;  // the records kept beside the score files
        }
        const auto match = uploadsByContent.find(fileContent(entry.path()));
        const std::string base = name.substr(0, name.find(".KVL") + 4);
        if (match == uploadsByContent.end() || load.fileNames[match->second] != base) {
            ++outcome.corrupted;
            continue;
        }
        ++found[match->second];
    }
    for (std::size_t s = 0; s < files.size(); ++s) {
        outcome.lost += found[s] == 0 ? 1 : 0;
        outcome.corrupted += found[s] > 1 ? 1 : 0;
    }
}

// `names` different logins among `students` uploads, so most names are sent several times.
inline ClassLoadOutcome runClassLoad(ServerFixture& server, int students, int names) {
    ClassLoadOutcome outcome;
    outcome.students = students;
    const ClassLoadFiles load = classLoadFiles(students, names);
    const std::vector<std::string>& files = load.files;

    std::atomic<bool> studentsDone{false};
    std::atomic<int> fetches{0};
    std::thread teacher([&] {
        httplib::Client c = server.client();
        auto signIn = c.Post("/report/sign-in", "code=" + std::string(kTeacherCode),
                             "application/x-www-form-urlencoded");
        const std::string cookie =
            signIn ? signIn->get_header_value("Set-Cookie")
                         .substr(0, signIn->get_header_value("Set-Cookie").find(';'))
                   : "";
        while (!studentsDone) {
            auto page = c.Get("/report/", {{"Cookie", cookie}});
            if (page && page->status == 200) {
                ++fetches;
            }
        }
    });

    std::vector<double> times(files.size(), -1);
    std::vector<int> statuses(files.size(), 0);
    std::latch ready(students + 1);
    std::vector<std::thread> threads;
    for (int s = 0; s < students; ++s) {
        threads.emplace_back([&, s] {
            httplib::Client c = server.client();
            c.set_connection_timeout(10, 0);
            ready.arrive_and_wait();
            const auto begin = std::chrono::steady_clock::now();
            auto result = c.Post(server.uploadPath().c_str(), files[s], "application/octet-stream");
            times[s] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                    .count();
            statuses[s] = result ? result->status : -100 - static_cast<int>(result.error());
        });
    }
    ready.arrive_and_wait();
    for (std::thread& t : threads) {
        t.join();
    }
    studentsDone = true;
    teacher.join();
    outcome.reportFetches = fetches;
    outcome.stored = static_cast<int>(std::count(statuses.begin(), statuses.end(), 201));
    outcome.uploadMilliseconds = times;
    for (int status : statuses) {
        outcome.statuses[status]++;
    }
    std::sort(outcome.uploadMilliseconds.begin(), outcome.uploadMilliseconds.end());

    checkClassLoadFolder(server.folder.path(), load, outcome);
    return outcome;
}

}  // namespace talmiro::testing
