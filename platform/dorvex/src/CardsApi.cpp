// Interface cards, cable and ignition.
#include "Api.h"
#include "dorvex/Cards.h"
#include "win32/Clock.h"

using namespace dorvex;

namespace {

// Reads one property of a card; an unknown card gives the empty value and the global error.
template <class T, class Read>
T CardProperty(const char* function, DorvexHandle card, T none, Read read) {
    // Every card getter takes this path: the call is traced, a fault that takes it returns the
    // given empty value, and otherwise the read runs under the lock only on a card that
    // RequireCard found.
    Call call(function, Args()("card", card));
    if (call.Intercepted()) return call.Finish<T>(none);
    return call.Finish<T>(WithState([&](State& state) -> T {
        Card* found = RequireCard(state, card);
        return found ? read(state, *found) : none;
    }));
}

}  // namespace

extern "C" {

// The handles are gathered in the order the communication holds its cards. Without a
// communication, the result is null.
DorvexList* RMLockCardList(void) {
    Call call("RMLockCardList", Args());
    if (call.Intercepted()) return call.Finish<DorvexList*>(nullptr);
    return call.Finish(WithState([](State& state) -> DorvexList* {
        Communication* communication = RequireCommunication(state);
        if (!communication) return nullptr;
        std::vector<DorvexHandle> cards;
        for (const Card& card : communication->cards) cards.push_back(card.handle);
        return state.lists.LockCards(cards);
    }));
}

// Returns 1 whenever no fault takes the call, whether or not a list was locked.
int16_t RMUnlockCardList(void) {
    Call call("RMUnlockCardList", Args());
    if (call.Intercepted()) return call.Finish<int16_t>(0);
    WithState([](State& state) { state.lists.UnlockCards(); });
    return call.Finish<int16_t>(1);
}

uint32_t RMGetCardID(DorvexHandle card) {
    return CardProperty<uint32_t>("RMGetCardID", card, 0, [](State&, Card& c) { return c.description.id; });
}

const char* RMGetCardBootName(DorvexHandle card) {
    return CardProperty<const char*>("RMGetCardBootName", card, nullptr,
                                     [](State& state, Card& c) { return state.texts.Keep(c.node.firmwareName); });
}

uint16_t RMGetCardFirmwareVersion(DorvexHandle card) {
    return CardProperty<uint16_t>("RMGetCardFirmwareVersion", card, 0,
                                  [](State&, Card& c) { return c.description.firmwareVersion; });
}

uint16_t RMGetCardFirmwareRevision(DorvexHandle card) {
    return CardProperty<uint16_t>("RMGetCardFirmwareRevision", card, 0,
                                  [](State&, Card& c) { return c.description.firmwareRevision; });
}

const char* RMGetHardwareName(DorvexHandle card, DorvexErrorHandle errorHandle) {
    (void)errorHandle;
    return CardProperty<const char*>("RMGetHardwareName", card, nullptr, [](State& state, Card& c) {
        return state.texts.Keep(c.description.hardwareName);
    });
}

// The card is only checked for existence; the cable type comes from the communication, so every
// card reports the same value.
uint16_t SIGetCableType(DorvexHandle card) {
    return CardProperty<uint16_t>("SIGetCableType", card, 0, [](State& state, Card&) {
        return state.communication->cable;
    });
}

// An unknown card, or a fault, gives 1, the same value as an ignition that Query reports as off; a
// card whose ignition Query reports as on gives 0.
int16_t DorvexCardIgnitionState(DorvexHandle card) {
    return CardProperty<int16_t>("DorvexCardIgnitionState", card, 1, [](State&, Card& c) -> int16_t {
        return c.ignition.Query(GetTickCount()) ? 0 : 1;
    });
}

// Gives the first card of the interface whatever the channel is, and raises a global index error
// when there is no card.
DorvexHandle DorvexChannelCard(DorvexHandle channel) {
    return OnChannel<DorvexHandle>("DorvexChannelCard", Args()("channel", channel), channel,
                                   [](State& state, Channel&) -> DorvexHandle {
                                       if (!state.communication->cards.empty()) return state.communication->cards.front().handle;
                                       RaiseGlobal(state, DORVEX_E_INDEX, "the interface has no card");
                                       return 0;
                                   });
}

}  // extern "C"
