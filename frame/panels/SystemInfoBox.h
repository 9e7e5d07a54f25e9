// stand-in until h27boxes' system message boxes land
#pragma once

#include "engine/core/LmEvent.h"
#include "engine/objects/LmDialogPanel.h"

class CSystemInfoBox : public CLmDialogPanel {
public:
    using CLmObject::Show;
    virtual void Show(const char* /*text*/, const LmEvent* /*ok*/, const LmEvent* /*cancel*/, int /*count*/,
                      int /*style*/, const char* /*picture*/, const char* /*okPicture*/,
                      const char* /*cancelPicture*/)
    {
    }
    virtual void SetLink(const char* /*url*/, int /*sign*/) {}
};
