#pragma once
// The string table of the back-end client, compiled in: German texts by row number.

// The row's text, or nullptr when the table has no such row.
const wchar_t* FindPlinthCatalogueRow(int row);
