#pragma once
// Values the job settles once its command line is read and before it touches the workshop's
// data, the .mod file or the ECU: none may become another ECU or another service.
class CKestrinApp;

// The ECU name: the runtime, the data search and the .mod file take a name in any letter
// case, the job's rules compare it as they spell it. A name that is one of the rules' names
// in other letters becomes that name here, once, so that every rule of the job takes the ECU
// the runtime talks to; the log says so. Other names stay as given.
void TakeEcuNameAsKnown(CKestrinApp& app);

// On the legacy road the download library reads each service of the ECU's section of the
// .mod file into a fixed buffer: a longer service would be sent cut, as another service.
// 1 when every service fits (or the road is the DC-flash one); 0 after the message and the
// failure exit: a -m service of the line (written into that section later) names its value
// (020000009), one of the file names the file, the section and the key (020000013).
int CheckModServicesFitDownloadLibrary(CKestrinApp& app);
