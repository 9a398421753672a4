// A class server on a free loopback port over a fresh score folder, answering from a thread of
// its own, with every line it logs kept; and score files as the program writes them.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "records/temp_directory.h"
#include "server/class_server.h"
#include "server/score_services.h"

namespace talmiro::testing {

constexpr const char* kClassCode = "k7m2q9xw";
constexpr const char* kTeacherCode = "t3achers-c0de";

// Blanks after a field up to the next multiple of 14 (a whole zone when already on one).
inline std::string zoned(const std::string& field) {
    return field + std::string(14 - field.size() % 14, ' ');
}

// Today as line 1 writes a date: the server refuses dates far from its own clock.
inline std::string todayOnLine1() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%Y", &local);
    return text;
}

// A score file as saving writes it: `wrongFirst` wrong first answers on each of the first
// `wrongWords` words, the drill up to word `reached`.
inline std::string scoreFile(const std::string& login, const std::string& section, int score,
                             int wrongWords = 0, int reached = 48,
                             const std::string& time = "10:05:07",
                             const std::string& date = todayOnLine1()) {
    std::string fileName = "!" + section.substr(section.size() - 1) + login.substr(0, 5) + ".KVL";
    std::string line1 = zoned(fileName) + zoned(date) + zoned(time) + zoned(login + section) +
                        "OVERALL SCORES FOR " + login + ": " + (score < 0 ? "-" : " ") +
                        std::to_string(score < 0 ? -score : score);
    std::string file = line1 + "\r\n" + std::string(28, ' ') + "\r\n";
    for (int i = 1; i <= 100; ++i) {
        if (i <= reached) {
            file += " " + std::to_string(i) + ".";
            if (i <= wrongWords) {
                file += " A - WRONG";
            }
        }
        file += "\r\n";
    }
    return file;
}

// The name a score file is stored under, from its first field.
inline std::string scoreFileNameOnDisk(const std::string& file) {
    std::string name = file.substr(0, file.find(".KVL") + 4);
    for (char& c : name) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return name;
}

struct ServerFixture {
    TempDirectory folder;
    ServerSettings settings;
    std::mutex logMutex;
    std::vector<std::string> logLines;
    std::unique_ptr<ClassServer> server;
    std::thread thread;

    ServerFixture() {
        settings.bindAddress = "127.0.0.1";
        settings.port = 0;
        settings.classCode = kClassCode;
        settings.teacherCode = kTeacherCode;
        settings.webFiles.byName["index.html"] = {"text/html; charset=utf-8",
                                                  "<!DOCTYPE html><title>lesson</title>"};
        settings.webFiles.byName["talmiro.wasm"] = {"application/wasm", std::string("\0asm", 4)};
    }

    void start(ScoreServices services) {
        server = std::make_unique<ClassServer>(settings, std::move(services),
                                               [this](const std::string& line) {
                                                   std::lock_guard lock(logMutex);
                                                   logLines.push_back(line);
                                               });
        const std::string problem = server->listen();
        ASSERT_EQ(problem, "");
        thread = std::thread([this] { server->serve(); });
    }
    void start() { start(folderScoreServices(folder.path().string())); }

    ~ServerFixture() { stop(); }

    void stop() {
        if (thread.joinable()) {
            server->stop();
            thread.join();
        }
    }

    int port() const { return server->port(); }

    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port());
        c.set_read_timeout(10, 0);
        // As browsers do: a request written in two parts is not held back for an ACK.
        c.set_tcp_nodelay(true);
        return c;
    }

    std::string uploadPath(const std::string& code = kClassCode) const {
        return "/api/scores?class=" + code;
    }

    std::string log() {
        std::lock_guard lock(logMutex);
        std::string all;
        for (const std::string& line : logLines) {
            all += line + "\n";
        }
        return all;
    }
};

}  // namespace talmiro::testing
