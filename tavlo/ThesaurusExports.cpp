/*
 * Passes both thesaurus exports straight to the thesaurus library, with arguments and results
 * unchanged.
 */
#include "tavlo/Tavlo.h"

#include "textlib/Glossik.h"

wchar_t* GetThesaurusString(int hThesaurus, wchar_t* buffer, int id) {
    return glossik::GetThesaurusString(hThesaurus, buffer, id);
}

wchar_t* FormatToC1W(int hThesaurus, wchar_t* text) {
    return glossik::FormatToC1W(hThesaurus, text);
}
