#include "server/class_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "server/access_codes.h"
#include "server/report_access.h"

namespace talmiro {

namespace {

// Set on the threads that only turn connections away, read by the request handlers there.
thread_local bool tConnectionOverLimit = false;

// A fixed set of workers and a bounded wait. A connection that would have to wait beyond the
// bound is still answered, by one of two threads that refuse every request at once, so that
// the client learns why instead of seeing its connection hang or drop.
class BoundedTaskQueue : public httplib::TaskQueue {
public:
    BoundedTaskQueue(int workers, int maxWaiting)
        : maxWaiting_(static_cast<std::size_t>(maxWaiting)) {
        for (int i = 0; i < workers; ++i) {
            threads_.emplace_back([this] { work(jobs_, jobReady_, false); });
        }
        for (int i = 0; i < 2; ++i) {
            threads_.emplace_back([this] { work(refusals_, refusalReady_, true); });
        }
    }

    void enqueue(std::function<void()> fn) override {
        bool refused;
        {
            std::lock_guard lock(mutex_);
            refused = jobs_.size() >= maxWaiting_;
            (refused ? refusals_ : jobs_).push_back(std::move(fn));
        }
        // One thread woken, not all of them, for each connection of a class arriving at once.
        (refused ? refusalReady_ : jobReady_).notify_one();
    }

    // Every connection already taken is answered before the threads end.
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            shuttingDown_ = true;
        }
        jobReady_.notify_all();
        refusalReady_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

private:
    void work(std::deque<std::function<void()>>& queue, std::condition_variable& ready,
              bool refusing) {
        tConnectionOverLimit = refusing;
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready.wait(lock, [&] { return shuttingDown_ || !queue.empty(); });
                if (queue.empty()) {
                    return;
                }
                job = std::move(queue.front());
                queue.pop_front();
            }
            job();
        }
    }

    std::size_t maxWaiting_;
    std::mutex mutex_;
    std::condition_variable jobReady_;
    std::condition_variable refusalReady_;
    std::deque<std::function<void()>> jobs_;
    std::deque<std::function<void()>> refusals_;
    bool shuttingDown_ = false;
    std::vector<std::thread> threads_;
};

// The library listens with a backlog of a handful of connections; a whole class arriving at
// once would overflow it and see connections reset. The socket is reachable only from a
// derived class, which widens the backlog once bound.
template <class Base>
class WideBacklog : public Base {
public:
    using Base::Base;
    void widenBacklog(int backlog) { ::listen(this->svr_sock_, backlog); }
};
using PlainServer = WideBacklog<httplib::Server>;
using TlsServer = WideBacklog<httplib::SSLServer>;

constexpr int kBacklog = 1024;

constexpr const char* kSessionCookie = "talmiro_teacher";

std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return "";
    }
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::string cookieValue(const httplib::Request& request, const std::string& name) {
    const std::string header = request.get_header_value("Cookie");
    std::size_t at = 0;
    while (at < header.size()) {
        std::size_t end = header.find(';', at);
        if (end == std::string::npos) {
            end = header.size();
        }
        const std::string pair = trimmed(header.substr(at, end - at));
        if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 &&
            pair[name.size()] == '=') {
            return pair.substr(name.size() + 1);
        }
        at = end + 1;
    }
    return "";
}

// A path as the client sent it, fit for the teacher's terminal: control codes (an escape
// sequence could rewrite the screen) and bytes beyond ASCII shown as %XX, and cut short.
std::string loggable(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (char c : text.substr(0, 200)) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code >= 127) {
            shown += '%';
            shown += kHex[code >> 4];
            shown += kHex[code & 15];
        } else {
            shown += c;
        }
    }
    return text.size() > 200 ? shown + "..." : shown;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// An upload may carry the raw file in either of the two types a page can give a Blob or a
// beacon without a preflight request.
bool acceptedUploadType(const std::string& contentType) {
    const std::string type = contentType.substr(0, contentType.find(';'));
    return type == "application/octet-stream" || type == "text/plain";
}

}  // namespace

class ClassServer::Impl {
public:
    Impl(ServerSettings settings, ScoreServices services, EventLog log)
        : settings_(std::move(settings)), services_(std::move(services)), log_(std::move(log)) {
        if (!settings_.tlsCertificate.empty()) {
            auto tls = std::make_unique<TlsServer>(settings_.tlsCertificate.c_str(),
                                                   settings_.tlsKey.c_str());
            widenBacklog_ = [server = tls.get()] { server->widenBacklog(kBacklog); };
            server_ = std::move(tls);
            tls_ = true;
        } else {
            auto plain = std::make_unique<PlainServer>();
            widenBacklog_ = [server = plain.get()] { server->widenBacklog(kBacklog); };
            server_ = std::move(plain);
        }
        configure();
    }

    std::string listen();
    int port() const { return port_; }
    bool usesTls() const { return tls_; }
    void serve();
    void stop();

private:
    void configure();
    httplib::Server::HandlerResponse checkUploadRequest(const httplib::Request& request,
                                                        httplib::Response& response);
    void refuse(const httplib::Request& request, httplib::Response& response, int status,
                const std::string& reason);
    bool sameOrigin(const httplib::Request& request) const;
    bool signedIn(const httplib::Request& request);
    void receiveScores(const httplib::Request& request, httplib::Response& response);
    void signIn(const httplib::Request& request, httplib::Response& response);
    void showReport(const httplib::Request& request, httplib::Response& response);
    void sendCsv(const httplib::Request& request, httplib::Response& response,
                 const std::string& name);
    std::mutex& storeLockFor(const std::string& fileName);

    ServerSettings settings_;
    ScoreServices services_;
    EventLog log_;
    std::unique_ptr<httplib::Server> server_;
    std::function<void()> widenBacklog_;
    bool tls_ = false;
    int port_ = 0;
    WrongTryBrake brake_;
    TeacherSessions sessions_;
    ReportCache reports_;
    // Two uploads under one name are stored one after the other, so that each keeps the other
    // as a backup; uploads under different names go on side by side.
    std::array<std::mutex, 64> storeLocks_;
    std::atomic<bool> serving_{false};
    std::atomic<bool> stopRequested_{false};
};

void ClassServer::Impl::configure() {
    httplib::Server& s = *server_;
    const ServerLimits& limits = settings_.limits;
    const int workers = limits.workers;
    const int maxWaiting = limits.maxWaiting;
    // The library takes the queue over as a plain pointer and deletes it when it stops.
    s.new_task_queue = [workers, maxWaiting] {
        return std::make_unique<BoundedTaskQueue>(workers, maxWaiting).release();
    };
    // Without the library's default SO_REUSEPORT, a second server on the same port fails to
    // start instead of silently sharing the students between two score folders.
    s.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    s.set_payload_max_length(limits.maxUploadBytes);
    s.set_read_timeout(limits.readTimeout);
    s.set_write_timeout(limits.writeTimeout);
    s.set_keep_alive_timeout(limits.keepAliveTimeout.count());
    s.set_keep_alive_max_count(100);
    s.set_tcp_nodelay(true);
    s.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                           {"X-Frame-Options", "DENY"},
                           // Not "no-referrer": under it a browser sends "Origin: null"
                           // with a form, and the teacher's sign-in could not be told from
                           // one sent by a page of another site.
                           {"Referrer-Policy", "same-origin"}});

    s.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (tConnectionOverLimit) {
            response.set_header("Retry-After", "2");
            refuse(request, response, 503, "too many connections at once: try again in a moment");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (startsWith(request.path, "/api/")) {
            const auto checked = checkUploadRequest(request, response);
            if (checked == httplib::Server::HandlerResponse::Handled || request.method != "POST" ||
                request.path != "/api/started") {
                return checked;
            }
            // Answered here, before the library waits for a body that a start never has.
            log_("a lesson started at " + request.remote_addr);
            response.status = 204;
            return httplib::Server::HandlerResponse::Handled;
        }
        // A POST without a length would be read until the client closes or the timeout.
        if (request.method == "POST" && !request.has_header("Content-Length")) {
            refuse(request, response, 411, "a request with a body must give its length");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // curl and other clients ask before sending a body; a refusal then saves sending it.
    s.set_expect_100_continue_handler([this](const httplib::Request& request,
                                             httplib::Response& response) {
        if (startsWith(request.path, "/api/") &&
            checkUploadRequest(request, response) == httplib::Server::HandlerResponse::Handled) {
            return response.status;
        }
        return 100;
    });
    s.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request& request,
                                                                    httplib::Response& response) {
        if (!response.body.empty()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        if (request.method.empty()) {
            // Not even a request line: usually the rest of a body refused unread, on a
            // connection whose client has been told it is closed.
            response.set_content("the request could not be read\n", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (response.status == 404) {
            response.set_content("no such page\n", "text/plain; charset=utf-8");
        } else if (response.status == 413) {
            refuse(request, response, 413, "a score file is at most 16 KiB");
        } else {
            refuse(request, response, response.status, "the request could not be read");
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
    s.set_exception_handler(
        [this](const httplib::Request& request, httplib::Response& response, std::exception_ptr) {
            refuse(request, response, 500, "the server failed on this request");
        });

    s.Post("/api/scores", [this](const httplib::Request& request, httplib::Response& response) {
        receiveScores(request, response);
    });
    for (const char* path : {"/api/scores", "/api/started"}) {
        s.Get(path, [this](const httplib::Request& request, httplib::Response& response) {
            refuse(request, response, 405, "score files are sent, not fetched");
        });
    }

    s.Get("/report", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/report/", 303);
    });
    s.Get("/report/", [this](const httplib::Request& request, httplib::Response& response) {
        showReport(request, response);
    });
    s.Post("/report/sign-in", [this](const httplib::Request& request, httplib::Response& response) {
        signIn(request, response);
    });
    for (const char* name : {"class-students.csv", "class-words.csv"}) {
        s.Get(std::string("/report/") + name,
              [this, name](const httplib::Request& request, httplib::Response& response) {
                  sendCsv(request, response, name);
              });
    }

    s.Get(R"(/([^/]*))", [this](const httplib::Request& request, httplib::Response& response) {
        std::string name = request.matches[1];
        if (name.empty()) {
            name = "index.html";
        }
        const auto found = settings_.webFiles.byName.find(name);
        if (found == settings_.webFiles.byName.end()) {
            response.status = 404;
            return;
        }
        response.set_header("Cache-Control", "no-cache");
        // Isolated from other sites, the page gets the browser's finer clock, which the
        // lesson's short pauses need to last their proper length.
        response.set_header("Cross-Origin-Opener-Policy", "same-origin");
        response.set_header("Cross-Origin-Embedder-Policy", "require-corp");
        response.set_content(found->second.bytes, found->second.contentType.c_str());
    });
}

void ClassServer::Impl::refuse(const httplib::Request& request, httplib::Response& response,
                               int status, const std::string& reason) {
    response.status = status;
    response.set_content(reason + "\n", "text/plain; charset=utf-8");
    // A refused body may not have been read; the connection cannot be used for another request.
    response.set_header("Connection", "close");
    log_("refused " + loggable(request.method) + " " + loggable(request.path) + " from " +
         request.remote_addr + ": " + std::to_string(status) + " " + reason);
}

bool ClassServer::Impl::sameOrigin(const httplib::Request& request) const {
    if (!request.has_header("Origin")) {
        return true;
    }
    const std::string expected =
        std::string(tls_ ? "https://" : "http://") + request.get_header_value("Host");
    return request.get_header_value("Origin") == expected;
}

httplib::Server::HandlerResponse ClassServer::Impl::checkUploadRequest(
    const httplib::Request& request, httplib::Response& response) {
    using R = httplib::Server::HandlerResponse;
    if (request.method != "POST") {
        return R::Unhandled;
    }
    if (!sameOrigin(request)) {
        refuse(request, response, 403, "the request came from a page of another site");
        return R::Handled;
    }
    if (!request.has_param("class")) {
        refuse(request, response, 403,
               "no class code: open the lesson at the address the teacher gave");
        return R::Handled;
    }
    if (!sameSecret(request.get_param_value("class"), settings_.classCode)) {
        refuse(request, response, 403, "wrong class code");
        return R::Handled;
    }
    if (request.path != "/api/scores") {
        return R::Unhandled;
    }
    if (request.params.size() != 1 || request.has_header("Content-Disposition")) {
        refuse(request, response, 400,
               "no file name or path is taken: the server names the file from its first line");
        return R::Handled;
    }
    if (request.has_header("Transfer-Encoding") || !request.has_header("Content-Length")) {
        refuse(request, response, 411, "an upload must give its length");
        return R::Handled;
    }
    if (request.has_header("Content-Encoding")) {
        refuse(request, response, 415, "a score file is sent as it is, not compressed");
        return R::Handled;
    }
    if (!acceptedUploadType(request.get_header_value("Content-Type"))) {
        refuse(request, response, 415, "a score file is sent as application/octet-stream");
        return R::Handled;
    }
    if (request.get_header_value<std::uint64_t>("Content-Length") >
        settings_.limits.maxUploadBytes) {
        refuse(request, response, 413, "a score file is at most 16 KiB");
        return R::Handled;
    }
    return R::Unhandled;
}

std::mutex& ClassServer::Impl::storeLockFor(const std::string& fileName) {
    return storeLocks_[std::hash<std::string>{}(fileName) % storeLocks_.size()];
}

void ClassServer::Impl::receiveScores(const httplib::Request& request,
                                      httplib::Response& response) {
    const UploadCheck check = services_.checkUpload(request.body);
    if (!check.accepted()) {
        refuse(request, response, 400, "not a score file: " + check.reason);
        return;
    }
    StoreOutcome outcome;
    {
        std::lock_guard lock(storeLockFor(check.fileName));
        outcome = services_.store(check.fileName, request.body);
    }
    if (!outcome.stored()) {
        refuse(request, response, 500,
               "could not store " + check.fileName + ": " + outcome.problem);
        return;
    }
    reports_.changed();
    std::string line = "received " + check.fileName + " from " + request.remote_addr;
    if (!outcome.backupName.empty()) {
        line += " (the earlier file is kept as " + outcome.backupName + ")";
    }
    log_(line);
    response.status = 201;
    response.set_content("stored as " + check.fileName + "\n", "text/plain; charset=utf-8");
}

bool ClassServer::Impl::signedIn(const httplib::Request& request) {
    return sessions_.isOpen(cookieValue(request, kSessionCookie), TeacherSessions::Clock::now());
}

void ClassServer::Impl::signIn(const httplib::Request& request, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    if (!sameOrigin(request)) {
        refuse(request, response, 403, "the request came from a page of another site");
        return;
    }
    const auto now = WrongTryBrake::Clock::now();
    const auto wait = brake_.waitFor(request.remote_addr, now);
    if (wait > WrongTryBrake::Clock::duration::zero()) {
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
        response.set_header("Retry-After", std::to_string(seconds));
        refuse(request, response, 429,
               "too many wrong codes: wait " + std::to_string(seconds) + " s and try again");
        return;
    }
    if (!sameSecret(trimmed(request.get_param_value("code")), settings_.teacherCode)) {
        brake_.wrongTry(request.remote_addr, now);
        log_("wrong teacher's code from " + request.remote_addr);
        response.status = 403;
        response.set_content(signInPage("That is not the teacher's code."),
                             "text/html; charset=utf-8");
        return;
    }
    brake_.rightTry(request.remote_addr);
    // The browser forgets the cookie when the server does the session.
    const auto maxAge = std::chrono::seconds(kTeacherSessionLifetimeHours).count();
    std::string cookie = std::string(kSessionCookie) + "=" + sessions_.open(now) +
                         "; Path=/report; Max-Age=" + std::to_string(maxAge) +
                         "; HttpOnly; SameSite=Strict";
    if (tls_) {
        cookie += "; Secure";
    }
    response.set_header("Set-Cookie", cookie);
    log_("the teacher signed in from " + request.remote_addr);
    response.set_redirect("/report/", 303);
}

void ClassServer::Impl::showReport(const httplib::Request& request, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_header("Content-Security-Policy", kReportPagePolicy);
    if (!signedIn(request)) {
        response.set_content(signInPage(""), "text/html; charset=utf-8");
        return;
    }
    const auto report = reports_.current(services_.buildReport);
    response.set_content(withDownloadLinks(report->page), "text/html; charset=utf-8");
}

void ClassServer::Impl::sendCsv(const httplib::Request& request, httplib::Response& response,
                                const std::string& name) {
    response.set_header("Cache-Control", "no-store");
    if (!signedIn(request)) {
        refuse(request, response, 403, "the class's results are for the teacher: sign in first");
        return;
    }
    const auto report = reports_.current(services_.buildReport);
    response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
    response.set_content(name == "class-students.csv" ? report->studentsCsv : report->wordsCsv,
                         "text/csv; charset=utf-8");
}

std::string ClassServer::Impl::listen() {
    if (!server_->is_valid()) {
        return "talmiro: cannot serve HTTPS with the certificate " + settings_.tlsCertificate +
               " and the key " + settings_.tlsKey + " (unreadable, not PEM, or not a pair)";
    }
    const std::string where = settings_.bindAddress + " port " + std::to_string(settings_.port);
    // A trial bind first: the library reports a failure without its reason.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(settings_.bindAddress.c_str(), std::to_string(settings_.port).c_str(), &hints,
                      &found) != 0 ||
        found == nullptr) {
        return "talmiro: '" + settings_.bindAddress + "' is not an address of this machine";
    }
    const int probe = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    const bool bound = probe >= 0 && ::bind(probe, found->ai_addr, found->ai_addrlen) == 0;
    const int bindError = errno;
    ::freeaddrinfo(found);
    if (probe >= 0) {
        ::close(probe);
    }
    if (!bound) {
        if (bindError == EADDRINUSE) {
            return "talmiro: cannot serve on " + where +
                   ": the port is already in use (another server runs there; choose one with "
                   "--port)";
        }
        return "talmiro: cannot serve on " + where + ": " + std::strerror(bindError);
    }
    if (settings_.port == 0) {
        port_ = server_->bind_to_any_port(settings_.bindAddress);
        if (port_ < 0) {
            return "talmiro: cannot serve on " + where;
        }
    } else if (!server_->bind_to_port(settings_.bindAddress, settings_.port)) {
        return "talmiro: cannot serve on " + where;
    } else {
        port_ = settings_.port;
    }
    widenBacklog_();
    return "";
}

void ClassServer::Impl::serve() {
    serving_ = true;
    if (!stopRequested_) {
        server_->listen_after_bind();
    }
    serving_ = false;
}

void ClassServer::Impl::stop() {
    stopRequested_ = true;
    // The library can only be stopped once it runs; a stop that comes while serve() is on its
    // way there waits for that moment.
    while (serving_ && !server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server_->stop();
}

ClassServer::ClassServer(ServerSettings settings, ScoreServices services, EventLog log)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(services), std::move(log))) {}
ClassServer::~ClassServer() = default;
std::string ClassServer::listen() {
    return impl_->listen();
}
int ClassServer::port() const {
    return impl_->port();
}
bool ClassServer::usesTls() const {
    return impl_->usesTls();
}
void ClassServer::serve() {
    impl_->serve();
}
void ClassServer::stop() {
    impl_->stop();
}

}  // namespace talmiro
