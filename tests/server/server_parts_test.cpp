// The server's parts that hold no connection: the log's summary of floods, the report built
// once for all views on one thread, the grouped store, and the upload's date check.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "server/event_summary.h"
#include "server/group_commit.h"
#include "server/report_access.h"
#include "server/score_services.h"
#include "server_fixture.h"

namespace talmiro::testing {
namespace {

using namespace std::chrono_literals;

TEST(EventSummary, TheFirstOfAKindAtOnceTheRestAsOneCountAMinute) {
    std::vector<std::string> lines;
    EventSummary summary([&](const std::string& line) { lines.push_back(line); });
    // Times are made up and passed in, so a minute goes by without waiting for it.
    const auto t0 = EventSummary::Clock::time_point{} + 1000h;
    for (int i = 0; i < 500; ++i) {
        // All 500 fall within the first half second under the one key "a": the first is written at
        // once, the other 499 are only counted.
        summary.note("a", "wrong code from 10.0.0.7", t0 + std::chrono::milliseconds(i));
    }
    summary.note("b", "wrong code from 10.0.0.8", t0 + 1s);
    // Half a minute in, no kind's minute is over, so this flush must write nothing.
    summary.flush(t0 + 30s);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"wrong code from 10.0.0.7", "wrong code from 10.0.0.8"}));
    summary.flush(t0 + 61s);
    // The flush before this one wrote the count and cleared it; a second flush must not write it
    // again.
    summary.flush(t0 + 62s);
    EXPECT_EQ(lines.back(), "499 more in the last minute: wrong code from 10.0.0.7");
    EXPECT_EQ(lines.size(), 3u) << "a kind that came once has no count to write";
    // After its minute a kind is written at once again.
    summary.note("a", "wrong code from 10.0.0.7", t0 + 70s);
    // The minute of "a" ran from its first event and ended with the flush at 61 s. Writing the
    // count starts no new quiet minute, so an event nine seconds later is written at once.
    EXPECT_EQ(lines.back(), "wrong code from 10.0.0.7");
    EXPECT_EQ(lines.size(), 4u);
}

TEST(ReportCache, ManyViewsAtOnceShareOneBuildOnOneThread) {
    std::mutex mutex;
    std::set<std::thread::id> buildThreads;
    std::atomic<int> builds{0};
    ReportCache cache([&] {
        // The builder notes which thread runs it. The lock guards the set in case builds did run
        // on several threads, which is just what the test has to be able to notice.
        std::lock_guard lock(mutex);
        buildThreads.insert(std::this_thread::get_id());
        ++builds;
        // A slow build leaves time for the other viewers to ask while it is under way.
        std::this_thread::sleep_for(50ms);
        return ClassReport{"page " + std::to_string(builds.load()), "", "", "", nullptr};
    });
    // Starts that many viewers at once and returns when each has its report. The latch is counted
    // down in the callback because request() may return before the report is there; the threads
    // are joined afterwards since they use locals by reference.
    const auto viewAll = [&](int views) {
        std::latch done(views);
        std::vector<std::thread> viewers;
        for (int i = 0; i < views; ++i) {
            viewers.emplace_back([&] {
                cache.request([&](std::shared_ptr<const ClassReport> report) {
                    EXPECT_TRUE(report);
                    done.count_down();
                });
            });
        }
        done.wait();
        for (std::thread& t : viewers) {
            t.join();
        }
    };
    viewAll(100);
    // A second build is allowed for, since how the first requests fall around a running build is a
    // matter of timing. What counts is that 100 views do not make 100 builds.
    EXPECT_LE(builds, 2) << "views without a change between them built again";
    const int before = builds;
    viewAll(50);
    EXPECT_EQ(builds, before) << "no file arrived, yet the report was built again";
    // Marks the report as out of date. The 50 views that follow must then cause exactly one new
    // build between them.
    cache.changed();
    viewAll(50);
    EXPECT_EQ(builds, before + 1);
    EXPECT_EQ(buildThreads.size(), 1u);
    // The builds ran on one thread over all three rounds, and it is not the one the test runs on.
    EXPECT_EQ(buildThreads.count(std::this_thread::get_id()), 0u);
}

TEST(GroupCommitter, UploadsArrivingTogetherShareTheFolderSyncAndEachWaitsForIt) {
    std::atomic<int> stores{0};
    std::atomic<int> syncs{0};
    std::atomic<int> storesSynced{0};
    ScoreServices services;
    services.store = [&](const std::string&, std::string_view, FolderListing&) {
        // The lambda runs when the committer finishes the file, not when store() is called, so
        // stores counts files in place.
        return storedAtFinish([&] {
            std::this_thread::sleep_for(5ms);
            ++stores;
            return StoreOutcome{};
        });
    };
    services.syncFolder = [&] {
        ++syncs;
        // How many files were in place at the latest sync; zero means that no sync has covered a
        // file yet.
        storesSynced = stores.load();
        return std::string();
    };
    GroupCommitter committer(services, 8, 1000);
    std::latch answered(200);
    std::atomic<int> early{0};
    for (int i = 0; i < 200; ++i) {
        // The fields left empty mean that this upload has no database row, no save record and no
        // services of its own, so only store and syncFolder are at work here.
        committer.submit({"!A" + std::to_string(i) + ".KVL",
                          "x",
                          [&](const StoreOutcome& outcome, bool confirmed, const std::string&) {
                              EXPECT_TRUE(outcome.stored());
                              EXPECT_TRUE(confirmed);
                              // Answered only once a sync has covered its store.
                              early += storesSynced < 1 ? 1 : 0;
                              answered.count_down();
                          },
                          {},
                          {},
                          {},
                          {},
                          nullptr,
                          {},
                          {}});
    }
    answered.wait();
    EXPECT_EQ(stores, 200);
    // Fewer than 40 syncs for 200 uploads means more than five uploads to a sync on average; one
    // sync for each would make 200.
    EXPECT_LT(syncs, 40) << "the folder was synced once per upload";
    EXPECT_EQ(early, 0);
}

TEST(GroupCommitter, UploadsUnderOneNameAreStoredInTheirOrderOfArrival) {
    std::mutex mutex;
    std::vector<std::string> order;
    ScoreServices services;
    services.store = [&](const std::string&, std::string_view bytes, FolderListing&) {
        // The bytes are copied into the lambda because it runs later, when what the view points to
        // may be gone.
        return storedAtFinish([&, bytes = std::string(bytes)] {
            std::this_thread::sleep_for(1ms);
            std::lock_guard lock(mutex);
            // Noted as the file is finished, so the list shows the order of putting in place, not
            // the order of submitting.
            order.push_back(bytes);
            return StoreOutcome{};
        });
    };
    services.syncFolder = [] { return std::string(); };
    GroupCommitter committer(services, 8, 1000);
    std::latch answered(30);
    for (int i = 0; i < 30; ++i) {
        // Every third upload, ten in all, goes under one name; the other twenty have names of
        // their own and may overtake them. The bytes are the upload's number, which shows the
        // order later.
        committer.submit(
            {i % 3 == 0 ? "!ASAME.KVL" : "!AOTHER" + std::to_string(i) + ".KVL",
             std::to_string(i),
             [&](const StoreOutcome&, bool, const std::string&) { answered.count_down(); },
             {},
             {},
             {},
             {},
             nullptr,
             {},
             {}});
    }
    answered.wait();
    std::vector<std::string> same;
    for (const std::string& bytes : order) {
        // Only the uploads that share a name have a promised order, so the others are left out of
        // the comparison.
        if (std::stoi(bytes) % 3 == 0) {
            same.push_back(bytes);
        }
    }
    EXPECT_EQ(same,
              (std::vector<std::string>{"0", "3", "6", "9", "12", "15", "18", "21", "24", "27"}));
}

TEST(GroupCommitter, AFailedFolderSyncLeavesTheFileStoredButNotConfirmed) {
    ScoreServices services;
    services.store = [](const std::string&, std::string_view, FolderListing&) {
        return storedAtFinish([] { return StoreOutcome{}; });
    };
    // The store succeeds and only the folder's sync reports a problem, which is what separates
    // stored from confirmed.
    services.syncFolder = [] { return std::string("the folder's sync failed: I/O error"); };
    GroupCommitter committer(services, 2, 10);
    // The answer may come on another thread, so the test waits for it through a promise. A promise
    // takes one value only, so a second answer would throw.
    std::promise<std::pair<bool, std::string>> result;
    committer.submit({"!AX.KVL",
                      "x",
                      [&](const StoreOutcome& o, bool confirmed, const std::string& p) {
                          EXPECT_TRUE(o.stored());
                          result.set_value({confirmed, p});
                      },
                      {},
                      {},
                      {},
                      {},
                      nullptr,
                      {},
                      {}});
    const auto [confirmed, problem] = result.get_future().get();
    EXPECT_FALSE(confirmed);
    // The sync's own words must reach the answer unchanged, so that the sender can be told why the
    // file is not confirmed.
    EXPECT_EQ(problem, "the folder's sync failed: I/O error");
}

// A group's files (score files and records) are all written before any is synced, and all
// synced before any is put in place, so that their syncs come together; a record is kept only
// beside a file in place, a failed file costs only its own upload, and every answer comes after
// its file's sync and the folder's.
TEST(GroupCommitter, AGroupsFilesAreAllWrittenBeforeAnyIsSynced) {
    struct Events {
        std::mutex mutex;
        std::vector<std::string> seen;
        void add(std::string event) {
            std::lock_guard lock(mutex);
            seen.push_back(std::move(event));
        }
    };
    // The log is shared by ownership because staged files are handed over to the committer, and
    // each of them writes to it.
    auto events = std::make_shared<Events>();
    // Stands for a file at its three stages: built when written, then synced, then put in place. A
    // problem shows only in finish(), so a file that is going to fail is still written and synced
    // with its group.
    struct Staged final : StagedFile {
        Staged(std::shared_ptr<Events> events, std::string name, std::string problem)
            : events_(std::move(events)), name_(std::move(name)), problem_(std::move(problem)) {
            events_->add("write " + name_);
        }
        void sync() override { events_->add("sync " + name_); }
        StoreOutcome finish() override {
            events_->add("place " + name_);
            return {"", problem_};
        }
        std::shared_ptr<Events> events_;
        std::string name_;
        std::string problem_;
    };
    ScoreServices services;
    // One name fails as a score file and, below, another fails as a record, so each failure can be
    // seen to touch only its own upload.
    services.store = [&](const std::string& name, std::string_view, FolderListing&) {
        return std::make_unique<Staged>(events, name,
                                        name == "!ABROKEN.KVL" ? "the disk is full" : "");
    };
    services.storeRecord = [&](const SaveRecord& record) {
        return std::make_unique<Staged>(events, "record of " + record.scoreFileName,
                                        record.scoreFileName == "!ANOROOM.KVL" ? "no room" : "");
    };
    services.syncFolder = [&] {
        events->add("folder");
        return std::string();
    };
    // One lane and a first upload that holds it, so that the rest wait and form one group.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Blocks while the first upload is alone in its transaction, which keeps the only lane busy.
    // The results returned are default ones, one for each row, so the database refuses nothing
    // here.
    services.keepInDatabase = [&](const std::vector<ResultToKeep>& rows) {
        if (rows.size() == 1 && rows[0].fileName == "!AFIRST.KVL") {
            released.wait();
        }
        return std::vector<DatabaseKeep>(rows.size());
    };
    // The last argument is the number of lanes. With more than one, another lane would take the
    // waiting uploads while the first is held.
    GroupCommitter committer(services, 4, 100, 1);
    const std::vector<std::string> names = {"!AFIRST.KVL", "!AONE.KVL", "!ABROKEN.KVL",
                                            "!ANOROOM.KVL", "!ATWO.KVL"};
    std::latch answered(static_cast<std::ptrdiff_t>(names.size()));
    std::map<std::string, std::string> answers;
    std::mutex answersMutex;
    for (const std::string& name : names) {
        auto record = std::make_shared<SaveRecord>();
        record->scoreFileName = name;
        // The committer reports a record's failure here, apart from the score file's outcome. The
        // callback holds it too, so it is still there when the answer comes.
        auto recordProblem = std::make_shared<std::string>();
        auto row = std::make_shared<ResultToKeep>();
        row->fileName = name;
        committer.submit({name,
                          "x",
                          [&, name, recordProblem](const StoreOutcome& outcome, bool confirmed,
                                                   const std::string&) {
                              // Noted before the latch is counted down, so every answer is in the
                              // log once the wait below is over.
                              events->add("answer " + name);
                              std::lock_guard lock(answersMutex);
                              // Puts what the upload was told into one string: a file that failed
                              // reads "the disk is full, unconfirmed", and one whose record alone
                              // failed reads "stored, record: no room".
                              answers[name] =
                                  (outcome.stored() ? std::string("stored") : outcome.problem) +
                                  (confirmed ? "" : ", unconfirmed") +
                                  (recordProblem->empty() ? "" : ", record: ") + *recordProblem;
                              answered.count_down();
                          },
                          {},
                          row,
                          record,
                          recordProblem,
                          nullptr,
                          {},
                          {}});
        // Without this pause the others could join the first upload's group. The call would then
        // have more than one row, and nothing would hold the lane.
        if (name == "!AFIRST.KVL") {
            std::this_thread::sleep_for(20ms);  // its group under way alone
        }
    }
    release.set_value();
    answered.wait();
    EXPECT_EQ(answers, (std::map<std::string, std::string>{
                           {"!AFIRST.KVL", "stored"},
                           {"!AONE.KVL", "stored"},
                           {"!ATWO.KVL", "stored"},
                           {"!ABROKEN.KVL", "the disk is full, unconfirmed"},
                           {"!ANOROOM.KVL", "stored, record: no room"},
                       }));
    std::lock_guard lock(events->mutex);
    const std::vector<std::string>& seen = events->seen;
    // The place of an event's first appearance, or the length of the log if it never came. A
    // missing write or sync therefore makes the "last" values too large, and the comparisons below
    // fail.
    const auto at = [&](const std::string& event) {
        return std::find(seen.begin(), seen.end(), event) - seen.begin();
    };
    // The second group: every write before the first sync, every sync before the first file
    // is put in place, and each file in place before its answer.
    long lastWrite = 0, firstSync = static_cast<long>(seen.size());
    long lastSync = 0, firstPlace = static_cast<long>(seen.size());
    for (const std::string name : {"!AONE.KVL", "!ABROKEN.KVL", "!ANOROOM.KVL", "!ATWO.KVL"}) {
        // Score files and records count alike here: the last write and the first sync are taken
        // over all eight files of the four uploads.
        lastWrite = std::max({lastWrite, at("write " + name), at("write record of " + name)});
        firstSync = std::min({firstSync, at("sync " + name), at("sync record of " + name)});
        lastSync = std::max({lastSync, at("sync " + name), at("sync record of " + name)});
        // Only score files are looked at, since a record is put in place after its score file, and
        // the broken upload's record not at all.
        firstPlace = std::min(firstPlace, at("place " + name));
        EXPECT_LT(at("place " + name), at("answer " + name)) << name;
    }
    EXPECT_LT(lastWrite, firstSync);
    EXPECT_LT(lastSync, firstPlace);
    // A sync that never happened would have the log's length as its place, so this shows that all
    // eight syncs are there.
    EXPECT_LT(lastSync, static_cast<long>(seen.size()));
    // The record was written and synced with its group; it is only left out at the last step, once
    // its score file has failed.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "place record of !ABROKEN.KVL"), 0)
        << "a record was kept beside a file that is not in place";
    // One sync of the folder for each group stored: the second group, kept while the first's
    // files were still waiting to be stored, may be stored with them.
    const auto folderSyncs = std::count(seen.begin(), seen.end(), "folder");
    EXPECT_GE(folderSyncs, 1);
    EXPECT_LE(folderSyncs, 2);
    // Searching backwards gives the distance from the end, which is turned into an index from the
    // start: in a log of 40 events with 5 after the last "folder", it is 40 - 1 - 5 = 34.
    const long lastFolder = static_cast<long>(seen.size()) - 1 -
                            (std::find(seen.rbegin(), seen.rend(), "folder") - seen.rbegin());
    EXPECT_LT(lastFolder, at("answer !AONE.KVL"));
}

// The lanes' groups that reach the database while a transaction runs go into the next one
// together; each upload still gets its own row's outcome, and a refused row only its own.
TEST(GroupCommitter, GroupsOfAllLanesWaitingForTheDatabaseShareItsNextTransaction) {
    std::mutex mutex;
    std::vector<std::size_t> transactions;  // rows per keepInDatabase call
    std::atomic<int> stored{0};
    ScoreServices services;
    services.store = [&](const std::string&, std::string_view, FolderListing&) {
        return storedAtFinish([&] {
            ++stored;
            return StoreOutcome{};
        });
    };
    services.syncFolder = [] { return std::string(); };
    services.keepInDatabase = [&](const std::vector<ResultToKeep>& rows) {
        // Long enough for every lane's group to come while the first transaction runs.
        std::this_thread::sleep_for(50ms);
        std::vector<DatabaseKeep> keeps(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The row's bytes are the upload's number, so each result can be traced to its own row
            // even when rows of several groups are mixed in one call.
            keeps[i].resultId = std::stoll(rows[i].scoreFile);
            // One row in a shared transaction is refused by its own result, while the rows around
            // it must go through.
            if (rows[i].fileName == "!AREFUSED.KVL") {
                keeps[i].problem = "the database did not keep it";
            }
        }
        std::lock_guard lock(mutex);
        transactions.push_back(rows.size());
        return keeps;
    };
    services.markExported = [](const std::vector<std::int64_t>&) {};
    // Four lanes, so up to four groups can be waiting for the database at the same time.
    GroupCommitter committer(services, 4, 1000, 4);
    constexpr int kUploads = 120;
    std::latch answered(kUploads);
    std::vector<std::string> outcomes(kUploads);
    auto submit = [&](int i, const std::string& name) {
        auto row = std::make_shared<ResultToKeep>();
        row->fileName = name;
        row->scoreFile = std::to_string(i);
        committer.submit({name,
                          std::to_string(i),
                          [&, i](const StoreOutcome& outcome, bool, const std::string&) {
                              // Each answer writes only its own element, so no lock is needed, and
                              // the latch makes the writes visible to the thread that waits on it.
                              outcomes[static_cast<std::size_t>(i)] =
                                  outcome.stored() ? "stored" : outcome.problem;
                              answered.count_down();
                          },
                          {},
                          row,
                          {},
                          {},
                          nullptr,
                          {},
                          {}});
    };
    // Sent alone and given time to start, so the first transaction holds one row and the other
    // uploads gather behind it.
    submit(0, "!AFIRST.KVL");
    std::this_thread::sleep_for(10ms);  // the first transaction is under way
    for (int i = 1; i < kUploads; ++i) {
        // Number 60 lies in the middle of the crowd, so its refusal falls among rows that are
        // accepted.
        submit(i, i == 60 ? "!AREFUSED.KVL" : "!A" + std::to_string(i) + ".KVL");
    }
    answered.wait();
    for (int i = 0; i < kUploads; ++i) {
        EXPECT_EQ(outcomes[static_cast<std::size_t>(i)],
                  i == 60 ? "the database did not keep it" : "stored")
            << "upload " << i;
    }
    // The count goes up only when a file is finished, so the refused upload's file was never put
    // in place: 119 of the 120.
    EXPECT_EQ(stored, kUploads - 1);
    std::lock_guard lock(mutex);
    ASSERT_FALSE(transactions.empty());
    // Confirms that the first upload went alone, without which the limit on transactions below
    // would say nothing about sharing.
    EXPECT_EQ(transactions.front(), 1u);
    // The first upload's, then the groups of all four lanes in a few shared ones: a transaction
    // per lane's group would make at least five (the first lane's own second group among them).
    EXPECT_LE(transactions.size(), 4u);
}

// On the school's database an upload is durable with its transaction: its files are put in
// place unsynced and it is answered at once, while their file system's sync comes after, for
// every class's uploads at once; only the uploads whose sync succeeded are noted as exported
// (a start writes the others again). Uploads of several classes share the transaction.
TEST(GroupCommitter, UploadsTheDatabaseKeepsAreAnsweredInPlaceAndSyncedAfter) {
    // One lock guards all that the callbacks write: events, exported ids, transactions, sync
    // problems and answers.
    std::mutex mutex;
    std::vector<std::string> events;
    // Takes the lock itself, so it must not be called while the lock is held: this kind of mutex
    // cannot be taken twice by one thread.
    const auto note = [&](std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    };
    // The two ways of finishing write different events, so the log shows whether a file was put in
    // place with its sync or without it.
    struct Staged final : StagedFile {
        Staged(std::function<void(std::string)> note, std::string name)
            : note_(std::move(note)), name_(std::move(name)) {}
        void sync() override { note_("sync " + name_); }
        StoreOutcome finish() override {
            note_("synced and placed " + name_);
            return {};
        }
        StoreOutcome finishUnsynced() override {
            note_("placed " + name_);
            return {};
        }
        std::function<void(std::string)> note_;
        std::string name_;
    };
    std::promise<void> releaseSyncs;
    std::shared_future<void> syncsReleased = releaseSyncs.get_future().share();
    std::vector<std::int64_t> exported;
    // Makes the services of one class. Folder and sync result are copied into the lambdas, which
    // are called long after this function has returned.
    const auto classServices = [&](const std::string& folder, const std::string& syncProblem) {
        auto services = std::make_shared<ScoreServices>();
        services->store = [=](const std::string& name, std::string_view, FolderListing&) {
            return std::make_unique<Staged>(note, folder + "/" + name);
        };
        services->syncFolder = [=] {
            note("folder " + folder);
            return std::string();
        };
        services->syncFileSystem = [=] {
            // Every file system's sync stops here until the test lets it go, so whatever happens
            // before that cannot depend on a sync.
            syncsReleased.wait();
            note("file system of " + folder);
            return syncProblem;
        };
        return services;
    };
    const auto sevenA = classServices("7A", "");
    const auto sevenB = classServices("7B", "the disk is gone");
    std::vector<std::vector<std::int64_t>> transactions;
    // The committer's own services hold only what all classes share: the database, the export
    // marks and the report of failed syncs. Files go through the services that come with each
    // upload.
    ScoreServices keeping;
    keeping.keepInDatabase = [&](const std::vector<ResultToKeep>& rows) {
        std::vector<DatabaseKeep> keeps(rows.size());
        std::vector<std::int64_t> classes;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Results get the ids 1 for 7A's upload and 2 for 7B's, which is how the exported list
            // below tells them apart.
            keeps[i].resultId = std::stoll(rows[i].scoreFile);
            classes.push_back(rows[i].classId);
        }
        std::lock_guard lock(mutex);
        transactions.push_back(classes);
        return keeps;
    };
    keeping.markExported = [&](const std::vector<std::int64_t>& ids) {
        std::lock_guard lock(mutex);
        exported.insert(exported.end(), ids.begin(), ids.end());
    };
    std::vector<std::string> syncProblems;
    keeping.fileSystemSyncFailed = [&](const std::string& problem) {
        std::lock_guard lock(mutex);
        syncProblems.push_back(problem);
    };
    GroupCommitter committer(keeping, 4, 100, 1);
    std::vector<std::string> answers(2);
    // Each upload brings its class's services and a key made of class and file name. "1
    // !AANNA.KVL" and "2 !AANNA.KVL" differ, so neither has to wait for the other as a second file
    // of one name would.
    const auto submit = [&](int i, std::int64_t classId, std::shared_ptr<ScoreServices> in) {
        auto row = std::make_shared<ResultToKeep>();
        row->classId = classId;
        row->fileName = "!AANNA.KVL";
        row->scoreFile = std::to_string(i + 1);
        committer.submit({"!AANNA.KVL",
                          row->scoreFile,
                          [&, i](const StoreOutcome& outcome, bool confirmed, const std::string&) {
                              std::lock_guard lock(mutex);
                              answers[static_cast<std::size_t>(i)] =
                                  outcome.stored() && confirmed ? "stored" : outcome.problem;
                          },
                          {},
                          row,
                          {},
                          {},
                          in,
                          std::to_string(classId) + " !AANNA.KVL",
                          {}});
    };
    // One ANNA in each of two classes: not one name's order, so they go in one group.
    submit(0, 1, sevenA);
    submit(1, 2, sevenB);
    // Answered while every file system's sync is still held back.
    const auto bothAnswered = [&] {
        std::lock_guard lock(mutex);
        return !answers[0].empty() && !answers[1].empty();
    };
    // Waits with a limit and not on a latch: if answers did depend on the sync held back here, a
    // latch would never open, while this gives up after 10,000 rounds and lets the checks fail.
    for (int waited_ms = 0; waited_ms < 10000 && !bothAnswered(); ++waited_ms) {
        std::this_thread::sleep_for(1ms);
    }
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(answers, (std::vector<std::string>{"stored", "stored"}));
        EXPECT_TRUE(exported.empty()) << "noted as exported before its file system was synced";
        for (const std::string& event : events) {
            // rfind with position 0 tests the beginning only. Every event so far must be a file
            // put in place without its sync; a sync of a file, a folder or a file system would
            // begin otherwise.
            EXPECT_EQ(event.rfind("placed ", 0), 0u) << event;
        }
        ASSERT_FALSE(transactions.empty());
        // The first transaction holds both classes' rows, in the order in which they were
        // submitted.
        EXPECT_EQ(transactions.front(), (std::vector<std::int64_t>{1, 2}));
    }
    releaseSyncs.set_value();
    // Called before the lock is taken, because the syncs just let go still need it to note their
    // results. The lists are read only after the committer has stopped.
    committer.stop("stopping");
    std::lock_guard lock(mutex);
    EXPECT_EQ(exported, (std::vector<std::int64_t>{1})) << "7B's sync failed: not exported";
    // The failed sync is reported once, with its own words, though the upload had already been
    // answered as stored.
    EXPECT_EQ(syncProblems, (std::vector<std::string>{"the disk is gone"}));
    EXPECT_NE(std::find(events.begin(), events.end(), "file system of 7A"), events.end());
}

// The server's day is passed in, so the cases hold on any day. Two days either way are accepted
// and three are not: the 23rd and the 27th pass, the 22nd is refused. The same day a year earlier
// is refused too, so the year counts.
TEST(UploadDate, AFileDatedFarFromTheServersClockIsRefused) {
    struct Case {
        const char* date;
        bool accepted;
    };
    // The server's day: 25 December 2026.
    const Case cases[] = {
        {"12-25-2026", true},  {"12-23-2026", true},  {"12-27-2026", true},  {"01-01-2027", false},
        {"12-22-2026", false}, {"12-31-2099", false}, {"12-25-2025", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        // Only the date differs between the files, so a refusal can have no other cause than the
        // date.
        const UploadCheck check = checkScoreFileUpload(
            scoreFile("BRUNO", "OPB", 5, 0, 48, "10:05:07", c.date), 2026, 12, 25);
        EXPECT_EQ(check.accepted(), c.accepted) << check.reason;
        if (!c.accepted) {
            // The reason must name the clock; a file refused for something else in it would
            // otherwise pass as a right answer.
            EXPECT_NE(check.reason.find("far from the server's clock"), std::string::npos);
        }
    }
    const UploadCheck good = checkScoreFileUpload(
        scoreFile("BRUNO", "OPB", 5, 0, 20, "10:05:07", "12-25-2026"), 2026, 12, 25);
    // The file's first line holds login and section run together as BRUNOOPB; the check must give
    // them back apart.
    EXPECT_EQ(good.loginName, "BRUNO");
    EXPECT_EQ(good.section, "OPB");
    // The file has 100 word lines but only the first 20 carry a number, and those are the words
    // reached.
    EXPECT_EQ(good.wordsReached, 20);
}

}  // namespace
}  // namespace talmiro::testing
