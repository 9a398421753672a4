// The upload counts of an address and of a student, kept in the school's database so that every
// server of it counts the same uploads: against every engine, with two servers on one database
// (each with its own connections, as two processes have), the store's counts on their own with
// a clock the test moves, and a server's counts while their writer is busy. Where a lesson
// started is shared the same way: a lesson started on one server and sent to another.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include "server/school_services.h"
#include "server/school_store.h"
#include "server/server_fixture.h"
#include "server/shared_upload_counts.h"
#include "server/storage/engines.h"

namespace talmiro {
namespace {

using testing::scoreFile;

constexpr int kPerAddress = 6;
constexpr int kPerName = 3;
constexpr std::int64_t kMinute_ms = 60 * 1000;

class UploadCountsTest : public ::testing::TestWithParam<testing::EngineUnderTest> {
protected:
    void SetUp() override {
        for (auto& store : stores_) {
            // The second opening of the folder is a second server on the same database.
            auto database = GetParam().make(data_.path().string(), problem_);
            if (!database) {
                GTEST_SKIP() << GetParam().name << ": " << problem_;
            }
            store = SchoolStore::open(std::move(database), nullptr, problem_);
            ASSERT_TRUE(store) << problem_;
        }
        std::filesystem::create_directory(scores());
        const AddedTeacher teacher = stores_[0]->addTeacher("Ms Rossi", false, std::time(nullptr));
        teacherCode_ = teacher.code;
        SchoolClass wanted;
        wanted.teacherId = teacher.teacher.id;
        wanted.name = "7B";
        wanted.scoreFolder = scores();
        const SchoolClass made = stores_[0]->createClass(wanted, std::time(nullptr));
        code_ = made.classCode;
        classId_ = made.id;
        for (int n = 0; n < 2; ++n) {
            ServerSettings settings;
            settings.bindAddress = "127.0.0.1";
            settings.port = 0;
            settings.school = stores_[n].get();
            settings.classId = made.id;
            // The test stands in for the school's proxy, naming each upload's address.
            settings.trustedProxies = {"127.0.0.1"};
            settings.limits.uploadsPerAddressPerMinute = kPerAddress;
            settings.limits.uploadsPerNamePerHour = kPerName;
            servers_[n] = std::make_unique<ClassServer>(
                settings, withSchoolDatabase(folderScoreServices(scores()), *stores_[n], made),
                [](const std::string&) {});
            ASSERT_EQ(servers_[n]->listen(), "");
            threads_[n] = std::thread([server = servers_[n].get()] { server->serve(); });
        }
    }

    void TearDown() override {
        for (int n = 0; n < 2; ++n) {
            if (threads_[n].joinable()) {
                servers_[n]->stop();
                threads_[n].join();
            }
        }
    }

    // The status of an upload to server `n` from `address`, once the uploads counted before
    // are in the database (each server writes its counts in a moment, by a thread of its own).
    int upload(int n, const std::string& file, const std::string& address) {
        waitUntilWritten();
        httplib::Client client("127.0.0.1", servers_[n]->port());
        client.set_read_timeout(10, 0);
        auto result = client.Post("/api/scores?class=" + code_, {{"X-Forwarded-For", address}},
                                  file, "application/octet-stream");
        EXPECT_TRUE(result);
        retryAfter_ = result ? result->get_header_value("Retry-After") : "";
        return result ? result->status : 0;
    }

    std::string scores() const { return (data_.path() / "scores").string(); }

    // The class's report as server `n` shows it to its signed-in teacher.
    std::string report(int n) {
        httplib::Client client("127.0.0.1", servers_[n]->port());
        auto signedIn = client.Post("/report/sign-in", "code=" + teacherCode_,
                                    "application/x-www-form-urlencoded");
        EXPECT_TRUE(signedIn);
        if (!signedIn) {
            return "";
        }
        const std::string cookie = signedIn->get_header_value("Set-Cookie");
        auto page = client.Get("/report/", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
        EXPECT_TRUE(page);
        return page ? page->body : "";
    }

    // Bounded: a writer that never writes fails the test.
    void waitUntilWritten() {
        for (int i = 0; i < 500 && written() < taken_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(written(), taken_);
    }

    // Every upload counted in the database so far, under any key.
    std::int64_t written() {
        std::int64_t sum = 0;
        stores_[0]->database().read([&](storage::Connection& c) {
            for (const auto& row : c.query("SELECT uploads FROM upload_counts")) {
                sum += row.integer(0);
            }
        });
        return sum;
    }

    static std::int64_t now_ms() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    testing::TempDirectory data_;
    std::string problem_;
    std::unique_ptr<SchoolStore> stores_[2];
    std::unique_ptr<ClassServer> servers_[2];
    std::thread threads_[2];
    std::string code_;
    std::int64_t classId_ = 0;
    std::string teacherCode_;
    std::string retryAfter_;  // of the last upload
    // The counts the uploads taken so far make: one for the address, one for the student.
    std::int64_t taken_ = 0;
};

TEST_P(UploadCountsTest, AnAddressReachesItsLimitAcrossTwoServersAndOnlyThatAddress) {
    // Different students, so that only the address's count can refuse.
    const char* logins[] = {"ANNA", "BERT", "CARLA", "DAVID", "EMMA", "FRANK", "GINA", "HUGO"};
    for (int i = 0; i < kPerAddress; ++i) {
        EXPECT_EQ(upload(i % 2, scoreFile(logins[i], "OPE", 40), "10.1.1.1"), 201) << i;
        taken_ += 2;
    }
    // Each server has taken only half of the limit itself.
    EXPECT_EQ(upload(0, scoreFile(logins[6], "OPE", 40), "10.1.1.1"), 429);
    EXPECT_EQ(retryAfter_, "2");
    EXPECT_EQ(upload(1, scoreFile(logins[7], "OPE", 40), "10.1.1.1"), 429);
    EXPECT_EQ(upload(1, scoreFile(logins[6], "OPE", 40), "10.2.2.2"), 201);
    taken_ += 2;
    waitUntilWritten();
    EXPECT_EQ(stores_[1]->results(classId_).size(), static_cast<std::size_t>(kPerAddress + 1));
}

TEST_P(UploadCountsTest, AStudentReachesTheHourlyLimitAcrossTwoServers) {
    // From a new address each time: only the name's count can refuse.
    for (int i = 0; i < kPerName; ++i) {
        EXPECT_EQ(upload(i % 2, scoreFile("ANNA", "OPE", 40 + i), "10.3.0." + std::to_string(i)),
                  201)
            << i;
        taken_ += 2;
    }
    EXPECT_EQ(upload(1, scoreFile("ANNA", "OPE", 50), "10.3.1.1"), 429);
    // Its address was counted before the name refused it.
    taken_ += 1;
    EXPECT_EQ(upload(0, scoreFile("ANNA", "OPE", 51), "10.3.1.2"), 429);
    taken_ += 1;
    // Another student of the same class is not held back.
    EXPECT_EQ(upload(0, scoreFile("BERT", "OPE", 40), "10.3.1.3"), 201);
}

TEST_P(UploadCountsTest, AWindowOpensAtTheFirstUploadAndEndedOnesAreRemoved) {
    SchoolStore& store = *stores_[0];
    const std::int64_t t = 1'000'000'000'000;
    const std::string key = "address 10.0.0.9";
    struct Step {
        std::int64_t at_ms;
        std::int64_t added;
        std::int64_t counted;  // after the addition
    };
    // The window opened at t ends at t + 1 min, however many came in between; the next opens
    // at the first upload after it.
    const Step steps[] = {{t, 1, 1},
                          {t + 1000, 2, 3},
                          {t + kMinute_ms - 1, 1, 4},
                          {t + kMinute_ms, 1, 1},
                          {t + kMinute_ms + 5000, 3, 4},
                          {t + 3 * kMinute_ms, 1, 1}};
    for (const Step& step : steps) {
        store.countUploads({{key, kMinute_ms, step.added}}, step.at_ms);
        EXPECT_EQ(store.uploadsCounted(key, step.at_ms), step.counted)
            << "at t + " << step.at_ms - t << " ms";
    }
    // Read once the window has ended, it counts nothing, though its row is still there.
    EXPECT_EQ(store.uploadsCounted(key, t + 4 * kMinute_ms), 0);
    // Each key in a window of its own length; an address that sends nothing more is forgotten
    // once its window has ended.
    store.countUploads(
        {{"address 10.0.0.8", kMinute_ms, 1}, {"name 1 !EANNA.KVL", 60 * kMinute_ms, 1}},
        t + 4 * kMinute_ms);
    store.countUploads({{"address 10.0.0.7", kMinute_ms, 1}}, t + 6 * kMinute_ms);
    std::vector<std::string> kept;
    store.database().read([&](storage::Connection& c) {
        for (const auto& row : c.query("SELECT counted FROM upload_counts ORDER BY counted")) {
            kept.push_back(row.text(0));
        }
    });
    EXPECT_EQ(kept, (std::vector<std::string>{"address 10.0.0.7", "name 1 !EANNA.KVL"}));
}

TEST_P(UploadCountsTest, ManyKeysAtOnceAreEachCountedInTheirOwnWindow) {
    SchoolStore& store = *stores_[0];
    const std::int64_t t = 1'000'000'000'000;
    // More keys than one statement takes, two of them twice over.
    std::vector<SchoolStore::UploadCount> many;
    for (int n = 0; n < 450; ++n) {
        many.push_back({"address 10.9." + std::to_string(n / 256) + "." + std::to_string(n % 256),
                        kMinute_ms, n % 200 == 7 ? 2 : 1});
    }
    store.countUploads(many, t);
    store.countUploads(many, t + 1000);
    for (const auto& count : many) {
        ASSERT_EQ(store.uploadsCounted(count.counted, t + 2000), 2 * count.uploads)
            << count.counted;
    }
    EXPECT_EQ(store.uploadsCounted(many.back().counted, t + kMinute_ms), 0);
}

TEST_P(UploadCountsTest, TwoServersCountingAtOnceLoseNoneAndEachMissesNoneOfItsOwn) {
    constexpr int kThreads = 8;
    constexpr int kEach = 50;
    const std::string key = "address 10.4.4.4";
    {
        SharedUploadCounts counts[2] = {SharedUploadCounts(*stores_[0]),
                                        SharedUploadCounts(*stores_[1])};
        std::vector<std::thread> threads;
        std::atomic<std::int64_t> added[2] = {0, 0};
        std::atomic<bool> missed{false};
        for (int n = 0; n < kThreads; ++n) {
            threads.emplace_back([&, n] {
                SharedUploadCounts& mine = counts[n % 2];
                for (int i = 0; i < kEach; ++i) {
                    // Whatever its writer is doing, every upload a server has added before its
                    // count began is in the count (one being written may count twice).
                    const std::int64_t before = added[n % 2];
                    // Taken as last known here, and read from the database, by turns.
                    const std::int64_t readFrom =
                        i % 2 == 0 ? 0 : std::numeric_limits<std::int64_t>::max();
                    if (mine.count(key, now_ms(), readFrom) < before) {
                        missed = true;
                    }
                    mine.add(key, 10 * kMinute_ms);
                    ++added[n % 2];
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        EXPECT_FALSE(missed);
    }
    // Gone with their servers, their counts written first: none lost, none doubled.
    EXPECT_EQ(stores_[0]->uploadsCounted(key, now_ms()), kThreads * kEach);
}

TEST_P(UploadCountsTest, ALessonStartedOnOneServerAndSentFromElsewhereToAnotherIsNoted) {
    httplib::Client first("127.0.0.1", servers_[0]->port());
    auto started = first.Post("/api/started?class=" + code_ + "&login=BRUNO&section=OPB",
                              {{"X-Forwarded-For", "10.3.3.3"}}, "", "text/plain");
    ASSERT_TRUE(started);
    EXPECT_EQ(started->status, 204);
    EXPECT_EQ(upload(1, scoreFile("BRUNO", "OPB", 40), "10.4.4.4"), 201);
    taken_ += 2;
    const std::string note =
        "!BBRUNO.KVL came from 10.4.4.4, but BRUNO&#39;s lesson started at 10.3.3.3";
    EXPECT_NE(report(0).find(note), std::string::npos);
    EXPECT_NE(report(1).find(note), std::string::npos);
    // Sent again from the machine the lesson started on, through the other server.
    EXPECT_EQ(upload(0, scoreFile("BRUNO", "OPB", 44), "10.3.3.3"), 201);
    taken_ += 2;
    EXPECT_EQ(report(1).find("came from"), std::string::npos);
    // Erasing the student takes where the lesson started too.
    stores_[1]->eraseStudent(classId_, "bruno", "opb");
    EXPECT_EQ(stores_[0]->lessonStartAddress(classId_, "BRUNO", "OPB"), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, UploadCountsTest,
                         ::testing::ValuesIn(testing::enginesUnderTest()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talmiro
