#pragma once
// A line of the vehicle whose parameter text a blank cut short of what the line holds behind
// it. The reader keeps the text up to the first blank; what a cut line was is known only here.
#include "afx/CString.h"

struct CutSourceLine {
    int fileLine = 0;   // its line in the file, the header being line 1
    CString read;       // the line as read behind the FIN, its trailing blanks dropped
    // The text the line holds from column 22 on up to its next blank: where its first blank
    // stands before that column, the text the line would have had without it; else its text.
    CString behind;
};
