// What the program may read of a session: its last message and the number of the last
// runtime error. The program never relies on the session's layout.
#include "ecujobs/Brosk.h"

extern "C" {

const wchar_t* BroskGetErrorText(const CSgCom25* session) { return session ? session->m_szErrorText : L""; }

int BroskGetLastDorvexErrorNumber(const CSgCom25* session) {
    return session ? static_cast<int>(session->m_nLastDorvexErrorNumber) : 0;
}

}  // extern "C"
