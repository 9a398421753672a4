// The roster file as a teacher's spreadsheet saves it, and the summary of what importing it
// changes.
#include "server/roster_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talmiro {
namespace {

const std::string kHeader = "display name,login name,section\r\n";

TEST(RosterFile, ReadsTheSpreadsheetsWaysOfSavingItInto) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The cases spell the same two students, so one set of checks serves them all. Ng, Tom needs
    // quotes only where the comma separates cells. The byte-order mark is a literal of its own
    // because a hex escape takes in every hex digit after it, and the D of Display is one.
    const Case cases[] = {
        {"commas, CR LF", kHeader + "Maria Lopez,MARIA,OPA\r\n\"Ng, Tom\",TOM,OPB\r\n"},
        {"semicolons, LF, a byte-order mark",
         "\xEF\xBB\xBF"
         "Display Name;Login Name;Section\nMaria Lopez;MARIA;OPA\nNg, Tom;TOM;OPB\n"},
        {"tabs, columns in another order and case, blank lines",
         "SECTION\tlogin_name\tDisplay-Name\n\nOPA\tMARIA\tMaria Lopez\nOPB\tTOM\tNg, Tom"},
        {"quoted cells, blanks around plain cells",
         kHeader + "\"Maria Lopez\", MARIA ,OPA\r\n\"Ng, Tom\",\"TOM\",OPB\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RosterFileRead read = readRosterFile(c.bytes);
        ASSERT_TRUE(read.ok()) << rosterLines(read.problems);
        // Stops the test before entries[0] and entries[1] are read from a shorter list.
        ASSERT_EQ(read.entries.size(), 2u);
        EXPECT_EQ(read.entries[0].displayName, "Maria Lopez");
        EXPECT_EQ(read.entries[0].loginName, "MARIA");
        EXPECT_EQ(read.entries[0].section, "OPA");
        EXPECT_EQ(read.entries[1].displayName, "Ng, Tom");
        EXPECT_EQ(read.entries[1].loginName, "TOM");
        EXPECT_EQ(read.entries[1].section, "OPB");
    }
}

TEST(RosterFile, TakesTheOptionalColumnsAndTheLoginsCharacters) {
    const RosterFileRead read = readRosterFile(
        "PIN,External ID,Display name,Login name,Section\n"
        "4821,S-1001,José Martín,JOSÉ M,OPC\n"
        ",,Ann Lee,A.LEE-2,OPF\n");
    ASSERT_TRUE(read.ok()) << rosterLines(read.problems);
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].loginName, "JOSÉ M");  // a blank inside is typed as it is
    EXPECT_EQ(read.entries[0].externalId, "S-1001");
    EXPECT_EQ(read.entries[0].pin, "4821");
    EXPECT_TRUE(read.entries[0].hasPin);
    EXPECT_EQ(read.entries[1].pin, "");
    EXPECT_FALSE(read.entries[1].hasPin);
}

// Each file is refused whole: no entry is taken, and the problem names the file's own line.
TEST(RosterFile, RefusesABadFileWholeWithItsLine) {
    struct Case {
        const char* what;
        std::string bytes;
        // Only the start of the printed problems, beginning with the roster file's line, so a case
        // need not spell out the whole message.
        std::string firstProblem;
    };
    const Case cases[] = {
        {"missing column", "display name,section\nMaria,OPA\n",
         "1: the header row has no column login name"},
        {"unknown column (a misspelt PIN would drop every PIN)",
         "display name,login name,section,pins\nMaria,MARIA,OPA,1234\n",
         "1: unknown column 'pins'"},
        {"a column twice", "name,display name,login name,section\nM,Maria,MARIA,OPA\n",
         "1: the column 'display name' is named twice"},
        {"duplicate login in one section",
         kHeader + "Maria Lopez,MARIA,OPA\nTom,TOM,OPA\nMaria Ruiz,MARIA,OPA\n",
         "4: MARIA (OPA) is on line 2 already"},
        {"bad section", kHeader + "Maria,MARIA,OPA\nTom,TOM,OPG\n",
         "3: the section 'OPG' is none of OPA"},
        {"section in small letters", kHeader + "Tom,TOM,opb\n",
         "2: the section 'opb' is written OPB in the lesson"},
        {"no section", kHeader + "Tom,TOM,\n", "2: no section"},
        {"login in small letters", kHeader + "Tom,Tom,OPA\n",
         "2: the login name 'Tom' has small letters: the lesson's logins are in capitals (TOM)"},
        {"login longer than the login keeps", kHeader + "Maria,MARIANNE1,OPA\n",
         "2: the login name 'MARIANNE1' is longer than 8 characters"},
        {"login with a comma, which ends the typed reply", kHeader + "Tom,\"NG,TOM\",OPA\n",
         "2: the login name 'NG,TOM' holds ','"},
        {"login with a character the screen lacks", kHeader + "Zoë,ZOË,OPA\n",
         "2: the login name 'ZOË' holds 'Ë'"},
        {"no login", kHeader + "Tom,,OPA\n", "2: no login name"},
        {"no display name", kHeader + ",TOM,OPA\n", "2: no display name"},
        {"bad PIN", "display name,login name,section,pin\nTom,TOM,OPA,12 4\n",
         "2: a PIN is 3 to 12 letters or digits"},
        {"a line break in a cell", kHeader + "\"Tom\nNg\",TOM,OPA\n",
         "2: a cell holds a line break"},
        {"a quote never closed", kHeader + "Tom,TOM,OPA\n\"Ann,ANN,OPA\n",
         "3: a quoted cell starts here and is never closed"},
        {"more cells than columns", kHeader + "Tom,TOM,OPA,extra\n",
         "2: the row has more cells than the header row has columns"},
        {"non-UTF-8 (Latin-1 saved)", kHeader + "Tom,TOM,OPA\nJos\xE9,JOSE,OPA\n",
         "3: the file is not UTF-8 text (byte 0xE9): save the roster with the encoding UTF-8"},
        {"UTF-16",
         std::string("\xFF\xFE"
                     "d\0i\0",
                     6),
         "1: the file is UTF-16 text"},
        {"a workbook", std::string("PK\x03\x04rest", 8), "1: this is a spreadsheet workbook"},
        {"empty file", "", "1: the file is empty"},
        {"blank file", "\xEF\xBB\xBF \r\n\r\n", "1: the file is empty"},
        {"a header and no student", kHeader + "\r\n",
         "1: the header row is followed by no student"},
        {"over the size limit", kHeader + std::string(kMaxRosterFileBytes, 'x'),
         "1: the file is larger than 256 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RosterFileRead read = readRosterFile(c.bytes);
        EXPECT_FALSE(read.ok());
        EXPECT_TRUE(read.entries.empty());
        const std::string lines = rosterLines(read.problems);
        // rfind from position 0 can match only at the very start, so 0 means the text begins with
        // firstProblem, and a match further down counts as a failure.
        EXPECT_EQ(lines.rfind(c.firstProblem, 0), 0u) << lines;
    }
}

TEST(RosterFile, SaysEveryBadRowNotOnlyTheFirst) {
    const RosterFileRead read =
        readRosterFile(kHeader + "Tom,TOM,OPX\nAnn,ANN,OPA\nBea,bea,OPA\n,CY,OPA\n");
    EXPECT_EQ(rosterLines(read.problems),
              "2: the section 'OPX' is none of OPA, OPB, OPC, OPD, OPE and OPF\n"
              "4: the login name 'bea' has small letters: the lesson's logins are in capitals "
              "(BEA)\n"
              "5: no display name: the page shows it for the student to pick\n");
}

TEST(RosterFile, WarnsOfTwoStudentsWhoseScoreFilesShareAName) {
    // The score file keeps five letters of the login: MARIA and MARIANNE of one section write
    // the same file; in another section they do not.
    const RosterFileRead read = readRosterFile(
        kHeader + "Maria,MARIA,OPA\nMarianne,MARIANNE,OPA\nMarianne B,MARIANNE,OPB\n");
    // A shared score file name is a warning and not a problem: the read stays ok and keeps all
    // three entries.
    ASSERT_TRUE(read.ok()) << rosterLines(read.problems);
    EXPECT_EQ(read.entries.size(), 3u);
    ASSERT_EQ(read.warnings.size(), 1u);
    EXPECT_EQ(read.warnings[0].line, 3);
    // The name is put together from the last letter of OPA and the five letters MARIA, which
    // MARIANNE is cut to.
    EXPECT_NE(read.warnings[0].message.find("!AMARIA.KVL"), std::string::npos);
}

// Builds an entry of the roster as it stands before an import. The PIN text stays empty and only
// the flag says whether there is one, so the tests compare having a PIN and not its digits.
RosterEntry kept(std::string display, std::string login, std::string section, bool pin = false,
                 std::string id = "") {
    RosterEntry entry{
        std::move(display), std::move(login), std::move(section), std::move(id), "", pin};
    return entry;
}

TEST(RosterChanges, AReimportShowsExactlyTheNameChangedAndTheStudentRemoved) {
    const std::vector<RosterEntry> current = {
        kept("Maria Lopez", "MARIA", "OPA"), kept("Tom Ng", "TOM", "OPA"),
        kept("Ann Lee", "ANN", "OPB"), kept("Bea Cruz", "BEA", "OPB")};
    // Against current, Maria's name gains an accent, Ann's row is left out, and Tom and Bea stay
    // as they are: 0 added, 1 changed, 1 removed, 2 unchanged.
    const RosterFileRead read = readRosterFile(kHeader +
                                               "Maria López,MARIA,OPA\n"
                                               "Tom Ng,TOM,OPA\n"
                                               "Bea Cruz,BEA,OPB\n");
    ASSERT_TRUE(read.ok());
    const RosterChanges changes = rosterChanges(current, read.entries);
    EXPECT_TRUE(changes.added.empty());
    ASSERT_EQ(changes.changed.size(), 1u);
    EXPECT_EQ(changes.changed[0].before.displayName, "Maria Lopez");
    EXPECT_EQ(changes.changed[0].after.displayName, "Maria López");
    EXPECT_EQ(changes.changed[0].fields, std::vector<std::string>{"display name"});
    ASSERT_EQ(changes.removed.size(), 1u);
    EXPECT_EQ(changes.removed[0].loginName, "ANN");
    EXPECT_EQ(changes.unchanged, 2u);
}

TEST(RosterChanges, AStudentIsTheSameByLoginAndSection) {
    const std::vector<RosterEntry> current = {kept("Tom Ng", "TOM", "OPA", true, "S1"),
                                              kept("Ann Lee", "ANN", "OPA")};
    const RosterFileRead read = readRosterFile(
        "display name,login name,section,external id,pin\n"
        "Tom Ng,TOM,OPB,S1,\n"      // another section: another student
        "Ann Lee,ANN,OPA,S2,999\n"  // a PIN and an ID given
        "Cy Diaz,CY,OPA,,\n");
    ASSERT_TRUE(read.ok()) << rosterLines(read.problems);
    const RosterChanges changes = rosterChanges(current, read.entries);
    ASSERT_EQ(changes.added.size(), 2u);
    // Tom's row keeps his name and the ID S1, yet in OPB he counts as added and his OPA entry as
    // removed, so the external ID does not join the two.
    EXPECT_EQ(changes.added[0].loginName + changes.added[0].section, "TOMOPB");
    EXPECT_EQ(changes.added[1].loginName, "CY");
    ASSERT_EQ(changes.changed.size(), 1u);
    // Ann goes from no ID and no PIN to S2 and 999, and only the fields that differ are listed.
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(changes.changed[0].fields, (std::vector<std::string>{"external ID", "PIN"}));
    ASSERT_EQ(changes.removed.size(), 1u);
    EXPECT_EQ(changes.removed[0].section, "OPA");
    EXPECT_EQ(changes.unchanged, 0u);
}

}  // namespace
}  // namespace talmiro
