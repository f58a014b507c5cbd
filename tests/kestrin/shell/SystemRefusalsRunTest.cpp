// Whole jobs of both roads on a system that refuses what the job asks of it every time: an
// unpacker that cannot be started (a noexec mount, no process or memory left) and an outbox on
// a file system without hard links. A preloaded library makes every such call fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoRoads.h"
#include "win32/CodePage.h"

namespace {

struct RefusalCase {
    const char* name;
    const DemoRoad* road;
    const char* kind;   // the call that fails
    int error;
    const char* told;   // in the log copy of the second report
};

class SystemRefusals : public DemoRoadRun, public ::testing::WithParamInterface<RefusalCase> {
protected:
    const DemoRoad& RoadOf() const override { return *GetParam().road; }

    void SetUp() override {
        DemoRoadRun::SetUp();
        fs::remove_all(ProgramFolder() / "Outbox");
        fs::remove(StateFile());
    }

    // The job with every call of the kind failing with the error.
    void RunRefused() {
        const RefusalCase& c = GetParam();
        m_preload.Set(KESTRIN_FAIL_NTH_LIBRARY);
        m_kind.Set(c.kind);
        m_at.Set("1");
        m_every.Set("1");
        m_errno.Set(std::to_string(c.error).c_str());
        EXPECT_EQ(Run(RoadOf().job), 0);
        m_preload.Set(nullptr);
    }

    ScopedEnv m_preload{"LD_PRELOAD"};
    ScopedEnv m_kind{"KESTRIN_FAIL_KIND"};
    ScopedEnv m_at{"KESTRIN_FAIL_AT"};
    ScopedEnv m_every{"KESTRIN_FAIL_EVERY"};
    ScopedEnv m_errno{"KESTRIN_FAIL_ERRNO"};
};

// An unpacker the system cannot start is a failure of the workshop's surroundings, told with
// the system's reason, never a damaged archive; the ECU is not touched.
class UnpackerNotStarted : public SystemRefusals {};

TEST_P(UnpackerNotStarted, IsAFailureOfTheSystemWithItsReason) {
    RunRefused();
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
    const std::string copy = ReportLogCopy(reports[1]);
    EXPECT_NE(copy.find(GetParam().told), std::string::npos) << copy;
    EXPECT_NE(copy.find("konnte vom System nicht gestartet werden"), std::string::npos) << copy;
    EXPECT_EQ(copy.find("beschädigt"), std::string::npos) << copy;
    EXPECT_EQ(Kept(), nlohmann::json::object());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, UnpackerNotStarted,
    ::testing::Values(RefusalCase{"DcFlashNoexec", &kDemoDcFlashRoad, "execve", EACCES, "Permission denied"},
                      RefusalCase{"DcFlashNoProcess", &kDemoDcFlashRoad, "execve", EAGAIN, "temporarily unavailable"},
                      RefusalCase{"LegacyNoMemory", &kDemoLegacyRoad, "execve", ENOMEM, "Cannot allocate memory"},
                      RefusalCase{"LegacyNoDescriptor", &kDemoLegacyRoad, "execve", EMFILE, "Too many open files"},
                      RefusalCase{"DcFlashArgumentsTooLong", &kDemoDcFlashRoad, "execve", E2BIG, "Argument list too long"},
                      RefusalCase{"DcFlashNoMemory", &kDemoDcFlashRoad, "execve", ENOMEM, "Cannot allocate memory"},
                      RefusalCase{"LegacyNoexec", &kDemoLegacyRoad, "execve", EACCES, "Permission denied"},
                      RefusalCase{"LegacyNoProcess", &kDemoLegacyRoad, "execve", EAGAIN, "temporarily unavailable"}),
    [](const auto& each) { return std::string(each.param.name); });

// An outbox whose file system makes no hard links still takes every report, whole, and the
// job goes as it would elsewhere.
class OutboxWithoutLinks : public SystemRefusals {};

TEST_P(OutboxWithoutLinks, TakesBothReportsOfAJobThatWentWell) {
    RunRefused();
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) {
        EXPECT_EQ(ReportField(report, "ReturnCode"), "");
        EXPECT_EQ(ReportField(report, "Failed"), "");
    }
    EXPECT_FALSE(ReportLogCopy(reports[1]).empty());
    EXPECT_NE(Kept(), nlohmann::json::object());
    for (const auto& entry : fs::directory_iterator(ProgramFolder() / "Outbox")) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << "no hidden file is left";
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, OutboxWithoutLinks,
                         ::testing::Values(RefusalCase{"DcFlashEperm", &kDemoDcFlashRoad, "link", EPERM, ""},
                                           RefusalCase{"LegacyEopnotsupp", &kDemoLegacyRoad, "link", EOPNOTSUPP, ""},
                                           // Nor a rename that replaces nothing: the report is
                                           // created under its own name alone.
                                           RefusalCase{"DcFlashNoRenameEither", &kDemoDcFlashRoad, "link,noreplace", ENOSYS, ""},
                                           RefusalCase{"LegacyCrossDeviceNoRename", &kDemoLegacyRoad, "link,noreplace", EXDEV, ""},
                                           RefusalCase{"LegacyTooManyLinksNoRename", &kDemoLegacyRoad, "link,noreplace", EMLINK, ""},
                                           RefusalCase{"DcFlashEpermNoRename", &kDemoDcFlashRoad, "link,noreplace", EPERM, ""}),
                         [](const auto& each) { return std::string(each.param.name); });

}  // namespace
