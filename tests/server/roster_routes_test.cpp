// The class server's roster, driven by real HTTP clients over loopback: the teacher's import
// behind the sign-in and the same-origin check, the student's list of names and PIN, and
// uploads the roster takes or refuses.
#include "server/roster_routes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "records/save_record.h"
#include "server/roster_pages.h"
#include "server_fixture.h"

namespace talmiro::testing {
namespace {

// Drives the roster's routes of a ServerFixture server over HTTP. A teacher's import takes two
// requests: /report/roster checks a file and answers with a page, and /report/roster/apply takes
// that page's hidden fields back and changes the roster. RosterServerTest signs in once and keeps
// the cookie, and its helpers wrap both steps and the students' requests, which carry the class
// code and no cookie. Tests that restart the server or bring their own roster storage build a
// ServerFixture themselves and fill its settings before start().
const std::string kRoster =
    "display name,login name,section,pin\r\n"
    "Maria Lopez,MARIA,OPA,4821\r\n"
    "Tom Ng,TOM,OPA,\r\n"
    "Ann Lee,ANN,OPB,\r\n";

struct RosterServerTest : ::testing::Test, ServerFixture {
    std::string cookie;

    void SetUp() override {
        start();
        auto result = client().Post("/report/sign-in", "code=" + std::string(kTeacherCode),
                                    "application/x-www-form-urlencoded");
        ASSERT_TRUE(result);
        const std::string setCookie = result->get_header_value("Set-Cookie");
        // Cuts off the attributes after the first ';', which a client does not send back. Without
        // a ';' find() gives npos and the whole text is kept.
        cookie = setCookie.substr(0, setCookie.find(';'));
    }

    httplib::Headers headers(bool signedIn = true, const std::string& origin = "") {
        httplib::Headers h;
        if (signedIn) {
            h.emplace("Cookie", cookie);
        }
        // An empty origin sends no Origin header at all, which is another case for the server than
        // a wrong one.
        if (!origin.empty()) {
            h.emplace("Origin", origin);
        }
        return h;
    }
    // The first step of an import: posts the bytes as the file part "roster" of a multipart form
    // and gets the summary or the problems, with the roster left as it is.
    httplib::Result send(const std::string& bytes, bool signedIn = true,
                         const std::string& origin = "") {
        const httplib::MultipartFormDataItems items = {{"roster", bytes, "class.csv", "text/csv"}};
        return client().Post("/report/roster", headers(signedIn, origin), items);
    }
    // The hidden field `name` of the page's apply form.
    static std::string formField(const std::string& page, const std::string& name) {
        const std::string marker = "name=\"" + name + "\" value=\"";
        const std::size_t at = page.find(marker);
        if (at == std::string::npos) {
            return "";
        }
        const std::size_t begin = at + marker.size();
        // The value runs to the next quote, so it must hold none itself, as the hex of the content
        // field does.
        return page.substr(begin, page.find('"', begin) - begin);
    }
    // The second step: posts the three hidden fields back as the page's form would. file is the
    // digest of the checked file, content its bytes in hex, and roster ties the summary to the
    // roster it was compared with. A page without the fields posts empty values.
    httplib::Result apply(const std::string& checkedPage, bool signedIn = true,
                          const std::string& origin = "") {
        return client().Post("/report/roster/apply", headers(signedIn, origin),
                             "file=" + formField(checkedPage, "file") +
                                 "&roster=" + formField(checkedPage, "roster") +
                                 "&content=" + formField(checkedPage, "content"),
                             "application/x-www-form-urlencoded");
    }
    // Both steps in turn, each of which must answer 200. A fatal failure ends this helper but not
    // the test that called it.
    void importRoster(const std::string& bytes) {
        auto checked = send(bytes);
        ASSERT_TRUE(checked);
        ASSERT_EQ(checked->status, 200) << checked->body;
        auto applied = apply(checked->body);
        ASSERT_TRUE(applied);
        ASSERT_EQ(applied->status, 200) << applied->body;
    }
    std::string names() {
        auto result = client().Get("/api/roster?class=" + std::string(kClassCode));
        EXPECT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        return result->body;
    }
    // What picking a name sends: 204 accepts the student, 403 refuses and 429 asks to wait. The
    // values go into the body unescaped, so a caller gives plain letters and digits.
    httplib::Result pick(const std::string& login, const std::string& section,
                         const std::string& pin) {
        return client().Post("/api/roster?class=" + std::string(kClassCode),
                             "login=" + login + "&section=" + section + "&pin=" + pin,
                             "application/x-www-form-urlencoded");
    }
    // query is put straight after the upload path, so callers begin it with '&', as in
    // "&pin=4821".
    httplib::Result upload(const std::string& file, const std::string& query = "") {
        return client().Post(uploadPath() + query, file, "application/octet-stream");
    }
    bool stored(const std::string& file) {
        return std::filesystem::exists(folder.path() / scoreFileNameOnDisk(file));
    }
};

TEST_F(RosterServerTest, TheTeachersRoutesWantTheSignInAndThisSitesPages) {
    importRoster(kRoster);
    const std::string before = names();
    // A checked page made while properly signed in, so a refused apply below can come only from
    // the cookie or the origin. The extra student Cy would show in names() if one went through.
    auto checked = send(kRoster + "Cy Diaz,CY,OPC,\r\n");
    ASSERT_EQ(checked->status, 200);
    struct Case {
        const char* what;
        bool signedIn;
        std::string origin;
    };
    const Case cases[] = {
        {"no teacher's cookie", false, ""},
        {"the cookie, from a page of another site", true, "http://evil.example"},
        {"the cookie, from another port of this host", true, "http://127.0.0.1:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The page is asked for only without a cookie: these headers carry no Origin, so the
        // signed-in cases would get it.
        if (c.origin.empty()) {
            auto page = client().Get("/report/roster", headers(c.signedIn));
            ASSERT_TRUE(page);
            EXPECT_EQ(page->status, 403);
            EXPECT_EQ(page->body.find("MARIA"), std::string::npos);
        }
        auto sent = send(kRoster, c.signedIn, c.origin);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->status, 403);
        EXPECT_EQ(sent->body.find("added"), std::string::npos);
        auto applied = apply(checked->body, c.signedIn, c.origin);
        ASSERT_TRUE(applied);
        EXPECT_EQ(applied->status, 403);
    }
    EXPECT_EQ(names(), before);
    // This site's own form, signed in.
    EXPECT_EQ(apply(checked->body, true, "http://127.0.0.1:" + std::to_string(port()))->status,
              200);
    // The same page that was refused three times is applied now, which shows that its fields were
    // good all along.
    EXPECT_NE(names().find("\"CY\""), std::string::npos);
}

TEST_F(RosterServerTest, TheSummaryComesFirstAndTheFilePreviewedIsTheOneApplied) {
    auto report = client().Get("/report/", headers());
    ASSERT_TRUE(report);
    EXPECT_NE(report->body.find("<a href=\"/report/roster\">"), std::string::npos);
    importRoster(kRoster);
    auto page = client().Get("/report/roster", headers());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("3 students on the roster"), std::string::npos) << page->body;
    EXPECT_EQ(page->body.find("4821"), std::string::npos);

    // Against kRoster, Maria's name gains accents, Tom stays and Ann is left out: 0 added, 1
    // changed, 1 removed, 1 unchanged.
    const std::string next =
        "display name,login name,section,pin\r\n"
        "María López,MARIA,OPA,4821\r\n"
        "Tom Ng,TOM,OPA,\r\n";
    auto checked = send(next);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->status, 200);
    EXPECT_NE(checked->body.find("0 students added, 1 changed, 1 removed, 1 unchanged."),
              std::string::npos)
        << checked->body;
    EXPECT_NE(checked->body.find("display name (was Maria Lopez)"), std::string::npos);
    // Seen, not applied.
    EXPECT_NE(names().find("Maria Lopez"), std::string::npos);

    // Another file than the one checked is refused: a digest the checked file does not have,
    // or a file changed on its way back.
    const std::string another = next + "Eve,EVE,OPA,\r\n";
    for (const auto& [file, content] :
         {std::pair{sha256Digest(another), formField(checked->body, "content")},
          std::pair{formField(checked->body, "file"), hexOf(another)},
          std::pair{formField(checked->body, "file"), std::string("zz")},
          std::pair{formField(checked->body, "file"), std::string()}}) {
        // The roster field is the right one in all four tries, so 409 comes from file and content
        // not fitting: the digest of another file, another file under the checked digest, text
        // that is not hex, and no content.
        auto forged =
            client().Post("/report/roster/apply", headers(),
                          "file=" + file + "&roster=" + formField(checked->body, "roster") +
                              "&content=" + content,
                          "application/x-www-form-urlencoded");
        EXPECT_EQ(forged->status, 409) << content;
    }
    // A roster changed since the summary was made: the summary no longer says what applying
    // would do.
    auto other = send(kRoster + "Cy Diaz,CY,OPC,\r\n");
    // Applying Cy's file first changes the roster under the earlier summary, whose own fields are
    // untouched.
    ASSERT_EQ(apply(other->body)->status, 200);
    auto stale = apply(checked->body);
    EXPECT_EQ(stale->status, 409);
    EXPECT_NE(stale->body.find("has changed since"), std::string::npos);
    EXPECT_NE(names().find("\"CY\""), std::string::npos);
}

// The apply form carries the file it names, so a server that did not check it (another server
// of the district's database, or this one after a restart) applies exactly what was shown.
TEST(RosterServer, AFileCheckedOnOneServerIsAppliedByAnother) {
    ServerFixture fixture;
    // The roster storage is held in the fixture's settings, so the test can read it at the end,
    // whichever server wrote to it.
    fixture.settings.roster = memoryRosterServices();
    // Signs in again at each call, so the apply goes out with a cookie from the server then
    // running.
    const auto signIn = [&fixture] {
        auto result = fixture.client().Post("/report/sign-in", "code=" + std::string(kTeacherCode),
                                            "application/x-www-form-urlencoded");
        const std::string setCookie = result ? result->get_header_value("Set-Cookie") : "";
        return httplib::Headers{{"Cookie", setCookie.substr(0, setCookie.find(';'))}};
    };
    fixture.start();
    auto checked = fixture.client().Post(
        "/report/roster", signIn(),
        httplib::MultipartFormDataItems{{"roster", kRoster, "class.csv", "text/csv"}});
    ASSERT_EQ(checked->status, 200) << checked->body;
    // Besides a fresh sign-in, the three hidden fields are all that the test carries over from the
    // first server to the second.
    fixture.stop();
    fixture.start();
    auto applied = fixture.client().Post(
        "/report/roster/apply", signIn(),
        "file=" + RosterServerTest::formField(checked->body, "file") +
            "&roster=" + RosterServerTest::formField(checked->body, "roster") +
            "&content=" + RosterServerTest::formField(checked->body, "content"),
        "application/x-www-form-urlencoded");
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->status, 200) << applied->body;
    // Reads class 1 from the storage itself, the id that the fake storage below is called with
    // too.
    EXPECT_EQ(fixture.settings.roster.roster(1).size(), 3u);
}

TEST(RosterPages, HexCarriesEveryByteAndRefusesWhatIsNotHex) {
    // The length is given because the zero byte in the middle would end a plain literal: a, CR,
    // LF, 0, 0xFF, 0x7F, a quote and < make 8 bytes, or 16 hex digits.
    const std::string bytes("a\r\n\0\xff\x7f\"<", 8);
    EXPECT_EQ(hexOf(bytes), "610d0a00ff7f223c");
    EXPECT_EQ(bytesOfHex(hexOf(bytes)), bytes);
    EXPECT_EQ(bytesOfHex(""), std::string());
    // An odd number of digits, a letter past f, a capital, a blank and a percent sign: only small
    // hex digits in pairs are taken, so the same bytes have one spelling.
    for (const char* bad : {"6", "6g", "6A", "61 0d", "%61"}) {
        EXPECT_EQ(bytesOfHex(bad), std::nullopt) << bad;
    }
}

TEST_F(RosterServerTest, ABadFileShowsItsLinesAndChangesNothing) {
    importRoster(kRoster);
    const std::string before = names();
    auto checked =
        send("display name,login name,section\r\nBo,BO,OPZ\r\nCy,CY,OPA\r\nCy,CY,OPA\r\n");
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->status, 422);
    EXPECT_NE(checked->body.find("2: the section &#39;OPZ&#39; is none of"), std::string::npos)
        << checked->body;
    EXPECT_NE(checked->body.find("4: CY (OPA) is on line 3 already"), std::string::npos);
    EXPECT_EQ(checked->body.find("Apply these changes"), std::string::npos);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(send("")->status, 422);
    // A form without the file is a bad request, 400, whereas an empty file was read and found to
    // have a problem, 422.
    auto noFile =
        client().Post("/report/roster", headers(), "roster=x", "application/x-www-form-urlencoded");
    EXPECT_EQ(noFile->status, 400);
}

TEST_F(RosterServerTest, ThePageGetsTheClassNamesAndWhetherAPinIsAskedNeverAPin) {
    EXPECT_EQ(names(), "{\"names\":[]}");  // no roster: the students type their login
    importRoster(kRoster);
    // Matching the whole text fixes the order, which is the file's, and leaves no room for a PIN:
    // each student has only true or false.
    EXPECT_EQ(names(),
              "{\"names\":[{\"name\":\"Maria Lopez\",\"login\":\"MARIA\",\"section\":\"OPA\","
              "\"pin\":true},{\"name\":\"Tom Ng\",\"login\":\"TOM\",\"section\":\"OPA\","
              "\"pin\":false},{\"name\":\"Ann Lee\",\"login\":\"ANN\",\"section\":\"OPB\","
              "\"pin\":false}]}");
    for (const std::string path : {"/api/roster", "/api/roster?class=wrong000"}) {
        SCOPED_TRACE(path);
        auto result = client().Get(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 403);
        EXPECT_EQ(result->body.find("MARIA"), std::string::npos);
    }
}

TEST_F(RosterServerTest, AStudentsPinIsCheckedAndGuessesAreBraked) {
    importRoster(kRoster);
    struct Case {
        const char* what;
        std::string login;
        std::string section;
        std::string pin;
        int status;
    };
    const Case cases[] = {
        {"the right PIN", "MARIA", "OPA", "4821", 204},
        {"a student without a PIN", "TOM", "OPA", "", 204},
        {"a wrong PIN", "MARIA", "OPA", "4822", 403},
        {"no PIN", "MARIA", "OPA", "", 403},
        {"a name not on the roster", "EVE", "OPA", "", 403},
        {"a name in another section", "TOM", "OPB", "", 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = pick(c.login, c.section, c.pin);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << result->body;
    }
    // Maria's third miss is still answered with the reason, so the brake leaves room for a few
    // slips.
    EXPECT_NE(pick("MARIA", "OPA", "1")->body.find("that is not the PIN of MARIA (OPA)"),
              std::string::npos);
    // A run of guesses waits, even with the right PIN; another student is not held up.
    for (int i = 0; i < 5; ++i) {
        // With the three misses above this makes eight for Maria. The answers are not checked, as
        // the brake may set in before the loop ends.
        pick("MARIA", "OPA", "0000");
    }
    EXPECT_EQ(pick("MARIA", "OPA", "4821")->status, 429);
    EXPECT_EQ(pick("TOM", "OPA", "")->status, 204);
}

TEST_F(RosterServerTest, AnUploadIsTakenOnlyFromTheRosterAndWithItsPin) {
    // Without a roster, any typed login is taken, as before.
    const std::string typed = scoreFile("ZED", "OPD", 3);
    EXPECT_EQ(upload(typed)->status, 201);
    importRoster(kRoster);
    struct Case {
        const char* what;
        std::string file;
        std::string query;
        int status;
    };
    const Case cases[] = {
        {"a login not on the roster", scoreFile("EVE", "OPA", 4), "", 403},
        {"a roster login in another section", scoreFile("ANN", "OPA", 4), "", 403},
        {"a wrong PIN", scoreFile("MARIA", "OPA", 4), "&pin=1111", 403},
        {"no PIN where one is asked", scoreFile("MARIA", "OPA", 5), "", 403},
        {"the right PIN", scoreFile("MARIA", "OPA", 6), "&pin=4821", 201},
        {"a student without a PIN", scoreFile("TOM", "OPA", 7), "", 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = upload(c.file, c.query);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << result->body;
        // A file of that name is not enough, since a login's files can share one name on disk: the
        // bytes must be this upload's as well. The comparison works both ways, so a refused file
        // must not be there.
        EXPECT_EQ(
            stored(c.file) && fileContent(folder.path() / scoreFileNameOnDisk(c.file)) == c.file,
            c.status == 201);
    }
    auto refused = upload(scoreFile("EVE", "OPA", 4));
    EXPECT_NE(refused->body.find("EVE (OPA) is not on the class's roster"), std::string::npos);
    // Not a score file at all: the server's own check answers.
    EXPECT_EQ(upload("not a score file")->status, 400);
}

TEST(RosterServerFake, AStorageThatCannotKeepTheRosterLeavesTheClassItsOwn) {
    ServerFixture fixture;
    int replaced = 0;
    RosterServices fake;
    fake.roster = [](std::int64_t) {
        // Tom alone is on this roster, so importing the three students of kRoster means 2 added
        // and 1 unchanged.
        return std::vector<RosterEntry>{{"Tom Ng", "TOM", "OPA", "", "", false}};
    };
    // Returns the problem as text, where an empty string would mean that the roster was kept, and
    // counts the calls.
    fake.replaceRoster = [&replaced](std::int64_t classId, const std::vector<RosterEntry>&) {
        EXPECT_EQ(classId, 1);
        ++replaced;
        return std::string("the disk is full");
    };
    fake.pinMatches = [](std::int64_t, const std::string&, const std::string&, const std::string&) {
        return true;
    };
    fixture.settings.roster = fake;
    fixture.start();
    auto signIn = fixture.client().Post("/report/sign-in", "code=" + std::string(kTeacherCode),
                                        "application/x-www-form-urlencoded");
    const std::string setCookie = signIn->get_header_value("Set-Cookie");
    const httplib::Headers headers = {{"Cookie", setCookie.substr(0, setCookie.find(';'))}};
    auto checked = fixture.client().Post(
        "/report/roster", headers,
        httplib::MultipartFormDataItems{{"roster", kRoster, "class.csv", "text/csv"}});
    ASSERT_EQ(checked->status, 200) << checked->body;
    // Compared with the roster the storage hands back.
    EXPECT_NE(checked->body.find("2 students added, 0 changed, 0 removed, 1 unchanged."),
              std::string::npos)
        << checked->body;
    const auto field = [&](const std::string& name) {
        const std::string marker = "name=\"" + name + "\" value=\"";
        const std::size_t begin = checked->body.find(marker) + marker.size();
        return checked->body.substr(begin, checked->body.find('"', begin) - begin);
    };
    auto applied = fixture.client().Post(
        "/report/roster/apply", headers,
        "file=" + field("file") + "&roster=" + field("roster") + "&content=" + field("content"),
        "application/x-www-form-urlencoded");
    // The storage failed and not the request, hence 500, and its reason goes to the teacher's page
    // as well as to the log.
    EXPECT_EQ(applied->status, 500);
    EXPECT_NE(applied->body.find("the disk is full"), std::string::npos);
    EXPECT_EQ(replaced, 1);
    EXPECT_NE(fixture.log().find("the teacher's roster could not be kept: the disk is full"),
              std::string::npos);
}

}  // namespace
}  // namespace talmiro::testing
