/*
 * Holds the library's one application object and runs the two data steps on its communication
 * object. FindData stores the VIN and pattern, finds and reads the source file, and returns a
 * number taken from the found name. PrepareData turns the part number's lines into the byte list.
 */
#include "tavlo/TavloApp.h"

#include <cwchar>

#include "textlib/Glossik.h"

namespace {
CTavloApp theApp;
}  // namespace

CTavloApp::CTavloApp() : CWinApp(L"Tavlo"), m_szThesaurus(glossik::kTextBufferChars, L'\0') {}

CTavloApp::~CTavloApp() = default;

CTavloApp& TavloApp() { return theApp; }

int CTavloApp::FindData(const CString& pattern, const CString& vin, CString& foundPath) {
    m_pCom->m_sVin = vin;
    m_pCom->m_sSourcePath = pattern;
    m_ParaSource.FindSourceFile(*m_pCom);
    m_ParaSource.ReadSource(*m_pCom);
    foundPath = m_pCom->m_sSourcePath;

    // The number that the file's name carries before its extension ("..._042.par" gives 42).
    const CString& path = m_pCom->m_sSourcePath;
    // Takes the three characters seven from the end. For "C:\x_042.par" that is "042", which gives
    // 42. A path shorter than seven takes its first three characters, and non-digits give 0.
    const CString digits = path.GetLength() < 7 ? path.Left(3) : path.Mid(path.GetLength() - 7, 3);
    return static_cast<int>(std::wcstol(digits.GetString(), nullptr, 10));
}

int CTavloApp::PrepareData() {
    const CString partNumber = m_pCom->m_sPartNumber;
    if (m_ParaByte.ParseLines(*m_pCom, partNumber) == 0) return 0;
    return m_ParaByte.BuildByteList(*m_pCom);
}
