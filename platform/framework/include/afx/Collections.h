/*
 * Int-indexed arrays over std::vector, made as CStringArray for texts and CPtrArray for untyped
 * pointers; GetAt, ElementAt, SetAt and both operator[] go through vector::at, so an index out of
 * range throws std::out_of_range.
 */
#pragma once
// The framework's arrays of texts and of untyped pointers.
#include <vector>

#include "afx/CString.h"

template <typename T>
class CArrayOf {
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    // -1 for an empty array.
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_items.empty(); }
    // A negative size empties the array; growing fills new slots with empty texts or null
    // pointers.
    void SetSize(int size) { m_items.resize(static_cast<std::size_t>(size < 0 ? 0 : size)); }
    void RemoveAll() { m_items.clear(); }
    // Returns the new item's index, the old size.
    int Add(const T& item) { m_items.push_back(item); return GetSize() - 1; }
    const T& GetAt(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
    T& ElementAt(int index) { return m_items.at(static_cast<std::size_t>(index)); }
    void SetAt(int index, const T& item) { m_items.at(static_cast<std::size_t>(index)) = item; }
    // Size 2, index 5: grows to 6, slots 2 to 4 default, then sets 5.
    void SetAtGrow(int index, const T& item) {
        if (index >= GetSize()) SetSize(index + 1);
        SetAt(index, item);
    }
    void InsertAt(int index, const T& item) { m_items.insert(m_items.begin() + index, item); }
    void RemoveAt(int index, int count = 1) { m_items.erase(m_items.begin() + index, m_items.begin() + index + count); }
    T& operator[](int index) { return ElementAt(index); }
    const T& operator[](int index) const { return GetAt(index); }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<T> m_items;
};

class CStringArray : public CArrayOf<CString> {};
class CPtrArray : public CArrayOf<void*> {};
