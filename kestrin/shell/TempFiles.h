#pragma once
// The emptying of the job's temporary folder. CKestrinApp::DelTempFiles checks first that the
// folder may be the job's (TempFolderRefusal) and that the job still holds it
// (TempFolderHoldRefusal), as every emptying during and at the end of the job must.
class CKestrinApp;

// Empties m_sTempPath without those checks: for the job's start alone, which has just made
// them itself and took the folder. 1 when the folder is empty or not there; 0 when something
// was left, which the log names.
int EmptyHeldTempFolder(CKestrinApp& app);
