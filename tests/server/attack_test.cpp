// The class server under the attacks a classroom network brings: slow and idle connections,
// floods of headers, uploads and wrong codes, and a stop in the middle of it all. Each test
// has an honest class (or one honest student) that must still be served.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "class_load.h"
#include "raw_connection.h"
#include "server_fixture.h"

namespace talmiro::testing {
namespace {

using namespace std::chrono_literals;

// Builds the request as plain bytes so that a test can send only the front of it. Content-Length
// gives the size of the whole file even then, which leaves the server waiting for the rest.
std::string rawUpload(const std::string& file, const std::string& code = kClassCode,
                      const std::string& extraHeaders = "") {
    return "POST /api/scores?class=" + code +
           " HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(file.size()) + "\r\n\r\n" + file;
}

// Matches do not overlap, as the search goes on behind the last one. The part must not be empty:
// the search would then find the same place forever.
int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

// The server runs in the test's own process, so each connection costs a descriptor at both ends:
// 2000 idle ones need about 4000. A process may raise its soft limit as far as the hard one
// without special rights.
void raiseDescriptorLimit() {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
}

// Each test changes the settings it needs before start(), so that the server begins with them.
struct AttackTest : ::testing::Test, ServerFixture {
    void SetUp() override { raiseDescriptorLimit(); }

    // Connections from `from` (another machine of the loopback range), each sent `opening`.
    std::vector<std::unique_ptr<RawConnection>> open(int count, const std::string& opening,
                                                     const char* from = "127.0.0.2") {
        std::vector<std::unique_ptr<RawConnection>> connections;
        for (int i = 0; i < count; ++i) {
            auto c = std::make_unique<RawConnection>(port(), 0, from);
            // An empty opening leaves the connection silent, which is what the idle test needs.
            if (!opening.empty()) {
                c->send(opening);
            }
            connections.push_back(std::move(c));
        }
        return connections;
    }

    // One byte to each connection every 250 ms for `length`; how many the server closed.
    static int trickle(std::vector<std::unique_ptr<RawConnection>>& connections,
                       std::chrono::milliseconds length) {
        std::vector<bool> closed(connections.size(), false);
        const auto end = std::chrono::steady_clock::now() + length;
        while (std::chrono::steady_clock::now() < end) {
            for (std::size_t i = 0; i < connections.size(); ++i) {
                // A failed send is the only sign of closing looked at here. The first write after
                // the other side has closed often still succeeds, so a closing may be noticed a
                // round late; the length must therefore reach well past the server's deadline.
                if (!closed[i] && !connections[i]->send("X")) {
                    closed[i] = true;
                }
            }
            std::this_thread::sleep_for(250ms);
        }
        return static_cast<int>(std::count(closed.begin(), closed.end(), true));
    }
};

TEST_F(AttackTest, SlowClientsAreCutAtTheirDeadlineAndTheClassIsServedMeanwhile) {
    // The trickle sends every 250 ms for 3 s. A timeout counted anew from each byte would not run
    // out, so the connections are cut only if the deadline covers the headers or the body as a
    // whole.
    settings.limits.readTimeout = 1000ms;
    start();
    // Headers that never end, and bodies that never end (with the right code), a byte at a time.
    auto slowHeaders = open(150, "POST /api/scores?class=k7m2q9xw HTTP/1.1\r\nHost: x\r\nX-A: ");
    // With a code of eight characters the headers take 115 bytes, so the cut at 150 leaves 35 of
    // the 3000 body bytes sent. The trickle adds about a dozen, far from enough to complete the
    // upload.
    auto slowBodies = open(150, rawUpload(std::string(3000, 'x')).substr(0, 150));
    std::atomic<int> closedHeaders{0};
    std::atomic<int> closedBodies{0};
    std::thread attacker([&] { closedHeaders = trickle(slowHeaders, 3000ms); });
    std::thread attacker2([&] { closedBodies = trickle(slowBodies, 3000ms); });
    // Gives the slow connections time to occupy the server before the class arrives, still well
    // inside their 1 s deadline.
    std::this_thread::sleep_for(300ms);
    const ClassLoadOutcome outcome = runClassLoad(*this, 30, 30);
    // The counts are written only when trickle returns, so both threads must be joined before they
    // are compared.
    attacker.join();
    attacker2.join();
    EXPECT_EQ(outcome.stored, 30);
    EXPECT_EQ(outcome.lost, 0);
    // The 100th percentile is the slowest upload. The bound equals the read timeout: an upload
    // that had to wait until the slow connections were cut would go past it.
    EXPECT_LT(outcome.percentile(100), 1000) << "an honest upload waited for the slow ones";
    EXPECT_EQ(closedHeaders, 150) << "slow headers kept their connection past the deadline";
    EXPECT_EQ(closedBodies, 150) << "slow bodies kept their connection past the deadline";
    const std::string all = log();
    EXPECT_NE(all.find("closed slow connections from 127.0.0.2: the request's headers"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("closed slow connections from 127.0.0.2: the request's body"),
              std::string::npos)
        << all;
    // Summarised, not a line per connection.
    EXPECT_LT(countOf(all, "closed slow connections"), 10) << all;
}

TEST_F(AttackTest, IdleConnectionsNeitherQueueOutTheClassNorStay) {
    settings.limits.readTimeout = 1500ms;
    start();
    auto idle = open(2000, "");
    std::this_thread::sleep_for(200ms);
    const ClassLoadOutcome outcome = runClassLoad(*this, 30, 30);
    EXPECT_EQ(outcome.stored, 30);
    EXPECT_LT(outcome.percentile(100), 1000);
    // The idle ones are let go once their deadline has passed.
    int closed = 0;
    const auto end = std::chrono::steady_clock::now() + 5s;
    for (auto& c : idle) {
        bool wasClosed = false;
        // One end time is shared by all 2000 connections, so the loop as a whole is bounded, not
        // each receive. The cast gives both arguments of std::max the same type.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // Once the time is used up, left is zero or negative; the floor of 1 ms still lets a
        // connection that was closed earlier be seen and counted.
        c->receive(std::max(left, 1ms), &wasClosed);
        closed += wasClosed ? 1 : 0;
    }
    EXPECT_EQ(closed, 2000) << log();
}

TEST_F(AttackTest, OversizedHeaderBlocksAreRefusedWith431) {
    start();
    struct Case {
        const char* what;
        std::string headers;
    };
    std::string many;
    // Together these lines come to only 640 bytes, so it is their number that must lead to the
    // refusal, not their size.
    for (int i = 0; i < 65; ++i) {
        many += "X-H" + std::to_string(i) + ": 1\r\n";
    }
    const Case cases[] = {
        {"one header of 20 KiB", "X-Big: " + std::string(20 * 1024, 'a') + "\r\n"},
        {"many headers adding up to 17 KiB",
         [] {
             // Each header is about 1008 bytes and the 17 together about 17,100, so here the sum
             // must be refused although no single header is large.
             std::string h;
             for (int i = 0; i < 17; ++i) {
                 h += "X-P" + std::to_string(i) + ": " + std::string(1000, 'b') + "\r\n";
             }
             return h;
         }()},
        {"65 headers", many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The refusal closes the connection, so every case needs a new one.
        RawConnection connection(port());
        connection.send("GET / HTTP/1.1\r\nHost: x\r\n" + c.headers + "\r\n");
        bool closed = false;
        const std::string answer = connection.receive(3s, &closed);
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 431") << answer.substr(0, 200);
        EXPECT_TRUE(closed);
    }
    // A header flood that never ends is not kept in memory: the server stops reading it.
    RawConnection flood(port());
    flood.send("GET / HTTP/1.1\r\nHost: x\r\n");
    // A chunk is 8007 bytes, so 6400 of them make about 51 MB. The blank line that would end the
    // headers is left out.
    const std::string chunk = "X-F: " + std::string(8000, 'c') + "\r\n";
    int sent = 0;
    // Stops at the first failed send. Some chunks go through even after the server stops reading,
    // because the sockets' buffers take them, so the check asks only that not all were accepted.
    for (; sent < 6400 && flood.send(chunk); ++sent) {
    }
    EXPECT_LT(sent, 6400) << "50 MB of headers were all taken in";
    // The server must still answer others after the flood.
    EXPECT_EQ(client().Get("/")->status, 200);
}

TEST_F(AttackTest, UploadFloodsAreRefusedPerAddressPerNameAndByFolderSize) {
    settings.limits.uploadsPerAddressPerMinute = 12;
    settings.limits.uploadsPerNamePerHour = 3;
    start();
    // One name again and again: the fourth in the hour is refused.
    for (int i = 0; i < 4; ++i) {
        auto r = client().Post(uploadPath().c_str(), scoreFile("BRUNO", "OPB", i),
                               "application/octet-stream");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, i < 3 ? 201 : 429) << i;
    }
    // Many names from one address: past the minute's allowance, refused.
    int refused = 0;
    // The four uploads of BRUNO, the refused one among them, have used 4 of the address's 12, so 8
    // of these 20 pass and 12 are refused. Each name is sent once, which keeps the limit per name
    // out of it. The count holds only while all the uploads fall within one minute.
    for (int i = 0; i < 20; ++i) {
        auto r = client().Post(uploadPath().c_str(), scoreFile("S" + std::to_string(i), "OPA", 1),
                               "application/octet-stream");
        refused += r && r->status == 429 ? 1 : 0;
    }
    EXPECT_EQ(refused, 12);
    EXPECT_NE(folder.listing().find("!ABRUNO"), 0u);
    const std::string all = log();
    // Twelve refusals may leave just one line in the log.
    EXPECT_EQ(countOf(all, "429 too many uploads from this address"), 1) << all;
}

TEST(UploadFolderLimit, AFullFolderRefusesFurtherUploads) {
    ServerFixture server;
    // The size is checked before the new file is added: with three files the folder is exactly at
    // the limit and still takes a fourth; with four it is over, and the fifth and sixth get 507.
    server.settings.limits.maxFolderBytes = 3 * scoreFile("S0", "OPA", 1).size();
    server.start();
    int stored = 0;
    int full = 0;
    for (int i = 0; i < 6; ++i) {
        auto r = server.client().Post(server.uploadPath().c_str(),
                                      scoreFile("S" + std::to_string(i), "OPA", 1),
                                      "application/octet-stream");
        ASSERT_TRUE(r);
        stored += r->status == 201 ? 1 : 0;
        full += r->status == 507 ? 1 : 0;
    }
    // Stored while the folder held at most the limit, refused from then on.
    EXPECT_EQ(stored, 4);
    EXPECT_EQ(full, 2);
}

TEST_F(AttackTest, AFloodOfWrongClassCodesIsBrakedAndSummedUpWhileTheRightCodeGoesThrough) {
    start();
    int braked = 0;
    for (int i = 0; i < 200; ++i) {
        auto r = client().Post(uploadPath("guess" + std::to_string(i)).c_str(),
                               scoreFile("anna", "OPE", 1), "application/octet-stream");
        ASSERT_TRUE(r);
        // A 429 is the brake's answer; fewer than 50 of the 200 guesses may get through to any
        // other.
        braked += r->status == 429 ? 1 : 0;
    }
    EXPECT_GT(braked, 150);
    // The same address (a shared classroom one) still gets the right code through at once.
    auto right = client().Post(uploadPath().c_str(), scoreFile("anna", "OPE", 1),
                               "application/octet-stream");
    ASSERT_TRUE(right);
    // This follows the wrong guesses with no pause, so a brake that held up the whole address
    // would fail here.
    EXPECT_EQ(right->status, 201);
    const std::string all = log();
    EXPECT_LE(countOf(all, "refused POST /api/scores"), 2) << all;
}

TEST_F(AttackTest, StoppingAnswersEveryQueuedUploadAndDoesNotWaitForASlowClient) {
    settings.limits.stopGrace = 1000ms;
    ScoreServices services = folderScoreServices(folder.path().string());
    // Copied out before services.store is replaced; a wrapper that called services.store would
    // call itself.
    const auto realStore = services.store;
    services.store = [realStore](const std::string& name, std::string_view bytes,
                                 FolderListing& listing) {
        // Makes each save slow, so that the stop, 100 ms after the last upload is sent, finds work
        // still waiting: 40 saves one after another would take 2 s.
        std::this_thread::sleep_for(50ms);
        return realStore(name, bytes, listing);
    };
    start(services);
    RawConnection slow(port());
    slow.send(rawUpload(std::string(3000, 'x')).substr(0, 150));
    std::vector<std::unique_ptr<RawConnection>> uploads;
    for (int i = 0; i < 40; ++i) {
        uploads.push_back(std::make_unique<RawConnection>(port()));
        uploads.back()->send(rawUpload(scoreFile("S" + std::to_string(i), "OPA", 1)));
    }
    std::this_thread::sleep_for(100ms);
    const auto begin = std::chrono::steady_clock::now();
    stop();
    // The slow upload cannot complete, so only the 1 s of grace ends the wait for it. The
    // remaining 1.5 s leave room for saves under way.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2500ms) << "the slow client held the stop";
    int stored = 0;
    int refused = 0;
    for (auto& u : uploads) {
        // The answers are read after the server has stopped; they wait in the sockets' receive
        // buffers until then.
        const std::string answer = u->receive(1s);
        stored += answer.rfind("HTTP/1.1 201", 0) == 0 ? 1 : 0;
        refused += answer.rfind("HTTP/1.1 503", 0) == 0 ? 1 : 0;
    }
    // Saved or turned away are both accepted, and how many of each depends on timing; silence is
    // not.
    EXPECT_EQ(stored + refused, 40) << "an upload that had arrived got no answer";
    EXPECT_GT(stored, 0);
    // Every upload answered 201 is on disk, and so is its record.
    std::string listing = folder.listing();
    // The listing has one line per entry; the one beyond the score files is the .talmiro folder
    // with the records.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), stored + 1) << listing;
    std::string records = TempDirectory::listingOf(folder.path() / ".talmiro" / "saves");
    EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), stored) << records << log();
}

TEST_F(AttackTest, ASecondStopEndsAtOnce) {
    // With a grace of 60 s, an end within 2 s can only come from the second stop.
    settings.limits.stopGrace = 60000ms;
    start();
    RawConnection slow(port());
    slow.send(rawUpload(std::string(3000, 'x')).substr(0, 150));
    std::this_thread::sleep_for(100ms);
    server->stop();
    std::this_thread::sleep_for(200ms);
    const auto begin = std::chrono::steady_clock::now();
    server->stop();
    // The time taken is that of the serving thread's end, so the test joins it itself. If the
    // second call did not cut the grace short, the join would last almost a minute.
    thread.join();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2000ms);
}

}  // namespace
}  // namespace talmiro::testing
