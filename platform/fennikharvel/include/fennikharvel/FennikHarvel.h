#pragma once
// The return-documentation library. A report is one cycle of four calls, in this order:
// CreateDLL, CreateXMLData, SendXMLDataToDBL, DestroyDLL. Here a report is not sent over
// the network: SendXMLDataToDBL writes it as one XML file into an outbox folder, from which
// the transfer to the database takes it. The file holds every argument and attachment and
// appears whole or not at all.
//
// The outbox is [FennikHarvel] OutboxFolder of the program ini (relative to the program's
// folder; "\\" read as "/", a path with a drive is absolute); without it, the folder
// "Outbox" beside the log file. [FennikHarvel] FailAt of the program ini names a step that
// fails as the real library's may ("CreateXMLData", "SendXMLDataToDBL" or "DestroyDLL"),
// so that the program's handling of each failure can be tried.
#include "afx/CString.h"
#include "afx/StdioFile.h"

extern "C" {

// Starts a report. flag4 and flag7 are recorded as they come. The library writes its own
// lines into the lent log file. 0 when the outbox cannot be made. The unfinished reports that
// ended processes left in the outbox (killed while they wrote one) are removed and logged.
int FENNIKHARVELCreateDLL(const CString* programFolder, const CString* appIniPath, CStdioFile* logFile, int flag4,
                          int debugLevel, int testing, int flag7, int euroVi, int epa10, int euroMot4);

// Takes the report's data; the texts are copied. Every text but the two attachments must be
// given; an attachment that is null is left out of the report. 0 without CreateDLL.
int FENNIKHARVELCreateXMLData(const CString* runtimeVersion, const CString* variant, const CString* returnCode,
                              const CString* fin, const CString* flashStatus, const CString* version,
                              int dataHistory, const CString* partNumber, const CString* dataKind,
                              const CString* failed, const CString* ticketNumber, int online,
                              const CString* jobKind, const CString* xmlBase64, const CString* logBase64);

// Writes the report into the outbox: 0 and above on success, negative on failure.
int FENNIKHARVELSendXMLDataToDBL();

// Ends the report; 0 when no report was started.
int FENNIKHARVELDestroyDLL();

}
