#pragma once
// LmModuleMessage: one message between engine modules, sent (handled at once) or posted (kept in
// GameCore's posted list until the addressed module fetches it on a tick). The record never
// leaves the process; its pointer-sized words are intptr_t here.

#include <cstdint>
#include <vector>

struct LmModuleMessage {
    int32_t targetId = 0;  // the module id; 0 addresses the core itself
    int32_t messageId = 0;
    intptr_t p1 = 0;  // a pointer, a number or 0, as the message defines
    intptr_t p2 = 0;
};

// GameCore's posted messages in posting order.
using LmPostedList = std::vector<LmModuleMessage>;
