// The engine identification of the emission documentation, one read per ECU family; each
// stops at its first failing read, the entries read before it staying valid.
#include <functional>
#include <vector>

#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/emission/EngineIdentData.h"
#include "kestrin/emission/IdentEntryRead.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/Clock.h"

namespace {

// One read of a family and the line of its failure (0: the read has said enough).
struct IdentStep {
    // A return of 0 counts as a failure and stops RunSteps.
    std::function<int()> read;
    int failureRow;
};

// Steps run in order and stop at the first one returning 0, whose failure row is written only if
// it is nonzero. Later steps never run, and entries already filled stay valid.
int RunSteps(const EngineMethod& method, const std::vector<IdentStep>& steps) {
    method.Write(EngineMethod::Message(34233) + L"...");
    for (const IdentStep& step : steps) {
        if (!step.read()) {
            if (step.failureRow != 0) method.WriteRow(step.failureRow);
            return 0;
        }
    }
    return 1;
}

bool EmissionRunOfEuroVIOrEuroMot4() {
    const CKestrinApp* app = KestrinApp();
    return app->m_bEuroVi || app->m_bEuroMot4;
}

// ACM02T reads its CAL-ID from the identifier, ACM21T and ACM301T through a job.
int ReadAftertreatmentIdent(CDCFlashData& engine, const EngineMethod& method, int channel,
                                   int (CDCFlashData::*readCalId)(int)) {
    // A certified run adds the security access before the CVN and the certification number after
    // it. The coding status rule runs for every aftertreatment ECU.
    const bool certified = EmissionRunOfEuroVIOrEuroMot4();
    std::vector<IdentStep> steps = {
        {[&] { return (engine.*readCalId)(channel); }, 34228},
        {[&] { return engine.GetIDCodeMCM(channel); }, 34600},
    };
    // A failure row of 0 is used because SecurityAccessRoutineACM writes its own line when its job
    // fails.
    if (certified) steps.push_back({[&] { return engine.SecurityAccessRoutineACM(channel); }, 0});
    steps.push_back({[&] { return engine.ReadCVNACM(channel); }, 34231});
    if (certified) steps.push_back({[&] { return engine.ReadCertificationNumberACM(channel); }, 34622});
    // ApplyCodingStatusRule always returns 1, so this step never stops the run.
    steps.push_back({[&] { return engine.ApplyCodingStatusRule(&KestrinApp()->m_EngineIdent); }, 0});
    return RunSteps(method, steps);
}

}  // namespace

int CDCFlashData::ReadEngineIdentDataMCM(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadEngineIdentDataMCM()");
    return method.Frame(OnException::ReturnZero, [&] {
        // Unlike the aftertreatment read, the MCM read applies the coding status rule only in
        // certified runs.
        const bool certified = EmissionRunOfEuroVIOrEuroMot4();
        std::vector<IdentStep> steps = {
            {[&] { return ReadMINMCM(channel); }, 34224},
            {[&] { return ReadCALIDMCM(channel); }, 34228},
            {[&] { return GetIDCodeMCM(channel); }, 34600},
        };
        if (certified) {
            // The MCM needs a moment after the ID code before it takes the security access.
            steps.push_back({[&] {
                                 // The pause is 1000 milliseconds.
                                 Sleep(1000);
                                 return SecurityAccessRoutineACM(channel);
                             },
                             0});
        }
        steps.push_back({[&] { return ReadCVNACM(channel); }, 34231});
        if (certified) {
            steps.push_back({[&] { return ReadCertificationNumberACM(channel); }, 34622});
            steps.push_back({[&] { return ApplyCodingStatusRule(&KestrinApp()->m_EngineIdent); }, 0});
        }
        return RunSteps(method, steps);
    }, emission::kFatalRow);
}

int CDCFlashData::ReadEngineIdentDataACM(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadEngineIdentDataACM()");
    return method.Frame(OnException::ReturnZero,
                        [&] { return ReadAftertreatmentIdent(*this, method, channel, &CDCFlashData::ReadCALIDACM); },
                        emission::kFatalRow);
}

int CDCFlashData::ReadEngineIdentDataACM21(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadEngineIdentDataACM21()");
    // Frame is given no kFatalRow here; this read also serves ACM301T.
    return method.Frame(OnException::ReturnZero,
                        [&] { return ReadAftertreatmentIdent(*this, method, channel, &CDCFlashData::ReadCALIDACM21); });
}

int CDCFlashData::ReadEngineIdentDataCPC2Plus(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadEngineIdentDataCPC2Plus()");
    return method.Frame(OnException::ReturnZero, [&] {
        // The CPC2Plus read uses the ACM CAL-ID read, and a CAL-ID failure skips the CVN read.
        return RunSteps(method, {{[&] { return ReadCALIDACM(channel); }, 34228},
                                 {[&] { return ReadCVNCPC2Plus(channel); }, 34231}});
    }, emission::kFatalRow);
}

int CDCFlashData::ReadEngineIdentDataCPC3IES(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadEngineIdentDataCPC3IES()");
    return method.Frame(OnException::ReturnZero, [&] {
        // The recalculation runs first; if it fails with row 34593, neither the CAL-ID nor the CVN
        // is read.
        return RunSteps(method, {{[&] { return ReCalculateCVNCPC3(channel); }, 34593},
                                 {[&] { return ReadCALIDCPC3(channel); }, 34228},
                                 {[&] { return ReadCVNCPC2Plus(channel); }, 34231}});
    }, emission::kFatalRow);
}
