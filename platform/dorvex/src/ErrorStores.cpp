#include "ErrorStores.h"

namespace dorvex {

ErrorStores::ErrorStores() { m_stores[kGlobal] = ErrorRecord{}; }

DorvexErrorHandle ErrorStores::Create(DorvexErrorHandle handle) {
    m_stores[handle] = ErrorRecord{};
    return handle;
}

void ErrorStores::Remove(DorvexErrorHandle handle) {
    if (handle != kGlobal) m_stores.erase(handle);
}

ErrorRecord* ErrorStores::Find(DorvexErrorHandle handle) {
    auto it = m_stores.find(handle == 0 ? kGlobal : handle);
    return it == m_stores.end() ? nullptr : &it->second;
}

DorvexErrorHandle ErrorStores::Raise(DorvexErrorHandle handle, std::uint16_t number, const std::string& text) {
    auto it = m_stores.find(handle);
    if (it == m_stores.end()) it = m_stores.find(kGlobal);
    it->second = ErrorRecord{true, number, text};
    return it->first;
}

}  // namespace dorvex
