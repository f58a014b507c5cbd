/*
 * Checks where the runtime keeps its errors: one global store reached through the library's handle
 * or a null source, one store per open channel and one per varcoding session. Each store is read
 * by number and by allocated text and cleared through its own reset call. DorvexFree releases only
 * text the runtime allocated. The fixture's TakeError reads the global store, or the store of a
 * given handle, and resets it, so each check after it starts clean.
 */
#include <cstdlib>

#include "DorvexFixture.h"

namespace sim = dorvex::sim;

// CMLockResources fails with 0 here because no communication has been constructed yet, and that
// failure sets the first global error.
TEST_F(DorvexTest, GlobalErrorIsReadThroughTheLibrarysHandleAndReset) {
    EXPECT_EQ(DorvexIsErrorSet(&global), 0);
    EXPECT_EQ(DorvexErrorNumber(&global), 0);

    EXPECT_EQ(CMLockResources(&global), 0);  // no communication
    EXPECT_NE(global, 0u);                   // the runtime noted its error store in the library's handle
    EXPECT_EQ(DorvexIsErrorSet(&global), 1);
    EXPECT_EQ(DorvexErrorNumber(&global), DORVEX_E_COM_NOT_CONSTRUCTED);
    char* text = DorvexErrorTextAlloc(&global);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "the communication is not constructed");
    DorvexFree(text);

    // A null source and a handle of 0 name the same global error.
    DorvexErrorHandle zero = 0;
    EXPECT_EQ(DorvexIsErrorSet(nullptr), 1);
    EXPECT_EQ(DorvexErrorNumber(&zero), DORVEX_E_COM_NOT_CONSTRUCTED);

    // The reset returns 1 when it cleared an error; afterwards the text is an empty string rather
    // than null.
    EXPECT_EQ(DorvexResetError(&global), 1);
    EXPECT_EQ(DorvexIsErrorSet(&global), 0);
    EXPECT_EQ(DorvexErrorNumber(&global), 0);
    text = DorvexErrorTextAlloc(&global);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    DorvexFree(text);
}

TEST_F(DorvexTest, ErrorNumbersKeepAllSixteenBits) {
    StartWorkshop();
    // 0x8000 and 0xFFFF have the top bit set, so a signed 16-bit store would read them back as
    // negative; the expectation needs the unsigned value.
    for (uint16_t number : {uint16_t{1}, uint16_t{0x7FFF}, uint16_t{0x8000}, uint16_t{0xFFFF}}) {
        sim::InjectFault({.function = "CMLockResources", .number = number, .text = "t"});
        EXPECT_EQ(CMLockResources(&global), 0);
        EXPECT_EQ(DorvexErrorNumber(&global), number);
        DorvexResetError(&global);
    }
}

TEST_F(DorvexTest, ChannelErrorsStayApartFromTheGlobalError) {
    StartWorkshop();
    const DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
    ASSERT_NE(channel, 0u);
    EXPECT_EQ(CHIsErrorSet(channel), 0);

    int32_t value = 0;
    // An unknown parameter name fails the read with 0 and sets the error on the channel only.
    EXPECT_EQ(CCGetComParameter(channel, "CP_NOSUCH", &value, 1), 0);
    EXPECT_EQ(CHIsErrorSet(channel), 1);
    EXPECT_FALSE(TakeError().set);  // the global error is untouched

    DorvexErrorHandle current = CHErrorHandle(channel);
    ASSERT_NE(current, 0u);
    EXPECT_EQ(DorvexErrorNumber(&current), DORVEX_E_UNKNOWN_COMPARAM);
    char* text = DorvexErrorTextAlloc(&current);
    EXPECT_STREQ(text, "unknown communication parameter CP_NOSUCH");
    DorvexFree(text);

    // Resetting by channel also clears what the handle from CHErrorHandle reads, so both name one
    // store.
    EXPECT_EQ(CHResetError(channel), 1);
    EXPECT_EQ(CHIsErrorSet(channel), 0);
    EXPECT_EQ(DorvexIsErrorSet(&current), 0);

    // A closed channel's error handle names no error any more, and asking about it
    // leaves no new error behind for the caller's next check.
    CCGetComParameter(channel, "CP_NOSUCH", &value, 1);
    CMCloseChannel(channel);
    EXPECT_EQ(DorvexIsErrorSet(&current), 0);
    EXPECT_EQ(CHIsErrorSet(channel), 0);
    EXPECT_EQ(CHErrorHandle(channel), 0u);
    EXPECT_EQ(CHResetError(channel), 0);
    EXPECT_EQ(CHIsErrorSet(0), 0);
    EXPECT_FALSE(TakeError().set);
}

TEST_F(DorvexTest, VarcodingErrorsHaveTheirOwnStore) {
    StartWorkshop();
    const DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
    ASSERT_EQ(CMInitChannel(channel), 1);
    const DorvexHandle varcoding = VCInit(channel);
    ASSERT_NE(varcoding, 0u);
    EXPECT_EQ(VCIsErrorSet(varcoding), 0);

    // A VarcodingError fault lands in the session's own store, so the channel that carries the
    // session and the global store both report nothing.
    sim::InjectFault({.function = "VCGetNumberOfFragments", .kind = sim::FaultKind::VarcodingError,
                      .number = 3101, .text = "domain unknown"});
    EXPECT_EQ(VCGetNumberOfFragments(varcoding), 0);
    EXPECT_EQ(VCIsErrorSet(varcoding), 1);
    EXPECT_EQ(CHIsErrorSet(channel), 0);
    EXPECT_FALSE(TakeError().set);

    const RuntimeError error = TakeError(VCErrorHandle(varcoding));
    EXPECT_EQ(error.number, 3101);
    EXPECT_EQ(error.text, "domain unknown");
    EXPECT_EQ(VCIsErrorSet(varcoding), 0);  // reset through DorvexResetError on its handle

    EXPECT_EQ(VCExit(varcoding), 1);
    EXPECT_EQ(VCIsErrorSet(varcoding), 0);
    EXPECT_EQ(VCErrorHandle(varcoding), 0u);
    EXPECT_EQ(VCIsErrorSet(0), 0);
    EXPECT_FALSE(TakeError().set);
}

TEST_F(DorvexTest, FreeRefusesMemoryTheRuntimeDidNotHandOut) {
    // Memory from std::malloc is refused with DORVEX_E_ARGUMENT and stays the caller's to free.
    void* foreign = std::malloc(8);
    DorvexFree(foreign);
    EXPECT_EQ(TakeError().number, DORVEX_E_ARGUMENT);
    std::free(foreign);

    char* text = DorvexErrorTextAlloc(&global);
    DorvexFree(text);
    DorvexFree(text);  // a second release is refused, not a double free
    EXPECT_EQ(TakeError().number, DORVEX_E_ARGUMENT);
    // The TakeError above cleared the second refusal, so this checks only that releasing null sets
    // no error.
    DorvexFree(nullptr);
    EXPECT_FALSE(TakeError().set);
}
