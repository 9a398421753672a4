// The class server and a teacher's word list, driven by real HTTP clients over loopback: the
// list served to the class's pages, and uploads that name the list their lesson taught, each
// kept with a record of it.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/word_list_file.h"
#include "data/word_table.h"
#include "records/save_record.h"
#include "server/served_words.h"
#include "server_fixture.h"

namespace talmiro::testing {
namespace {

std::string teachersList() {
    WordTable table;
    ClassDescriptions descriptions;
    loadWordTable(table, descriptions);
    table[4].word = std::string(kSentinelWord);  // three words, then the end
    return writeWordList(table, "Unit 4: people and jobs");
}

struct WordListServerTest : ::testing::Test, ServerFixture {
    std::string listBytes = teachersList();
    ServedWordListRead served = checkServedWordList(listBytes, "unit4.csv");

    void SetUp() override {
        ASSERT_TRUE(served.ok) << served.report;
        settings.words = served.list;
        settings.builtInListDigest = builtInWordListDigest();
        start();
    }

    httplib::Result upload(const std::string& body, const std::string& query) {
        return client().Post(uploadPath() + query, body, "application/octet-stream");
    }

    std::filesystem::path recordOf(const std::string& body) {
        return folder.path() / ".talmiro" / saveRecordPath(sha256Digest(body));
    }
};

TEST_F(WordListServerTest, ThePageFetchesTheClassListWithTheClassCodeOnly) {
    auto list = client().Get("/api/words?class=" + std::string(kClassCode));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
    EXPECT_EQ(list->body, listBytes);
    EXPECT_EQ(list->get_header_value("Content-Type"), "text/csv; charset=utf-8");
    EXPECT_EQ(list->get_header_value("Cache-Control"), "no-store");

    struct Case {
        const char* what;
        std::string path;
        int status;
    };
    const Case cases[] = {
        {"no class code", "/api/words", 403},
        {"a wrong class code", "/api/words?class=wrong000", 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = client().Get(c.path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->body.find("word,"), std::string::npos);
    }
    auto sent = client().Post("/api/words?class=" + std::string(kClassCode), "x", "text/plain");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 405);
}

TEST_F(WordListServerTest, EachUploadIsKeptWithTheRecordOfItsList) {
    struct Case {
        const char* what;
        std::string login;
        std::string query;
        std::string digest;
        std::string title;
        bool builtIn;
    };
    const Case cases[] = {
        {"the served list", "ANNA", "&list=" + served.list.digest, served.list.digest,
         "Unit 4: people and jobs", false},
        {"the built-in list by its digest", "BORIS", "&list=" + builtInWordListDigest(),
         builtInWordListDigest(), std::string(kBuiltInListTitle), true},
        // An older page names no list: it teaches the built-in words.
        {"no list named", "CLARA", "", builtInWordListDigest(), std::string(kBuiltInListTitle),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = scoreFile(c.login, "OPE", 5);
        auto result = upload(file, c.query);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 201) << result->body;
        const SaveRecordRead read = readSaveRecord(fileContent(recordOf(file)));
        ASSERT_TRUE(read.ok()) << read.problem;
        const SaveRecord& record = read.record;
        EXPECT_EQ(record.scoreFileName, scoreFileNameOnDisk(file));
        EXPECT_EQ(record.scoreFileDigest, sha256Digest(file));
        EXPECT_EQ(record.list.digest, c.digest);
        EXPECT_EQ(record.list.title, c.title);
        EXPECT_EQ(record.list.builtIn, c.builtIn);
        EXPECT_EQ(record.display, "browser");
        EXPECT_EQ(record.sender, "127.0.0.1");
        EXPECT_EQ(record.arrivedAt.size(), std::string("2026-12-25T09:41:56+01:00").size())
            << record.arrivedAt;
    }
}

TEST_F(WordListServerTest, AnUploadOfAListTheServerDoesNotTeachIsRefusedAndNothingKept) {
    const std::string file = scoreFile("DORA", "OPE", 5);
    const std::string otherList = sha256Digest(listBytes + "changed");
    const std::string queries[] = {"&list=" + otherList, "&list=", "&list=sha256:unit4"};
    for (const std::string& query : queries) {
        SCOPED_TRACE(query);
        auto result = upload(file, query);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 409);
        EXPECT_NE(result->body.find("word list the class server does not teach"), std::string::npos)
            << result->body;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / scoreFileNameOnDisk(file)));
    EXPECT_FALSE(std::filesystem::exists(recordOf(file)));
}

TEST(WordListServer, WithoutAListThePageIsToldToKeepTheBuiltInWords) {
    ServerFixture fixture;
    fixture.start();
    auto result = fixture.client().Get("/api/words?class=" + std::string(kClassCode));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
}

TEST(WordListServer, AListThatCannotBeTaughtIsNeverServed) {
    const std::string bad =
        "word,root,affix,affix kind,word class,second class,hint\r\n"
        "REDO,DO,RE,prefix,verb,,#\r\n"
        "ODD,O,D,sideways,verb,,#\r\n";
    const ServedWordListRead read = checkServedWordList(bad, "bad.csv");
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.list.bytes.empty());
    EXPECT_NE(read.report.find("bad.csv:3: "), std::string::npos) << read.report;
    EXPECT_NE(read.report.find("cannot be taught"), std::string::npos) << read.report;
}

}  // namespace
}  // namespace talmiro::testing
