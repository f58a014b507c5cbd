#pragma once
// Lists that the runtime builds for the caller: the card list behind
// RMLockCardList and the variant lists that DI calls put into a caller's header.
// The nodes stay the runtime's until the list is unlocked or renewed.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dorvex/Types.h"

namespace dorvex {

class RuntimeLists {
public:
    RuntimeLists();
    ~RuntimeLists();
    RuntimeLists(const RuntimeLists&) = delete;
    RuntimeLists& operator=(const RuntimeLists&) = delete;

    // Replaces whatever the header held before.
    void FillVariants(DorvexList* header, const std::vector<std::string>& names);
    // Empties the header; releases the nodes when the runtime filled it.
    void Renew(DorvexList* header);

    // The same list while locked; built anew at the first lock.
    DorvexList* LockCards(const std::vector<DorvexHandle>& cards);
    void UnlockCards();

    void Clear();

private:
    struct VariantList;
    struct CardList;
    std::map<DorvexList*, std::unique_ptr<VariantList>> m_variantLists;
    std::unique_ptr<CardList> m_cards;
};

}  // namespace dorvex
