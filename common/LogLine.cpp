#include "LogLine.h"

#include <ctime>

#include "afx/JobSecrets.h"
#include "common/LogText.h"
#include "win32/Clock.h"
#include "win32/ThreadOwned.h"

namespace {

// The time of a line: formatted again only when the second changes, which matters when a
// job writes thousands of lines.
struct ShownTime {
    std::time_t shown = -1;
    std::wstring text;
};
win32::ThreadOwned<ShownTime> g_lineTimes;

const std::wstring& LineTime() {
    ShownTime& time = g_lineTimes.Get();
    const std::time_t now = win32::Now();
    if (now != time.shown || time.text.empty()) {
        time.text = win32::FormatLocalTime(L"%H%M%S", now);
        time.shown = now;
    }
    return time.text;
}

}  // namespace

bool LogLineShown(int debugLevel, int level) {
    return debugLevel == 1 || debugLevel == 2 ? level <= debugLevel : debugLevel == 3 || debugLevel == 4;
}

bool FormatLogLine(int debugLevel, int level, const CString& className, const CString& method, const CString& text,
                   std::wstring* line) {
    if (!LogLineShown(debugLevel, level)) return false;
    // The class and method are the program's own words: a short secret does not mask them
    // inside them ("Ali" in "ReadParaListFile"), as the thesaurus's words.
    if (debugLevel >= 3) afx::AddJobFixedText(className.str() + L" " + method.str());
    const std::wstring& time = LineTime();
    line->clear();
    line->reserve(time.size() + className.str().size() + method.str().size() + text.str().size() + 8);
    *line += time;
    *line += L':';
    if (debugLevel == 4) {
        *line += className.str();
        *line += L"::";
    }
    if (debugLevel >= 3) {
        *line += method.str();
        *line += L':';
    }
    // The text carries outside values: it stays one line whatever they hold.
    *line += LogText(text).str();
    *line += L"\r\n";
    return true;
}
