// Z-order, foreground, icons and maximised popups.
#include "host/WindowPlacement.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "host/DisplayBackend.h"
#include "host/ImageDecoder.h"
#include "host/Paths.h"
#include "host/Thread.h"
#include "host/WindowSystem.h"

namespace host {
namespace {

constexpr int kMaxIconSide = 256;

struct Icon {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// One mutex covers both maps. The windows map is keyed by window and kind and holds just the
// handle, with the pixels staying in icons, so several windows can share one icon.
struct Icons {
    std::mutex mutex;
    std::map<HICON, Icon> icons;
    std::map<std::pair<HWND, WPARAM>, HICON> windows;
    HICON next = 0x20000;
};

// The table is allocated once and not deleted, so a thread still running while the process exits
// finds it intact.
Icons& IconTable()
{
    static Icons* table = new Icons();
    return *table;
}

std::atomic<HWND> g_foreground{0};

}  // namespace

// ---- z-order -------------------------------------------------------------------------------
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    // The shared pointer keeps the record and its queue usable to the end of the function, even if
    // a window procedure run by the calls below destroys the window.
    std::shared_ptr<detail::WindowRecord> record = detail::FindWindowRecord(hwnd);
    if (!record)
        return FALSE;
    RECT r;
    GetWindowRect(hwnd, &r);
    // Other insertAfter values leave the topmost bit as it is. The lock ends with this block
    // because window procedures must not run under the system mutex.
    if ((flags & SWP_NOZORDER) == 0 && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
        detail::WindowSystem& sys = detail::System();
        std::lock_guard<std::mutex> lock(sys.mutex);
        if (insertAfter == HWND_TOPMOST)
            record->exStyle |= WS_EX_TOPMOST;
        else
            record->exStyle &= ~WS_EX_TOPMOST;
    }
    // Skipped when both position and size are to be kept. Otherwise the kept half comes from the
    // current rectangle: with SWP_NOSIZE, x 10, y 20 and a 300x200 window, the call is
    // MoveWindow(10, 20, 300, 200).
    if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
        const int nx = (flags & SWP_NOMOVE) ? r.left : x;
        const int ny = (flags & SWP_NOMOVE) ? r.top : y;
        const int nw = (flags & SWP_NOSIZE) ? RectWidth(r) : width;
        const int nh = (flags & SWP_NOSIZE) ? RectHeight(r) : height;
        MoveWindow(hwnd, nx, ny, nw, nh, (flags & SWP_NOREDRAW) ? FALSE : TRUE);
    }
    // Showing wins when both the show and hide flags are given.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    record->queue->Wake();  // the display thread re-reads the state
    return TRUE;
}

// ---- foreground ----------------------------------------------------------------------------
BOOL SetForegroundWindow(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return FALSE;
    g_foreground = hwnd;
    // The backend is touched just for a window of the calling thread while the display runs. The
    // sync comes first so that IsShownWindow answers from the current state.
    if (detail::DisplayRunning() && GetWindowThreadId(hwnd) == GetCurrentThreadId()) {
        detail::SyncShownWindows();
        if (detail::IsShownWindow(hwnd))
            detail::Display().backend->Raise(hwnd);
    }
    return TRUE;
}

HWND GetRequestedForegroundWindow()
{
    // Read once into a local, so the handle that is checked is the one returned even if another
    // thread changes the foreground in between. Destroying a window does not reset the variable,
    // hence the IsWindow test.
    HWND h = g_foreground;
    return h != 0 && IsWindow(h) ? h : 0;
}

// ---- icons ---------------------------------------------------------------------------------
HICON CreateIconFromPixels(const std::uint32_t* pixels, int width, int height)
{
    // The side limit keeps an icon to at most 256 * 256 = 65536 pixels. The caller's array must
    // hold width * height entries; they are copied, so it may be freed afterwards.
    if (pixels == nullptr || width <= 0 || height <= 0 || width > kMaxIconSide || height > kMaxIconSide)
        return 0;
    Icons& t = IconTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    HICON h = t.next++;
    Icon& icon = t.icons[h];
    icon.width = width;
    icon.height = height;
    icon.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
    return h;
}

// Only the first frame is used. Both pixel layouts are turned into 0xAARRGGBB and handed to
// CreateIconFromPixels, which applies the size limit and gives out the handle.
HICON LoadIconFromFile(const char* path)
{
    if (path == nullptr)
        return 0;
    std::vector<std::uint8_t> bytes;
    DecodedImage image;
    if (!ReadWholeFile(path, &bytes) || !DecodeImage(bytes.data(), bytes.size(), kImagePng, &image) ||
        image.frames.empty()) {
        return 0;
    }
    const DecodedFrame& f = image.frames[0];
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    std::vector<std::uint32_t> px(count);
    // Without a palette a pixel is four bytes in blue, green, red, alpha order: 10 20 30 FF (hex)
    // becomes 0xFF302010. The size check keeps the loop inside the frame.
    if (image.paletteCount == 0) {
        if (f.pixels.size() != count * 4)
            return 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = &f.pixels[i * 4];
            px[i] = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                    (std::uint32_t(p[3]) << 24);
        }
    } else {
        if (f.pixels.size() != count)
            return 0;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned index = f.pixels[i];
            // An index past the palette rejects the whole image, as the lookup would read beyond
            // the colours: with 16 entries, index 16 fails.
            if (index >= static_cast<unsigned>(image.paletteCount))
                return 0;
            const std::uint8_t* c = &image.palette[index * 3];
            // A separate alpha plane takes precedence over the single transparent index; with
            // neither, the pixel is opaque. Palette entries are red, green, blue, so an opaque 12
            // 34 56 (hex) becomes 0xFF123456.
            const std::uint32_t alpha = !f.alphaPlane.empty()                               ? f.alphaPlane[i]
                                        : static_cast<int>(index) == image.transparentIndex ? 0
                                                                                            : 255;
            px[i] = (alpha << 24) | (std::uint32_t(c[0]) << 16) | (std::uint32_t(c[1]) << 8) | c[2];
        }
    }
    return CreateIconFromPixels(px.data(), image.width, image.height);
}

BOOL DestroyIcon(HICON icon)
{
    Icons& t = IconTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.icons.erase(icon) != 0 ? TRUE : FALSE;
}

// Each output pointer may be null. The pixels are copied under the lock, so the caller's copy
// outlives a later DestroyIcon.
BOOL GetIconPixels(HICON icon, std::vector<std::uint32_t>* pixels, int* width, int* height)
{
    Icons& t = IconTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.icons.find(icon);
    if (it == t.icons.end())
        return FALSE;
    if (pixels)
        *pixels = it->second.pixels;
    if (width)
        *width = it->second.width;
    if (height)
        *height = it->second.height;
    return TRUE;
}

HICON GetWindowIcon(HWND hwnd, WPARAM kind)
{
    Icons& t = IconTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    // A kind other than ICON_SMALL counts as ICON_BIG, the same mapping DefaultSetIcon uses when
    // storing.
    auto it = t.windows.find({hwnd, kind == ICON_SMALL ? ICON_SMALL : ICON_BIG});
    return it == t.windows.end() ? 0 : it->second;
}

namespace detail {

LRESULT DefaultSetIcon(HWND hwnd, WPARAM kind, LPARAM icon)
{
    HICON previous = 0;
    {
        Icons& t = IconTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        // A missing entry is created as 0, so the first WM_SETICON answers 0. Storing 0 makes
        // GetWindowIcon report no icon again.
        HICON& slot = t.windows[{hwnd, kind == ICON_SMALL ? ICON_SMALL : ICON_BIG}];
        previous = slot;
        slot = static_cast<HICON>(icon);
    }
    // The icon lock is already released here, so it is not held while FindWindowRecord takes the
    // system mutex.
    if (std::shared_ptr<WindowRecord> record = FindWindowRecord(hwnd))
        record->queue->Wake();
    return static_cast<LRESULT>(previous);
}

// Drops the window's two slots only; the icons themselves stay until DestroyIcon, since other
// windows may use them.
void ForgetWindowIcons(HWND hwnd)
{
    Icons& t = IconTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.windows.erase({hwnd, ICON_SMALL});
    t.windows.erase({hwnd, ICON_BIG});
}

void PlaceMaximisedPopup(HWND hwnd)
{
    RECT work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    MINMAXINFO info;
    info.ptMaxSize = POINT{RectWidth(work), RectHeight(work)};
    info.ptMaxPosition = POINT{work.left, work.top};
    info.ptMinTrackSize = POINT{1, 1};
    info.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // The send returns after the window procedure has answered, so passing the address of a local
    // is fine and its changes are in info afterwards.
    SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The minimum is applied last and so beats the maximum: ptMaxSize.x 800, maximum track 1920
    // and minimum track 1000 give max(1000, min(800, 1920)) = 1000. The later max with 0 stops
    // negative values from the window reaching MoveWindow.
    const LONG w = std::max(info.ptMinTrackSize.x, std::min(info.ptMaxSize.x, info.ptMaxTrackSize.x));
    const LONG h = std::max(info.ptMinTrackSize.y, std::min(info.ptMaxSize.y, info.ptMaxTrackSize.y));
    MoveWindow(hwnd, info.ptMaxPosition.x, info.ptMaxPosition.y, std::max<LONG>(w, 0), std::max<LONG>(h, 0),
               TRUE);
}

}  // namespace detail
}  // namespace host
