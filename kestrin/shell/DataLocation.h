#pragma once
// Helpers of the vehicle data location that are no members of the application object.
#include <string>

#include "afx/Collections.h"
#include "afx/CString.h"

// The first network drive whose root holds a file with the extension (the search passes
// "FLW"): its mount point, without the closing "/". Empty when no network drive has one;
// an error text when the drives cannot be listed.
CString SearchNetworkResources(const CString& fileKind);
// Appends the names of the current directory's folders ("." and ".." left out), as heap
// texts in the file search's order; the caller frees them. Always 1.
int ListSubdirectories(CPtrArray* names);
// A data-version folder's name a.b.c: the generation a.b and the revision c. Each number is
// its part's leading digits without leading zeros (empty for 0 or no digits), so that numbers
// of any length compare by value; "3.2" is generation 3.0, revision 2.
struct DataVersion {
    std::wstring major;
    std::wstring minor;
    std::wstring revision;

    bool SameGeneration(const DataVersion& other) const;
    bool NewerRevisionThan(const DataVersion& other) const;
};
DataVersion ParseDataVersion(const CString& name);
