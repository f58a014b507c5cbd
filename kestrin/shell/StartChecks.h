#pragma once
// Values the job settles once its command line is read and before it touches the workshop's
// data, the .mod file or the ECU: none may become another ECU or another service.
class CKestrinApp;

// The ECU name: the runtime, the data search and the .mod file take a name in any letter
// case, the job's rules compare it as they spell it. A name that is one of the rules' names
// in other letters becomes that name here, once, so that every rule of the job takes the ECU
// the runtime talks to; the log says so. Other names stay as given.
void TakeEcuNameAsKnown(CKestrinApp& app);

// On the legacy road the download library reads the services that open the ECU into fixed
// buffers: a longer one would run cut, as another service. What the job will read is refused
// here, before anything is touched, as far as the start knows it: for an ECU the job resets,
// the .mod service of the reset's key "27" (020000013, naming the file, the section and the
// key) and, where that key has none, the pre-service the reset then runs (value 4, 020000009).
// The services of the download's passes (a group's .mod entry, or the pre-service where its
// key has none) are known once the data are read: the library refuses them before its
// download sends anything. A service no step runs is never read and never refused. 1 when
// everything fits (or the road is the DC-flash one); 0 after the message and the failure exit.
int CheckServicesFitDownloadLibrary(CKestrinApp& app);
