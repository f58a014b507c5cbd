#pragma once
// The back-end client Plinth: fetches the key of an ECU's access protection from the
// back-end server (the DBL) in an XML exchange over TCP.
//
// Calling order, for exactly one key: PlinthCreateDLL (0: give up, nothing to destroy);
// PlinthCreateXMLData_KeyCalculation with the caller's ConfigZKBData; when that gave 1,
// PlinthSendXMLData_KeyCalculation_ToDBL with the same record (0 or more: success);
// on success PlinthGetZKBKey; in every case after the first call PlinthDestroyDLL.
// All calls run on the caller's thread, one after the other. The record stays the caller's.
#include "afx/CString.h"
#include "afx/StdioFile.h"
#include "plinth/PlinthExport.h"

// Reads the back-end settings: the caller's ini names the workshop system's ini ([Setting]
// PathToVeldHarvelInf, VELDinfName), whose [HARVEL] section holds the server's. The log file
// is lent (null: no logging); logAsText 1 writes wide lines, 0 ANSI bytes; logLevel 1 to 4.
// 1 created, 0 configuration missing (logged).
PLINTH_API int PlinthCreateDLL(CString* workshopFolder, CString* callerIniPath, CStdioFile* logFile, int logAsText,
                               int logLevel, int online, int showKey, int fallbackAllowed);
// Fetches release information, maintenance state and (online) user data and builds the key
// request from the record's FIN, access mode, ECU name, variant, seed, division and model line.
// 1 built; 0 when no release information is available and no fallback is allowed, or when
// the request does not fit (then nothing is sent).
PLINTH_API int PlinthCreateXMLData_KeyCalculation(void* configZKBData);
// Sends the key request; the exchange ends within the configured time-out ([HARVEL]
// DBLTimeoutPlinth), counted from the connect. 1 key received; -2 connect failed or timed
// out, -3 send failed, -4 closing the sending side failed, -5 receive failed or the answer
// not complete within the time-out, -6 answer too long,
// -8 no key in the answer. The record is not read.
PLINTH_API int PlinthSendXMLData_KeyCalculation_ToDBL(void* configZKBData);
// The key of the last successful key calculation in this process (empty if none).
PLINTH_API CString PlinthGetZKBKey();
// Frees the request data; the key stays. Always 1.
PLINTH_API int PlinthDestroyDLL();
