#pragma once
// The pieces of a configuration check after the coding: one call of a checker with its
// channel, the texts it shows and logs, the ways it prepares the ECU and the per-domain
// report. The checkers of the dispatch table are settings of one frame built from them
// (ConfigurationCheckers.cpp); a check of another shape uses the pieces directly:
//
//   ConfigurationCheck check(engine, L"CheckConfigurationCRC_X()", arguments);
//   return check.Run([&] {
//       check.ShowConnecting();
//       if (!check.OpenChannel(CheckArray::Engine)) return 0;
//       if (!check.ExtendedSession(Announce::No)) return 0;
//       ...
//       return check.CloseChannel() ? 1 : 0;
//   });
#include "afx/CString.h"
#include "kestrin/ecudata/ConfigCRC8Domains.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "brosk/jobs/ComParameter.h"

class CDCFlashData;
class CSgCom25;

// The six arguments that the dispatcher hands to every checker.
struct CheckArguments {
    CSgCom25* session;   // the unlock job and the record's destruction
    int pin;             // low 16 bits: the resource of the channel
    int initType;
    CString ecuName;     // the ECU of the channel
    int driverType;
    int channel;         // every request, the close and the record's destruction
};

// The com-parameter array a checker opens the channel with: the engine's own (kept filled
// after a good open, released after a failed one), or one of its own built for this call
// and released right after the open.
enum class CheckArray { Engine, Own };

// Whether the extended session is announced in the log ("Extended Session wird gestartet.").
enum class Announce { No, Yes };


class ConfigurationCheck {
public:
    // name: the checker's method name with "()".
    ConfigurationCheck(CDCFlashData& engine, const wchar_t* name, const CheckArguments& arguments);

    const EngineMethod& Method() const { return m_method; }
    const CheckArguments& Arguments() const { return m_arguments; }
    bool ChannelOpen() const { return m_open; }

    // Runs the check. An exception is logged with the checker's qualified name, the channel
    // is closed when it is open, and the exception goes on to the caller.
    template <typename Body>
    int Run(Body&& body) {
        try {
            return m_method.Frame(OnException::PassOn, body);
        } catch (...) {
            if (m_open) CloseAfterFailure();
            throw;
        }
    }

    // "@11095" with the job's ECU name, shown and logged (or shown only).
    void ShowConnecting(bool log = true) const;
    // Opens the channel with the array; on failure "@64372" with the job's ECU name is shown
    // and logged and false returned.
    bool OpenChannel(CheckArray array);
    // Diagnostic session 3; on failure row 1350 is shown and logged, the channel closed and
    // false returned.
    bool ExtendedSession(Announce announce);
    // The job's unlock job (the pre-service) with a result list of one record; on failure
    // "@92646" is shown and logged, the channel closed and false returned.
    bool UnlockJob();
    // The domains of the listed DIDs take no part: each logged (row 34703), its include flag 0.
    void LeaveOut(ConfigCRC8Data& record, DidList dids) const;
    // Header and one line per domain (row 34702 for one left out); true when no line reads
    // "Fehler": a mismatch of an ignored DID reads "Ignoriert".
    bool PerDomainReport(const ConfigCRC8Data& record, DidList ignored) const;
    // Closes the channel after a failed step; the result does not count.
    void CloseAfterFailure();
    // The last close of a check; on failure "@66253" with the job's ECU name is shown and
    // logged and false returned.
    bool CloseChannel();
    // Row 1364 logged (passed) or row 1363 shown and logged; the verdict as 1 or 0.
    int Verdict(bool passed) const;

    // A thesaurus text ("@N") with its arguments, shown and logged.
    template <typename... Arguments>
    void ShowAndWrite(const wchar_t* message, const Arguments&... arguments) const {
        CString text;
        FormatMessageText(&text, message, arguments...);
        m_method.ShowAndWrite(text);
    }

private:
    CDCFlashData& m_engine;
    EngineMethod m_method;
    CheckArguments m_arguments;
    bool m_open = false;
};

// The per-domain report's line: status, payload CRC, ECU CRC, DID and the domain's name.
CString DomainReportLine(const wchar_t* status, unsigned char payloadCrc, unsigned char ecuCrc, const unsigned char did[2],
                         const CString& name);
