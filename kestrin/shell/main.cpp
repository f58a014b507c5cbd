// The program's entry: the framework runs the application object's job.
#include "afx/WinApp.h"
#include "kestrin/shell/StandardStreams.h"
#include "kestrin/shell/StopSignals.h"

namespace {

// Runs before the initializers of every shared library of the program, which may already
// write to stderr: a write that fails there must not end the process.
void BeforeTheLibraries(int, char**, char**) { IgnoreWriteFailureSignals(); }

[[gnu::section(".preinit_array"), gnu::used]] void (*const g_beforeTheLibraries)(int, char**, char**) =
    BeforeTheLibraries;

}  // namespace

int main(int argc, char** argv) {
    KeepStandardStreamsOpen();
    return AfxWinMain(argc, argv);
}
