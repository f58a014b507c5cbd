/*
 * Holds the download library's German message rows, keyed by number, and looks them up. TavloRow
 * returns a row's text, or an empty text for an unknown number. TavloRowText fills the numbered
 * %n% places with its arguments in order. The compile-time check keeps the row numbers strictly
 * ascending.
 */
#include "tavlo/TavloRows.h"

#include "common/CatalogueRows.h"

namespace {

// Places are numbered by argument, not by where they stand. Row 934 puts %3% before %2%, so its
// third argument appears first. Rows 1002 and 1003 lead with 54886 and 54916, the ids
// ReportDownload asks the thesaurus for.
constexpr CatalogueRow kRows[] = {
    {930, L"Die Datei '%1%' gehört nicht zur FIN '%2%'."},
    {931, L"Die Parameterdaten sind unvollständig (Datensatz %1%)."},
    {932, L"Die QZ-Sachnummer '%1%' ist zu lang."},
    {933, L"Die Parameterdaten der Variante '%1%' enthalten keinen Datensatz der PID 50."},
    {934, L"Der Datensatz %1% (GRP %3%) hat den Modus %2%, der nicht gesendet werden kann."},
    {935, L"Der Datensatz %1% (GRP %2%) steht allein und bildet keine Nachricht: der Download wurde abgelehnt, "
          L"bevor etwas gesendet wurde."},
    {936, L"Die Gruppe %1% (PID %2%) hat %3% Datenbytes, angegeben sind %4%: der Download wird mit "
          L"dem Fehler 020000013 abgebrochen."},
    {937, L"Der Wert '%1%' des Datensatzes %2% (GRP %3%) passt nicht in sein Feld von %4% Bits."},
    {938, L"Der Wert '%1%' des Datensatzes %2% (GRP %3%) enthält ein Zeichen, das der Typ %4% nicht zulässt."},
    {939, L"Die Bitfelder der Datensätze %1% bis %2% (GRP %3%) füllen mit %4% Bits keine ganzen Bytes."},
    {940, L"Die Gruppe %1% (PID %2%) hat %3% Bytes, eine Nachricht fasst nur %4%."},
    {941, L"Der Datensatz %1% (GRP %2%) hat den Typ '%3%', den der Download nicht kennt."},
    {942, L"Das Feld des Datensatzes %1% (GRP %2%) hat keine Breite (STAR %3%, ENDE %4%)."},
    {943, L"Der Wert '%1%' des Datensatzes %2% (GRP %3%) lässt für das letzte seiner %4% Bytes die Stellen '%5%', "
          L"die ein Byte nicht fasst."},
    {944, L"Der Wert '%1%' des Datensatzes %2% (GRP %3%) braucht mehr als die %4% Hexadezimalstellen seines Feldes "
          L"von %5% Bits."},
    {945, L"Die Gruppe %1% (PID %2%) hat %3% Datenbytes, angegeben sind %4%: die übrigen reichen über ihre letzte "
          L"Nachricht hinaus."},
    {946, L"Der Datensatz %1% (GRP %2%) beginnt eine Nachricht mit dem Modus %3%, den ein Durchlauf im Modus %4% "
          L"nicht senden darf."},
    {947, L"Die Gruppe %1% (PID %2%) hat %3% Bytes, die gekürzte Nachricht der Variante fasst nur %4%."},
    {948, L"Die Gruppe %1% (Datensatz %2%) hat %3% Bytes, ihr Kopf braucht 6."},
    {949, L"Der Datensatz %1% gehört zur Gruppe %2% (Bits %3% bis %4%, Typ %5%)."},
    {950, L"Der Datensatz %1% (GRP %2%) stünde in einer Nachricht der Gruppe %3%."},
    {951, L"Die Prüfsummenstelle des Datensatzes %1% (GRP %2%) steht an keiner Stelle, an die der Download eine "
          L"Prüfsumme schreibt."},
    {952, L"Die gekürzte Nachricht der Gruppe %1% (PID %2%) fasst nur %3% Bytes: die Datensätze %4% (%5%) werden "
          L"nicht gesendet."},
    {953, L"Der Dienst '%1%' unter dem Schlüssel %2% im Abschnitt [%3%] der .mod-Datei ist länger als die %4% "
          L"Zeichen, die die Download-Bibliothek liest."},
    {954, L"Der Vorab-Dienst '%1%', den der Schlüssel %2% ohne Dienst im Abschnitt [%3%] der .mod-Datei ausführen "
          L"ließe, ist länger als die %4% Zeichen, die die Download-Bibliothek liest."},
    {955, L"Der Initialisierungsjob '%1%' nennt keinen Dienst vor dem ':'."},
    {956, L"Die Zeile '%1%' ist der Datensatz %2% (GRP %3%), aber mit %4% Zeichen zu kurz: ein Datensatz hat "
          L"mindestens 22 (GRP, Modus, STAR, ENDE und Typ)."},
    {957, L"Der Download hat seine Verbindung zum Steuergerät geschlossen: die Zündung wird an der Schnittstelle "
          L"gelesen."},
    {958, L"Die Zeile %1% der Parameterdatei ('%2%') bricht an einem Leerzeichen ab, hinter dem sie weitergeht: sie "
          L"ist weder ein Datensatz noch eine Sachnummer, und die Datensätze hinter ihr gingen verloren."},
    {1000, L"Parameter-Download Morvik Version : "},
    {1001, L"MODE  PID     GRP     STAR ENDE BITS TYPE WERT ORG"},
    {1002, L"54886|Fehler beim Downloaden der Parameter"},
    {1003, L"54916|Download wird abgebrochen!"},
    {1004, L"==========================================================="},
};
// A row added out of order, or a number given twice, fails the build.
static_assert(IsStrictlyAscending(kRows));

}  // namespace

// Callers always get a text back, never null.
const wchar_t* TavloRow(int row) {
    const wchar_t* text = FindRowText(kRows, row);
    return text ? text : L"";
}

CString TavloRowText(int row, std::initializer_list<CString> arguments) {
    CString text = TavloRow(row);
    int number = 1;
    // Each argument replaces every copy of its place: the first replaces "%1%", and so on. For
    // example, row 937 with "FF", "12", "3", "8" reads "Der Wert 'FF' des Datensatzes 12 (GRP 3)
    // passt nicht in sein Feld von 8 Bits." Places with no argument stay as written, and extra
    // arguments change nothing. An argument that itself holds "%2%" is replaced again by the next
    // argument.
    for (const CString& argument : arguments) text.Replace(FormatText(L"%%%d%%", number++), argument);
    return text;
}
