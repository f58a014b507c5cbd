/*
 * Checks that the shipped thesaurus file parses without broken lines and that every row of the
 * program's and the library's catalogue resolves against it. SetUpTestSuite reads the file once
 * into the shared s_table, which every test then uses. Each catalogue test collects its rows with
 * AllRows and passes them to ExpectCovered, which checks every "@N" reference and every "N|text"
 * row against the table. A few rows are also pinned by number, including numbers with no row.
 */
#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ThesaurusTable.h"
#include "brosk/jobs/BroskCatalogueTable.h"
#include "kestrin/shell/CatalogueTable.h"

namespace {

struct Row {
    int number;
    std::wstring text;
};

// Every row of a table; the numbers of both tables lie below 40000.
std::vector<Row> AllRows(const std::function<const wchar_t*(int)>& find) {
    std::vector<Row> rows;
    for (int number = 0; number < 40000; ++number) {
        if (const wchar_t* text = find(number)) rows.push_back({number, text});
    }
    return rows;
}

// The ids of the "@N" texts anywhere in a row ("+1:@22399" names one, too).
std::vector<int> ThesaurusReferences(const std::wstring& text) {
    std::vector<int> ids;
    // Only an '@' with at least one digit after it yields an id, so "a@@5" gives just 5, because
    // the first '@' is followed by another '@'.
    for (std::size_t at = text.find(L'@'); at != std::wstring::npos; at = text.find(L'@', at + 1)) {
        std::size_t end = at + 1;
        while (end < text.size() && std::iswdigit(text[end])) ++end;
        if (end > at + 1) ids.push_back(std::stoi(text.substr(at + 1, end - at - 1)));
    }
    return ids;
}

class ShippedThesaurus : public ::testing::Test {
protected:
    // Runs once for the whole suite. The report stream collects the parser's complaints about
    // broken lines, so an empty report means every line of the shipped file was read.
    static void SetUpTestSuite() {
        std::ostringstream report;
        auto table = textlib::ThesaurusTable::Read(KESTRIN_THESAURUS_FILE, report);
        ASSERT_TRUE(table.has_value()) << KESTRIN_THESAURUS_FILE;
        EXPECT_EQ(report.str(), "") << "the shipped thesaurus has broken lines";
        s_table = std::move(table);
    }

    // A row that starts with digits followed by a '|' is treated as a thesaurus id with a copy of
    // its text. For "5658|Bitte warten...", the table's text 5658 must equal "Bitte warten..."
    // exactly.
    void ExpectCovered(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            EXPECT_FALSE(row.text.empty()) << "row " << row.number;
            for (int id : ThesaurusReferences(row.text)) {
                EXPECT_NE(s_table->Find(id), nullptr) << "row " << row.number << " names thesaurus text " << id;
            }
            const std::size_t bar = row.text.find(L'|');
            // Requiring a leading digit and a bar after position 0 keeps rows such as "|x" or
            // "Text|mehr" out of the id check.
            if (bar != std::wstring::npos && bar > 0 && std::iswdigit(row.text[0])) {
                const int id = std::stoi(row.text.substr(0, bar));
                const std::wstring* text = s_table->Find(id);
                ASSERT_NE(text, nullptr) << "thesaurus row " << row.number << " names text " << id;
                EXPECT_EQ(*text, row.text.substr(bar + 1)) << "thesaurus text " << id << " differs from row " << row.number;
            }
        }
    }

    static inline std::optional<textlib::ThesaurusTable> s_table;
};

}  // namespace

TEST_F(ShippedThesaurus, CoversTheProgramsCatalogue) {
    const std::vector<Row> rows = AllRows(FindCatalogueRow);
    // These lower bounds stop a lookup that finds nothing from making ExpectCovered pass on an
    // empty list.
    ASSERT_GT(rows.size(), 300u);
    ExpectCovered(rows);
    EXPECT_EQ(FindCatalogueRow(1239), std::wstring(L"Version DORVEX: %1%; Datum: %2%"));
    EXPECT_EQ(FindCatalogueRow(1202), std::wstring(L"5658|Bitte warten..."));
    EXPECT_TRUE(std::wstring(FindCatalogueRow(1225)).ends_with(L"\r\n[-t:<datasource:\\transferpath>]"));
    // Checks a gap inside the catalogue and a number below its range; both must give null rather
    // than some neighbouring row.
    EXPECT_EQ(FindCatalogueRow(1219), nullptr);
    EXPECT_EQ(FindCatalogueRow(-1), nullptr);
}

TEST_F(ShippedThesaurus, CoversTheLibrarysCatalogue) {
    const std::vector<Row> rows = AllRows(FindBroskCatalogueRow);
    ASSERT_GT(rows.size(), 200u);
    ExpectCovered(rows);
    EXPECT_EQ(FindBroskCatalogueRow(263), std::wstring(L"Fatal-Error in '%1%'."));
    EXPECT_EQ(FindBroskCatalogueRow(0), nullptr);
}

TEST_F(ShippedThesaurus, NamesTheProgram) {
    ASSERT_NE(s_table->Find(36606), nullptr);
    EXPECT_EQ(*s_table->Find(36606), L"Kestrin");
}
