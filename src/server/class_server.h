// The class server: serves the browser lesson to the students' machines, takes each finished
// score file into the score folder, and shows the teacher the class report.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "server/score_services.h"
#include "server/web_files.h"

namespace talmiro {

struct ServerLimits {
    std::size_t maxUploadBytes = 16 * 1024;
    // Threads that answer requests; further connections wait for one of them.
    int workers = 64;
    // Connections that may wait for a worker; any beyond get a short refusal.
    int maxWaiting = 1024;
    std::chrono::milliseconds readTimeout{5000};
    std::chrono::milliseconds writeTimeout{5000};
    // A browser keeps its connection for the next request; an idle one gives its worker back
    // after this.
    std::chrono::seconds keepAliveTimeout{2};
};

struct ServerSettings {
    std::string bindAddress = "0.0.0.0";
    int port = 8080;  // 0: any free port (tests)
    std::string classCode;
    std::string teacherCode;
    std::string tlsCertificate;  // both set: HTTPS
    std::string tlsKey;
    WebFiles webFiles;
    ServerLimits limits;
};

// One line per event, without its time (the sink adds what it wants).
using EventLog = std::function<void(const std::string& line)>;

class ClassServer {
public:
    ClassServer(ServerSettings settings, ScoreServices services, EventLog log);
    ~ClassServer();
    ClassServer(const ClassServer&) = delete;
    ClassServer& operator=(const ClassServer&) = delete;

    // Takes the port; empty when it did, otherwise one line saying why not.
    std::string listen();
    // The port taken (useful with port 0).
    int port() const;
    bool usesTls() const;
    // Answers requests until stop(); the requests in flight are finished before it returns.
    void serve();
    // From any thread, once serve() has been entered or before.
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace talmiro
