// The class server driven by real HTTP clients over loopback, storing into a real folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "raw_connection.h"
#include "server_fixture.h"

namespace talmiro::testing {
namespace {

using namespace std::chrono_literals;

struct ClassServerTest : ::testing::Test, ServerFixture {
    void SetUp() override { start(); }

    httplib::Result upload(const std::string& body, const std::string& path,
                           const std::string& type = "application/octet-stream",
                           httplib::Headers headers = {}) {
        return client().Post(path.c_str(), headers, body, type.c_str());
    }
};

TEST_F(ClassServerTest, StoresTheUploadUnderTheNameFromItsOwnFirstLine) {
    const std::string file = scoreFile("anna", "OPE", 12, 3);
    auto result = upload(file, uploadPath());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 201);
    EXPECT_EQ(result->body, "stored as !EANNA.KVL\n");
    EXPECT_EQ(fileContent(folder.path() / "!EANNA.KVL"), file);
    // The record of the upload beside it, in the program's own folder.
    EXPECT_EQ(folder.listing(), "!EANNA.KVL\n.talmiro\n");
    EXPECT_NE(log().find("received !EANNA.KVL from 127.0.0.1"), std::string::npos) << log();
}

TEST_F(ClassServerTest, ASecondStudentOfTheSameNameKeepsTheFirstAsABackup) {
    const std::string maria = scoreFile("MARIA", "OPB", 20);
    const std::string marianne = scoreFile("MARIANNE", "OPB", 7, 5);
    ASSERT_EQ(upload(maria, uploadPath())->status, 201);
    // text/plain is what a beacon sends for a page that gives no type.
    ASSERT_EQ(upload(marianne, uploadPath(), "text/plain;charset=UTF-8")->status, 201);
    EXPECT_EQ(fileContent(folder.path() / "!BMARIA.KVL"), marianne);
    EXPECT_EQ(fileContent(folder.path() / "!BMARIA.KVL.~1~"), maria);
    EXPECT_NE(log().find("kept as !BMARIA.KVL.~1~"), std::string::npos) << log();
}

TEST_F(ClassServerTest, ServesTheLessonAndNothingElse) {
    auto page = client().Get("/?class=k7m2q9xw");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, "<!DOCTYPE html><title>lesson</title>");
    auto wasm = client().Get("/talmiro.wasm");
    EXPECT_EQ(wasm->get_header_value("Content-Type"), "application/wasm");

    ASSERT_EQ(upload(scoreFile("anna", "OPE", 12), uploadPath())->status, 201);
    // A stored file is never served, under any spelling of its name or a path to it.
    for (const char* path : {"/!EANNA.KVL", "/%21EANNA.KVL", "/../!EANNA.KVL", "/./index.html/..",
                             "/%2e%2e/%2e%2e/etc/passwd", "/report/!EANNA.KVL"}) {
        auto result = client().Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 404) << path;
        EXPECT_EQ(result->body.find("OVERALL"), std::string::npos) << path;
    }
}

struct Refusal {
    const char* what;
    std::string path;
    std::string body;
    std::string type;
    httplib::Headers headers;
    int status;
    const char* reason;
};

TEST_F(ClassServerTest, RefusesEveryBadUploadWithAReasonAndWritesNothing) {
    const std::string good = scoreFile("anna", "OPE", 12);
    std::string lfOnly = good;
    for (std::size_t at; (at = lfOnly.find("\r\n")) != std::string::npos;) {
        lfOnly.erase(at, 1);
    }
    std::string badEntry = good;
    badEntry.replace(badEntry.find(" 7."), 3, " 7x");
    std::string wrongOrder = scoreFile("anna", "OPE", 12, 0, 48);
    wrongOrder.replace(wrongOrder.find(" 9.\r\n"), 5, " 9.B - WRONG A - WRONG\r\n");
    const std::string oneLineShort = good.substr(0, good.rfind("\r\n", good.size() - 3) + 2);
    const std::string tooBig(16 * 1024 + 1, 'x');
    const std::string wrongCode = uploadPath("k7m2q9xx");

    const Refusal refusals[] = {
        {"no class code",
         "/api/scores",
         good,
         "application/octet-stream",
         {},
         403,
         "no class code"},
        {"a wrong class code",
         wrongCode,
         good,
         "application/octet-stream",
         {},
         403,
         "wrong class code"},
        {"an empty class code",
         "/api/scores?class=",
         good,
         "application/octet-stream",
         {},
         403,
         "wrong class code"},
        {"a file name beside the code",
         uploadPath() + "&name=../../etc/x",
         good,
         "application/octet-stream",
         {},
         400,
         "no file name or path"},
        {"a path beside the code",
         uploadPath() + "&path=%2Ftmp",
         good,
         "application/octet-stream",
         {},
         400,
         "no file name or path"},
        {"a file name in a header",
         uploadPath(),
         good,
         "application/octet-stream",
         {{"Content-Disposition", "attachment; filename=\"../x.KVL\""}},
         400,
         "no file name or path"},
        {"a form upload",
         uploadPath(),
         good,
         "multipart/form-data; boundary=x",
         {},
         415,
         "application/octet-stream"},
        {"a compressed body",
         uploadPath(),
         good,
         "application/octet-stream",
         {{"Content-Encoding", "gzip"}},
         415,
         "not compressed"},
        {"a page of another site",
         uploadPath(),
         good,
         "application/octet-stream",
         {{"Origin", "http://evil.example"}},
         403,
         "another site"},
        {"over 16 KiB", uploadPath(), tooBig, "application/octet-stream", {}, 413, "16 KiB"},
        {"an empty body",
         uploadPath(),
         "",
         "application/octet-stream",
         {},
         400,
         "not a score file"},
        {"LF line ends", uploadPath(), lfOnly, "application/octet-stream", {}, 400, "CR LF"},
        {"101 lines", uploadPath(), oneLineShort, "application/octet-stream", {}, 400, "101 lines"},
        {"a header that does not parse",
         uploadPath(),
         "x" + good.substr(1),
         "application/octet-stream",
         {},
         400,
         "not a score file"},
        {"an entry not in the form of the drill",
         uploadPath(),
         badEntry,
         "application/octet-stream",
         {},
         400,
         "not a score file"},
        {"markers out of order",
         uploadPath(),
         wrongOrder,
         "application/octet-stream",
         {},
         400,
         "not a score file"},
        {"binary bytes",
         uploadPath(),
         std::string(3000, '\0'),
         "application/octet-stream",
         {},
         400,
         "not a score file"},
    };
    std::set<std::string> kinds;
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        auto result = upload(r.body, r.path, r.type, r.headers);
        ASSERT_TRUE(result);
        kinds.insert(std::to_string(result->status) + " " + result->body);
        EXPECT_EQ(result->status, r.status);
        EXPECT_NE(result->body.find(r.reason), std::string::npos) << result->body;
        EXPECT_EQ(std::count(result->body.begin(), result->body.end(), '\n'), 1) << result->body;
        EXPECT_EQ(folder.listing(), "");
    }
    // One line for each kind of refusal in the log, naming the status: the same refusal from
    // the same address again within a minute is counted, not written again.
    const std::string all = log();
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), kinds.size()) << all;
    EXPECT_NE(all.find("refused POST /api/scores from 127.0.0.1: 403 wrong class code"),
              std::string::npos)
        << all;
}

TEST_F(ClassServerTest, RefusesRequestsAClientLibraryWouldNotSend) {
    const std::string good = scoreFile("anna", "OPE", 12);
    struct Raw {
        const char* what;
        std::string request;
        const char* statusLine;
    };
    const Raw cases[] = {
        {"a chunked body of unstated length",
         "POST /api/scores?class=k7m2q9xw HTTP/1.1\r\nHost: x\r\nConnection: "
         "close\r\nContent-Type: "
         "application/octet-stream\r\nTransfer-Encoding: "
         "chunked\r\n\r\n10\r\n0123456789abcdef\r\n0\r\n\r\n",
         "HTTP/1.1 411"},
        {"a length far beyond the limit",
         "POST /api/scores?class=k7m2q9xw HTTP/1.1\r\nHost: x\r\nConnection: "
         "close\r\nContent-Type: "
         "application/octet-stream\r\nContent-Length: 99999999999\r\n\r\n",
         "HTTP/1.1 413"},
        {"an upload to a path below the address",
         "POST /api/scores/..%2F..%2Fx.KVL?class=k7m2q9xw HTTP/1.1\r\nHost: x\r\nConnection: "
         "close\r\nContent-Type: "
         "application/octet-stream\r\nContent-Length: " +
             std::to_string(good.size()) + "\r\n\r\n" + good,
         "HTTP/1.1 404"},
        {"the wrong method",
         "GET /api/scores?class=k7m2q9xw HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 405"},
    };
    for (const Raw& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(port());
        ASSERT_TRUE(connection.send(c.request));
        const std::string answer = connection.receive(3s);
        EXPECT_EQ(answer.substr(0, 12), c.statusLine) << answer;
        EXPECT_EQ(folder.listing(), "");
    }
}

TEST_F(ClassServerTest, APathInTheLogCannotDriveTheTeachersTerminal) {
    RawConnection connection(port());
    ASSERT_TRUE(
        connection.send("POST /api/scores%1B%5B2J%1B]0;pwned%07 HTTP/1.1\r\nHost: x\r\n"
                        "Content-Length: 0\r\nConnection: close\r\n\r\n"));
    connection.receive(3s);
    const std::string all = log();
    EXPECT_NE(all.find("POST /api/scores%1B[2J%1B]0;pwned%07 from"), std::string::npos) << all;
    for (char c : all) {
        EXPECT_TRUE(c == '\n' || (c >= 32 && c < 127)) << static_cast<int>(c);
    }
}

TEST_F(ClassServerTest, ProtocolEdgesAreAnsweredAsOneRequestEach) {
    const std::string good = scoreFile("anna", "OPE", 12);
    const std::string length = std::to_string(good.size());
    struct Raw {
        const char* what;
        std::string request;
        std::vector<std::string> statusLines;  // every answer, in order
    };
    const Raw cases[] = {
        {"two lengths",
         "POST /api/scores?class=k7m2q9xw HTTP/1.1\r\nHost: x\r\nContent-Type: "
         "application/octet-stream\r\nContent-Length: " +
             length + "\r\nContent-Length: 5\r\n\r\n" + good,
         {"HTTP/1.1 400"}},
        {"two requests sent at once, answered in order",
         "GET / HTTP/1.1\r\nHost: x\r\n\r\nGET /talmiro.wasm HTTP/1.1\r\nHost: x\r\n"
         "Connection: close\r\n\r\n",
         {"HTTP/1.1 200", "HTTP/1.1 200"}},
        {"a refused upload whose body is a request of its own",
         "POST /api/scores?class=wrongcode HTTP/1.1\r\nHost: x\r\nContent-Type: "
         "application/octet-stream\r\nContent-Length: 60\r\n\r\n"
         "GET /report/class-students.csv HTTP/1.1\r\nHost: x\r\n\r\n",
         {"HTTP/1.1 403"}},
    };
    for (const Raw& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(port());
        ASSERT_TRUE(connection.send(c.request));
        bool closed = false;
        const std::string answer = connection.receive(3s, &closed);
        EXPECT_TRUE(closed);
        std::vector<std::string> lines;
        for (std::size_t at = answer.find("HTTP/1.1 "); at != std::string::npos;
             at = answer.find("HTTP/1.1 ", at + 1)) {
            lines.push_back(answer.substr(at, 12));
        }
        EXPECT_EQ(lines, c.statusLines) << answer;
    }
    const std::string all = log();
    EXPECT_EQ(all.find("from :"), std::string::npos) << all;
    EXPECT_EQ(all.find("from \n"), std::string::npos) << all;
    EXPECT_EQ(folder.listing(), "");
}

TEST_F(ClassServerTest, AStoredFileWhoseFolderSyncFailedIsSaidToBeUnconfirmed) {
    stop();
    ScoreServices services = folderScoreServices(folder.path().string());
    services.syncFolder = [] { return std::string("the folder's sync failed: I/O error"); };
    start(services);
    const std::string file = scoreFile("anna", "OPE", 12);
    auto result = upload(file, uploadPath());
    ASSERT_TRUE(result);
    // Not 201, so that the page keeps its copy; not "could not store" either.
    EXPECT_EQ(result->status, 500);
    EXPECT_EQ(result->body,
              "stored as !EANNA.KVL, but the disk did not confirm it (the folder's sync failed: "
              "I/O error): keep your copy\n");
    EXPECT_EQ(fileContent(folder.path() / "!EANNA.KVL"), file);
    EXPECT_NE(log().find("stored !EANNA.KVL from 127.0.0.1, but the disk did not confirm it"),
              std::string::npos)
        << log();
    EXPECT_EQ(log().find("refused"), std::string::npos) << log();
}

TEST_F(ClassServerTest, TheLogNamesTheStudentAndAClosedTabsLastFile) {
    auto started =
        client().Post("/api/started?class=k7m2q9xw&login=BRUNO&section=OPB", "", "text/plain");
    ASSERT_TRUE(started);
    EXPECT_EQ(started->status, 204);
    // An older page sends neither.
    EXPECT_EQ(client().Post("/api/started?class=k7m2q9xw", "", "text/plain")->status, 204);
    auto closing = upload(scoreFile("BRUNO", "OPB", 3, 0, 20), uploadPath() + "&closed=1");
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->status, 201);
    const std::string all = log();
    EXPECT_NE(all.find("BRUNO (OPB) logged in at 127.0.0.1"), std::string::npos) << all;
    EXPECT_NE(all.find("a lesson started at 127.0.0.1"), std::string::npos) << all;
    EXPECT_NE(all.find("BRUNO (OPB) closed the lesson at word 20: received !BBRUNO.KVL from "
                       "127.0.0.1"),
              std::string::npos)
        << all;
}

std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, got);
        }
        ::pclose(pipe);
    }
    return output;
}

struct HttpsServerTest : ::testing::Test, ServerFixture {
    void SetUp() override {
        if (std::system("command -v openssl >/dev/null && command -v curl >/dev/null") != 0) {
            GTEST_SKIP() << "openssl or curl is missing: the HTTPS checks did not run";
        }
        const std::string key = (folder.path() / "key.pem").string();
        const std::string certificate = (folder.path() / "cert.pem").string();
        ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
                               "/CN=127.0.0.1 -keyout '" +
                               key + "' -out '" + certificate + "' 2>/dev/null")
                                  .c_str()),
                  0);
        settings.tlsCertificate = certificate;
        settings.tlsKey = key;
        settings.limits.readTimeout = 1000ms;
        start(folderScoreServices((folder.path() / "scores").string()));
        std::filesystem::create_directory(folder.path() / "scores");
    }
    std::string curl(const std::string& arguments) {
        return commandOutput("curl -sk --max-time 5 -D - -o /dev/null " + arguments +
                             " https://127.0.0.1:" + std::to_string(port()) + "/");
    }
};

TEST_F(HttpsServerTest, PlainHttpToTheHttpsPortIsToldToUseHttps) {
    RawConnection plain(port());
    ASSERT_TRUE(plain.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    const std::string answer = plain.receive(3s);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << answer;
    EXPECT_NE(answer.find("https://"), std::string::npos) << answer;
    EXPECT_NE(curl("").find("HTTP/1.1 200"), std::string::npos) << "HTTPS itself works";
}

TEST_F(HttpsServerTest, ASlowOrSilentHandshakeIsCutAtTheDeadline) {
    RawConnection silent(port());
    RawConnection slow(port());
    // The start of a ClientHello, then nothing.
    ASSERT_TRUE(slow.send(std::string("\x16\x03\x01\x02", 4)));
    for (RawConnection* c : {&silent, &slow}) {
        bool closed = false;
        c->receive(4s, &closed);
        EXPECT_TRUE(closed);
    }
    EXPECT_NE(curl("").find("HTTP/1.1 200"), std::string::npos);
}

TEST_F(HttpsServerTest, TheSessionCookieIsBoundToThisHostAndPort) {
    const std::string headers = commandOutput(
        "curl -sk --max-time 5 -D - -o /dev/null --data code=" + std::string(kTeacherCode) +
        " https://127.0.0.1:" + std::to_string(port()) + "/report/sign-in");
    const std::size_t at = headers.find("__Host-talmiro_teacher=");
    ASSERT_NE(at, std::string::npos) << headers;
    const std::string line = headers.substr(at, headers.find("\r\n", at) - at);
    EXPECT_NE(line.find("; Path=/;"), std::string::npos) << line;
    EXPECT_NE(line.find("; Secure"), std::string::npos) << line;
    const std::string token =
        line.substr(std::string("__Host-talmiro_teacher=").size(),
                    line.find(';') - std::string("__Host-talmiro_teacher=").size());
    const auto report = [&](const std::string& cookie) {
        return commandOutput("curl -sk --max-time 5 -H 'Cookie: " + cookie +
                             "' https://127.0.0.1:" + std::to_string(port()) + "/report/");
    };
    EXPECT_NE(report("__Host-talmiro_teacher=" + token).find("class-students.csv"),
              std::string::npos);
    // The same token under the plain name, as a page of another port could have set it, opens
    // nothing.
    EXPECT_NE(report("talmiro_teacher=" + token).find("name=\"code\""), std::string::npos);
}

struct SmallServerTest : ::testing::Test, ServerFixture {};

TEST_F(SmallServerTest, AStalledClientIsCutOffAndOthersAreStillServed) {
    settings.limits.readTimeout = 300ms;
    start();
    RawConnection stalled(port());
    ASSERT_TRUE(
        stalled.send("POST /api/scores?class=k7m2q9xw HTTP/1.1\r\nHost: x\r\n"
                     "Content-Type: application/octet-stream\r\nContent-Length: 3000\r\n"
                     "\r\n!EANNA.KVL"));
    bool closed = false;
    stalled.receive(5s, &closed);
    EXPECT_TRUE(closed) << "a client that stops sending keeps its connection";
    EXPECT_EQ(folder.listing(), "");
    EXPECT_EQ(
        client()
            .Post(uploadPath().c_str(), scoreFile("anna", "OPE", 1), "application/octet-stream")
            ->status,
        201);
}

TEST_F(SmallServerTest, AClientThatStopsReadingIsCutOffAndOthersAreStillServed) {
    // Far more than the kernel holds for a connection on its two ends.
    const std::string big(32 * 1024 * 1024, 'x');
    settings.webFiles.byName["big.bin"] = {"application/octet-stream", big};
    settings.limits.writeTimeout = 200ms;
    start();
    RawConnection stalled(port(), 16 * 1024);
    ASSERT_TRUE(stalled.send("GET /big.bin HTTP/1.1\r\nHost: x\r\n\r\n"));
    // While it reads nothing, another machine gets the lesson.
    auto other = client().Get("/");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    // Ten times the write timeout: by then the server has given up on the stalled client.
    std::this_thread::sleep_for(2s);
    bool closed = false;
    const std::string got = stalled.receive(10s, &closed);
    EXPECT_TRUE(closed) << "a client that stops reading keeps its connection";
    EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 200");
    EXPECT_LT(got.size(), big.size()) << "the whole file was sent after all";
}

TEST_F(SmallServerTest, ConnectionsBeyondTheLimitAreToldToComeBack) {
    settings.limits.maxConnections = 2;
    settings.limits.readTimeout = 2000ms;
    start();
    // Two connections that send nothing take every place.
    RawConnection holding(port());
    holding.send("GET / HTTP/1.1\r\n");
    std::this_thread::sleep_for(100ms);
    RawConnection waiting(port());
    waiting.send("GET / HTTP/1.1\r\n");
    std::this_thread::sleep_for(100ms);
    // The refusal is sent as the connection is taken, before any request: read it as a client
    // that has sent nothing yet (a client still sending its upload may meet the closed
    // connection first, which tells the test nothing).
    RawConnection third(port());
    ASSERT_TRUE(third.connected());
    const std::string refused = third.receive(5s);
    EXPECT_EQ(refused.substr(0, 12), "HTTP/1.1 503") << refused;
    EXPECT_NE(refused.find("Retry-After: 2\r\n"), std::string::npos) << refused;
    EXPECT_NE(refused.find("too many connections"), std::string::npos) << refused;
    EXPECT_EQ(folder.listing(), "");
}

TEST_F(SmallServerTest, StoppingFinishesTheUploadInFlight) {
    start();
    const std::string file = scoreFile("anna", "OPE", 12);
    RawConnection slow(port());
    ASSERT_TRUE(
        slow.send("POST /api/scores?class=k7m2q9xw HTTP/1.1\r\nHost: x\r\n"
                  "Content-Type: application/octet-stream\r\nContent-Length: " +
                  std::to_string(file.size()) + "\r\n\r\n" + file.substr(0, 100)));
    std::this_thread::sleep_for(100ms);
    auto stopped = std::async(std::launch::async, [this] { stop(); });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(stopped.wait_for(0s), std::future_status::timeout) << "stopped with work left";
    ASSERT_TRUE(slow.send(file.substr(100)));
    const std::string answer = slow.receive(5s);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 201") << answer;
    stopped.get();
    EXPECT_EQ(fileContent(folder.path() / "!EANNA.KVL"), file);
    // And no new connection is taken afterwards.
    RawConnection late(port());
    EXPECT_FALSE(late.connected());
}

TEST_F(SmallServerTest, AFailedStoreIsA500AndTheStudentsFileIsNotClaimedStored) {
    ScoreServices services = folderScoreServices(folder.path().string());
    services.store = [](const std::string&, std::string_view, FolderListing&) {
        return storedAtFinish([] { return StoreOutcome{"", "the disk is full"}; });
    };
    start(services);
    auto result = client().Post(uploadPath().c_str(), scoreFile("anna", "OPE", 12),
                                "application/octet-stream");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 500);
    EXPECT_EQ(result->body, "could not store !EANNA.KVL: the disk is full\n");
}

// The teacher's side.

struct TeacherTest : ClassServerTest {
    std::string signInCookie() {
        auto result = client().Post("/report/sign-in", "code=" + std::string(kTeacherCode),
                                    "application/x-www-form-urlencoded");
        EXPECT_TRUE(result);
        EXPECT_EQ(result->status, 303);
        const std::string cookie = result->get_header_value("Set-Cookie");
        return cookie.substr(0, cookie.find(';'));
    }
    httplib::Result get(const std::string& path, const std::string& cookie = "") {
        httplib::Headers headers;
        if (!cookie.empty()) {
            headers.emplace("Cookie", cookie);
        }
        return client().Get(path.c_str(), headers);
    }
};

TEST_F(TeacherTest, WithoutTheCodeNoResultsCanBeRead) {
    ASSERT_EQ(upload(scoreFile("ZOE<b>", "OPA", 33), uploadPath())->status, 201);
    auto page = get("/report/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("name=\"code\""), std::string::npos);
    EXPECT_EQ(page->body.find("ZOE"), std::string::npos);
    for (const char* csv : {"/report/class-students.csv", "/report/class-words.csv"}) {
        auto result = get(csv);
        EXPECT_EQ(result->status, 403) << csv;
        EXPECT_EQ(result->body.find("ZOE"), std::string::npos) << csv;
    }
    // A made-up cookie opens nothing either.
    EXPECT_EQ(get("/report/class-words.csv", "talmiro_teacher=" + std::string(64, 'a'))->status,
              403);
}

TEST_F(TeacherTest, TheCodeOpensTheReportWhichFollowsEachUpload) {
    auto first = client().Post("/report/sign-in", "code=" + std::string(kTeacherCode),
                               "application/x-www-form-urlencoded");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 303);
    EXPECT_EQ(first->get_header_value("Location"), "/report/");
    const std::string setCookie = first->get_header_value("Set-Cookie");
    EXPECT_NE(setCookie.find("; HttpOnly"), std::string::npos) << setCookie;
    EXPECT_NE(setCookie.find("; SameSite=Strict"), std::string::npos) << setCookie;
    // The browser keeps the cookie exactly as long as the server keeps the session.
    EXPECT_NE(setCookie.find("; Max-Age=43200;"), std::string::npos) << setCookie;
    EXPECT_EQ(setCookie.find("Secure"), std::string::npos) << "Secure on plain HTTP: " << setCookie;
    const std::string cookie = setCookie.substr(0, setCookie.find(';'));

    auto before = get("/report/", cookie);
    ASSERT_EQ(before->status, 200);
    EXPECT_NE(before->body.find("class-students.csv"), std::string::npos);
    EXPECT_EQ(before->get_header_value("Cache-Control"), "no-store");
    EXPECT_NE(before->get_header_value("Content-Security-Policy").find("default-src 'none'"),
              std::string::npos);
    EXPECT_EQ(before->body.find("WENDY"), std::string::npos);

    ASSERT_EQ(upload(scoreFile("WENDY", "OPD", 40), uploadPath())->status, 201);
    auto after = get("/report/", cookie);
    EXPECT_NE(after->body.find("WENDY"), std::string::npos) << after->body;
    auto csv = get("/report/class-students.csv", cookie);
    EXPECT_EQ(csv->status, 200);
    EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
    EXPECT_NE(log().find("the teacher signed in from 127.0.0.1"), std::string::npos);
}

TEST_F(TeacherTest, WrongCodesAreSlowedDownButTheRightCodeIsAlwaysTaken) {
    const auto signIn = [&](const std::string& code, httplib::Headers headers = {}) {
        return client().Post("/report/sign-in", headers, "code=" + code,
                             "application/x-www-form-urlencoded");
    };
    auto wrong = signIn("t3achers-c0dE");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 403);
    EXPECT_FALSE(wrong->has_header("Set-Cookie"));
    EXPECT_NE(wrong->body.find("not the teacher&#39;s code"), std::string::npos);
    // A second wrong code at once is braked, on the sign-in form with the time left.
    auto hurried = signIn("t3achers-c0dX");
    ASSERT_TRUE(hurried);
    EXPECT_EQ(hurried->status, 429);
    EXPECT_EQ(hurried->get_header_value("Retry-After"), "1");
    EXPECT_NE(hurried->body.find("Too many wrong codes: wait 1 s"), std::string::npos)
        << hurried->body;
    EXPECT_NE(hurried->body.find("name=\"code\""), std::string::npos) << hurried->body;
    // The classroom shares one address: the teacher's right code is taken all the same.
    auto right = signIn(kTeacherCode);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->status, 303);
    EXPECT_TRUE(right->has_header("Set-Cookie"));
    // A sign-in sent by a page of another site is refused before the code is looked at.
    auto forged = signIn(kTeacherCode, {{"Origin", "http://evil.example"}});
    EXPECT_EQ(forged->status, 403);
    EXPECT_FALSE(forged->has_header("Set-Cookie"));
    EXPECT_NE(log().find("wrong teacher's code from 127.0.0.1"), std::string::npos) << log();
}

TEST_F(TeacherTest, AResultFromAnotherMachineThanTheLessonsStartIsShown) {
    ASSERT_EQ(client()
                  .Post("/api/started?class=k7m2q9xw&login=BRUNO&section=OPB", "", "text/plain")
                  ->status,
              204);
    // Another machine of the classroom sends a file under BRUNO's name.
    RawConnection other(port(), 0, "127.0.0.2");
    const std::string file = scoreFile("BRUNO", "OPB", 48);
    ASSERT_TRUE(
        other.send("POST /api/scores?class=k7m2q9xw HTTP/1.1\r\nHost: x\r\n"
                   "Content-Type: application/octet-stream\r\nConnection: close\r\n"
                   "Content-Length: " +
                   std::to_string(file.size()) + "\r\n\r\n" + file));
    EXPECT_EQ(other.receive(3s).substr(0, 12), "HTTP/1.1 201");
    EXPECT_NE(log().find("received !BBRUNO.KVL from 127.0.0.2; the lesson started at 127.0.0.1"),
              std::string::npos)
        << log();
    auto page = get("/report/", signInCookie());
    EXPECT_NE(page->body.find("!BBRUNO.KVL came from 127.0.0.2, but BRUNO&#39;s lesson started at "
                              "127.0.0.1"),
              std::string::npos)
        << page->body.substr(0, 3000);
}

TEST(ReportFolder, AFolderThatCannotBeListedIsNeverAnAllClear) {
    ServerFixture server;
    // A file where the folder should be: listing it fails.
    const std::string notAFolder = (server.folder.path() / "plain-file").string();
    { std::ofstream(notAFolder) << "x"; }
    server.start(folderScoreServices(notAFolder));
    httplib::Client c = server.client();
    auto signIn = c.Post("/report/sign-in", "code=" + std::string(kTeacherCode),
                         "application/x-www-form-urlencoded");
    ASSERT_TRUE(signIn);
    const std::string cookie = signIn->get_header_value("Set-Cookie")
                                   .substr(0, signIn->get_header_value("Set-Cookie").find(';'));
    auto page = c.Get("/report/", {{"Cookie", cookie}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 503);
    EXPECT_NE(page->body.find("The score folder cannot be read"), std::string::npos);
    EXPECT_NE(page->body.find("plain-file"), std::string::npos) << page->body;
    EXPECT_EQ(page->body.find("0 students"), std::string::npos);
    auto csv = c.Get("/report/class-students.csv", {{"Cookie", cookie}});
    EXPECT_EQ(csv->status, 503);
}

TEST_F(TeacherTest, SigningOutEndsTheSession) {
    const std::string cookie = signInCookie();
    auto page = get("/report/", cookie);
    ASSERT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("action=\"/report/sign-out\""), std::string::npos);
    auto out = client().Post("/report/sign-out", {{"Cookie", cookie}}, "", "text/plain");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, 303);
    EXPECT_NE(out->get_header_value("Set-Cookie").find("Max-Age=0"), std::string::npos);
    EXPECT_EQ(get("/report/class-students.csv", cookie)->status, 403);
    EXPECT_NE(get("/report/", cookie)->body.find("name=\"code\""), std::string::npos);
}

}  // namespace
}  // namespace talmiro::testing
