// The program's entry: the framework runs the application object's job.
#include "afx/WinApp.h"

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
