// The X11 connection's descriptor of an SDL window, so the UI loop can poll it beside the
// message queue. Kept apart because the X11 headers define names (None, Status, Bool ...) that
// the rest of host/ must not see.
#include <SDL.h>
#include <SDL_syswm.h>

namespace host {
namespace detail {

int SdlWindowEventFd(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr) {
        return ConnectionNumber(info.info.x11.display);
    }
#else
    (void)window;
#endif
    return -1;
}

}  // namespace detail
}  // namespace host
