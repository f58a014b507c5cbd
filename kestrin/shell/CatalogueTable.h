#pragma once
// The program's message catalogue, compiled in: German texts by row number.

// The row's text, or nullptr when the catalogue has no such row.
const wchar_t* FindCatalogueRow(int row);
