// The HTTP layer on its own, over loopback with bare connections: how it lets go of the
// connections of one address that wait and send nothing.
#include "server/http_layer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "raw_connection.h"
#include "server/listening_socket.h"

namespace talmiro::testing {
namespace {

using namespace std::chrono_literals;

const std::string kGet = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";

struct HttpLayerTest : ::testing::Test {
    HttpLimits limits;
    std::unique_ptr<HttpLayer> layer;
    std::thread thread;
    int port = 0;
    std::mutex logMutex;
    std::string log;

    void start() {
        const ListeningSocket socket = listenOn("127.0.0.1", 0, 64);
        ASSERT_TRUE(socket.problem.empty()) << socket.problem;
        port = socket.port;
        HttpHandlers handlers;
        handlers.handle = [](HttpRequest, HttpReplyPtr reply) {
            HttpResponse response;
            response.body = "ok\n";
            reply->send(response);
        };
        handlers.maxBody = [](const HttpRequest&) { return std::size_t{1024}; };
        layer = std::make_unique<HttpLayer>(limits, handlers, [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            log += line + "\n";
        });
        ASSERT_EQ(layer->start(socket.fd, "", ""), "");
        thread = std::thread([this] { layer->run(); });
    }

    void TearDown() override {
        if (thread.joinable()) {
            layer->stop();
            thread.join();
        }
    }

    std::unique_ptr<RawConnection> connect(const char* from) {
        auto c = std::make_unique<RawConnection>(port, 0, from);
        EXPECT_TRUE(c->connected());
        return c;
    }

    // A request answered on a connection of its own: the connections are taken in the order
    // they were opened, so every connection opened before it has been admitted (and whatever
    // its admission let go has been shut down).
    void settle() {
        RawConnection probe(port, 0, "127.0.0.9");
        EXPECT_TRUE(answered(probe));
    }

    // A request sent and its whole answer read, the connection kept.
    static bool answered(RawConnection& c) {
        if (!c.send(kGet)) {
            return false;
        }
        std::string answer;
        bool closed = false;
        const auto end = std::chrono::steady_clock::now() + 2s;
        while (answer.find("\r\n\r\nok\n") == std::string::npos && !closed &&
               std::chrono::steady_clock::now() < end) {
            answer += c.receive(10ms, &closed);
        }
        return answer.rfind("HTTP/1.1 200 OK", 0) == 0;
    }

    // Closed by the server (settled before): the end of the stream is there at once.
    static bool cut(RawConnection& c) {
        bool closed = false;
        c.receive(10ms, &closed);
        return closed;
    }
};

// The address's connections are ranked by how long each has waited, not by how long each has
// been open: a kept-alive connection waits again from its last answer. Only connections that
// have waited a while count against the cap, and only those that wait (not one whose request
// is under way).
TEST_F(HttpLayerTest, ACrowdedAddressLosesItsLongestWaitingConnectionFirst) {
    limits.maxWaitingPerAddress = 2;
    limits.requestDeadline = 20s;
    limits.keepAlive = 20s;
    limits.stopGrace = 100ms;  // the one mid-request is not waited for
    start();
    // Its headers in, its body never: not waiting, never counted.
    auto midRequest = connect("127.0.0.2");
    ASSERT_TRUE(midRequest->send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n"));
    auto keptAlive = connect("127.0.0.2");  // opened before `idle`...
    auto idle = connect("127.0.0.2");
    settle();
    ASSERT_TRUE(answered(*keptAlive));  // ...but waiting again only from its answer
    settle();
    auto later = connect("127.0.0.2");
    // Another machine's crowd is its own.
    std::vector<std::unique_ptr<RawConnection>> elsewhere;
    for (int i = 0; i < 3; ++i) {
        elsewhere.push_back(connect("127.0.0.3"));
    }
    // Three waiting, but none for long: a class opening its connections at once keeps them.
    auto fresh = connect("127.0.0.2");
    settle();
    for (RawConnection* c : {idle.get(), keptAlive.get(), later.get(), fresh.get()}) {
        EXPECT_FALSE(cut(*c));
    }

    std::this_thread::sleep_for(1200ms);
    struct Step {
        const char* what;
        RawConnection* letGo;  // nullptr: none
    };
    const Step steps[] = {
        {"the longest waiting goes", idle.get()},
        {"then the kept-alive one, waiting since its answer", keptAlive.get()},
        {"then the one opened after that answer", later.get()},
        // Each one arriving is answered, so it waits afresh: at the cap's place now is one that
        // has not waited long, and `fresh`, long waiting but alone in that, stays.
        {"one long waiting is fewer than the cap: none goes", nullptr},
    };
    std::vector<RawConnection*> stillOpen = {idle.get(), keptAlive.get(), later.get(), fresh.get()};
    std::vector<std::unique_ptr<RawConnection>> arriving;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        arriving.push_back(connect("127.0.0.2"));
        ASSERT_TRUE(answered(*arriving.back()));
        if (step.letGo != nullptr) {
            EXPECT_TRUE(cut(*step.letGo));
            stillOpen.erase(std::find(stillOpen.begin(), stillOpen.end(), step.letGo));
        }
        for (RawConnection* c : stillOpen) {
            EXPECT_FALSE(cut(*c));
        }
    }
    EXPECT_FALSE(cut(*midRequest));
    for (auto& c : elsewhere) {
        EXPECT_FALSE(cut(*c));
    }
    // The one left is served as before.
    EXPECT_TRUE(answered(*fresh));
    layer->stop();
    thread.join();
    std::lock_guard lock(logMutex);
    EXPECT_NE(log.find("closed waiting connections from 127.0.0.2: too many open at once"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("from 127.0.0.3"), std::string::npos) << log;
}

// The layer keeps its connections by descriptor, in a table sized for its cap: connections on
// descriptors far beyond it are counted all the same, and each place comes back as its
// connection closes.
TEST_F(HttpLayerTest, TheCapCountsEveryOpenConnectionAndFreesItsPlacesAsTheyClose) {
    limits.maxConnections = 3;
    start();
    // Descriptors taken first, so that the server's connections come on high ones.
    std::vector<int> taken;
    for (int i = 0; i < 200; ++i) {
        taken.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    const auto refused = [this] {
        RawConnection c(port, 0, "127.0.0.2");
        return c.receive(2s).rfind("HTTP/1.1 503", 0) == 0;
    };
    std::vector<std::unique_ptr<RawConnection>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(connect("127.0.0.2"));
        EXPECT_TRUE(answered(*open.back()));
    }
    EXPECT_TRUE(refused());
    open.erase(open.begin(), open.begin() + 2);
    // Taken again once the server has seen them close (a bounded wait).
    std::unique_ptr<RawConnection> again;
    for (int tries = 0; tries < 100 && !again; ++tries) {
        auto c = connect("127.0.0.2");
        if (answered(*c)) {
            again = std::move(c);
        } else {
            std::this_thread::sleep_for(20ms);
        }
    }
    ASSERT_TRUE(again) << "the places of closed connections never came back";
    open.push_back(std::move(again));
    open.push_back(connect("127.0.0.2"));
    EXPECT_TRUE(answered(*open.back()));
    EXPECT_TRUE(refused());
    for (const int fd : taken) {
        ::close(fd);
    }
}

}  // namespace
}  // namespace talmiro::testing
