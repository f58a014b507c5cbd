// The records that the library makes and releases for the program, through its exports.
#include <gtest/gtest.h>

#include <algorithm>

#include "brosk/jobs/Brosk.h"

// BroskAllocData returns 1 and a record with length 0 and capacity 4098, and the test expects a
// buffer of 16392 zero bytes, four times that capacity. BroskDestroyData returns 1 and sets the
// caller's pointer back to null.
TEST(DiagDataRecords, ANewRecordIsEmptyWithAZeroedBuffer) {
    DiagData* record = nullptr;
    ASSERT_EQ(BroskAllocData(&record), 1);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->data, nullptr);
    EXPECT_EQ(record->length, 0);
    EXPECT_EQ(record->capacity, 4098);
    EXPECT_TRUE(std::all_of(record->data, record->data + 16392, [](unsigned char b) { return b == 0; }));
    record->data[16391] = 0xFF;   // the whole buffer is the caller's to fill
    EXPECT_EQ(BroskDestroyData(&record), 1);
    EXPECT_EQ(record, nullptr);
}

// BroskDestroyPrepPresArray returns 1 for an empty list and for one holding three fresh records.
// In both cases the list keeps its count afterwards, so the array's entries are not removed by the
// call.
TEST(DiagDataRecords, AListIsFreedButKeepsItsEntries) {
    PrepPresArray empty;
    EXPECT_EQ(BroskDestroyPrepPresArray(&empty), 1);
    EXPECT_EQ(empty.GetSize(), 0);

    PrepPresArray list;
    for (int i = 0; i < 3; ++i) {
        DiagData* record = nullptr;
        ASSERT_EQ(BroskAllocData(&record), 1);
        list.Add(record);
    }
    EXPECT_EQ(BroskDestroyPrepPresArray(&list), 1);
    EXPECT_EQ(list.GetSize(), 3);
}

// The parameter holds its own copy of the name, so assigning a new text to the caller's CString
// leaves m_sName unchanged. Value and kind are stored as passed, and destroying a null parameter
// still returns 1.
TEST(ComParameters, CreateKeepsACopyOfTheNameAndDestroyTakesNull) {
    CString name(L"CP_REQREPCOUNT");
    CComParameter* parameter = BroskCreateComParameter(name, 10, 3);
    ASSERT_NE(parameter, nullptr);
    name = L"changed";
    EXPECT_EQ(parameter->m_sName.str(), L"CP_REQREPCOUNT");
    EXPECT_EQ(parameter->m_nValue, 10);
    EXPECT_EQ(parameter->m_nKind, 3);
    EXPECT_EQ(BroskDestroyComParameter(parameter), 1);
    EXPECT_EQ(BroskDestroyComParameter(nullptr), 1);
}

// A session is created even from an ini path that does not exist. Without a record the repeat
// check returns 0, and destroying this session returns 0.
TEST(SessionExports, DestroyReportsZeroAndTheRepeatTestNeedsARecord) {
    CString missing(L"/nonexistent/Brosk.ini"), data(L"/nonexistent/"), files(L"FILES"), runtime(L"Dorvex");
    CSgCom25* session = BroskCreateSgCom(&missing, &data, &files, &runtime, nullptr, 0, 1);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(BroskCheckForRepeat(session, 0, nullptr), 0);
    // Nothing started: the card cannot be had, and the session says why.
    EXPECT_EQ(BroskGetCardHandle(session, nullptr), 0);
    EXPECT_EQ(std::wstring(session->m_szErrorText), L"Der DORVEX ist nicht initialisiert.");
    EXPECT_EQ(BroskDestroySgCom(session), 0);
}
