#pragma once
// An operation of the library that guards its body: any exception is logged at level 1
// with catalogue row 263 and the operation's qualified name, and the operation ends
// with its failure value. The session's error text stays as it was.
#include "brosk/binding/SgCom25.h"

template <typename Result, typename Body>
Result GuardedMethod(CSgCom25* session, CStdioFile* log, const wchar_t* className, const wchar_t* method,
                     const wchar_t* qualifiedName, Result failure, Body&& body) {
    try {
        return body();
    } catch (...) {
        if (session != nullptr) session->ReportGuardedMethodFailure(log, className, method, qualifiedName);
        return failure;
    }
}
