#include "server/http_layer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/event_summary.h"

namespace talmiro {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kLongWait = std::chrono::milliseconds(1000);

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string addressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                    sizeof text);
    } else if (address->sa_family == AF_INET6) {
        const auto* six = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_V4MAPPED(&six->sin6_addr)) {
            ::inet_ntop(AF_INET, &six->sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            ::inet_ntop(AF_INET6, &six->sin6_addr, text, sizeof text);
        }
    }
    // Never an empty address in the log: a line "from :" tells the teacher nothing.
    return text[0] != '\0' ? text : "an unknown address";
}

// Written straight to a connection that the library never sees; a client too slow to take
// these few bytes at once is not waited for.
void sendAndClose(int fd, int status, const char* reason, const std::string& text,
                  const char* extraHeader) {
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                               "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                               std::to_string(text.size()) + "\r\n" + extraHeader +
                               "Connection: close\r\n\r\n" + text;
    [[maybe_unused]] const ssize_t sent =
        ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

enum class Phase {
    Waiting,    // for a request's headers (a new connection, or one kept alive)
    Body,       // for the body of a request whose headers are in
    Working,    // the request is with a handler
    Answering,  // the answer is being written
};

struct Connection {
    int fd = -1;
    std::string address;
    Phase phase = Phase::Waiting;
    Clock::time_point since;
    Clock::time_point deadline;
    bool keptAlive = false;  // waiting for a further request after an answer
    bool cut = false;
    // Its place among its address's waiting connections, while it is one of them.
    bool listed = false;
    Connection* older = nullptr;
    Connection* newer = nullptr;
};

// One address's connections waiting for a request, oldest first, linked through the
// connections themselves: a connection joins or leaves without an allocation.
struct WaitingQueue {
    Connection* oldest = nullptr;
    Connection* newest = nullptr;
    int count = 0;
};

// The reply of one request, bound to its connection in the library.
class LibraryReply : public HttpReply {
public:
    explicit LibraryReply(MHD_Connection* connection) : connection_(connection) {}

    void send(HttpResponse response) override {
        std::lock_guard lock(mutex_);
        if (answered_) {
            return;
        }
        answered_ = true;
        response_ = std::move(response);
        if (suspended_) {
            suspended_ = false;
            MHD_resume_connection(connection_);
        }
    }

    // On the library's thread, after the handler: true when the answer is there; otherwise the
    // connection is suspended until it comes.
    bool answeredOrSuspend() {
        std::lock_guard lock(mutex_);
        if (answered_) {
            return true;
        }
        suspended_ = true;
        MHD_suspend_connection(connection_);
        return false;
    }

    bool answered() {
        std::lock_guard lock(mutex_);
        return answered_ && !suspended_;
    }
    HttpResponse& response() { return response_; }

private:
    MHD_Connection* connection_;
    std::mutex mutex_;
    bool answered_ = false;
    bool suspended_ = false;
    HttpResponse response_;
};

struct RequestState {
    HttpRequest request;
    std::size_t maxBody = 0;
    bool refusedEarly = false;
    bool dispatched = false;
    std::shared_ptr<LibraryReply> reply;
};

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return "";
}

int HttpRequest::headerCount(std::string_view name) const {
    return static_cast<int>(std::count_if(headers.begin(), headers.end(),
                                          [&](const auto& h) { return sameName(h.first, name); }));
}

bool HttpRequest::hasParam(std::string_view name) const {
    return std::any_of(params.begin(), params.end(),
                       [&](const auto& p) { return p.first == name; });
}

std::string HttpRequest::param(std::string_view name) const {
    for (const auto& [key, value] : params) {
        if (key == name) {
            return value;
        }
    }
    return "";
}

class HttpLayer::Impl {
public:
    Impl(HttpLimits limits, HttpHandlers handlers, HttpLog log)
        : limits_(limits), handlers_(std::move(handlers)), log_(std::move(log)), cuts_(log_) {}

    ~Impl() {
        stop();
        if (watcher_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                watcherEnds_ = true;
            }
            watcherWake_.notify_all();
            watcher_.join();
        }
        if (daemon_ != nullptr) {
            MHD_stop_daemon(daemon_);
        }
        if (listening_ >= 0) {
            ::close(listening_);
        }
        if (wake_ >= 0) {
            ::close(wake_);
        }
    }

    std::string start(int listeningSocket, const std::string& certificatePem,
                      const std::string& keyPem) {
        listening_ = listeningSocket;
        tls_ = !certificatePem.empty();
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        unsigned int flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL |
                             MHD_ALLOW_SUSPEND_RESUME | MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC;
        if (tls_) {
            flags |= MHD_USE_TLS;
        }
        // The library's own time-out only guards a client that stops reading its answer; the
        // deadlines of requests are kept here, as a whole and not per read.
        const auto stallSeconds = static_cast<unsigned int>(std::max<long long>(
            1, std::chrono::ceil<std::chrono::seconds>(limits_.writeStall).count()));
        std::vector<MHD_OptionItem> options = {
            {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Impl::completed), this},
            {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Impl::connectionEvent),
             this},
            {MHD_OPTION_CONNECTION_TIMEOUT, stallSeconds, nullptr},
            {MHD_OPTION_CONNECTION_LIMIT, limits_.maxConnections + 16, nullptr},
            // Room for the header block and a read buffer; a larger block is refused with 431.
            {MHD_OPTION_CONNECTION_MEMORY_LIMIT,
             static_cast<intptr_t>(limits_.maxHeaderBytes + 16 * 1024), nullptr},
            {MHD_OPTION_THREAD_POOL_SIZE, std::max(1, limits_.threads), nullptr},
        };
        if (tls_) {
            options.push_back(
                {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(certificatePem.c_str())});
            options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(keyPem.c_str())});
        }
        options.push_back({MHD_OPTION_END, 0, nullptr});
        daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &Impl::access, this,
                                   MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
        if (daemon_ == nullptr) {
            return tls_ ? "the certificate and the key are not a PEM pair the server can use"
                        : "the HTTP library could not start";
        }
        // Room for the descriptors of a full server, so that the table does not grow in a burst.
        connections_.resize(static_cast<std::size_t>(std::max(0, limits_.maxConnections)) + 64);
        watcher_ = std::thread([this] { watch(); });
        return "";
    }

    void run() {
        acceptUntilStopped();
        drain();
    }

    void stop() {
        const bool again = stopRequested_.exchange(true);
        if (again) {
            // A second stop does not wait for anything.
            immediate_ = true;
        }
        if (wake_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
        }
        watcherWake_.notify_all();
    }

    void onStopping(std::function<void()> callback) { stopping_.push_back(std::move(callback)); }

private:
    // The library's callbacks.
    static MHD_Result access(void* self, MHD_Connection* connection, const char* url,
                             const char* method, const char* /*version*/, const char* data,
                             size_t* dataSize, void** requestContext) {
        return static_cast<Impl*>(self)->onAccess(connection, url, method, data, dataSize,
                                                  requestContext);
    }
    static void completed(void* self, MHD_Connection* connection, void** requestContext,
                          MHD_RequestTerminationCode) {
        static_cast<Impl*>(self)->onCompleted(connection, requestContext);
    }
    static void connectionEvent(void* self, MHD_Connection* connection, void** socketContext,
                                MHD_ConnectionNotificationCode code) {
        static_cast<Impl*>(self)->onConnectionEvent(connection, socketContext, code);
    }

    Connection* connectionOf(MHD_Connection* connection) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info == nullptr ? nullptr : static_cast<Connection*>(info->socket_context);
    }

    // `keptAlive`: the connection waits for a further request after an answer.
    void setPhase(MHD_Connection* connection, Phase phase, Clock::duration allowed,
                  bool keptAlive = false) {
        Connection* c = connectionOf(connection);
        if (c == nullptr) {
            return;
        }
        std::lock_guard lock(mutex_);
        unlistWaiting(*c);
        c->keptAlive = c->keptAlive || keptAlive;
        c->phase = phase;
        c->since = Clock::now();
        c->deadline =
            allowed == Clock::duration::max() ? Clock::time_point::max() : c->since + allowed;
        if (phase == Phase::Waiting && !c->cut) {
            listWaiting(*c);
        }
    }

    // Under mutex_. Each address's connections waiting for a request, oldest first: one joins
    // at the end as it starts waiting (its `since` taken under the same lock), so the queue is
    // in the order of `since` without sorting, and a new connection is admitted without a look
    // at every other one. An address's queue stays when it empties (the watcher drops the empty
    // ones), so that a classroom's connections do not allocate it again and again.
    void listWaiting(Connection& c) {
        WaitingQueue& waiting = waitingOf_[c.address];
        c.older = waiting.newest;
        c.newer = nullptr;
        (waiting.newest != nullptr ? waiting.newest->newer : waiting.oldest) = &c;
        waiting.newest = &c;
        ++waiting.count;
        c.listed = true;
    }

    void unlistWaiting(Connection& c) {
        if (!c.listed) {
            return;
        }
        WaitingQueue& waiting = waitingOf_.find(c.address)->second;
        (c.older != nullptr ? c.older->newer : waiting.oldest) = c.newer;
        (c.newer != nullptr ? c.newer->older : waiting.newest) = c.older;
        c.older = c.newer = nullptr;
        --waiting.count;
        c.listed = false;
    }

    // Under mutex_. Connections by descriptor, which the system keeps small and reuses: no
    // allocation under the lock but the table's rare growth.
    Connection* connectionOnFd(int fd) {
        return fd >= 0 && static_cast<std::size_t>(fd) < connections_.size()
                   ? connections_[static_cast<std::size_t>(fd)].get()
                   : nullptr;
    }

    void addConnection(std::unique_ptr<Connection> c) {
        const auto at = static_cast<std::size_t>(c->fd);
        if (at >= connections_.size()) {
            connections_.resize(std::max(at + 1, connections_.size() * 2));
        }
        listWaiting(*c);
        connections_[at] = std::move(c);
        ++openConnections_;
    }

    // The connection's record, to be freed once the lock is let go.
    std::unique_ptr<Connection> removeConnection(int fd) {
        if (connectionOnFd(fd) == nullptr) {
            return nullptr;
        }
        std::unique_ptr<Connection> c = std::move(connections_[static_cast<std::size_t>(fd)]);
        unlistWaiting(*c);
        --openConnections_;
        return c;
    }

    template <typename Visit>
    void forEachConnection(Visit visit) {
        for (const std::unique_ptr<Connection>& c : connections_) {
            if (c) {
                visit(*c);
            }
        }
    }

    void onConnectionEvent(MHD_Connection* connection, void** socketContext,
                           MHD_ConnectionNotificationCode code) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (info == nullptr) {
            return;
        }
        const int fd = info->connect_fd;
        std::unique_ptr<Connection> ended;
        std::lock_guard lock(mutex_);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            *socketContext = connectionOnFd(fd);
        } else {
            ended = removeConnection(fd);
            if (ended && stopRequested_) {
                watcherWake_.notify_all();
            }
        }
    }

    static MHD_Result collect(void* into, MHD_ValueKind, const char* key, size_t keySize,
                              const char* value, size_t valueSize) {
        static_cast<std::vector<std::pair<std::string, std::string>>*>(into)->emplace_back(
            std::string(key, keySize), value == nullptr ? "" : std::string(value, valueSize));
        return MHD_YES;
    }

    // `handled`: the answer of a handler, whose connection is busy already (no deadline).
    MHD_Result queue(MHD_Connection* connection, const HttpResponse& response,
                     bool handled = false) {
        MHD_Response* answer = MHD_create_response_from_buffer(
            response.body.size(), const_cast<char*>(response.body.data()), MHD_RESPMEM_MUST_COPY);
        if (answer == nullptr) {
            return MHD_NO;
        }
        for (const auto& [name, value] : handlers_.defaultHeaders) {
            MHD_add_response_header(answer, name.c_str(), value.c_str());
        }
        MHD_add_response_header(answer, "Content-Type", response.contentType.c_str());
        for (const auto& [name, value] : response.headers) {
            MHD_add_response_header(answer, name.c_str(), value.c_str());
        }
        if (response.close) {
            MHD_add_response_header(answer, "Connection", "close");
        }
        const MHD_Result queued =
            MHD_queue_response(connection, static_cast<unsigned>(response.status), answer);
        MHD_destroy_response(answer);
        if (!handled) {
            setPhase(connection, Phase::Answering, Clock::duration::max());
        }
        return queued;
    }

    static HttpResponse refusal(int status, const std::string& reason) {
        HttpResponse response;
        response.status = status;
        response.body = reason + "\n";
        response.close = true;
        return response;
    }

    MHD_Result onAccess(MHD_Connection* connection, const char* url, const char* method,
                        const char* data, size_t* dataSize, void** requestContext) {
        auto* state = static_cast<RequestState*>(*requestContext);
        if (state == nullptr) {
            auto owned = std::make_unique<RequestState>();
            state = owned.get();
            *requestContext = owned.release();
            HttpRequest& request = state->request;
            request.method = method;
            request.path = url;
            MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &Impl::collect,
                                        &request.headers);
            MHD_get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, &Impl::collect,
                                        &request.params);
            const Connection* c = connectionOf(connection);
            request.remoteAddress = c != nullptr ? c->address : "an unknown address";
            setPhase(connection, Phase::Body, limits_.requestDeadline);

            std::optional<HttpResponse> early = checkHeaders(request);
            if (!early && stopRequested_) {
                early = refusal(503, "the server is stopping: try again in a moment");
                early->setHeader("Retry-After", "2");
            }
            if (!early && handlers_.early) {
                early = handlers_.early(request);
            }
            if (early) {
                state->refusedEarly = true;
                early->close = true;
                return queue(connection, *early);
            }
            state->maxBody = handlers_.maxBody ? handlers_.maxBody(request) : 0;
            return MHD_YES;
        }
        if (state->refusedEarly) {
            // The rest of a refused body is dropped; the connection closes after the answer.
            *dataSize = 0;
            return MHD_YES;
        }
        if (*dataSize > 0) {
            if (state->request.body.size() + *dataSize > state->maxBody) {
                state->refusedEarly = true;
                *dataSize = 0;
                return queue(connection, refusal(413, "the request's body is too large"));
            }
            state->request.body.append(data, *dataSize);
            *dataSize = 0;
            return MHD_YES;
        }
        if (!state->dispatched) {
            state->dispatched = true;
            state->reply = std::make_shared<LibraryReply>(connection);
            setPhase(connection, Phase::Working, Clock::duration::max());
            handlers_.handle(std::move(state->request), state->reply);
            if (!state->reply->answeredOrSuspend()) {
                return MHD_YES;
            }
        }
        // Here at once, or when the reply has resumed the connection.
        if (state->reply->answered()) {
            return queue(connection, state->reply->response(), true);
        }
        return MHD_YES;
    }

    std::optional<HttpResponse> checkHeaders(const HttpRequest& request) const {
        std::size_t bytes = request.path.size();
        for (const auto& [name, value] : request.headers) {
            bytes += name.size() + value.size() + 4;
        }
        if (bytes > limits_.maxHeaderBytes ||
            static_cast<int>(request.headers.size()) > limits_.maxHeaders) {
            return refusal(431, "the request's headers are too large");
        }
        // Two lengths could be read differently by a proxy on the way: the request is refused
        // rather than guessed at.
        if (request.headerCount("Content-Length") > 1) {
            return refusal(400, "the request gives its length more than once");
        }
        if (request.hasHeader("Content-Length") && request.hasHeader("Transfer-Encoding")) {
            return refusal(400, "the request gives both a length and chunks");
        }
        return std::nullopt;
    }

    void onCompleted(MHD_Connection* connection, void** requestContext) {
        std::unique_ptr<RequestState> state(static_cast<RequestState*>(*requestContext));
        *requestContext = nullptr;
        setPhase(connection, Phase::Waiting,
                 stopRequested_ ? Clock::duration::zero() : Clock::duration(limits_.keepAlive),
                 true);
        // Stopping, the idle connection is let go at once; otherwise its deadline is seconds
        // away and the watcher's next round is soon enough (a wake-up per answer would have it
        // look at every connection a thousand times in a burst).
        if (stopRequested_) {
            watcherWake_.notify_all();
        }
    }

    // Accepting.

    struct Sniffing {
        int fd;
        std::string address;
        Clock::time_point deadline;
    };

    void acceptUntilStopped() {
        std::vector<Sniffing> sniffing;
        while (!stopRequested_) {
            std::vector<pollfd> polled = {{listening_, POLLIN, 0}, {wake_, POLLIN, 0}};
            int timeout_ms = 500;
            const auto now = Clock::now();
            for (const Sniffing& s : sniffing) {
                polled.push_back({s.fd, POLLIN, 0});
                timeout_ms = std::min<int>(
                    timeout_ms,
                    static_cast<int>(std::max<long long>(
                        0, std::chrono::duration_cast<std::chrono::milliseconds>(s.deadline - now)
                                   .count() +
                               1)));
            }
            if (::poll(polled.data(), polled.size(), timeout_ms) < 0 && errno != EINTR) {
                break;
            }
            for (std::size_t i = sniffing.size(); i-- > 0;) {
                const pollfd& p = polled[i + 2];
                Sniffing s = sniffing[i];
                if (p.revents != 0) {
                    sniffing.erase(sniffing.begin() + static_cast<long>(i));
                    sniffed(s);
                } else if (Clock::now() >= s.deadline) {
                    sniffing.erase(sniffing.begin() + static_cast<long>(i));
                    {
                        std::lock_guard lock(mutex_);
                        --pendingTls_;
                    }
                    cuts_.note(s.address + " slow", "closed slow connections from " + s.address +
                                                        ": no request within the deadline");
                    ::close(s.fd);
                }
            }
            if ((polled[0].revents & POLLIN) != 0) {
                acceptWaiting(sniffing);
            }
        }
        for (const Sniffing& s : sniffing) {
            ::close(s.fd);
        }
        ::close(listening_);
        listening_ = -1;
    }

    void acceptWaiting(std::vector<Sniffing>& sniffing) {
        for (int taken = 0; taken < 256; ++taken) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            const int fd = ::accept4(listening_, reinterpret_cast<sockaddr*>(&address), &length,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE) {
                    cuts_.note("descriptors",
                               "cannot take more connections: out of file "
                               "descriptors");
                    // Pending connections stay in the backlog until a descriptor is free.
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                return;
            }
            int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            const std::string from = addressText(reinterpret_cast<sockaddr*>(&address));
            if (!admit(fd, from)) {
                continue;
            }
            if (tls_) {
                sniffing.push_back({fd, from, Clock::now() + limits_.requestDeadline});
            } else {
                handOver(fd, from, address, length);
            }
        }
    }

    // Counts the connection in, or answers it at once with 503 when the server is full.
    bool admit(int fd, const std::string& from) {
        std::lock_guard lock(mutex_);
        if (openConnections_ + pendingTls_ >= limits_.maxConnections) {
            cuts_.note(from + " full",
                       "refused connections from " + from + ": 503 too many connections at once");
            if (tls_) {
                ::close(fd);
            } else {
                sendAndClose(fd, 503, "Service Unavailable",
                             "too many connections at once: try again in a moment\n",
                             "Retry-After: 2\r\n");
            }
            return false;
        }
        // The address's longest waiting connection makes room for the new one. A class arriving
        // at once opens hundreds of connections in a moment, each sending its request at once:
        // only a connection that has sent nothing for a while is let go. Oldest first, the
        // address has that many long waiting ones when the one at the cap's place has waited
        // long (a look at no more than the cap's number, and only at an address that has them).
        const auto found = waitingOf_.find(from);
        const int cap = std::max(1, limits_.maxWaitingPerAddress);
        if (found != waitingOf_.end() && found->second.count >= cap) {
            const Connection* atCap = found->second.oldest;
            for (int i = 1; i < cap; ++i) {
                atCap = atCap->newer;
            }
            if (atCap->since <= Clock::now() - kLongWait) {
                cut(*found->second.oldest, "closed waiting connections from " + from +
                                               ": too many open at once that send nothing");
            }
        }
        if (tls_) {
            ++pendingTls_;
        }
        return true;
    }

    void sniffed(const Sniffing& s) {
        {
            std::lock_guard lock(mutex_);
            --pendingTls_;
        }
        unsigned char first = 0;
        const ssize_t got = ::recv(s.fd, &first, 1, MSG_PEEK);
        if (got <= 0) {
            ::close(s.fd);
            return;
        }
        // A TLS connection opens with a handshake record (22); anything else is plain HTTP,
        // which gets an answer it can show instead of a closed connection.
        if (first != 22) {
            sendAndClose(s.fd, 400, "Bad Request",
                         "this server speaks HTTPS: open the address with https://\n", "");
            return;
        }
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        ::getpeername(s.fd, reinterpret_cast<sockaddr*>(&address), &length);
        handOver(s.fd, s.address, address, length);
    }

    void handOver(int fd, const std::string& from, const sockaddr_storage& address,
                  socklen_t length) {
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->address = from;
        {
            std::lock_guard lock(mutex_);
            c->since = Clock::now();
            c->deadline = c->since + limits_.requestDeadline;
            addConnection(std::move(c));
        }
        if (MHD_add_connection(daemon_, fd, reinterpret_cast<const sockaddr*>(&address), length) !=
            MHD_YES) {
            // The library has closed the socket.
            std::unique_ptr<Connection> ended;
            std::lock_guard lock(mutex_);
            ended = removeConnection(fd);
        }
    }

    // Deadlines.

    // Under mutex_. The library sees the connection end at its next read and cleans it up.
    void cut(Connection& c, const std::string& line) {
        letGo(c);
        cuts_.note(line, line);
    }

    // Under mutex_.
    void letGo(Connection& c) {
        c.cut = true;
        unlistWaiting(c);
        ::shutdown(c.fd, SHUT_RDWR);
    }

    void watch() {
        std::unique_lock lock(mutex_);
        while (!watcherEnds_) {
            watcherWake_.wait_for(lock, std::chrono::milliseconds(100));
            const auto now = Clock::now();
            forEachConnection([&](Connection& c) {
                if (c.cut || now < c.deadline) {
                    return;
                }
                if (c.phase == Phase::Waiting) {
                    if (c.keptAlive || stopRequested_) {
                        // An idle kept-alive connection ends quietly, as any server's does.
                        letGo(c);
                    } else {
                        cut(c, "closed slow connections from " + c.address +
                                   ": the request's headers did not come within the deadline");
                    }
                } else if (c.phase == Phase::Body) {
                    cut(c, "closed slow connections from " + c.address +
                               ": the request's body did not come within the deadline");
                }
            });
            std::erase_if(waitingOf_, [](const auto& entry) { return entry.second.count == 0; });
            lock.unlock();
            cuts_.flush();
            if (handlers_.tick) {
                handlers_.tick();
            }
            lock.lock();
        }
    }

    // Stopping: what has arrived is finished within the grace, the rest cut.
    void drain() {
        const auto graceEnds = Clock::now() + limits_.stopGrace;
        {
            std::lock_guard lock(mutex_);
            forEachConnection([&](Connection& c) {
                if (c.phase == Phase::Waiting && !c.cut) {
                    letGo(c);
                }
            });
        }
        while (!immediate_ && Clock::now() < graceEnds && busyConnections() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (const auto& callback : stopping_) {
            callback();
        }
        // The answers just given still go out.
        const auto answersEnd = Clock::now() + std::chrono::milliseconds(500);
        while (!immediate_ && Clock::now() < answersEnd && busyConnections() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        {
            std::lock_guard lock(mutex_);
            watcherEnds_ = true;
        }
        watcherWake_.notify_all();
        watcher_.join();
        cuts_.flush(Clock::now() + std::chrono::hours(1));
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
    }

    int busyConnections() {
        std::lock_guard lock(mutex_);
        int busy = 0;
        forEachConnection(
            [&](const Connection& c) { busy += !c.cut && c.phase != Phase::Waiting ? 1 : 0; });
        return busy;
    }

    HttpLimits limits_;
    HttpHandlers handlers_;
    HttpLog log_;
    EventSummary cuts_;
    MHD_Daemon* daemon_ = nullptr;
    int listening_ = -1;
    int wake_ = -1;
    bool tls_ = false;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> immediate_{false};
    std::vector<std::function<void()>> stopping_;

    std::mutex mutex_;
    std::condition_variable watcherWake_;
    bool watcherEnds_ = false;
    std::vector<std::unique_ptr<Connection>> connections_;  // by descriptor
    int openConnections_ = 0;
    std::unordered_map<std::string, WaitingQueue> waitingOf_;
    int pendingTls_ = 0;
    std::thread watcher_;
};

HttpLayer::HttpLayer(HttpLimits limits, HttpHandlers handlers, HttpLog log)
    : impl_(std::make_unique<Impl>(limits, std::move(handlers), std::move(log))) {}
HttpLayer::~HttpLayer() = default;
std::string HttpLayer::start(int listeningSocket, const std::string& certificatePem,
                             const std::string& keyPem) {
    return impl_->start(listeningSocket, certificatePem, keyPem);
}
void HttpLayer::run() {
    impl_->run();
}
void HttpLayer::stop() {
    impl_->stop();
}
void HttpLayer::onStopping(std::function<void()> callback) {
    impl_->onStopping(std::move(callback));
}

}  // namespace talmiro
