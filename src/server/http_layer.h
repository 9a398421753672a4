// The class server's HTTP side on GNU libmicrohttpd: its event loops read and write every
// connection without a thread each, so a slow or idle client costs a descriptor and a little
// memory, never a worker. Around the library this layer accepts connections itself (to cap them
// and to answer plain HTTP sent to the HTTPS port), gives each request an overall deadline for
// its headers and its body, and lets a handler answer later from another thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talmiro {

struct HttpRequest {
    std::string method;
    std::string path;                                          // percent-decoded, without the query
    std::vector<std::pair<std::string, std::string>> params;   // the query's arguments
    std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
    std::string body;
    std::string remoteAddress;
    // TLS ended at a trusted reverse proxy in front (see request_fields.h).
    bool httpsAtProxy = false;

    // Header names compare without case; the first of several.
    bool hasHeader(std::string_view name) const { return headerCount(name) > 0; }
    std::string header(std::string_view name) const;
    int headerCount(std::string_view name) const;
    bool hasParam(std::string_view name) const;
    std::string param(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // The connection is closed after this answer (a body left unread cannot be skipped safely).
    bool close = false;

    void setHeader(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
    }
};

// Answers one request, now or later and from any thread; exactly one answer counts.
class HttpReply {
public:
    virtual ~HttpReply() = default;
    virtual void send(HttpResponse response) = 0;
};
using HttpReplyPtr = std::shared_ptr<HttpReply>;

struct HttpLimits {
    // Event-loop threads of the library.
    int threads = 4;
    // Open connections at once; one beyond gets a short 503 and is closed.
    int maxConnections = 4096;
    // Connections of one address still waiting for their request's headers; a new one beyond
    // closes that address's longest waiting one. A classroom behind one address (NAT) keeps its
    // active connections; only the ones that send nothing are let go.
    int maxWaitingPerAddress = 64;
    // The whole header block, and the whole body, each within this from its start.
    std::chrono::milliseconds requestDeadline{5000};
    // An idle kept-alive connection is closed after this.
    std::chrono::milliseconds keepAlive{2000};
    // A client that reads nothing of its answer for this long is cut off.
    std::chrono::milliseconds writeStall{5000};
    std::size_t maxHeaderBytes = 16 * 1024;
    int maxHeaders = 64;
    // What stop() still waits for the requests that have arrived.
    std::chrono::milliseconds stopGrace{5000};
};

struct HttpHandlers {
    // Called once a request's headers are in: an answer here refuses it before its body is
    // read (and closes the connection); nothing lets the body come.
    std::function<std::optional<HttpResponse>(const HttpRequest& headersOnly)> early;
    // Called with the whole request; bodies longer than `maxBody(request)` are refused with 413.
    std::function<void(HttpRequest request, HttpReplyPtr reply)> handle;
    std::function<std::size_t(const HttpRequest& headersOnly)> maxBody;
    // Called every tenth of a second or so, from the layer's own thread (summaries written).
    std::function<void()> tick;
    // Headers added to every answer.
    std::vector<std::pair<std::string, std::string>> defaultHeaders;
};

using HttpLog = std::function<void(const std::string& line)>;

class HttpLayer {
public:
    HttpLayer(HttpLimits limits, HttpHandlers handlers, HttpLog log);
    ~HttpLayer();
    HttpLayer(const HttpLayer&) = delete;
    HttpLayer& operator=(const HttpLayer&) = delete;

    // `listeningSocket`: bound and listening, taken over. TLS when both PEM texts are given.
    // Empty when the library started, otherwise why not.
    std::string start(int listeningSocket, const std::string& certificatePem,
                      const std::string& keyPem);
    // Accepts and answers until stop(); then finishes what has arrived (within stopGrace) and
    // returns.
    void run();
    void stop();
    // Called once stop() has been asked, before run() waits for the requests in flight: work
    // queued elsewhere is answered or refused here.
    void onStopping(std::function<void()> callback);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace talmiro
