/*
 * Checks how the CSV writer puts out a row: which text it quotes, which text gets a leading
 * apostrophe so that a spreadsheet does not read it as a formula, and how mark and line end frame
 * it.
 */
#include "report/csv_table.h"

#include <gtest/gtest.h>

#include <string>

namespace talmiro::testing {
namespace {

TEST(CsvTable, QuotesWhatNeedsItAndNeverStartsAFormula) {
    struct Case {
        std::string cell;
        std::string written;
    };
    const Case cases[] = {
        {"ANNA", "ANNA"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"=1+2", "'=1+2"},
        {"+1", "'+1"},
        {"-3", "'-3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"|calc", "'|calc"},
        {"a|b", "a|b"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
        {"a=b", "a=b"},
        {"Zo\xC3\xAB", "Zo\xC3\xAB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        CsvTable csv;
        csv.text(c.cell).number(-3);
        csv.endRow();
        // The text "-3" gains an apostrophe, but the number -3 goes out bare and stays a number.
        EXPECT_EQ(csv.content(), "\xEF\xBB\xBF" + c.written + ",-3\r\n");
    }
}

}  // namespace
}  // namespace talmiro::testing
