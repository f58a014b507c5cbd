#pragma once
// The check of a download plan against the records it was laid out from, before anything is
// sent: each record stands in exactly one message, of a pass of its own group; every message
// begins with a mode its pass may send (a download group's data messages 34 or 36, never a
// request of another service amid the group); a download group carries the count of data bytes it
// announces, its further records no more than fill up the message of its last counted one; a
// message carries data and no more than its group's six bytes, of which a variant's short
// message cuts off only the tail of a whole one; a checksum place is one that the download
// fills with its checksum.
#include "afx/CString.h"

class CC25Com;
struct DownloadPlan;

// True when the plan may be sent; else the first fault is logged.
bool PlanIsSound(CC25Com& com, const DownloadPlan& plan, const CString& ecuName);
