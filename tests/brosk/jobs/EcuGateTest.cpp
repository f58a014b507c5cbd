// The gate to the ECU, for every kind of request that leaves the library for the ECU, crossed
// with every way a job breaks: while the job is whole the request reaches the runtime; once it
// is broken the request stays in the library, the call fails, and the session's error text
// says why. Each kind passes the gate at its own place, so each needs its own row.
#include <functional>
#include <string>

#include "FlashWare.h"
#include "JobBreaks.h"
#include "VarcodingFixture.h"
#include "common/PartNumberEntry.h"

namespace {

class EcuGateTest : public VarcodingTest {
protected:
    void SetUp() override {
        VarcodingTest::SetUp();
        flashFile = dir.write("flash/A1234567890.cff", FlashWareJson()).wstring();
        ASSERT_EQ(BroskAddCCFFile(session, ccfFile, &log), 1) << Error();
    }

    // A write of the Body domain's coding, sent as raw bytes.
    int SendRaw() {
        BYTE request[] = {0x2E, 0x01, 0x0C, 0x01, 0x80};
        return BroskExecDiagService(session, request, static_cast<int>(std::size(request)), 1, 1, &log);
    }

    int RunNamedJob() {
        Records inputs, outputs;
        outputs.Add(0);   // the seed
        CString name(L"DJ_SecurityAccess_RequestSeed");
        return BroskDoJob(session, &name, &inputs.list, &outputs.list, 0, 0, nullptr, 1, &log);
    }

    int SetCodingString() {
        Records value;
        value.Text(DSP_TYPE_STRING, "XYZ")->length = 3;
        return BroskSetVarcodeFragmentValue(session, L"Label", 1, &log, value[0]);
    }

    int Flash() {
        PartNumberEntry entry;
        entry.m_strPartNumber = L"A1234567890";
        entry.m_strZGS = L"002";
        entry.m_strFlashFileName = flashFile;
        CPtrArray list;
        list.Add(&entry);
        return BroskDoFlashing(session, 1, &log, &list, CString(L"nicht gelesen"));
    }

    int ClearFaultMemory() { return BroskClearECUErrors(session, &log, 1); }

    std::wstring flashFile;
};

}  // namespace

TEST_F(EcuGateTest, NoKindOfRequestLeavesOnceTheJobIsBroken) {
    struct Request {
        const char* kind;
        const char* runtimeCall;   // the call that takes the request to the ECU
        std::function<int()> send;
    };
    const Request requests[] = {
        {"a raw collection message", "CCCachedSendCollectionMessage", [&] { return SendRaw(); }},
        {"a named job", "DMDoDiagService", [&] { return RunNamedJob(); }},
        {"a coding string", "VCDoCoding", [&] { return SetCodingString(); }},
        {"a flash coding", "DMFlashDoCoding", [&] { return Flash(); }},
        {"clearing the fault memory", "DMClearErrors", [&] { return ClearFaultMemory(); }},
    };
    LentJobState lent;
    for (const Request& request : requests) {
        for (const JobBreak& broken : kJobBreaks) {
            SCOPED_TRACE(std::string(request.kind) + ", " + broken.way);
            lent.Mend();
            session->SetErrorText(L"");
            const unsigned calls = dorvex::sim::CallCount(request.runtimeCall);
            ASSERT_EQ(request.send(), 1) << Error();
            EXPECT_EQ(dorvex::sim::CallCount(request.runtimeCall), calls + 1);

            broken.apply(lent.job);
            const std::size_t received = dorvex::sim::Received("MCM21T").size();
            EXPECT_EQ(request.send(), 0);
            EXPECT_EQ(dorvex::sim::CallCount(request.runtimeCall), calls + 1);
            EXPECT_EQ(dorvex::sim::Received("MCM21T").size(), received);
            EXPECT_NE(Error().find(broken.reason), std::wstring::npos) << Error();
        }
    }
}
