// The X11 connection's descriptor of an SDL window, so the UI loop can poll it beside the
// message queue, and the pointer's position asked of the X server. Kept apart because the X11 headers define
// names (None, Status, Bool ...) that the rest of host/ must not see.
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

bool SdlX11PointerPosition(SDL_Window* window, int* x, int* y)
{
#if defined(SDL_VIDEO_DRIVER_X11) && defined(LM_HAVE_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr)
        return false;
    ::Display* display = info.info.x11.display;
    ::Window root = 0;
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY,
                       &mask))
        return false;
    *x = rootX;
    *y = rootY;
    return true;
#else
    (void)window;
    (void)x;
    (void)y;
    return false;
#endif
}

}  // namespace detail
}  // namespace host
