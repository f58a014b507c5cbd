/*
 * Checks that ECU descriptions (.cbf) and coding files (.ccf) can be added, listed, opened and
 * removed while the runtime runs. File names match in any case. Adding a known file again does
 * nothing, and removing a file whose ECU has an open channel is refused. Files that are not of the
 * expected kind or hold invalid JSON fail with an error naming the file.
 */
#include <cctype>

#include "DiagFixture.h"

namespace {

// Returns the path at the index in the CCF or CBF list. A null result becomes "(null)", so an
// index out of range shows as text.
std::string PathAt(int32_t index, bool ccf) {
    const char* path = ccf ? DIGetNameAndPathOfCCF_FileByIndex(index) : DIGetNameAndPathOfCBF_FileByIndex(index);
    return path ? path : "(null)";
}

}  // namespace

TEST_F(DiagTest, CbfFilesAreAddedListedAndRemovedWhileTheRuntimeRuns) {
    // Before StartWorkshop the runtime is not constructed, so adding fails.
    EXPECT_EQ(DIAddCBF_Files(Write("cbf/CPC302T.cbf", kDiagEcuJson).c_str(), 0, &global), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_NOT_CONSTRUCTED);

    StartWorkshop();
    const std::string first = (dir / "cbf" / "MCM21T.cbf").string();
    const std::string added = (dir / "cbf" / "CPC302T.cbf").string();
    // StartWorkshop registers MCM21T.cbf as the only description.
    ASSERT_EQ(DIGetNumberOfCBF_Files(), 1);
    EXPECT_EQ(PathAt(0, false), first);
    ASSERT_EQ(DIAddCBF_Files(added.c_str(), 0, &global), 1) << TakeError().text;
    ASSERT_EQ(DIGetNumberOfCBF_Files(), 2);
    EXPECT_EQ(PathAt(1, false), added);
    // Index 2 is one past the end of the list.
    EXPECT_EQ(PathAt(2, false), "(null)");
    EXPECT_EQ(TakeError().number, DORVEX_E_INDEX);

    // Its ECU is there to be opened and asked.
    channel = OpenChannel("CPC302T", 14, 4);
    ASSERT_NE(channel, 0u);
    ASSERT_EQ(CMInitChannel(channel), 1);
    EXPECT_EQ(Raw(Hex("22 F1 50")), Positive("62 F1 50 17 2A 05"));

    std::string shouted = added;
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Adding it again, in any case of its name, is no error and loads nothing.
    EXPECT_EQ(DIAddCBF_Files(shouted.c_str(), 0, &global), 1);
    EXPECT_FALSE(TakeError().set);
    EXPECT_EQ(DIGetNumberOfCBF_Files(), 2);
    // The open channel on CPC302T keeps its description busy.
    EXPECT_EQ(DIRemoveCBF_Files(added.c_str(), 0, &global), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_RESOURCE_BUSY);

    ASSERT_EQ(CMCloseChannel(channel), 1);
    EXPECT_EQ(DIRemoveCBF_Files(shouted.c_str(), 0, &global), 1);
    EXPECT_EQ(DIGetNumberOfCBF_Files(), 1);
    ASSERT_EQ(CMLockResources(&global), 1);
    // After removal the ECU offers no resources.
    EXPECT_EQ(CMGetNumberOfAvailableEcuResources("CPC302T", &global), 0);
    CMUnlockResources();
    // The file was already removed through its upper-case name, so it is now unknown.
    EXPECT_EQ(DIRemoveCBF_Files(added.c_str(), 0, &global), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_UNKNOWN_FILE);

    // What is not an ECU description is refused with the file's name.
    const std::string ccf = Write("ccf/CPC302T.ccf", R"({"ccf": {}})");
    EXPECT_EQ(DIAddCBF_Files(ccf.c_str(), 0, &global), 0);
    const RuntimeError error = TakeError();
    EXPECT_EQ(error.number, DORVEX_E_DESCRIPTION);
    EXPECT_EQ(error.text, "description file '" + ccf + "': it describes no ECU");
    // The refused file leaves the list unchanged.
    EXPECT_EQ(DIGetNumberOfCBF_Files(), 1);

    // A number beyond a double is a faulty file, for a coding file as for a description.
    const std::string huge = Write("ccf/HUGE.ccf", R"({"ccf": {"name": "X", "n": -1e999}})");
    for (const auto add : {&DIAddCBF_Files, &VCAddCCF_Files}) {
        EXPECT_EQ(add(huge.c_str(), 0, &global), 0);
        const RuntimeError fault = TakeError();
        EXPECT_EQ(fault.number, DORVEX_E_DESCRIPTION);
        EXPECT_NE(fault.text.find("'" + huge + "': holds no valid JSON"), std::string::npos) << fault.text;
    }
}

TEST_F(DiagTest, CcfFilesCarryTheirInformationTexts) {
    StartWorkshop();
    const std::string plain = Write("ccf/MCM21T_A.ccf", R"({"ccf": {}})");
    const std::string full = Write("ccf/MCM21T_B.ccf", R"({"ccf": {"name": "MCM21T_B", "trafoArguments": "-x 3",
        "description": "Motorsteuerung", "author": "Kästner", "date": "2019-03-14", "varcodeVersion": "12",
        "trafoVersion": "4.2", "version": "1.7"}})");
    ASSERT_EQ(VCAddCCF_Files(plain.c_str(), 0, &global), 1) << TakeError().text;
    ASSERT_EQ(VCAddCCF_Files(full.c_str(), 0, &global), 1) << TakeError().text;
    ASSERT_EQ(DIGetNumberOfCCF_Files(), 2);
    EXPECT_EQ(PathAt(0, true), plain);
    EXPECT_EQ(PathAt(1, true), full);

    // Index 1 is the full file, in the order the files were added.
    const DorvexHandle opened = DIOpenCCF(1, &global);
    ASSERT_NE(opened, 0u);
    // An opened file keeps its information when it is removed meanwhile.
    ASSERT_EQ(VCRemoveCCF_Files(full.c_str(), 0, &global), 1);
    EXPECT_EQ(DIGetNumberOfCCF_Files(), 1);
    EXPECT_STREQ(DIGetCCFName(opened, 0), "MCM21T_B");
    EXPECT_STREQ(DIGetCCFTrafoArguments(opened), "-x 3");
    EXPECT_STREQ(DIGetCCFDescription(opened, 0), "Motorsteuerung");
    // The UTF-8 "ä" comes back as the Windows-1252 byte 0xE4.
    EXPECT_STREQ(DIGetCCFVarCodeAuthor(opened), "K\xE4stner");
    EXPECT_STREQ(DIGetCCFVarCodeDate(opened), "2019-03-14");
    EXPECT_STREQ(DIGetCCFVarCodeVersion(opened), "12");
    EXPECT_STREQ(DIGetCCFTrafoVersionString(opened), "4.2");
    EXPECT_STREQ(DIGetCCFVersionString(opened), "1.7");
    EXPECT_EQ(DICloseCCF(opened), 1);
    EXPECT_EQ(DICloseCCF(opened), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_INVALID_HANDLE);
    // A getter on a closed handle returns null and sets the error.
    EXPECT_EQ(DIGetCCFName(opened, 0), nullptr);
    EXPECT_EQ(TakeError().number, DORVEX_E_INVALID_HANDLE);

    // A file without texts is named after itself.
    const DorvexHandle sparse = DIOpenCCF(0, &global);
    EXPECT_STREQ(DIGetCCFName(sparse, 0), "MCM21T_A.ccf");
    EXPECT_STREQ(DIGetCCFVarCodeAuthor(sparse), "");
    DICloseCCF(sparse);

    // After the removal only one file is left, so index 1 is out of range.
    EXPECT_EQ(DIOpenCCF(1, &global), 0u);
    EXPECT_EQ(TakeError().number, DORVEX_E_INDEX);
    // Adding a known file again succeeds and sets no error.
    EXPECT_EQ(VCAddCCF_Files(plain.c_str(), 0, &global), 1);
    EXPECT_FALSE(TakeError().set);
    EXPECT_EQ(VCRemoveCCF_Files(full.c_str(), 0, &global), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_UNKNOWN_FILE);
    // An ECU description passed as a coding file is refused.
    EXPECT_EQ(VCAddCCF_Files(Write("cbf/X.cbf", kEcuJson).c_str(), 0, &global), 0);
    const RuntimeError error = TakeError();
    EXPECT_EQ(error.number, DORVEX_E_DESCRIPTION);
    EXPECT_NE(error.text.find("it describes no coding"), std::string::npos);
}

TEST_F(DiagTest, DescriptionAndStateFilesAreFoundWhateverTheCaseOfTheirNames) {
    // The libraries name the files as the workshop system writes them, in any case.
    std::string ecu = kDiagEcuJson;
    const std::string name = R"("name": "CPC302T")";
    // Inserts a stateFile entry right after the ECU's name field.
    ecu.replace(ecu.find(name), name.size(), name + R"(, "stateFile": "CPC302T.STATE")");
    Write("Data/Cbf/Cpc302t.cbf", ecu);
    Write("Data/Cbf/cpc302t.state", R"({"dids": {"0103": "07"}})");
    // The files lie on disk in mixed and lower case; this path asks for them in upper case.
    const std::string shouted = (dir / "DATA" / "CBF" / "CPC302T.CBF").string();
    ASSERT_TRUE(Construct({}, {shouted})) << TakeError().text;
    ASSERT_TRUE(ComConstruct(Write("driver/dorvex.drv", kDriverJson))) << TakeError().text;
    channel = OpenChannel("CPC302T", 6, 4);
    ASSERT_NE(channel, 0u) << TakeError().text;
    ASSERT_EQ(CMInitChannel(channel), 1);
    // DID 0103 answers 07, the value from the lower-case state file.
    EXPECT_EQ(Raw(Hex("22 01 03")), Positive("62 01 03 07"));   // from the state file as it lies on disk
}
