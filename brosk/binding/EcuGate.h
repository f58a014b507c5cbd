#pragma once
// The one gate through which every request that can change the ECU leaves the library: a
// diagnostic service, a raw request, a coding string, a flash coding, the clearing of the
// ECU's error memory. It refuses once the job may change the ECU no more: the log lent to the
// library lost a line (the library's own or the program's, as the program's job state tells),
// a folder or the log that the job holds is no longer the one it took (looked at anew before
// every request), or the job was asked to stop. A refusal is a failed request: its message stands in the
// session's error text and the log, and the caller fails as for a refused request.
#include "afx/StdioFile.h"

class CSgCom25;

// True when the request (named by the caller's method) may leave.
bool EcuRequestMayLeave(CSgCom25* session, CStdioFile* log, const wchar_t* method);
