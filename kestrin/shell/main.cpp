// The program's entry: the framework runs the application object's job.
#include "afx/WinApp.h"
#include "kestrin/shell/StandardStreams.h"
#include "kestrin/shell/StopSignals.h"

namespace {

// Runs before the initializers of every shared library of the program, which may already
// write to stderr: a write that fails there must not end the process. Their set-up takes a
// while; a stop asked meanwhile is kept for the job, which then ends through its one end.
void BeforeTheLibraries(int, char**, char**) { WatchStopSignalsFromStart(); }

[[gnu::section(".preinit_array"), gnu::used]] void (*const g_beforeTheLibraries)(int, char**, char**) =
    BeforeTheLibraries;

}  // namespace

int main(int argc, char** argv) {
    KeepStandardStreamsOpen();
    return AfxWinMain(argc, argv);
}
