/*
 * Holds the back-end client's message catalogue as a compiled-in table of row numbers and German
 * texts with numbered placeholders. LogRow in CPlinthApp looks a row up through
 * FindPlinthCatalogueRow, fills %1%, %2%, … with its arguments and writes the result at level 1.
 * The table is handed to AddFixedTexts once, when the library is loaded, so before any export
 * runs.
 */
#include "plinth/PlinthCatalogueTable.h"

#include "common/CatalogueRows.h"

namespace {

// German texts with placeholders %1%, %2%, ...
constexpr CatalogueRow kRows[] = {
    {101, L"Fehler beim Initialisieren der Windows-Sockets."},
    {102, L"Die Datei '%1%' konnte nicht gefunden werden."},
    {103, L"Die Daten werden über die DBL rückdokumentiert."},
    {104, L"Die Socket-Funktionalität konnte nicht initialisiert werden."},
    {105, L"Der Socket konnte nicht initialisiert werden."},
    {106, L"Der Socket konnte nicht mit dem Port %1% verbunden werden."},
    {107, L"Die folgenden Daten konnten nicht gesendet werden:"},
    {108, L"Die Funktion 'shutdown' konnte auf dem Socket nicht ausgeführt werden."},
    {109, L"Die empfangenen Daten konnten nicht gepuffert werden."},
    {110, L"Die Antwort konnte nicht empfangen werden."},
    {111, L"Die Daten wurden erfolgreich gesendet."},
    {112, L"Die Antwort konnte nicht bearbeitet werden."},
    {113, L"Die Antwort konnte nicht ausgewertet werden."},
    {114, L"Die gesendeten Daten konnten von der DBL nicht ausgewertet werden."},
    {115, L"Das XML-File konnte nicht erzeugt werden."},
    {116, L"Die Datei '%1%' konnte nicht erzeugt werden."},
    {117, L"Die Daten konnten nicht über die DBL rückdokumentiert werden."},
    {118, L"Die Rückdokumentationsdaten werden als XML-File abgelegt."},
    {119, L"XML-File wird erzeugt."},
    {120, L"Der XML-Dateiname konnte nicht ermittelt werden."},
    {121, L"Dateiname: %1%; Section: %2%; Key: %3%"},
    {122, L"Die DBL-Konfiguration konnte nicht ermittelt werden."},
    {123, L"Response: %1%"},
    {124, L"XML-Daten: %1%"},
    {125, L"Die XML-Daten konnten nicht erzeugt werden."},
    {126, L"Die DBL-Version konnte nicht ermittelt werden."},
    {127, L"Es wird die DBL-Version %1% aus der Konfigurations-Datei verwendet."},
    {128, L"Die XML-Daten konnten nicht gesendet werden."},
    {129, L"Die DBL-Version konnte aus der Antwort nicht ermittelt werden."},
    {130, L"Die XML-Version wird ermittelt."},
    {131, L"Die ReleaseMetaDaten konnten nicht aus der Antwort ermittelt werden."},
    {132, L"Die UID-Daten konnten nicht aus der DBL ermittelt werden."},
    {133, L"Die UID wird ermittelt."},
    {134, L"Die UID konnte aus der Antwort nicht ermittelt werden."},
    {135, L"UserID: %1% (Name: %2%, %3% Tel: %4% FAX: %5% mailto:%6%)"},
    {136, L"Die UID-Daten konnten nicht aus der Antwort ermittelt werden."},
    {137, L"Die Maintenance-Daten konnten nicht aus der Antwort ermittelt werden."},
    {910, L"Die DBL hat nicht innerhalb von %1% Sekunden geantwortet."},
    {911, L"[Antwort von %1% Bytes, nicht protokolliert: kein XML ab Byte %2% (Zeile %3%, Spalte %4%): %5%]"},
};
// The build fails when a row number is repeated or stands before a smaller one, so a new row must
// be inserted at its place in the order.
static_assert(IsStrictlyAscending(kRows), "catalogue rows must be sorted and unique");
// A namespace-scope initializer, so the call runs at load time; the flag is kept only to make that
// call happen.
[[maybe_unused]] const bool kFixedTexts = AddFixedTexts(kRows);

}  // namespace

// A number with no row, e.g. 999, gives nullptr, which LogRow writes as an empty text; row 102
// gives the text whose %1% LogRow fills with the missing file's path.
const wchar_t* FindPlinthCatalogueRow(int row) {
    return FindRowText(kRows, row);
}
