// The ECU's fault memory and identification block.
#include <cstring>
#include <new>
#include <vector>

#include "Api.h"
#include "dorvex/Services.h"

using namespace dorvex;

namespace {

// The block with its part-number text behind it in one allocation, so that one release frees both.
DorvexECUIDBlock* NewIdBlock(State& state, const IdBlockDescription& description) {
    // An absent part number still writes an empty, zero-terminated text, but PBC_VALID_QZNUMBER
    // stays clear.
    const std::string qzNumber = description.qzNumber.value_or("");
    std::vector<std::uint8_t> memory(sizeof(DorvexECUIDBlock) + qzNumber.size() + 1, 0);
    std::memcpy(memory.data() + sizeof(DorvexECUIDBlock), qzNumber.c_str(), qzNumber.size() + 1);
    // From here on the block is built at kept, the memory that Block returns, and the text's
    // address is taken at the same offset in it.
    std::uint8_t* kept = state.idBlocks.Block(memory.data(), memory.size());
    DorvexECUIDBlock& block = *new (kept) DorvexECUIDBlock{};
    // Only values the description holds set their validity flag and field; absent ones keep the
    // zero-initialized field.
    const auto take = [&](const auto& value, std::uint32_t flag, auto& field) {
        if (!value) return;
        block.validity |= flag;
        field = *value;
    };
    take(description.diagVersion, PBC_VALID_DIAGVERSION, block.PBC_DiagVersion);
    take(description.swVersion, PBC_VALID_SWVERSIONNUMBER, block.PBC_SWVersionNumber);
    take(description.manufacturingYear, PBC_VALID_MANUFACTURINGYEAR, block.PBC_ManufacturingYear);
    take(description.manufacturingWeek, PBC_VALID_MANUFACTURINGWEEK, block.PBC_ManufacturingWeek);
    if (description.qzNumber) {
        block.validity |= PBC_VALID_QZNUMBER;
        // The pointer lies inside the block's own allocation, so the text stays valid exactly as
        // long as the block does.
        block.PBC_QZNumber = reinterpret_cast<const char*>(kept + sizeof(DorvexECUIDBlock));
    }
    if (description.shortIdCan) {
        block.validity |= PBC_VALID_SHORTIDCAN;
        // Exactly the field's size is read from the description's bytes.
        std::memcpy(block.PBC_ShortIDCAN, description.shortIdCan->data(), sizeof block.PBC_ShortIDCAN);
    }
    return &block;
}

}  // namespace

extern "C" {

int16_t DMClearErrors(DorvexHandle channel) {
    // Returns 1 when the ECU answers and 0 otherwise; the shown code clears nothing else.
    return OnChannel<int16_t>("DMClearErrors", Args()("channel", channel), channel,
                              [](State& state, Channel& c) -> int16_t { return RequireAnswering(state, c) ? 1 : 0; });
}

const DorvexECUIDBlock* DMReadECUIDBlock(DorvexHandle channel) {
    return OnChannel<const DorvexECUIDBlock*>(
        "DMReadECUIDBlock", Args()("channel", channel), channel,
        [](State& state, Channel& c) -> const DorvexECUIDBlock* {
            if (!RequireAnswering(state, c)) return nullptr;
            // Each call hands out a new block, which the caller gives back through
            // DMFreeECUIDBlock.
            return NewIdBlock(state, EcuOf(state, c).diag.idBlock);
        });
}

// Like free(), giving back no block is no error.
int16_t DMFreeECUIDBlock(const DorvexECUIDBlock* block) {
    return OnState<int16_t>(
        "DMFreeECUIDBlock", Args()("block", static_cast<const void*>(block)), {}, [&](State& state) -> int16_t {
            if (!block) return 1;
            // Release fails for any pointer that idBlocks did not hand out, which is reported as
            // an argument error and returns 0.
            if (!state.idBlocks.Release(const_cast<DorvexECUIDBlock*>(block))) {
                RaiseGlobal(state, DORVEX_E_ARGUMENT, "DMFreeECUIDBlock: the block was not handed out by the runtime");
                return 0;
            }
            return 1;
        });
}

}  // extern "C"
