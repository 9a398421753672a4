/*
 * Checks the text of the package manifest and the reading of the package command's options. The
 * manifest tests fill a ManifestSettings, render it and cut single values out of the result with a
 * plain text search, so they depend on the exact spelling of tags and on which match comes first.
 * The option tests compare whole error lines, with an empty error standing for an accepted command
 * line.
 */
#include "program/package_manifest.h"

#include <gtest/gtest.h>

#include <string>

#include "program/package_command.h"

namespace talmiro {
namespace {

// A missing opening marker gives a text such as "(no <title>)", so the failed comparison itself
// names what was not found.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const std::size_t start = text.find(open);
    if (start == std::string::npos) {
        return "(no " + open + ")";
    }
    // The search for the end starts past the whole opening marker: href=" ends in the same quote
    // that closes the value.
    const std::size_t from = start + open.size();
    // With no closing marker, npos - from is still at least the length left, so substr returns the
    // rest of the text.
    return text.substr(from, text.find(close, from) - from);
}

// The passing score as each version states it: 1.2 in percent, 2004 as a fraction of 1.
TEST(PackageManifest, ThePassingScoreInEachVersionsForm) {
    struct Case {
        int percent;
        const char* scaled;
    };
    // The fractions carry no needless digits: 10 gives 0.1, not 0.10, and 100 gives 1, while 5
    // must keep its inner zero as 0.05.
    const Case cases[] = {{80, "0.8"}, {65, "0.65"}, {5, "0.05"},
                          {100, "1"},  {0, "0"},     {10, "0.1"}};
    for (const Case& c : cases) {
        ManifestSettings settings;
        settings.masteryPercent = c.percent;
        settings.version = ScormVersion::V1_2;
        EXPECT_EQ(between(scormManifest(settings), "<adlcp:masteryscore>", "<"),
                  std::to_string(c.percent));
        settings.version = ScormVersion::V2004;
        EXPECT_EQ(between(scormManifest(settings), "<imsss:minNormalizedMeasure>", "<"), c.scaled)
            << c.percent;
    }
}

TEST(PackageManifest, TitleAndAddressesAreEscaped) {
    ManifestSettings settings;
    settings.title = "Unit 3 & 4 <\"new\">";
    // The & must be escaped for XML, but %20 must come through as it is, not encoded a second
    // time.
    settings.launch = "index.html?scorm=1.2&words=words/a%20b.csv";
    settings.files = {"index.html", "words/a%20b.csv"};
    const std::string manifest = scormManifest(settings);
    EXPECT_EQ(between(manifest, "<title>", "</title>"), "Unit 3 &amp; 4 &lt;&quot;new&quot;&gt;");
    // Takes the first href in the manifest, so the launch address has to come before the file
    // entries.
    EXPECT_EQ(between(manifest, "href=\"", "\""), "index.html?scorm=1.2&amp;words=words/a%20b.csv");
    EXPECT_NE(manifest.find("<file href=\"words/a%20b.csv\"/>"), std::string::npos);
}

// The command lines the packager refuses before it reads anything, each with its line.
TEST(PackageOptions, BadCommandLinesAreRefusedWithTheirLine) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    const Case cases[] = {
        {{"--out=a.zip"}, "talmiro: package needs --scorm=1.2 or --scorm=2004"},
        {{"--scorm=1.2"}, "talmiro: package needs --out=FILE.zip"},
        {{"--scorm=1.3", "--out=a.zip"}, "talmiro: package: --scorm is 1.2 or 2004, not '1.3'"},
        {{"--scorm=1.2", "--out=a.zip", "--mastery=-1"},
         "talmiro: package: --mastery is the passing score in percent, 0 to 100, not '-1'"},
        {{"--scorm=1.2", "--out=a.zip", "--mastery=80%"},
         "talmiro: package: --mastery is the passing score in percent, 0 to 100, not '80%'"},
        {{"--scorm=1.2", "--out=a.zip", "--title=  "},
         "talmiro: package: --title needs a title on one line"},
        {{"--scorm=1.2", "--out=a.zip", "--title=A\nB"},
         "talmiro: package: --title needs a title on one line"},
        {{"--scorm=1.2", "--out=a.zip", "--words="},
         "talmiro: package: --words needs a word-list file"},
        {{"--scorm=1.2", "--out="}, "talmiro: package: --out needs the zip file to write"},
        {{"--scorm=1.2", "--out=a.zip", "--section=OPG"},
         "talmiro: package: --section is one of OPA, OPB, OPC, OPD, OPE and OPF, not 'OPG'"},
        {{"--scorm=1.2", "--out=a.zip", "--section=7B"},
         "talmiro: package: --section is one of OPA, OPB, OPC, OPD, OPE and OPF, not '7B'"},
    };
    for (const Case& c : cases) {
        // The last argument is only a label for the failing row: the --scorm=1.3 row shows
        // --out=a.zip.
        EXPECT_EQ(parsePackageOptions(c.arguments).error, c.error) << c.arguments.back();
    }
    // 100 is the highest score accepted, and the options need not come in a set order.
    const ParsedPackageOptions good = parsePackageOptions(
        {"--scorm=2004", "--mastery=100", "--capitals", "--out=a.zip", "--force"});
    EXPECT_EQ(good.error, "");
    EXPECT_EQ(good.options.version, ScormVersion::V2004);
    EXPECT_EQ(good.options.masteryPercent, 100);
    EXPECT_TRUE(good.options.capitals && good.options.force);
}

}  // namespace
}  // namespace talmiro
