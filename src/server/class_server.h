// The class server: serves the browser lesson to the students' machines, takes each finished
// score file into the score folder, and shows the teacher the class report.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/roster_services.h"
#include "server/school_store.h"
#include "server/score_services.h"
#include "server/serve_defaults.h"
#include "server/web_files.h"

namespace talmiro {

struct ServerLimits {
    std::size_t maxUploadBytes = 16 * 1024;
    // Event-loop threads that read and write every connection (none is held by a slow client).
    int workers = 8;
    // Open connections at once; one beyond gets a short refusal.
    int maxConnections = 4096;
    // Connections of one address that send nothing; a new one beyond closes the oldest.
    int maxWaitingPerAddress = 64;
    // The whole of a request's headers, and then its whole body, each within this.
    std::chrono::milliseconds readTimeout{5000};
    // A client that reads nothing of its answer for this long is cut off (whole seconds).
    std::chrono::milliseconds writeTimeout{5000};
    // A browser keeps its connection for the next request; an idle one is closed after this.
    std::chrono::seconds keepAliveTimeout{2};
    std::size_t maxHeaderBytes = 16 * 1024;
    int maxHeaders = 64;
    // On stop, what has arrived is still finished within this.
    std::chrono::milliseconds stopGrace{5000};
    // A classroom behind one address (NAT) sends a few files per student and lesson; a flood
    // from one address or under one name is refused.
    int uploadsPerAddressPerMinute = 600;
    int uploadsPerNamePerHour = 30;
    // Uploads waiting to be stored at once.
    std::size_t maxQueuedUploads = 2048;
    // The score folder's size beyond which uploads are refused (the teacher's disk is kept).
    std::uint64_t maxFolderBytes = 512ull * 1024 * 1024;
};

struct ServerSettings {
    std::string bindAddress = kEveryAddress;
    int port = kDefaultServePort;  // 0: any free port (tests)
    std::string classCode;
    std::string teacherCode;
    std::string tlsCertificate;  // both set: HTTPS
    std::string tlsKey;
    WebFiles webFiles;
    // The list the page asks for at api/words; no bytes: none, and the page keeps the
    // built-in words.
    ServedWordList words;
    // The built-in list's digest (that of its export): uploads that name it are taken beside
    // those of the served list.
    std::string builtInListDigest;
    ServerLimits limits;
    // The class's roster; unset: one kept in memory until the server stops.
    RosterServices roster;
    // The school's database, when the server keeps its class, teachers and results there
    // (it must outlive the server): the class of `classId` is served, its code and its
    // teacher's code and sessions are the database's, and classCode/teacherCode are unused.
    SchoolStore* school = nullptr;
    std::int64_t classId = 0;
    // Set (with `school`): every class of the database is served, each found by its class
    // code, each teacher's classes listed at /report/ with their pages under
    // /report/class/ID/, and new classes' score folders made under `classesRoot`; classId is
    // unused then. A class's services (its folder's, on the database) are made by
    // `classServices` when the class is first needed.
    std::string classesRoot;
    std::function<ScoreServices(const SchoolClass& schoolClass)> classServices;
    // The reverse proxies in front: only a request from one of them names its client.
    std::vector<std::string> trustedProxies;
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
