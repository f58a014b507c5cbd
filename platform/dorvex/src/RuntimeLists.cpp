/*
 * Owns the nodes behind lists handed to the caller: variant lists kept per caller header pointer,
 * and one card list shared while locked. Each list keeps its strings or handles and one extra node
 * in a vector, links the nodes in vector order and points the header at the first node.
 */
#include "RuntimeLists.h"

namespace dorvex {

struct RuntimeLists::VariantList {
    std::vector<std::string> names;
    std::vector<DorvexVariantNode> nodes;
};

struct RuntimeLists::CardList {
    DorvexList header{};
    std::vector<DorvexCardNode> nodes;
};

namespace {

// Links the nodes in order; the last one closes the list.
template <class Node>
void Link(std::vector<Node>& nodes) {
    // Each link points into the vector, so the nodes must not move after linking; callers always
    // size the vector to at least one node, so back() exists.
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].link.next = &nodes[i + 1].link;
    nodes.back().link.next = nullptr;
}

}  // namespace

RuntimeLists::RuntimeLists() = default;
RuntimeLists::~RuntimeLists() = default;

void RuntimeLists::FillVariants(DorvexList* header, const std::vector<std::string>& names) {
    auto list = std::make_unique<VariantList>();
    list->names = names;
    // One node more than names, e.g. two names give three nodes, and no names still give one node
    // for the header to point at.
    list->nodes.resize(names.size() + 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        list->nodes[i].index = static_cast<std::uint32_t>(i);
        // The name points into the list's own copy of the names, so it lives as long as the map
        // entry.
        list->nodes[i].name = list->names[i].c_str();
    }
    Link(list->nodes);
    header->first = &list->nodes.front().link;
    m_variantLists[header] = std::move(list);
}

void RuntimeLists::Renew(DorvexList* header) {
    m_variantLists.erase(header);
    header->first = nullptr;
}

DorvexList* RuntimeLists::LockCards(const std::vector<DorvexHandle>& cards) {
    // A second lock before UnlockCards returns the existing list and ignores the cards given now.
    if (!m_cards) {
        m_cards = std::make_unique<CardList>();
        m_cards->nodes.resize(cards.size() + 1);
        for (std::size_t i = 0; i < cards.size(); ++i) m_cards->nodes[i].card = cards[i];
        Link(m_cards->nodes);
        m_cards->header.first = &m_cards->nodes.front().link;
    }
    return &m_cards->header;
}

void RuntimeLists::UnlockCards() { m_cards.reset(); }

void RuntimeLists::Clear() {
    m_variantLists.clear();
    m_cards.reset();
}

}  // namespace dorvex
