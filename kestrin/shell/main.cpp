// The program's entry: the framework runs the application object's job.
#include "afx/WinApp.h"
#include "kestrin/shell/StandardStreams.h"

int main(int argc, char** argv) {
    KeepStandardStreamsOpen();
    return AfxWinMain(argc, argv);
}
