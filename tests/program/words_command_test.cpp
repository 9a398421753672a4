// `talmiro words check|export|show` over real files in a fresh folder.
#include "program/words_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program/options.h"
#include "records/temp_directory.h"

namespace talmiro::testing {
namespace {

const std::string kHeader = "word,root,affix,affix kind,word class,second class,hint\n";
const std::string kGoodRow = "SAYING,SAY,ING,suffix,verb,noun,ING makes the -ing form.\n";

// Replaces a file of the same name, so a loop can reuse one name for all its cases.
void writeFile(const std::string& name, const std::string& bytes) {
    // Binary mode keeps NUL, CR and non-UTF-8 bytes as given. The unnamed stream is destroyed at
    // the end of this statement, which flushes and closes the file before a command opens it.
    std::ofstream(name, std::ios::binary) << bytes;
}

// Binary again, so the CRs of an exported file survive the comparison. A file that cannot be
// opened reads as an empty string, not as a failure here.
std::string readBack(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
    // The tests expect 0 for success, warnings included; 1 for a list with errors or a refused
    // export; 2 for a bad command line or a file that cannot be read.
    int status;
    std::string out;
    std::string errors;
};

// Runs the command in this process with the arguments that follow `words`. The two streams are
// kept apart because the tests check which of them a message goes to.
Outcome words(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream errors;
    const int status = runWordsCommand(arguments, out, errors);
    return {status, out.str(), errors.str()};
}

// Every one is refused whole, with the line that says where and why.
TEST(WordsCheck, EveryBadFileGetsItsLineAndStatusOne) {
    TempDirectory dir;
    std::string hundredAndOne = kHeader;
    for (int i = 1; i <= 101; ++i) {
        hundredAndOne += "W" + std::to_string(i) + ",R,A,suffix,noun,,h\n";
    }
    // The name of the case goes into the trace and the bytes into bad.csv. As just the start of a
    // line is compared, an expectation may stop early, as the one for second class "6" does after
    // "is none of".
    struct Case {
        const char* what;
        std::string bytes;
        std::string line;  // the start of the expected line
    };
    const std::vector<Case> cases{
        {"a missing column", "word,root,affix,affix kind,word class,second class\nA,x,x,0,1,\n",
         "bad.csv:1: the header row has no column \"hint\""},
        {"an unknown column", "word,root,affix,affix kind,word class,second class,hint,wrod\n",
         "bad.csv:1: unknown column \"wrod\" (the columns are word, root, affix, affix kind, "
         "word class, second class, hint and title)"},
        {"a column twice", kHeader.substr(0, kHeader.size() - 1) + ",Hint\n" + kGoodRow,
         "bad.csv:1: the column \"hint\" is named twice"},
        {"a bad kind", kHeader + kGoodRow + "UNHAPPY,HAPPY,UN,prefx,adjective,,h\n",
         "bad.csv:3: affix kind \"prefx\" is none of prefix, suffix and neither (or 1, 2, 0)"},
        {"a bad class", kHeader + "UNHAPPY,HAPPY,UN,prefix,nown,,h\n",
         "bad.csv:2: word class \"nown\" is none of verb, noun, adjective, adverb and "
         "preposition (or 1 to 5)"},
        {"a bad second class", kHeader + "UNHAPPY,HAPPY,UN,prefix,3,6,h\n",
         "bad.csv:2: second class \"6\" is none of"},
        {"a prefix word without its root", kHeader + "UNHAPPY,,UN,prefix,3,,h\n",
         "bad.csv:2: a prefix word needs both its root and its affix"},
        {"101 words", hundredAndOne, "bad.csv:102: word 101: a list holds at most 100 words"},
        {"an empty file", "", "bad.csv:1: the file is empty"},
        {"a header and no words", kHeader + "\n,,,,,,\n", "bad.csv:1: the list has no words"},
        {"the sentinel as a word", kHeader + "EOF,x,x,neither,noun,,h\n",
         "bad.csv:2: the word EOF cannot be taught"},
        {"a letter outside the PC character set", kHeader + kGoodRow + "WŁOSY,x,x,0,2,,h\n",
         "bad.csv:3: word: character 2, 'Ł' (U+0141), is not in the PC character set"},
        {"a hint of 6 lines", kHeader + "SAYING,SAY,ING,suffix,verb,,1#2#3#4#5#6\n",
         "bad.csv:2: the hint has 6 lines; the hint screen has room for 5"},
        {"a hint line of 40 columns",
         kHeader + "SAYING,SAY,ING,suffix,verb,,short#" + std::string(40, 'h') + "\n",
         "bad.csv:2: hint line 2 has 40 characters; a hint line has room for 39"},
        {"a root too long for its screen",
         kHeader + "SAYING," + std::string(25, 'R') + ",ING,suffix,verb,,h\n",
         "bad.csv:2: the word's parts with their \"+\", \"" + std::string(25, 'R') +
             "+ING\", have 29 characters; the word screen has room for 26"},
        {"a quoted cell never closed",
         kHeader + kGoodRow + "UNHAPPY,HAPPY,UN,prefix,3,,\"UN means not.\nkind\n",
         "bad.csv:3: a quoted cell starts here and is never closed"},
        {"text after a closing quote", kHeader + "\"SAY\"ING,SAY,ING,suffix,verb,,h\n",
         "bad.csv:2: text follows the closing quote of a cell"},
        {"more cells than columns", kHeader + "SAYING,SAY,ING,suffix,verb,,h,extra\n",
         "bad.csv:2: the row has more cells than the header row has columns"},
        {"a file that is not UTF-8", kHeader + kGoodRow + "CAF\xC9,x,x,0,2,,h\n",
         "bad.csv:3: the file is not UTF-8 text (byte 0xC9): save the list with the encoding "
         "UTF-8"},
        {"a UTF-16 file", std::string("\xFF\xFEw\0o\0r\0d\0", 10),
         "bad.csv:1: the file is UTF-16 text"},
        {"a binary file", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
         "bad.csv:3: the file holds NUL bytes, so it is not a text file"},
        {"a spreadsheet workbook", std::string("PK\x03\x04\x14\0\x06\0", 8),
         "bad.csv:1: this is a spreadsheet workbook, not a text file"},
        {"a file with NUL bytes", kHeader + kGoodRow + std::string("UN\0HAPPY,x,x,0,3,,h\n", 19),
         "bad.csv:3: the file holds NUL bytes"},
    };
    // The output is searched with a newline put before both it and the expected text. That ties
    // the match to the start of a line and still lets the very first line match.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("bad.csv", c.bytes);
        const Outcome checked = words({"check", "bad.csv"});
        EXPECT_EQ(checked.status, 1);
        // One of its lines, whole from its start.
        EXPECT_NE(("\n" + checked.out).find("\n" + c.line), std::string::npos) << checked.out;
        // The problems of a list that could be read are the result of `check`, so they belong on
        // the normal output and the error stream stays empty.
        EXPECT_EQ(checked.errors, "");
        // Nothing of it is taught.
        std::vector<std::string> items;
        std::string report;
        // The reader used for lessons must refuse the same bytes with the same line, so that
        // `check` and a lesson cannot disagree about a list.
        EXPECT_FALSE(readListForLesson("bad.csv", items, report));
        EXPECT_TRUE(items.empty());
        EXPECT_NE(report.find(c.line), std::string::npos) << report;
    }
}

TEST(WordsCheck, EveryProblemIsListedThenTheSummary) {
    TempDirectory dir;
    writeFile("list.csv",
              kHeader + "SAYING,SAY,ING,sufix,verb,,h\n" + kGoodRow + "CARE,x,x,neither,nown,,h\n");
    const Outcome checked = words({"check", "list.csv"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out,
              "list.csv:2: affix kind \"sufix\" is none of prefix, suffix and neither (or 1, 2, "
              "0)\n"
              "list.csv:3: warning: the word \"SAYING\" is given twice (first on line 2)\n"
              "list.csv:4: word class \"nown\" is none of verb, noun, adjective, adverb and "
              "preposition (or 1 to 5)\n"
              "3 words, 2 errors, 1 warning\n");

    // The same valid row twice gives a warning and nothing else, which must leave the status at 0.
    writeFile("good.csv", kHeader + kGoodRow + kGoodRow);
    const Outcome warned = words({"check", "good.csv"});
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.out,
              "good.csv:3: warning: the word \"SAYING\" is given twice (first on line 2)\n"
              "2 words, 0 errors, 1 warning\n");
}

TEST(WordsCommand, BadCommandLinesAndUnreadableFilesAreStatusTwo) {
    TempDirectory dir;
    // The type is written out because a bare list of brace lists gives the loop nothing to deduce
    // from. The first entry is a call with no arguments at all.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{},
                                               {"chek", "list.csv"},
                                               {"check"},
                                               {"check", "a.csv", "b.csv"},
                                               {"export", "a.csv", "b.csv"},
                                               {"show"},
                                               {"check", "missing.csv"},
                                               {"show", "missing.csv"}}) {
        const Outcome outcome = words(arguments);
        EXPECT_EQ(outcome.status, 2) << outcome.errors;
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.errors, "");
    }
    // The end of the message is the system's own text for a file that does not exist.
    EXPECT_EQ(words({"check", "missing.csv"}).errors,
              "talmiro: cannot read 'missing.csv': No such file or directory\n");
    writeFile("list.csv", kHeader + kGoodRow);
    // The list has one word, so 0 and 2 lie just outside the range 1 to 1. "1x" begins with a
    // valid number, so the whole argument has to be a number, not just its start.
    for (const char* n : {"0", "2", "x", "1x", ""}) {
        EXPECT_EQ(
            words({"show", "list.csv", n}).errors,
            "talmiro: words show: N is a word's number, 1 to 1, not '" + std::string(n) + "'\n");
    }
    EXPECT_EQ(words({"--help"}).status, 0);
}

TEST(WordsExport, WritesTheBuiltInWordsThatCheckAcceptsAndNeverReplacesAFile) {
    TempDirectory dir;
    const Outcome toOutput = words({"export"});
    EXPECT_EQ(toOutput.status, 0);
    // The header is 61 characters and its CR LF makes 63. Unlike kHeader, the export has the title
    // column and CR LF line ends, so the later `check` covers both of these as well.
    EXPECT_EQ(toOutput.out.substr(0, 63),
              "word,root,affix,affix kind,word class,second class,hint,title\r\n");

    EXPECT_EQ(words({"export", "mine.csv"}).status, 0);
    // Export to a file and export to the output must give the same bytes.
    EXPECT_EQ(readBack("mine.csv"), toOutput.out);
    const Outcome checked = words({"check", "mine.csv"});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, "48 words, 0 errors, 0 warnings\n");

    // Text that is no word list makes any overwriting show up when the file is read back, so the
    // test covers the contents as well as the message.
    writeFile("edited.csv", "a teacher's own work");
    const Outcome again = words({"export", "edited.csv"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.errors,
              "talmiro: cannot write 'edited.csv': the file exists already (export writes a new "
              "file only)\n");
    EXPECT_EQ(readBack("edited.csv"), "a teacher's own work");
}

TEST(WordsShow, ShowsOneWordOrEveryWordAndRefusesABadList) {
    TempDirectory dir;
    writeFile("list.csv", kHeader + kGoodRow + "REPEAT,x,x,neither,verb,,Say it again.\n");
    const Outcome one = words({"show", "list.csv", "2"});
    EXPECT_EQ(one.status, 0);
    // The output opens with the title of the word screen; the title of the hint screen must follow
    // later, at the start of a line.
    EXPECT_EQ(one.out.substr(0, one.out.find('\n')), "Word 2 of 2, REPEAT: the word screen");
    EXPECT_NE(one.out.find("\nWord 2 of 2, REPEAT: the hint screen\n"), std::string::npos);
    EXPECT_NE(one.out.find("|Say it again.                           |\n"), std::string::npos);
    // Asking for word 2 must leave out word 1 entirely.
    EXPECT_EQ(one.out.find("SAYING"), std::string::npos);

    const Outcome all = words({"show", "list.csv"});
    EXPECT_EQ(all.status, 0);
    // The full output has to end with exactly what was shown for word 2 alone, and the next check
    // has it begin with word 1. Together they fix the order and show that a word looks the same
    // either way.
    EXPECT_EQ(all.out.substr(all.out.size() - one.out.size()), one.out);
    EXPECT_EQ(all.out.find("Word 1 of 2, SAYING: the word screen\n"), 0u);

    writeFile("bad.csv", kHeader + "SAYING,SAY,ING,sufix,verb,,h\n");
    const Outcome bad = words({"show", "bad.csv"});
    // `show` prints no screens for a list with errors. The lines and summary that `check` puts on
    // the output go to the error stream here, with the singular forms for one word and one error.
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.errors,
              "bad.csv:2: affix kind \"sufix\" is none of prefix, suffix and neither (or 1, 2, "
              "0)\n1 word, 1 error, 0 warnings\n");
}

TEST(WordsOption, NamesTheListToTeach) {
    // Everything after the equals sign is the file name, spaces included.
    EXPECT_EQ(parseOptions({"--words=week 3.csv"}).options.words, "week 3.csv");
    // Without the option the value is absent, not an empty name; an option given with no name is
    // an error instead.
    EXPECT_EQ(parseOptions({}).options.words, std::nullopt);
    EXPECT_EQ(parseOptions({"--words="}).error, "talmiro: --words needs a word-list file");
}

}  // namespace
}  // namespace talmiro::testing
