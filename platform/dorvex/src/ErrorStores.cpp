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

void ErrorStores::Raise(DorvexErrorHandle handle, std::uint16_t number, std::string text) {
    ErrorRecord* record = Find(handle);
    if (!record) record = Find(kGlobal);
    record->set = true;
    record->number = number;
    record->text = std::move(text);
}

}  // namespace dorvex
