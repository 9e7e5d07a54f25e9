#pragma once
// WaitCursor: the hourglass for the life of a blocking call on the display thread. The cursor
// that was current comes back when the object goes, so waits may nest. Off the display thread,
// or with no display started, it does nothing.

#include "host/Display.h"

namespace host {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool active_ = false;
    HCURSOR previous_ = 0;
};

}  // namespace host
