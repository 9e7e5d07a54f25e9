// stand-in until the frame's side bar lands (CSubSystem)
#pragma once

#include "engine/objects/LmArea.h"

class CSubSystem : public CLmArea {
public:
    virtual void OnTableStatus() {}
    virtual void RefreshMatchListBar() {}
};
