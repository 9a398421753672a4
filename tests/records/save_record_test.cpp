#include "records/save_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "records/temp_directory.h"

namespace talmiro::testing {
namespace {

// The digest as the program takes it (by the processor's SHA instructions where it has them) and
// by the portable code alone, which is all the page in a browser has: both are held to the same.
using DigestFunction = std::string (*)(std::string_view);
constexpr DigestFunction kDigestFunctions[] = {sha256Digest, sha256DigestPortable};

// The examples of FIPS 180-2 and the NIST test vectors, chosen so that the padding falls in every
// place a block can end: no bytes, a short block, 56 bytes (the length no longer fits in the
// block), 112 bytes, and many blocks.
TEST(Sha256Digest, GivesTheStandardsDigests) {
    struct Case {
        std::string input;
        std::string_view hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnop"
         "qrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const DigestFunction digest : kDigestFunctions) {
        for (const Case& c : cases) {
            EXPECT_EQ(digest(c.input), "sha256:" + std::string(c.hex))
                << c.input.size() << " bytes" << (digest == sha256Digest ? "" : ", portable");
        }
    }
}

std::string sha256sumOf(const std::string& bytes) {
    TempDirectory folder;
    writeFile("input", bytes);
    FILE* pipe = ::popen("sha256sum input", "r");
    if (pipe == nullptr) {
        return "<no sha256sum>";
    }
    char hex[65] = {};
    const std::size_t got = std::fread(hex, 1, 64, pipe);
    ::pclose(pipe);
    return got == 64 ? std::string(hex, 64) : "<no sha256sum>";
}

// Random bytes of every length around the block's edges (and a few longer), against the system's
// own tool.
TEST(Sha256Digest, AgreesWithSha256sumOnRandomBytes) {
    std::mt19937 random(20261225);
    for (const std::size_t length : {1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4097}) {
        std::string bytes(length, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random() & 0xff);
        }
        const std::string expected = "sha256:" + sha256sumOf(bytes);
        EXPECT_EQ(sha256Digest(bytes), expected) << length << " bytes";
        EXPECT_EQ(sha256DigestPortable(bytes), expected) << length << " bytes, portable";
    }
}

SaveRecord fullRecord() {
    SaveRecord record;
    record.scoreFileName = "ALICE7B.KVL";
    record.scoreFileDigest = sha256Digest("score file");
    record.list = {sha256Digest("list"), "Unit 4: people and jobs", false};
    record.display = "terminal";
    record.startedAt = "2026-12-25T09:15:02+01:00";
    record.endedAt = "2026-12-25T09:41:55+01:00";
    record.ending = LessonEnding::WindowClosed;
    record.arrivedAt = "2026-12-25T09:41:56+01:00";
    record.sender = "192.0.2.7";
    // Replies as a student may type them: the usual numbers, nothing at all, a blank inside, a
    // fraction and a negative number, text.
    record.words = {
        {1, {"2", "1"}, {"3"}, true, 15230},
        {2, {"", "0"}, {"1", "", "4"}, true, 0},
        {3, {"1 2", "-1.5", "ABC"}, {}, false, -1},
        {4, {}, {}, false, -1},
        // Replies of every length a reply's own length is kept in one byte or more for.
        {5, {std::string(200, '7'), ""}, {std::string(20000, 'z')}, false, 9},
        {6,
         {std::string(30, 'a'), std::string(31, 'b')},
         {std::string(127, 'c'), std::string(128, 'd'), std::string(16384, 'e')},
         true,
         1},
    };
    return record;
}

void expectSameRecord(const SaveRecord& read, const SaveRecord& written) {
    EXPECT_EQ(read.scoreFileName, written.scoreFileName);
    EXPECT_EQ(read.scoreFileDigest, written.scoreFileDigest);
    EXPECT_EQ(read.list.digest, written.list.digest);
    EXPECT_EQ(read.list.title, written.list.title);
    EXPECT_EQ(read.list.builtIn, written.list.builtIn);
    EXPECT_EQ(read.display, written.display);
    EXPECT_EQ(read.startedAt, written.startedAt);
    EXPECT_EQ(read.endedAt, written.endedAt);
    EXPECT_EQ(read.ending, written.ending);
    EXPECT_EQ(read.arrivedAt, written.arrivedAt);
    EXPECT_EQ(read.sender, written.sender);
    ASSERT_EQ(read.words.size(), written.words.size());
    for (std::size_t i = 0; i < read.words.size(); ++i) {
        SCOPED_TRACE("word line " + std::to_string(i + 1));
        EXPECT_EQ(read.words[i].index, written.words[i].index);
        EXPECT_EQ(read.words[i].affixReplies, written.words[i].affixReplies);
        EXPECT_EQ(read.words[i].classReplies, written.words[i].classReplies);
        EXPECT_EQ(read.words[i].finished, written.words[i].finished);
        EXPECT_EQ(read.words[i].goOnMs, written.words[i].goOnMs);
    }
}

TEST(SaveRecord, WrittenAndReadGivesTheSameRecord) {
    const SaveRecord written = fullRecord();
    const std::string text = saveRecordText(written);
    const Result<SaveRecord> read = readSaveRecord(text);
    ASSERT_TRUE(read.has_value()) << (read ? "" : read.error()) << "\n" << text;
    expectSameRecord(read.value(), written);
    EXPECT_EQ(saveRecordText(read.value()), text);
    // Long replies are written whole, not only read back alike.
    EXPECT_NE(text.find("word: 6; affix: " + std::string(30, 'a') + "," + std::string(31, 'b') +
                        "; class: " + std::string(127, 'c') + "," + std::string(128, 'd') + "," +
                        std::string(16384, 'e') + "; finished: yes"),
              std::string::npos);
}

// The text a technician reads, line by line; a lesson saved at the program's own machine has no
// arrival or sender lines.
TEST(SaveRecord, TextIsOneKeyAndValueALine) {
    SaveRecord record = fullRecord();
    record.arrivedAt.clear();
    record.sender.clear();
    record.list = {sha256Digest("list"), std::string(kBuiltInListTitle), true};
    record.ending = LessonEnding::Hotkey;
    record.words.resize(3);
    EXPECT_EQ(saveRecordText(record),
              "talmiro save record 1\n"
              "score file: ALICE7B.KVL\n"
              "score file digest: " +
                  sha256Digest("score file") +
                  "\n"
                  "list digest: " +
                  sha256Digest("list") +
                  "\n"
                  "list title: Built-in words\n"
                  "list built in: yes\n"
                  "display: terminal\n"
                  "started: 2026-12-25T09:15:02+01:00\n"
                  "ended: 2026-12-25T09:41:55+01:00\n"
                  "ending: hotkey\n"
                  "word: 1; affix: 2,1; class: 3; finished: yes; go on ms: 15230\n"
                  "word: 2; affix:  ,0; class: 1, ,4; finished: yes; go on ms: 0\n"
                  "word: 3; affix: 1 2,-1.5,ABC; class: ; finished: no; go on ms: -1\n");
}

// What cannot be carried is made a blank: a separator or a line end typed into a reply, a line
// end in a title. Nothing else moves.
TEST(SaveRecord, SeparatorsAndLineEndsInValuesBecomeBlanks) {
    SaveRecord record = fullRecord();
    record.list.title = "Unit 4\r\nJobs; people, places";
    record.words = {{1, {"1,2", "3;4", "5\n6"}, {"a\rb"}, false, 7}};
    const Result<SaveRecord> read = readSaveRecord(saveRecordText(record));
    ASSERT_TRUE(read.has_value()) << (read ? "" : read.error());
    EXPECT_EQ(read.value().list.title, "Unit 4  Jobs; people, places");
    ASSERT_EQ(read.value().words.size(), 1u);
    EXPECT_EQ(read.value().words[0].affixReplies, (std::vector<std::string>{"1 2", "3 4", "5 6"}));
    EXPECT_EQ(read.value().words[0].classReplies, (std::vector<std::string>{"a b"}));
}

// A later version may add lines, word fields and endings: this version reads what it knows.
TEST(SaveRecord, WhatALaterVersionAddsIsPassedOver) {
    const std::string digest = sha256Digest("x");
    const Result<SaveRecord> read = readSaveRecord(
        "talmiro save record 1\r\n"
        "score file: BOB.KVL\r\n"
        "seat: 14\r\n"
        "score file digest: " +
        digest +
        "\r\n"
        "list digest: " +
        digest +
        "\r\n"
        "list built in: no\r\n"
        "ending: power cut\r\n"
        "\r\n"
        "word: 1; affix: 2; class: 3; finished: yes; go on ms: 12; mood: calm\r\n"
        "word: 2; colour: red; affix: ; class: ; finished: no; go on ms: -1\r\n");
    ASSERT_TRUE(read.has_value()) << (read ? "" : read.error());
    EXPECT_EQ(read.value().scoreFileName, "BOB.KVL");
    EXPECT_EQ(read.value().ending, LessonEnding::Unknown);
    EXPECT_EQ(read.value().list.title, "");
    EXPECT_EQ(read.value().display, "");
    ASSERT_EQ(read.value().words.size(), 2u);
    EXPECT_EQ(read.value().words[0].goOnMs, 12);
    EXPECT_EQ(read.value().words[1].index, 2);
    EXPECT_TRUE(read.value().words[1].affixReplies.empty());
}

TEST(SaveRecord, MalformedRecordsAreRefusedWithTheirReason) {
    const std::string digest = sha256Digest("x");
    const std::string head = "talmiro save record 1\n";
    const std::string body = "score file: BOB.KVL\nscore file digest: " + digest +
                             "\nlist digest: " + digest + "\nlist built in: no\n";
    const std::string word = "word: 1; affix: 2; class: 3; finished: yes; go on ms: 12\n";
    struct Case {
        std::string text;
        std::string_view problem;
    };
    const Case cases[] = {
        {"", "the record is empty"},
        {"BOB.KVL\n" + body, "line 1: not a save record"},
        {"talmiro save record 2\n" + body, "line 1: a save record of a later version"},
        {head + std::string("\xff\xfe", 2) + body, "not UTF-8"},
        {head + "score file BOB.KVL\n" + body, "line 2: \"score file BOB.KVL\" is not"},
        {head + body + ": no key\n", "line 6: \": no key\" is not"},
        {head + "score file: BOB.KVL\n" + body, "line 3: \"score file\" is given twice"},
        {head + body.substr(body.find('\n') + 1), "no \"score file\" line"},
        {head + "list built in: no\n", "no \"score file\" line"},
        {head + "score file: ../../etc/passwd\n" + body.substr(body.find('\n') + 1),
         "line 2: the score file's name \"../../etc/passwd\" is not a file name"},
        {head + "score file: \n" + body.substr(body.find('\n') + 1), "is not a file name"},
        {head + "score file: BOB.KVL\nscore file digest: sha256:abc\nlist digest: " + digest +
             "\nlist built in: no\n",
         "line 3: \"score file digest\" is not \"sha256:\" and 64 hex digits"},
        {head + "score file: BOB.KVL\nscore file digest: " + digest +
             "\nlist digest: " + "md5:" + digest.substr(7) + "\nlist built in: no\n",
         "line 4: \"list digest\" is not"},
        {head + "score file: BOB.KVL\nscore file digest: sha256:" + std::string(64, 'A') +
             "\nlist digest: " + digest + "\nlist built in: no\n",
         "line 3: \"score file digest\" is not"},
        {head + "score file: BOB.KVL\nscore file digest: " + digest + "\nlist digest: " + digest +
             "\nlist built in: maybe\n",
         "line 5: \"list built in\" is neither yes nor no"},
        {head + body + word + word, "line 7: word 1 is given twice"},
        // Given out of order, and once in the written form and once in another.
        {head + body + "word: 2; affix: 2; class: 3; finished: yes; go on ms: 12\n" + word +
             "word: 2; affix: 1; class: 3; finished: no; go on ms: 12\n",
         "line 8: word 2 is given twice"},
        {head + body + word + "word: 1; class: 3; affix: 2; finished: yes; go on ms: 12\n",
         "line 7: word 1 is given twice"},
        {head + body + word + "\xc3", "not UTF-8"},
        {head + body + "word: 0; affix: 2; class: 3; finished: yes; go on ms: 12\n",
         "line 6: a word's number \"0\" is not 1 or more"},
        {head + body + "word: one; affix: 2; class: 3; finished: yes; go on ms: 12\n",
         "a word's number \"one\""},
        {head + body + "word: 1; affix: 2; class: 3; finished: yes\n",
         "line 6: word 1 has no \"go on ms\""},
        {head + body + "word: 1; class: 3; finished: yes; go on ms: 1\n", "has no \"affix\""},
        {head + body + "word: 1; affix: 2; class: 3; finished: 1; go on ms: 12\n",
         "a word's \"finished\" is neither yes nor no"},
        {head + body + "word: 1; affix: 2; class: 3; finished: yes; go on ms: -2\n",
         "a word's \"go on ms\" is not a time in milliseconds"},
        {head + body + "word: 1; affix: 2; class: 3; finished: yes; go on ms: 12s\n",
         "\"go on ms\" is not a time"},
        {head + body + "word: 1;affix: 2; class: 3; finished: yes; go on ms: 12\n",
         "parted by \"; \""},
        {head + body + "word: 1; affix 2; class: 3; finished: yes; go on ms: 12\n",
         "a word's field \"affix 2\" has no \": \""},
        {head + body + "word: 1; affix: 2; affix: 1; class: 3; finished: yes; go on ms: 1\n",
         "a word line gives \"affix\" twice"},
    };
    for (const Case& c : cases) {
        const Result<SaveRecord> read = readSaveRecord(c.text);
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_NE(read.error().find(c.problem), std::string::npos)
            << "problem: " << read.error() << "\nexpected: " << c.problem << "\n"
            << c.text;
    }
}

// A word line in the form the program writes is read by a quick path of its own, any other form
// by the general reader: the same fields in another order must read alike, at the edges of
// every value (many digits, leading zeros, empty and blank replies, a reply of hundreds of
// bytes), and a value out of range is refused alike.
TEST(SaveRecord, WordLinesReadAlikeInTheWrittenFormAndAnyOther) {
    const std::string digest = sha256Digest("x");
    const std::string head =
        "talmiro save record 1\nscore file: BOB.KVL\nscore file digest: " + digest +
        "\nlist digest: " + digest + "\nlist built in: no\n";
    struct Fields {
        std::string number, affix, cls, finished, ms;
    };
    const std::string longReply(300, 'x');
    const Fields cases[] = {
        {"1", "2", "3", "yes", "15230"},
        {"007", "2,1", "", "no", "-1"},
        {"48", " ", " , ,", "yes", "-0"},
        {"999999999", ",", "4,", "no", "0"},
        {"1000000000", "1", "2", "yes", "12"},
        {"2147483648", "1", "2", "yes", "12"},
        {"3", longReply + "," + longReply.substr(1), "1", "yes", "123456789"},
        {"3", "1", "2", "yes", "9223372036854775807"},
        {"3", "1", "2", "yes", "9223372036854775808"},
        {"3", "1", "2", "yes", "0000000000000000000012"},
        {"3", "1", "2", "yes", "-2"},
        {"3", "1", "2", "yes", "-"},
        {"-3", "1", "2", "yes", "5"},
        {"3", "1", "2", "maybe", "5"},
    };
    for (const Fields& f : cases) {
        const std::string written = "word: " + f.number + "; affix: " + f.affix +
                                    "; class: " + f.cls + "; finished: " + f.finished +
                                    "; go on ms: " + f.ms + "\n";
        const std::string other = "word: " + f.number + "; go on ms: " + f.ms +
                                  "; finished: " + f.finished + "; class: " + f.cls +
                                  "; affix: " + f.affix + "\n";
        SCOPED_TRACE(written);
        const Result<SaveRecord> quick = readSaveRecord(head + written);
        const Result<SaveRecord> general = readSaveRecord(head + other);
        ASSERT_EQ(quick.has_value(), general.has_value())
            << (quick ? "" : quick.error()) << (general ? "" : general.error());
        if (!quick) {
            EXPECT_EQ(quick.error(), general.error());
            continue;
        }
        ASSERT_EQ(quick.value().words.size(), 1u);
        SaveRecord expected = general.value();
        expectSameRecord(quick.value(), expected);
        std::vector<WordDetail> details;
        EXPECT_EQ(readSaveDetails(written, details), "");
        expected.words = details;
        expectSameRecord(quick.value(), expected);
    }
}

// The details a browser's page sends with its upload: the word lines alone, read back into the
// same words; a line that does not read leaves the words as they were and says why.
TEST(SaveRecord, DetailsAreTheWordLinesAlone) {
    const SaveRecord written = fullRecord();
    const std::string details = saveDetailsText(written);
    EXPECT_EQ(details.substr(0, 6), "word: ");
    EXPECT_EQ(details.find("score file"), std::string::npos);
    std::vector<WordDetail> words;
    EXPECT_EQ(readSaveDetails(details + "mood: calm\r\n", words), "");
    SaveRecord read = written;
    read.words = words;
    expectSameRecord(read, written);
    EXPECT_EQ(saveDetailsText(SaveRecord{}), "");

    const std::string word = "word: 1; affix: 2; class: 3; finished: yes; go on ms: 12\n";
    struct Case {
        std::string text;
        std::string_view problem;
    };
    const Case cases[] = {
        {word + word, "line 2: word 1 is given twice"},
        {word + "word: 2; affix: 2\n", "line 2: word 2 has no \"class\""},
        {"no key\n", "line 1: \"no key\" is not \"key: value\""},
        {word + "\xff", "not UTF-8"},
    };
    for (const Case& c : cases) {
        std::vector<WordDetail> kept = written.words;
        EXPECT_NE(readSaveDetails(c.text, kept).find(c.problem), std::string::npos) << c.text;
        EXPECT_EQ(kept.size(), written.words.size());
    }
}

// Only a well-formed digest becomes a name in the program folder, so a record read from a
// shared folder can never point a reader outside it.
TEST(SaveRecord, PathsInTheProgramFolder) {
    const std::string digest = sha256Digest("abc");
    const std::string hex = digest.substr(7);
    EXPECT_EQ(saveRecordPath(digest), "saves/" + hex + ".rec");
    EXPECT_EQ(listCopyPath(digest), "lists/" + hex + ".csv");
    for (const std::string& bad :
         {std::string(), hex, "sha256:" + hex.substr(1), "sha256:" + hex + "0",
          "sha256:" + std::string(63, '.') + "/", "SHA256:" + hex}) {
        EXPECT_EQ(saveRecordPath(bad), "") << bad;
        EXPECT_EQ(listCopyPath(bad), "") << bad;
    }
}

TEST(SaveRecord, EveryEndingReadsBackAsItself) {
    for (const LessonEnding ending :
         {LessonEnding::Finished, LessonEnding::Hotkey, LessonEnding::WindowClosed,
          LessonEnding::PageClosed, LessonEnding::Signal, LessonEnding::Unknown}) {
        SaveRecord record = fullRecord();
        record.ending = ending;
        const Result<SaveRecord> read = readSaveRecord(saveRecordText(record));
        ASSERT_TRUE(read.has_value()) << (read ? "" : read.error());
        EXPECT_EQ(read.value().ending, ending) << endingText(ending);
    }
}

}  // namespace
}  // namespace talmiro::testing
