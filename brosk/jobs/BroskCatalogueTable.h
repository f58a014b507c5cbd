#pragma once
// The string table of the ECU communication library, compiled in: German texts by row number.

// The row's text, or nullptr when the table has no such row.
const wchar_t* FindBroskCatalogueRow(int row);
