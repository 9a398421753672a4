// The school's store against every engine, reopened between the steps of each test: what a
// restart must keep (teachers, sessions, the brake, classes and codes, rosters, results) is
// all in the database.
#include "server/school_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "records/temp_directory.h"
#include "server/access_codes.h"
#include "server/storage/engines.h"

namespace talmiro {
namespace {

constexpr std::int64_t kDay_s = 24 * 60 * 60;
// A fixed moment handed to the store as its clock. Session ends, arrivals and retention are
// offsets from it, so no result depends on the day the tests run.
constexpr std::int64_t kMonday_s = 1'790'000'000;

// Every test runs once for each engine, over a folder of its own. store_ is declared after
// folder_, so it is destroyed first and the database is closed before its folder goes.
class SchoolStoreTest : public ::testing::TestWithParam<testing::EngineUnderTest> {
protected:
    // An engine that cannot be had on this machine leaves store_ null with the reason in problem_,
    // and the test is skipped before its body could call store() on null.
    void SetUp() override {
        reopen();
        if (!store_) {
            GTEST_SKIP() << GetParam().name << ": " << problem_;
        }
    }

    // As a restart does: the old store is gone before the new one opens.
    void reopen() {
        store_.reset();
        auto database = GetParam().make(folder_.path().string(), problem_);
        if (database) {
            store_ = SchoolStore::open(std::move(database), nullptr, problem_);
        }
        // Having no database is the one excuse for having no store. A database that opens but
        // yields no store fails the test, so a broken schema is not passed over as a skipped
        // engine.
        ASSERT_TRUE(store_ || !database) << problem_;
    }

    SchoolStore& store() { return *store_; }

    // The section is 7B whatever the folder, so tests with two classes tell them apart by id or
    // score folder. Settings that are not filled in here keep their defaults.
    SchoolClass aClass(std::int64_t teacherId, const std::string& folder) {
        SchoolClass wanted;
        wanted.teacherId = teacherId;
        wanted.name = "Year 7 English";
        wanted.section = "7B";
        wanted.scoreFolder = folder;
        return store().createClass(wanted, kMonday_s);
    }

    // The login goes unchanged into both the login and the file name: MARIA gives MARIA7B.KVL, and
    // a lower-case login stays lower-case, which the roster test relies on.
    static ResultToKeep upload(std::int64_t classId, const std::string& login,
                               const std::string& bytes, std::int64_t arrived_s = kMonday_s) {
        ResultToKeep r;
        r.classId = classId;
        r.fileName = login + "7B.KVL";
        r.scoreFile = bytes;
        r.saveRecord = "talmiro save record 1\n";
        r.loginName = login;
        r.section = "7B";
        r.arrived_s = arrived_s;
        r.sender = "192.0.2.7";
        return r;
    }

    testing::TempDirectory folder_;
    std::string problem_;
    std::unique_ptr<SchoolStore> store_;
};

// Joins the files lying directly in the folder, without going into subfolders. They are read as
// binary so that no byte is translated before the search; an empty file adds nothing.
std::string everyByteOf(const std::filesystem::path& folder) {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        all += text.str();
    }
    return all;
}

TEST_P(SchoolStoreTest, ATeachersCodeIsShownOnceKeptHashedAndSurvivesARestart) {
    const AddedTeacher added = store().addTeacher("Ms Rossi", true, kMonday_s);
    ASSERT_TRUE(added.problem.empty()) << added.problem;
    ASSERT_GE(added.code.size(), 10u);
    // The name alone decides: a second Ms Rossi is refused even though the administrator flag
    // differs.
    EXPECT_EQ(store().addTeacher("Ms Rossi", false, kMonday_s).problem,
              "there is a teacher named Ms Rossi already");
    const AddedTeacher other = store().addTeacher("Mr Obi", false, kMonday_s);
    reopen();

    const auto found = store().teacherWithCode(added.code);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Ms Rossi");
    EXPECT_TRUE(found->administrator);
    EXPECT_EQ(store().teacherWithCode(other.code)->name, "Mr Obi");
    // The whole code must match, so one character more finds nobody, and neither does an empty
    // code.
    EXPECT_FALSE(store().teacherWithCode(added.code + "x"));
    EXPECT_FALSE(store().teacherWithCode(""));
    // The search reads the files in the test's folder, so it is made for this engine alone. The
    // store is still open, so files the database keeps beside its main one are read too.
    if (GetParam().name == "sqlite") {
        // Nowhere in the database's files, journal and all.
        EXPECT_EQ(everyByteOf(folder_.path()).find(added.code), std::string::npos);
    }

    EXPECT_TRUE(store().removeTeacher("Mr Obi"));
    // A second removal finds nobody and says so by returning false, rather than reporting success
    // again.
    EXPECT_FALSE(store().removeTeacher("Mr Obi"));
    reopen();
    EXPECT_FALSE(store().teacherWithCode(other.code));
    ASSERT_EQ(store().teachers().size(), 1u);

    // Setting a code replaces the shown one: the old code stops working at once, and the new one
    // leads to the same teacher id.
    store().setTeacherCode(found->id, "a-code-from-a-file");
    EXPECT_FALSE(store().teacherWithCode(added.code));
    EXPECT_EQ(store().teacherWithCode("a-code-from-a-file")->id, found->id);
}

TEST_P(SchoolStoreTest, SessionsLastTheirLifetimeAcrossRestartsAndTheOldestGiveWay) {
    const Teacher rossi = store().addTeacher("Ms Rossi", false, kMonday_s).teacher;
    const Teacher obi = store().addTeacher("Mr Obi", false, kMonday_s).teacher;
    const std::string token = store().openSession(rossi.id, kMonday_s);
    const std::string obis = store().openSession(obi.id, kMonday_s);
    reopen();
    const std::int64_t lifetime_s = std::chrono::seconds(kTeacherSessionLifetimeHours).count();
    // The lifetime leaves out its last moment: one second before it ends the session is good, at
    // exactly lifetime_s it is over.
    EXPECT_EQ(store().sessionTeacher(token, kMonday_s + lifetime_s - 1)->name, "Ms Rossi");
    EXPECT_FALSE(store().sessionTeacher(token, kMonday_s + lifetime_s));
    EXPECT_FALSE(store().sessionTeacher(token + "0", kMonday_s));
    EXPECT_FALSE(store().sessionTeacher("", kMonday_s));

    // One teacher's many browsers never end another teacher's session.
    std::vector<std::string> tokens;
    // One session more than the limit is opened, each a second after the last, so which is the
    // oldest is certain. tokens[0] must give way, and tokens[1] up to the last are then exactly
    // the limit.
    for (std::size_t i = 0; i < kMaxTeacherSessions + 1; ++i) {
        tokens.push_back(store().openSession(rossi.id, kMonday_s + 1 + static_cast<long>(i)));
    }
    const std::int64_t later = kMonday_s + 100;
    EXPECT_FALSE(store().sessionTeacher(tokens.front(), later));
    EXPECT_TRUE(store().sessionTeacher(tokens[1], later));
    EXPECT_TRUE(store().sessionTeacher(tokens.back(), later));
    // This session is older than all those opened in the loop, so a limit counted over all
    // teachers would have ended it first.
    EXPECT_TRUE(store().sessionTeacher(obis, later));

    store().closeSession(tokens.back());
    reopen();
    // Checked after a reopen, so the sign-out itself must have reached the database; the session
    // had not yet run out at this moment.
    EXPECT_FALSE(store().sessionTeacher(tokens.back(), later));
    EXPECT_TRUE(store().removeTeacher("Mr Obi"));
    // Removing a teacher ends their open sessions too, or a removed teacher could go on working
    // until the lifetime was over.
    EXPECT_FALSE(store().sessionTeacher(obis, later));
}

TEST_P(SchoolStoreTest, TheSignInBrakeDoublesPerWrongTryUpToAMinuteAndLastsARestart) {
    const std::int64_t t = 5'000'000;
    // wrong tries so far -> the wait after one more
    const std::vector<std::pair<int, std::int64_t>> table = {{0, 1000},  {1, 2000},  {2, 4000},
                                                             {5, 32000}, {6, 60000}, {9, 60000}};
    // Each row has its own address and makes before + 1 wrong tries, all at t. With 2 before, the
    // third try gives 1000 * 2 * 2 = 4000 ms; with 6 before, doubling would give 64000, so the
    // limit of 60000 holds.
    for (const auto& [before, wait_ms] : table) {
        const std::string address = "10.0.0." + std::to_string(before);
        for (int i = 0; i <= before; ++i) {
            store().wrongTry(address, t);
        }
        EXPECT_EQ(store().brakeWait_ms(address, t), wait_ms) << before << " wrong tries before";
    }
    reopen();
    // The wait runs from the last wrong try and is kept across the restart: of the 4000 ms, 3000
    // are left after one second, and none at exactly 4000.
    EXPECT_EQ(store().brakeWait_ms("10.0.0.2", t + 1000), 3000);
    EXPECT_EQ(store().brakeWait_ms("10.0.0.2", t + 4000), 0);
    EXPECT_EQ(store().brakeWait_ms("10.9.9.9", t), 0);
    // This address had ten wrong tries and the full minute to wait; one right try clears it all.
    store().rightTry("10.0.0.9");
    EXPECT_EQ(store().brakeWait_ms("10.0.0.9", t), 0);
    // With free tries (a student's old link): the brake begins after them.
    for (int i = 0; i < 5; ++i) {
        // The brake's key is plain text, so this one counts apart from the bare address. The last
        // argument gives five free tries, and none of them may cause a wait.
        store().wrongTry("class code 10.0.0.9", t, 5);
        EXPECT_EQ(store().brakeWait_ms("class code 10.0.0.9", t), 0) << i + 1 << " wrong";
    }
    store().wrongTry("class code 10.0.0.9", t, 5);
    // The sixth wrong try is the first that counts, so the wait starts at 1000 ms and not at the
    // step that six tries would have reached.
    EXPECT_EQ(store().brakeWait_ms("class code 10.0.0.9", t), 1000);
}

TEST_P(SchoolStoreTest, AClassKeepsItsCodeAndSettingsAndARenewedCodeEndsTheOldOne) {
    const Teacher rossi = store().addTeacher("Ms Rossi", false, kMonday_s).teacher;
    const Teacher obi = store().addTeacher("Mr Obi", false, kMonday_s).teacher;
    const SchoolClass made = aClass(rossi.id, "/srv/scores/7b");
    // aClass() sets none of these three, so these are the defaults a new class starts with.
    EXPECT_TRUE(made.capitals);
    EXPECT_FALSE(made.speech);
    EXPECT_FALSE(made.closed);
    // A second class with another teacher gives the lookups by code, folder and teacher something
    // to mix up.
    aClass(obi.id, "/srv/scores/8a");
    reopen();

    auto found = store().classWithCode(made.classCode);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, made.id);
    EXPECT_EQ(found->scoreFolder, "/srv/scores/7b");
    EXPECT_EQ(store().classForFolder("/srv/scores/7b")->id, made.id);
    EXPECT_FALSE(store().classWithCode(""));
    ASSERT_EQ(store().classesOf(rossi.id).size(), 1u);
    EXPECT_EQ(store().classesOf(obi.id).at(0).scoreFolder, "/srv/scores/8a");

    const std::string renewed = store().renewClassCode(made.id);
    EXPECT_NE(renewed, made.classCode);
    EXPECT_FALSE(store().classWithCode(made.classCode));
    found->closed = true;
    found->speech = true;
    found->capitals = false;
    found->retentionDays = 30;
    found->listDigest = "sha256:abc";
    // found was read before the code was renewed and still holds the old code. The class must be
    // found under the renewed one afterwards, so updateClass() may not write the code back.
    store().updateClass(*found);
    reopen();
    const auto changed = store().classWithCode(renewed);
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->closed);
    EXPECT_TRUE(changed->speech);
    EXPECT_FALSE(changed->capitals);
    EXPECT_EQ(changed->retentionDays, 30);
    EXPECT_EQ(changed->listDigest, "sha256:abc");

    // The length is given because the bytes hold a zero: without it the string would end after
    // "a,b". A list must come back byte for byte.
    store().keepList("sha256:abc", "Week 3", std::string("a,b\0c", 5));
    // A list is kept under its digest, and the first one stays: a second call with the same digest
    // changes nothing, even with other bytes.
    store().keepList("sha256:abc", "Week 3 again", "other bytes");
    reopen();
    EXPECT_EQ(store().listBytes("sha256:abc"), std::string("a,b\0c", 5));
    EXPECT_FALSE(store().listBytes("sha256:def"));
}

TEST_P(SchoolStoreTest, TheSameFileSentTwiceIsKeptOnceAndEveryResultSurvives) {
    const SchoolClass c = aClass(0, "/srv/scores/7b");
    const SchoolClass other = aClass(0, "/srv/scores/8a");
    // 18 is the whole literal with its closing zero: 10 bytes of text and line end, a zero, 6
    // letters and the last zero. Score files must survive zeros both inside and at the end.
    const std::string bytes = std::string("MARIA 7B\r\n\0binary", 18);
    const auto first =
        store().keepResults({upload(c.id, "MARIA", bytes), upload(c.id, "MARIANNE", "another file"),
                             upload(c.id, "MARIA", bytes)});
    ASSERT_EQ(first.size(), 3u);
    EXPECT_FALSE(first[0].alreadyKept);
    EXPECT_TRUE(first[2].alreadyKept);
    // The first and third uploads come in one call, so a repeat must be noticed within a batch as
    // well. It is answered with the id of the row already there.
    EXPECT_EQ(first[2].id, first[0].id);
    // Another class's copy of the same bytes is that class's.
    EXPECT_FALSE(store().keepResults({upload(other.id, "MARIA", bytes)})[0].alreadyKept);
    store().markExported({first[0].id});
    reopen();

    const auto kept = store().results(c.id);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].scoreFile, bytes);
    EXPECT_EQ(kept[0].fileName, "MARIA7B.KVL");
    EXPECT_EQ(kept[0].sender, "192.0.2.7");
    EXPECT_EQ(kept[0].saveRecord, "talmiro save record 1\n");
    EXPECT_TRUE(kept[0].exported);
    const auto waiting = store().unexported(c.id);
    ASSERT_EQ(waiting.size(), 1u);
    // Only the result not marked before the reopen is still waiting, so the export mark is kept in
    // the database.
    EXPECT_EQ(waiting[0].fileName, "MARIANNE7B.KVL");
}

TEST_P(SchoolStoreTest, ResultsAreKeyedToTheRosterEntryWhoseLoginAndSectionStay) {
    const SchoolClass c = aClass(0, "/srv/scores/7b");
    // A result before there is a roster becomes its student's once the roster names them.
    store().keepResults({upload(c.id, "MARIANNE", "early file")});
    // An empty string means the roster was taken. Only Maria has a PIN, the last field, and Tom
    // has no result, so that each case has its student.
    ASSERT_EQ(store().replaceRoster(c.id, {{"Maria Rossi", "MARIA", "7B", "S-1", "4821"},
                                           {"Marianne Obi", "MARIANNE", "7B", "", ""},
                                           {"Tom Lee", "TOM", "7B", "S-3", ""}}),
              "");
    // The roster has this login in capitals, yet the result must find its entry: logins are
    // matched without regard to case.
    store().keepResults({upload(c.id, "maria", "maria's file")});
    reopen();

    const auto roster = store().roster(c.id);
    ASSERT_EQ(roster.size(), 3u);
    EXPECT_EQ(roster[0].displayName, "Maria Rossi");
    EXPECT_TRUE(roster[0].hasPin);
    // The roster tells that there is a PIN but does not give it back; the only way to test one is
    // pinMatches().
    EXPECT_TRUE(roster[0].pin.empty());
    EXPECT_FALSE(roster[1].hasPin);
    EXPECT_TRUE(store().pinMatches(c.id, "MARIA", "7B", "4821"));
    EXPECT_FALSE(store().pinMatches(c.id, "MARIA", "7B", "4822"));
    // A student without a PIN matches an empty one, but a login that is not on the roster matches
    // nothing, not even an empty PIN.
    EXPECT_TRUE(store().pinMatches(c.id, "MARIANNE", "7B", ""));
    EXPECT_FALSE(store().pinMatches(c.id, "NOBODY", "7B", ""));
    const auto results = store().results(c.id);
    ASSERT_EQ(results.size(), 2u);
    // The first result got its entry when the roster came, the second as it arrived; both ways
    // must lead to an entry, and to different ones.
    EXPECT_NE(results[0].rosterEntryId, 0);
    EXPECT_NE(results[1].rosterEntryId, 0);
    EXPECT_NE(results[0].rosterEntryId, results[1].rosterEntryId);
    ASSERT_EQ(store().rosterWithoutResults(c.id).size(), 1u);
    EXPECT_EQ(store().rosterWithoutResults(c.id)[0].loginName, "TOM");

    // A re-import that renames Maria and drops Marianne: Maria's result stays hers.
    ASSERT_EQ(store().replaceRoster(c.id, {{"Maria R.", "MARIA", "7B", "S-1", "4821"},
                                           {"Tom Lee", "TOM", "7B", "S-3", ""}}),
              "");
    // Login and section are compared without case, so TOM 7B and tom 7b are one student. The whole
    // roster is refused, and the checks after the reopen find the previous one unchanged.
    EXPECT_EQ(store().replaceRoster(c.id, {{"A", "TOM", "7B", "", ""}, {"B", "tom", "7b", "", ""}}),
              "the roster names tom (7b) twice");
    reopen();
    const auto after = store().results(c.id);
    EXPECT_EQ(after[0].rosterEntryId, 0);  // Marianne's, unkeyed but kept
    // The entry keeps its id through a re-import because login and section are the same; only the
    // display name changed.
    EXPECT_EQ(after[1].rosterEntryId, results[1].rosterEntryId);
    ASSERT_EQ(store().roster(c.id).size(), 2u);
    EXPECT_EQ(store().roster(c.id)[0].displayName, "Maria R.");

    const RosterServices hooks = rosterServicesFor(store());
    // The hooks answer from this same store, so they see the roster as it stands after the
    // re-import.
    EXPECT_EQ(hooks.roster(c.id).size(), 2u);
    EXPECT_TRUE(hooks.pinMatches(c.id, "MARIA", "7B", "4821"));
}

TEST_P(SchoolStoreTest, RetentionAndAStudentsErasureTakeOnlyTheirResults) {
    SchoolClass kept = aClass(0, "/srv/scores/7b");
    SchoolClass brief = aClass(0, "/srv/scores/8a");
    brief.retentionDays = 30;
    store().updateClass(brief);
    store().keepResults({upload(kept.id, "ANA", "old", kMonday_s - 40 * kDay_s),
                         upload(brief.id, "ANA", "old", kMonday_s - 31 * kDay_s),
                         upload(brief.id, "BEN", "recent", kMonday_s - 29 * kDay_s)});
    // With 30 days to keep, the result of 31 days ago goes and the one of 29 days stays. The other
    // class has no limit set, so its 40 days do no harm. What was erased is returned by folder and
    // file name.
    const auto erased = store().eraseExpired(kMonday_s);
    ASSERT_EQ(erased.size(), 1u);
    EXPECT_EQ(erased[0].scoreFolder, "/srv/scores/8a");
    EXPECT_EQ(erased[0].fileName, "ANA7B.KVL");
    reopen();
    EXPECT_EQ(store().results(kept.id).size(), 1u);
    ASSERT_EQ(store().results(brief.id).size(), 1u);

    store().keepResults({upload(kept.id, "ANA", "second"), upload(kept.id, "BEN", "ben's")});
    const auto gone = store().eraseStudent(kept.id, "ana", "7b");
    // Login and section match without case, and both of Ana's files go, the old and the new one.
    // Ben's, in the same class, stays.
    EXPECT_EQ(gone.size(), 2u);
    reopen();
    ASSERT_EQ(store().results(kept.id).size(), 1u);
    EXPECT_EQ(store().results(kept.id)[0].fileName, "BEN7B.KVL");
}

// The engine's name ends each test's name, so a failure shows its engine. The test library takes
// only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Engines, SchoolStoreTest, ::testing::ValuesIn(testing::enginesUnderTest()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talmiro
