#pragma once
// The split of the command line's communication-parameter list ("-COMPAR:") into
// name/value pairs. The start-up turns the pairs into the job's communication parameters.
#include <vector>

#include "afx/CString.h"

struct CComParamPair {
    CString name;
    CString value;
};

// Name before the first separator, value after it; an item without the separator gives an
// empty name and an empty value. Always 1.
int SplitComParamPair(const CString& item, const CString& separator, CComParamPair* pair);

// Every item separator ends an item, and the text after the last one is an item too (also
// when it is empty); a list without a separator is one item. The pairs are appended in
// order. Always 1.
int ParseComParameterList(const CString& value, const CString& itemSeparator, const CString& pairSeparator,
                          std::vector<CComParamPair>& pairs);
