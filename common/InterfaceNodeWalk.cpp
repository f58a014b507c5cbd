/*
 * Follows the interface node list by its links and sets each node except the last to load
 * "TLSlave", enabled, with load and reset mode 0.
 */
#include "InterfaceNodeWalk.h"

#include "dorvex/Lifecycle.h"

void OnDorvexComConstructNode(DorvexInterfaceNode* first) {
    // The node that closes the list is left alone.
    for (DorvexInterfaceNode* node = first; node != nullptr && node->link.next != nullptr;
         node = reinterpret_cast<DorvexInterfaceNode*>(node->link.next)) {
        DorvexNodeSetLoadMode(node, 0);
        DorvexNodeSetFirmwareName(node, "TLSlave");
        DorvexNodeSetResetMode(node, 0);
        DorvexNodeSetEnabled(node, 1);
    }
}
