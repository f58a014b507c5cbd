#pragma once
// Helpers of the vehicle data location that are no members of the application object.
#include "afx/Collections.h"
#include "afx/CString.h"

// The first network drive whose root holds a file with the extension (the search passes
// "FLW"): its mount point, without the closing "/". Empty when no network drive has one;
// an error text when the drives cannot be listed.
CString SearchNetworkResources(const CString& fileKind);
// Appends the names of the current directory's folders ("." and ".." left out), as heap
// texts in the file search's order; the caller frees them. Always 1.
int ListSubdirectories(CPtrArray* names);
// A data-version folder's name a.b.c as generation 10 * a + b and revision c, each part read
// from its leading digits (0 without any). Always 1.
int ParseVersionNumber(const CString& name, int* generation, int* revision);
