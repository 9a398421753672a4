// Reading a teacher's word list as spreadsheets and editors save it, and writing the built-in
// words in the same form.
#include "data/word_list_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talmiro {
namespace {

// One line of text for each problem, in list order, so a single comparison checks the line
// numbers, the wording and that nothing else was reported.
std::string problemsOf(const WordList& list) {
    std::string text;
    for (const WordListProblem& p : list.problems) {
        text += std::to_string(p.line) + ": " + (p.warning ? "warning: " : "") + p.message + "\n";
    }
    return text;
}

// Takes a list the whole way into a table: flattened to item texts, then loaded by the loader the
// built-in words use. The items are views into texts, so texts has to outlive the loadWordTable
// call.
WordTable tableOf(const WordList& list) {
    const std::vector<std::string> texts = wordTableItems(list);
    const std::vector<std::string_view> items(texts.begin(), texts.end());
    WordTable table;
    ClassDescriptions descriptions;
    loadWordTable(table, descriptions, items);
    return table;
}

// The same two words written the ways spreadsheets and editors save them: every one reads
// into the same entries.
TEST(WordListFile, EverySavedFormReadsIntoTheSameWords) {
    // Each form changes several things at once: the separator, the line ends, the column order,
    // the spelling of the headings, and names or numbers for kinds and classes. In the second form
    // 1 stands for prefix and 3 for adjective. A line break inside a quoted hint must come out as
    // the # that the other forms type, with CR LF counting as one break.
    const std::vector<std::pair<std::string, std::string>> forms{
        {"comma, LF",
         "word,root,affix,affix kind,word class,second class,hint\n"
         "UNHAPPY,HAPPY,UN,prefix,adjective,,UN means not.#Also: `unkind'.\n"
         "REPEAT,,,neither,verb,noun,\"One root, \"\"neither\"\".\"\n"},
        {"semicolon, BOM, CR LF, names in another order and case, numbers for names",
         "\xEF\xBB\xBFHint;Affix Kind;WORD;Root;affix;Word_Class;second-class\r\n"
         "UN means not.#Also: `unkind'.;1;UNHAPPY;HAPPY;UN;3;\r\n"
         "\"One root, \"\"neither\"\".\";0;REPEAT;;;1;2\r\n"},
        {"tab, real line breaks in a quoted hint (CR LF inside), blank rows and padding",
         "word\troot\taffix\taffix kind\tword class\tsecond class\thint\n"
         "\n"
         " UNHAPPY \t HAPPY\tUN \tPrefix \t adjective\t\t\"UN means not.\r\nAlso: `unkind'.\"\n"
         "REPEAT\t\t\tNEITHER\tverb\tNoun\tOne root, \"neither\".\n"
         "\t\t\t\t\t\t\n"},
        {"an old Mac's lone CR, no line end at the end",
         "word,root,affix,affix kind,word class,second class,hint\r"
         "UNHAPPY,HAPPY,UN,prefix,adjective,,\"UN means not.\rAlso: `unkind'.\"\r"
         "REPEAT,x,x,neither,verb,noun,\"One root, \"\"neither\"\".\""},
    };
    for (const auto& [form, text] : forms) {
        SCOPED_TRACE(form);
        const WordList list = readWordList(text, "list.csv");
        EXPECT_EQ(problemsOf(list), "");
        const WordTable table = tableOf(list);
        EXPECT_EQ(table[1].word, "UNHAPPY");
        EXPECT_EQ(table[1].root, "HAPPY");
        EXPECT_EQ(table[1].affix, "UN");
        EXPECT_EQ(table[1].affixKind, AffixPrefix);
        EXPECT_EQ(table[1].wordClass, ClassAdjective);
        EXPECT_EQ(table[1].altWordClass, 0);
        EXPECT_EQ(table[1].hint, "UN means not.#Also: `unkind'.");
        EXPECT_EQ(table[2].word, "REPEAT");
        // Three of the forms leave root and affix empty for a word of kind neither, and the fourth
        // writes x. Both must load as x, the mark the built-in words use.
        EXPECT_EQ(table[2].root, "x");
        EXPECT_EQ(table[2].affix, "x");
        EXPECT_EQ(table[2].affixKind, AffixNeither);
        EXPECT_EQ(table[2].wordClass, ClassVerb);
        EXPECT_EQ(table[2].altWordClass, ClassNoun);
        EXPECT_EQ(table[2].hint, "One root, \"neither\".");
        // The sentinel comes from the flattened items and is no word of the list, which still
        // counts two.
        EXPECT_EQ(table[3].word, kSentinelWord);
        ASSERT_EQ(list.words.size(), 2u);
    }
}

TEST(WordListFile, HintKeepsItsBlanksAndCountsTheLinesOfTheFile) {
    const WordList list = readWordList(
        "word,root,affix,affix kind,word class,second class,hint\n"
        "SAYING,SAY,ING,suffix,verb,,\" First line #second\n third\n\nfifth \"\n"
        "QUIZZES,QUIZ,[Z]ES,suffix,noun,verb,a#b\n",
        "list.csv");
    ASSERT_EQ(problemsOf(list), "");
    EXPECT_EQ(list.words[0].entry.hint, " First line #second# third##fifth ");
    EXPECT_EQ(list.words[0].hintLineStarts, (std::vector<int>{2, 2, 3, 4, 5}));
    EXPECT_EQ(list.words[1].line, 6);
    EXPECT_EQ(list.words[1].hintLineStarts, (std::vector<int>{6, 6}));
}

// Characters are kept in the PC character set the screens print: the accented letters it has
// are taken, anything else is named with its line and place.
TEST(WordListFile, CharactersBecomePcCodesOrAreNamed) {
    // Places count characters, not UTF-8 bytes: the dash is character 12, though Ç and ¢ before it
    // take two bytes each.
    const WordList good = readWordList(
        "word,root,affix,affix kind,word class,second class,hint\n"
        "CAFÉ,x,x,neither,noun,,Ça va? 50¢ — no: 50 ½\n",
        "list.csv");
    EXPECT_EQ(problemsOf(good),
              "2: hint: character 12, '—' (U+2014), is not in the PC character set the screen "
              "shows\n");
    // É is stored as the single PC code 0x90. The word stays in the list although its hint has a
    // problem.
    EXPECT_EQ(good.words[0].entry.word, "CAF\x90");

    const WordList bad = readWordList(
        "word,root,affix,affix kind,word class,second class,hint\n"
        "WORD,x,x,neither,noun,,\"fine\nthen a tab\there and ♪ and β\"\n",
        "list.csv");
    EXPECT_EQ(problemsOf(bad),
              "3: hint: character 11 is the control character U+0009, which the screen cannot "
              "show\n"
              "3: hint: character 21, '♪' (U+266A), is a PC control code, which the screen acts "
              "on instead of showing\n"
              "3: hint: character 27, 'β' (U+03B2), is not in the PC character set the screen "
              "shows\n");
}

TEST(WordListFile, TitleComesFromItsColumnElseTheFileName) {
    const std::string header = "word,root,affix,affix kind,word class,second class,hint";
    // Without a title column the title is the file name, with its folder and extension taken off
    // where there are any.
    EXPECT_EQ(readWordList(header + "\nA,x,x,0,1,,\n", "lists/Week 3.csv").title, "Week 3");
    EXPECT_EQ(readWordList(header + "\nA,x,x,0,1,,\n", "words").title, "words");

    const WordList titled = readWordList(header +
                                             ",title\n"
                                             "A,x,x,0,1,,, Autumn term \n"
                                             "B,x,x,0,1,,,\n"
                                             "C,x,x,0,1,,,Autumn term\n"
                                             "D,x,x,0,1,,,Spring\n",
                                         "list.csv");
    EXPECT_EQ(titled.title, "Autumn term");
    EXPECT_EQ(problemsOf(titled),
              "5: warning: a second title; the list's title is the first, from line 2\n");
}

// The built-in words, written out and read back, give the table they came from: the same
// texts, kinds and classes, and a second class that is accepted exactly where it was.
TEST(WordListFile, ExportOfTheBuiltInWordsReadsBackIntoTheSameTable) {
    WordTable builtIn;
    ClassDescriptions descriptions;
    loadWordTable(builtIn, descriptions);
    const std::string file = writeWordList(builtIn, "Built-in words");
    EXPECT_EQ(file.substr(0, file.find("\r\n")),
              "word,root,affix,affix kind,word class,second class,hint,title");

    const WordList list = readWordList(file, "export.csv");
    EXPECT_EQ(problemsOf(list), "");
    EXPECT_EQ(list.title, "Built-in words");
    const WordTable table = tableOf(list);
    // The built-in table holds second classes outside 1 to 5, such as 22 for UNHAPPY and 96 for
    // DOCTOR. They match no answer, so they are compared as 0, while a usable class must come back
    // unchanged.
    auto accepted = [](int alt) { return alt >= 1 && alt <= 5 ? alt : 0; };
    // Goes over the full capacity, so the sentinel and the empty entries after it are compared as
    // well as the words.
    for (int i = 1; i <= kWordCapacity; ++i) {
        SCOPED_TRACE(i);
        const WordEntry& a = builtIn[i];
        const WordEntry& b = table[i];
        EXPECT_EQ(a.word, b.word);
        EXPECT_EQ(a.root, b.root);
        EXPECT_EQ(a.affix, b.affix);
        EXPECT_EQ(a.affixKind, b.affixKind);
        EXPECT_EQ(a.wordClass, b.wordClass);
        EXPECT_EQ(accepted(a.altWordClass), accepted(b.altWordClass));
        EXPECT_EQ(a.hint, b.hint);
    }
}

TEST(WordListFile, CellsThatNeedQuotesAreQuotedOnExport) {
    WordTable table;
    // The semicolon, the leading blank, the quotes and the comma each test the quoting. Kind 0 and
    // class 1 must be written as names, and second class 0 as an empty cell.
    table[1] = WordEntry{"A;B", "x", "x", 0, 1, 0, " lead#\"quoted\", comma"};
    table[2].word = std::string(kSentinelWord);
    const std::string file = writeWordList(table, "T");
    // Skips the heading line and compares all the rest, which also shows that the sentinel entry
    // is not written as a row.
    EXPECT_EQ(file.substr(file.find("\r\n") + 2),
              "\"A;B\",x,x,neither,verb,,\" lead#\"\"quoted\"\", comma\",T\r\n");
    const WordList back = readWordList(file, "t.csv");
    EXPECT_EQ(problemsOf(back), "");
    EXPECT_EQ(back.words[0].entry.hint, table[1].hint);
}

// A hundred words load all 100 entries and leave no sentinel, as any list of 100 does.
TEST(WordListFile, AHundredWordsFillTheTableWithoutSentinel) {
    std::string text = "word,root,affix,affix kind,word class,second class,hint\n";
    for (int i = 1; i <= 100; ++i) {
        text += "W" + std::to_string(i) + ",R,A,suffix,noun,,h\n";
    }
    const WordList list = readWordList(text, "list.csv");
    EXPECT_EQ(problemsOf(list), "");
    const WordTable table = tableOf(list);
    // The last word lands in the last entry, so no place is left for a sentinel; code that walks
    // the table has to stop at the capacity too.
    EXPECT_EQ(table[100].word, "W100");
    for (const WordEntry& entry : table.entries) {
        EXPECT_NE(entry.word, kSentinelWord);
    }
}

}  // namespace
}  // namespace talmiro
