#include <thread>

#include "DorvexFixture.h"
#include "ScopedWaitRecord.h"
#include "ScopedWaitScale.h"

namespace sim = dorvex::sim;

TEST_F(DorvexTest, CardListEndsWithAClosingNodeAndCardsTellTheirProperties) {
    StartWorkshop(kEcuJson, R"({"interface": {"cable": 5, "cards": [
        {"id": 11, "bootName": "Boot11", "hardwareName": "HW11", "firmwareVersion": 2, "firmwareRevision": 7},
        {"id": 12, "bootName": "Boot12"}]}})");
    DorvexList* list = RMLockCardList();
    ASSERT_NE(list, nullptr);
    std::vector<DorvexHandle> cards;
    for (DorvexListNode* node = list->first; node && node->next; node = node->next) {
        cards.push_back(reinterpret_cast<DorvexCardNode*>(node)->card);
    }
    EXPECT_EQ(RMLockCardList(), list);  // the same list while locked
    EXPECT_EQ(RMUnlockCardList(), 1);
    ASSERT_EQ(cards.size(), 2u);

    EXPECT_EQ(RMGetCardID(cards[0]), 11u);
    EXPECT_STREQ(RMGetCardBootName(cards[0]), "Boot11");
    EXPECT_EQ(RMGetCardFirmwareVersion(cards[0]), 2);
    EXPECT_EQ(RMGetCardFirmwareRevision(cards[0]), 7);
    EXPECT_STREQ(RMGetHardwareName(cards[0], 0), "HW11");
    EXPECT_EQ(SIGetCableType(cards[0]), 5);
    EXPECT_EQ(RMGetCardID(cards[1]), 12u);
    EXPECT_FALSE(TakeError().set);

    EXPECT_EQ(RMGetCardID(0), 0u);
    EXPECT_EQ(TakeError().number, DORVEX_E_INVALID_HANDLE);
    EXPECT_EQ(RMGetCardBootName(cards[0] + 1000), nullptr);
    EXPECT_EQ(TakeError().number, DORVEX_E_INVALID_HANDLE);
}

TEST_F(DorvexTest, CardListOfAnInterfaceWithoutCardsHoldsOnlyTheClosingNode) {
    StartWorkshop(kEcuJson, R"({"interface": {"cards": []}})");
    DorvexList* list = RMLockCardList();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->first, nullptr);
    EXPECT_EQ(list->first->next, nullptr);
    RMUnlockCardList();
}

TEST_F(DorvexTest, IgnitionFollowsItsScriptQueryByQuery) {
    StartWorkshop(kEcuJson, R"({"interface": {"cards": [{"id": 1, "ignition":
        ["on", {"state": "off", "queries": 3}, "on"]}]}})");
    const DorvexHandle card = FirstCard();
    std::vector<int16_t> states;
    for (int i = 0; i < 7; ++i) states.push_back(DorvexCardIgnitionState(card));
    EXPECT_EQ(states, (std::vector<int16_t>{0, 1, 1, 1, 0, 0, 0}));
    EXPECT_FALSE(TakeError().set);
    EXPECT_EQ(DorvexCardIgnitionState(0), 1);
    EXPECT_EQ(TakeError().number, DORVEX_E_INVALID_HANDLE);
}

TEST_F(DorvexTest, IgnitionStepsLastTheTimeThatTheCallersWaitsAskFor) {
    // The steps run on the win32 clock: at KESTRIN_WAIT_SCALE=0 a caller's waits pass the
    // script's time at once, and a caller that does not wait never sees the step end.
    ScopedWaitScale scale;
    scale.Use("0");
    StartWorkshop(kEcuJson, R"({"interface": {"cards": [{"id": 1, "ignition":
        [{"state": "off", "ms": 100000}, {"state": "on", "ms": 50000}, "off"]}]}})");
    // Real time passes too: the steps are long enough that a loaded machine's few seconds
    // between the looks never end one by themselves.
    const DorvexHandle card = FirstCard();
    ScopedWaitRecord waits;
    EXPECT_EQ(DorvexCardIgnitionState(card), 1);
    EXPECT_EQ(DorvexCardIgnitionState(card), 1);  // time, not queries, ends this step
    Sleep(95000);
    EXPECT_EQ(DorvexCardIgnitionState(card), 1);
    Sleep(10000);
    EXPECT_EQ(DorvexCardIgnitionState(card), 0);
    Sleep(50000);
    EXPECT_EQ(DorvexCardIgnitionState(card), 1);
    EXPECT_EQ(waits.TotalMs(), 155000u);
}

TEST_F(DorvexTest, EcuAnswersOnlyWhileTheIgnitionIsOn) {
    StartWorkshop(kEcuJson, R"({"interface": {"cards": [{"id": 1, "ignition":
        [{"state": "off", "queries": 1}, "on"]}]}})");
    const DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
    EXPECT_EQ(CMInitChannel(channel), 0);
    EXPECT_EQ(TakeError(CHErrorHandle(channel)).number, DORVEX_E_NO_ANSWER);
    EXPECT_EQ(CMInitChannel(channel), 0);  // the ECU's own look does not move the script

    const DorvexHandle card = DorvexChannelCard(channel);
    EXPECT_EQ(card, FirstCard());
    EXPECT_EQ(DorvexCardIgnitionState(card), 1);
    EXPECT_EQ(DorvexCardIgnitionState(card), 0);
    EXPECT_EQ(CMInitChannel(channel), 1);
}
