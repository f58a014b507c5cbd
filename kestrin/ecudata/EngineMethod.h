#pragma once
// What every method of the engine does the same way: its name as the method column of its
// log lines, its class as the class column, messages from the catalogue, texts shown in the
// status dialog and logged, and the exception frame. A method makes one at its start:
//
//   int CCommonData::ReadGPDVersion(CSgCom25* session, int channel, CStdioFile* log) {
//       const EngineMethod method(*this, m_strClassName, L"ReadGPDVersion()", log);
//       return method.Frame(OnException::PassOn, [&] {
//           ...
//           method.WriteRow(1294, version);
//           return 1;
//       });
//   }
//
// The job's members come from KestrinApp(), read anew in every call; nothing here keeps them.
#include "afx/CString.h"
#include "afx/StdioFile.h"
#include "kestrin/shell/MessageText.h"

class CCommonData;

// How a method's exception frame ends after its "Fatal-Error" line.
enum class OnException {
    PassOn,       // the exception goes on to the caller unchanged
    ReturnZero,   // the method returns 0
};

// "Fatal-Error in '%1%'." Most methods log this row; a few log its twin 33742.
constexpr int kFatalErrorRow = 1288;

class EngineMethod {
public:
    // classColumn: the engine's m_strClassName or m_strDCFlashClassName. name: the method's
    // name as its log lines show it, as a rule with "()". log: the log file the method was
    // handed; null for the application's.
    EngineMethod(CCommonData& engine, const CString& classColumn, const wchar_t* name, CStdioFile* log = nullptr);

    const CString& Name() const { return m_name; }
    // "CCommonData::ReadGPDVersion()", with the brackets also for a method whose log column
    // names it without them.
    CString QualifiedName() const {
        return m_classColumn + L"::" + m_name + (m_name.Right(1) == L")" ? L"" : L"()");
    }
    CStdioFile* LogFile() const { return m_log; }

    // One log line at the level (1 unless a method says otherwise).
    void Write(const CString& text, int level = 1) const;
    // The text in the status dialog (when it is up), not logged.
    void Show(const CString& text) const;
    // The text in the status dialog (when it is up), then in the log at level 1.
    void ShowAndWrite(const CString& text) const;

    // A catalogue row completed with one text per placeholder; numbers go in as
    // FormatText(L"%d", n).
    template <typename... Arguments>
    static CString Message(int row, const Arguments&... arguments) {
        CString text;
        FormatMessageText(&text, LoadCatalogueRow(row), arguments...);
        return text;
    }
    // A thesaurus text ("@12672") completed the same way.
    template <typename... Arguments>
    static CString Text(const wchar_t* message, const Arguments&... arguments) {
        CString text;
        FormatMessageText(&text, CString(message), arguments...);
        return text;
    }
    template <typename... Arguments>
    void WriteRow(int row, const Arguments&... arguments) const {
        Write(Message(row, arguments...));
    }
    template <typename... Arguments>
    void ShowAndWriteRow(int row, const Arguments&... arguments) const {
        ShowAndWrite(Message(row, arguments...));
    }

    // Runs the body (returning int). Any exception, the runtime's fatal error or another,
    // is logged as the row with QualifiedName() and then passed on or turned into 0.
    // Whatever the body must release on that path it holds in objects that release it.
    template <typename Body>
    int Frame(OnException onException, Body&& body, int row = kFatalErrorRow) const {
        try {
            return body();
        } catch (...) {
            WriteRow(row, QualifiedName());
            if (onException == OnException::PassOn) throw;
            return 0;
        }
    }

private:
    CCommonData& m_engine;
    CString m_classColumn;
    CString m_name;
    CStdioFile* m_log;
};
