#pragma once
// The construction callback that both runtime libraries hand to the runtime when the
// interface runs the transport-layer slave firmware: every node of the interface list
// is set to load "TLSlave". Built as its own static library, so that the libraries
// that talk to the runtime take it in and the program, which does not, stays without it.
#include "dorvex/Types.h"

void OnDorvexComConstructNode(DorvexInterfaceNode* first);
