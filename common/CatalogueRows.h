#pragma once
// A string table compiled into a deliverable: rows sorted by number, found by binary search.
#include <algorithm>
#include <cstddef>
#include <span>

#include "afx/JobSecrets.h"

struct CatalogueRow {
    int row;
    const wchar_t* text;
};

// True when the rows are sorted by number and no number occurs twice; the tables
// assert it at compile time so that a mis-sorted edit cannot ship.
template <std::size_t N>
constexpr bool IsStrictlyAscending(const CatalogueRow (&rows)[N]) {
    for (std::size_t i = 1; i < N; ++i) {
        if (rows[i - 1].row >= rows[i].row) return false;
    }
    return true;
}

// The row's text, or nullptr when the table has no such row.
inline const wchar_t* FindRowText(std::span<const CatalogueRow> rows, int row) {
    const auto it = std::lower_bound(rows.begin(), rows.end(), row,
                                     [](const CatalogueRow& entry, int value) { return entry.row < value; });
    return it != rows.end() && it->row == row ? it->text : nullptr;
}

// The table's texts are the deliverable's own words in the log: a short secret does not mask
// them inside them (afx::AddJobFixedText), as the thesaurus's words. Taken when the deliverable
// is loaded.
inline bool AddFixedTexts(std::span<const CatalogueRow> rows) {
    for (const CatalogueRow& row : rows) afx::AddJobFixedText(row.text);
    return true;
}
