#pragma once
// One parametrization run of the job's ECU: the steps in order, each small and named, and the
// one failure tail that a failing step drives with its number and return code.
//
// A step returns the empty text to go on, or the return code of its failure after it has
// shown and logged its own message. The run catches any exception that leaves a step, logs
// it and ends through the tail with the step's code (m_fatalCode, which a step of several
// operations moves on as it goes), so the runtime's fatal error never leaves the run.
#include "afx/Collections.h"
#include "afx/CString.h"
#include "common/JobGroup.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "win32/Window.h"

class CDCFlashData;
class CKestrinApp;
class CSgCom25;
struct DiagserviceStruct;

class ParametrizationRun {
public:
    ParametrizationRun(CDCFlashData& engine, HWND statusWindow);
    ~ParametrizationRun();
    ParametrizationRun(const ParametrizationRun&) = delete;
    ParametrizationRun& operator=(const ParametrizationRun&) = delete;

    // 1 when the ECU was parametrized; 0 after the failure tail. Both reports are sent either way.
    int Run();

private:
    using Step = CString (ParametrizationRun::*)();
    struct StepRow {
        int number;
        Step step;
        const wchar_t* fatalCode;   // the code of an exception that leaves the step
    };
    static const StepRow kSteps[];

    // The steps, numbered as the run counts them.
    CString Start();                   // 1
    CString ServiceLists();            // 2
    CString ParameterList();           // 3
    CString EmissionRecord();          // 4
    CString Announce();                // 5
    CString RuntimeStart();            // 6
    CString DescriptionFile();         // 7
    CString Channel();                 // 8
    CString DescriptionPartNumber();   // 9
    CString RuntimeInformation();      // 10
    CString EarlyFin();                // 11
    CString Identification();          // 12
    CString TelematicsUnit();          // 13
    CString EngineNumber();            // 14
    CString HardwarePartNumberEntry(); // 15
    CString HardwareCheck();           // 16
    CString SupplierConfiguration();   // 17
    CString HardwareAccepted();        // 18
    CString CrcRecord();               // 19
    CString Unlock();                  // 20
    CString XmlRecord();               // 21
    CString Coding();                  // 22
    CString Fin();                     // 23
    CString Reset();                   // 24
    CString KeyRecordEnd();            // 25
    CString ChannelClose();            // 26
    CString CrcCheck();                // 27
    CString EmissionDocumentation();   // 28
    CString DescriptionFileRemoval();  // 29
    CString Ignition();                // 30
    CString RuntimeStop();             // 31
    int SuccessEnd();                  // 32

    // Step 2's ways of making the lists; each returns the empty text or its failure's code.
    CString FixedServiceLists(bool withInitChoice, const wchar_t* accessKey);
    CString ParsedServiceLists();
    bool Parse(const CString& text, JobGroup* group);
    static DiagserviceStruct* Service(const CString& name, int type = -1, const CString& value = {});
    // The coding of every ECU but ATC01B; 1 coded, 0 not.
    int CodeTheEcu();
    // The operations of steps 22, 27 and 28.
    int TwoPassCodingATC();
    int CheckConfigurationCrc();
    int GenerateXmlData();
    CString HardwareAcceptedText() const;
    // Whether the unlock's seed job has run: its key part has begun.
    bool SeedTaken() const;
    // The three identification texts of the hardware check.
    void TakeIdentificationTexts();

    // At the end of the run: the empty text while the job state is whole, else the code that
    // fails the run, after the operator was shown why (the log lost a line, or the job was
    // asked to stop).
    CString BrokenJob() const;
    // A step failed because the machine refused a file or folder the job reads or writes (the
    // platform kept the cause): the code and text of that failure, so that faulty data are not
    // named where the surroundings failed; empty otherwise.
    CString SurroundingsFailure() const;
    // The failure tail of the step with its code. Always 0.
    // `emptiesTemp` is false where the caller has just tried to empty the temporary folder.
    int Fail(int step, const CString& code, bool emptiesTemp = true);
    // Runs a runtime call of the tail; an exception is logged and the tail goes on.
    template <typename Call>
    void Guarded(Call&& call) const;
    void FreeLists();
    void DestroyRecords();

    // The run's texts: the status dialog and the log under "RunDCFlashPara()".
    void Show(const CString& text) const { m_method.Show(text); }
    void Write(const CString& text) const { m_method.Write(text); }
    void ShowAndWrite(const CString& text) const { m_method.ShowAndWrite(text); }

    CDCFlashData& m_engine;
    CKestrinApp& m_app;
    HWND m_statusWindow;
    EngineMethod m_method;
    CSgCom25* m_session;

    JobGroup m_before;
    JobGroup m_after;
    CPtrArray m_partNumbers;   // PartNumberEntry*
    int m_initType = 1;
    bool m_emission = false;
    CString m_partText;        // "A" and the part number of -s:, or empty
    CString m_hwPartNumber;
    CString m_hwVersion;
    CString m_ecuText;
    CString m_fatalCode;
};
