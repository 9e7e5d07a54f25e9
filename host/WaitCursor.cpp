/*
 * Swaps in the wait cursor and later restores the one SetCursor returned, provided the display
 * runs both times.
 */
#include "host/WaitCursor.h"

#include "host/DisplayBackend.h"

namespace host {

WaitCursor::WaitCursor()
{
    if (!detail::DisplayRunning())
        return;
    active_ = true;
    previous_ = SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

WaitCursor::~WaitCursor()
{
    if (active_ && detail::DisplayRunning())
        SetCursor(previous_);
}

}  // namespace host
