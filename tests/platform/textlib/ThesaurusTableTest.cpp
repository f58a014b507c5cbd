/*
 * Drives the thesaurus parser over an in-memory file that mixes good and broken lines. It checks
 * which ids survive and that the report names each broken line once as "name:line:". A final test
 * checks that reading a missing file gives no table and no report.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ThesaurusTable.h"

using textlib::ThesaurusTable;

namespace {

// Counts '\n' characters, so a report whose last entry had no newline would count one short.
int CountLines(const std::string& text) {
    int lines = 0;
    for (char ch : text) lines += ch == '\n';
    return lines;
}

}  // namespace

TEST(ThesaurusTable, KeepsGoodLinesAndReportsEachBrokenLineOnce) {
    const std::string file =
        "\xEF\xBB\xBF# Kommentar\r\n"
        "100\tErster Text\r\n"
        "\r\n"
        "kein Tabulator in dieser Zeile\r\n"   // line 4
        "12a\tZiffern und Buchstaben\n"        // line 5
        "-5\tVorzeichen\n"                     // line 6
        "99999999999\tzu gross\n"              // line 7
        "200\tZündung EIN\n"
        "100\tzweiter Text derselben Nummer\n" // line 9
        "\tohne Nummer\n"                      // line 10
        "300\t\n"
        "400\tletzte Zeile ohne Zeilenende";
    std::ostringstream report;
    const ThesaurusTable table = ThesaurusTable::Parse(file, "probe.thes", report);

    EXPECT_EQ(table.Size(), 4u);
    ASSERT_NE(table.Find(100), nullptr);
    EXPECT_EQ(*table.Find(100), L"Erster Text");            // the first text of an id stays
    EXPECT_EQ(*table.Find(200), L"Zündung EIN");            // UTF-8 read as such
    EXPECT_EQ(*table.Find(300), L"");
    EXPECT_EQ(*table.Find(400), L"letzte Zeile ohne Zeilenende");
    EXPECT_EQ(table.Find(12), nullptr);

    const std::string text = report.str();
    EXPECT_EQ(CountLines(text), 6) << text;
    for (const char* where : {"probe.thes:4:", "probe.thes:5:", "probe.thes:6:", "probe.thes:7:", "probe.thes:9:",
                              "probe.thes:10:"}) {
        EXPECT_NE(text.find(where), std::string::npos) << where << " missing in\n" << text;
    }
}

TEST(ThesaurusTable, UnreadableFileGivesNothing) {
    std::ostringstream report;
    // A file that cannot be opened gives no table and writes nothing to the report.
    EXPECT_FALSE(ThesaurusTable::Read("/nonexistent/folder/Kestrin.thes", report).has_value());
    EXPECT_TRUE(report.str().empty());
}
