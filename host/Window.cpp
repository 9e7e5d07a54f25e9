// Window classes, the window table, the Window base, creation and destruction, painting and
// window state.
//
// Index: the window table | window classes | the window base | creation and destruction |
//        default procedure | painting | window state
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/Flash.h"
#include "host/Gbk.h"
#include "host/Paths.h"
#include "host/Thread.h"
#include "host/WindowBridge.h"
#include "host/WindowPlacement.h"
#include "host/WindowSystem.h"

namespace host {

// ---- the window table ----------------------------------------------------------------------
// Reaches Window's private parts for the window system.
struct WindowAccess {
    // CreateWindowFor sets the handle once the record is in the table, and DestroyWindow sets it
    // back to 0 before it lets the object go. A handle other than 0 is what makes ~Window look for
    // a window to destroy.
    static void Bind(Window* w, HWND hwnd) { w->m_hWnd = hwnd; }
};

namespace detail {
namespace {

// A window made by CreateWindowEx: its procedure is its class's.
class ClassProcWindow : public Window {
public:
    explicit ClassProcWindow(WNDPROC proc) : proc_(proc) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return proc_ ? proc_(m_hWnd, message, wParam, lParam)
                     : host::DefWindowProc(m_hWnd, message, wParam, lParam);
    }

private:
    WNDPROC proc_;
};

// The caller must hold sys.mutex and stop using the pointer once it lets go, since UnregisterClass
// may free the record. Names match without regard to ASCII case.
ClassRecord* FindClassLocked(WindowSystem& sys, std::string_view name)
{
    for (auto& c : sys.classes) {
        if (EqualsIgnoreAsciiCase(c->name, name)) {
            return c.get();
        }
    }
    return nullptr;
}

// Windows have no frame or caption, so the client area is the window rectangle moved to the
// origin: {100,50,900,650} gives {0,0,800,600}.
RECT ClientRectOf(const WindowRecord& r)
{
    return RECT{0, 0, RectWidth(r.rect), RectHeight(r.rect)};
}

// A field of a live window read under the lock; fallback for an invalid handle.
template <typename F>
auto ReadWindow(HWND hwnd, F read, decltype(read(std::declval<const WindowRecord&>())) fallback)
{
    // read runs while sys.mutex is held, so it must not call anything that takes that mutex again,
    // such as FindWindowRecord.
    WindowSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.mutex);
    auto it = sys.windows.find(hwnd);
    return it == sys.windows.end() ? fallback : read(*it->second);
}

// Makes the record, binds the object and sends the creation messages.
HWND CreateWindowFor(Window* object, bool internal, DWORD exStyle, const char* className,
                     const char* windowName, DWORD style, int x, int y, int width, int height, HWND parent,
                     void* createParam)
{
    // Until the object is bound, a failure deletes an internal object here; afterwards
    // DestroyWindow does.
    auto refuse = [object, internal]() -> HWND {
        // An object that came from CreateEx belongs to its caller and is left alone.
        if (internal) {
            delete object;
        }
        return 0;
    };
    // An object carries one window at a time, so one that already has a handle is refused.
    if (!object || object->m_hWnd != 0 || !className) {
        return refuse();
    }
    std::shared_ptr<Queue> q = CurrentQueue();
    WindowSystem& sys = System();
    auto record = std::make_shared<WindowRecord>();
    // Exported windows take their handle from the cross-process range (host/WindowBridge.h).
    const HWND exported = (exStyle & WS_EX_EXPORTED) ? ClaimExportedHandle() : 0;
    if ((exStyle & WS_EX_EXPORTED) && exported == 0) {
        return refuse();
    }
    {
        // The class check, the parent check and the insertion share one lock, so the class cannot
        // be unregistered nor the parent leave the table in between. A unique_lock lets the
        // failure path release it before cleaning up.
        std::unique_lock<std::mutex> lock(sys.mutex);
        ClassRecord* cls = FindClassLocked(sys, className);
        if (!cls || (parent != 0 && sys.windows.find(parent) == sys.windows.end())) {
            lock.unlock();
            ReleaseExportedWindow(exported);
            return refuse();
        }
        // Handles outside the exported range count upwards, and FindWindow and GetDlgItem take the
        // smallest one as the oldest.
        record->hwnd = exported ? exported : sys.nextHandle++;
        record->threadId = q->threadId;
        record->queue = q;
        record->object = object;
        record->internalObject = internal;
        record->className = cls->name;
        record->classStyle = cls->style;
        // An internal object already runs the class's procedure in its WindowProc. The field
        // serves Window::DefWindowProc, for objects that came through CreateEx.
        record->classProc = internal ? nullptr : cls->proc;
        record->parent = parent;
        record->text = windowName ? windowName : "";
        // No desktop to place windows on: CW_USEDEFAULT puts them at the origin, 800 x 600.
        const int left = x == CW_USEDEFAULT ? 0 : x;
        const int top = x == CW_USEDEFAULT ? 0 : y;
        const int w = width == CW_USEDEFAULT ? 800 : std::max(0, width);
        const int h = width == CW_USEDEFAULT ? 600 : std::max(0, height);
        record->rect = RECT{left, top, left + w, top + h};
        record->style = style;
        record->exStyle = exStyle;
        record->enabled = (style & WS_DISABLED) == 0;
        sys.windows.emplace(record->hwnd, record);
        q->windows.push_back(record->hwnd);
    }
    const HWND hwnd = record->hwnd;
    // Must come before the first message, because handlers and ClassProcWindow pass m_hWnd on.
    WindowAccess::Bind(object, hwnd);
    if (exported) {
        ActivateExportedWindow(hwnd, record->className, (exStyle & WS_EX_EXPORTCLASS) != 0);
    }

    // Holds the resolved position and size, not the CW_USEDEFAULT values. It lives on this stack,
    // so a handler may use the pointer only during the two creation messages.
    CREATESTRUCT cs;
    cs.lpCreateParams = createParam;
    cs.hwndParent = parent;
    cs.x = static_cast<int>(record->rect.left);
    cs.y = static_cast<int>(record->rect.top);
    cs.cx = static_cast<int>(RectWidth(record->rect));
    cs.cy = static_cast<int>(RectHeight(record->rect));
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // A 0 from WM_NCCREATE or a -1 from WM_CREATE cancels the window. DestroyWindow then deletes
    // an internal object or calls PostNcDestroy on the caller's, so object must not be touched
    // afterwards. The messages go out without the lock, since handlers call functions that take
    // it.
    if (!CallWindowProcedure(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        CallWindowProcedure(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        host::DestroyWindow(hwnd);
        return 0;
    }
    if (!IsWindow(hwnd)) {
        return 0;  // destroyed itself while being created
    }
    CallWindowProcedure(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cs.cx, cs.cy));
    CallWindowProcedure(hwnd, WM_MOVE, 0, MAKELPARAM(cs.x, cs.y));
    if (style & WS_VISIBLE) {
        {
            std::lock_guard<std::mutex> lock(sys.mutex);
            // Set only after the creation messages, so a WM_CREATE handler still sees the window
            // as hidden. The shared record stays valid here even if a WM_SIZE or WM_MOVE handler
            // destroyed the window.
            record->visible = true;
            record->update = ClientRectOf(*record);
            record->erase = true;
        }
        CallWindowProcedure(hwnd, WM_SHOWWINDOW, TRUE, 0);
    }
    // The WM_SHOWWINDOW handler may have destroyed the window too.
    return IsWindow(hwnd) ? hwnd : 0;
}

}  // namespace

// The shared pointer keeps the record's memory alive after the lock is released, but not the
// window: it may leave the table at any time. Fields that change, such as update or visible, need
// sys.mutex again.
std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd)
{
    if (hwnd == 0) {
        return nullptr;
    }
    WindowSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.mutex);
    auto it = sys.windows.find(hwnd);
    return it == sys.windows.end() ? nullptr : it->second;
}

// Runs the procedure directly on the calling thread, with no queue between. The lock covers only
// the lookup, so a handler can create, move or destroy windows. An unknown handle answers 0; a
// window that has lost its object gets the default handling.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* object = nullptr;
    {
        WindowSystem& sys = System();
        std::lock_guard<std::mutex> lock(sys.mutex);
        auto it = sys.windows.find(hwnd);
        if (it == sys.windows.end()) {
            return 0;
        }
        object = it->second->object;
    }
    if (!object) {
        return host::DefWindowProc(hwnd, message, wParam, lParam);
    }
    // The handler may delete the object, so nothing may use it after this call.
    return object->WindowProc(message, wParam, lParam);
}

}  // namespace detail

using namespace detail;

// ---- window classes ------------------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS& wc)
{
    // 0 reports failure: a null or empty name here, or below a name already taken in any mix of
    // ASCII case.
    if (!wc.lpszClassName || !*wc.lpszClassName) {
        return 0;
    }
    WindowSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.mutex);
    if (FindClassLocked(sys, wc.lpszClassName)) {
        return 0;
    }
    auto cls = std::make_unique<ClassRecord>();
    cls->name = wc.lpszClassName;
    cls->style = wc.style;
    cls->proc = wc.lpfnWndProc;
    cls->atom = sys.nextAtom++;
    // Read before the move, which leaves cls empty.
    const ATOM atom = cls->atom;
    sys.classes.push_back(std::move(cls));
    return atom;
}

BOOL UnregisterClass(const char* className)
{
    if (!className) {
        return FALSE;
    }
    WindowSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.mutex);
    auto it = std::find_if(sys.classes.begin(), sys.classes.end(),
                           [&](const auto& c) { return EqualsIgnoreAsciiCase(c->name, className); });
    if (it == sys.classes.end()) {
        return FALSE;
    }
    // A class stays while any window uses it. Windows being destroyed count as well, because they
    // are in the table until DestroyWindow erases them.
    for (const auto& [hwnd, record] : sys.windows) {
        if (EqualsIgnoreAsciiCase(record->className, className)) {
            return FALSE;
        }
    }
    sys.classes.erase(it);
    return TRUE;
}

BOOL GetClassInfo(const char* className, WNDCLASS* out)
{
    if (!className) {
        return FALSE;
    }
    WindowSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.mutex);
    ClassRecord* cls = FindClassLocked(sys, className);
    if (!cls) {
        return FALSE;
    }
    // With a null out the call only tells whether the class exists.
    if (out) {
        out->style = cls->style;
        out->lpfnWndProc = cls->proc;
        // Points into the class record, so it holds only until the class is unregistered.
        out->lpszClassName = cls->name.c_str();
    }
    return TRUE;
}

// Each style gets one class: CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS is 0xB and gives "Afx:B", and
// asking for it again finds the same entry. The class has no procedure of its own, so its windows
// fall through to host::DefWindowProc.
const char* AfxRegisterWndClass(UINT classStyle)
{
    // Names are kept for the whole run (MFC's registered names live as long as the program).
    static std::mutex mutex;
    static auto* names = new std::vector<std::pair<UINT, std::string>>;
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [style, name] : *names) {
        if (style == classStyle) {
            return name.c_str();
        }
    }
    // Large enough: "Afx:", at most eight hex digits and the terminator make 13 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "Afx:%X", static_cast<unsigned>(classStyle));
    WNDCLASS wc;
    wc.style = classStyle;
    wc.lpszClassName = name;
    // Takes sys.mutex while the names' mutex is held. Code that needs both must take them in this
    // order.
    RegisterClass(wc);
    names->emplace_back(classStyle, name);
    return names->back().second.c_str();
}

UINT GetClassStyle(HWND hwnd)
{
    auto record = FindWindowRecord(hwnd);
    return record ? record->classStyle : 0;
}

std::string GetClassName(HWND hwnd)
{
    auto record = FindWindowRecord(hwnd);
    return record ? record->className : std::string();
}

// ---- the window base -----------------------------------------------------------------------

Window::Window() = default;

// By now the derived part is gone, so the messages DestroyWindow sends from here reach Window's
// own WindowProc and PostNcDestroy, not the overrides. A class that must handle WM_DESTROY has to
// destroy its window before its destructor ends. When DestroyWindow itself deletes the object the
// handle is already 0 and nothing more happens.
Window::~Window()
{
    if (m_hWnd == 0) {
        return;
    }
    auto record = FindWindowRecord(m_hWnd);
    if (record && record->threadId == GetCurrentThreadId()) {
        host::DestroyWindow(m_hWnd);
    } else if (record) {
        // Deleted from another thread: the window lives on without its object until its
        // thread destroys it or ends.
        WindowSystem& sys = System();
        std::lock_guard<std::mutex> lock(sys.mutex);
        // From here CallWindowProcedure gives this window's messages the default handling.
        record->object = nullptr;
    }
}

BOOL Window::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                      int width, int height, HWND parent, void* createParam)
{
    // The object stays the caller's even on failure. If a creation message cancelled the window,
    // PostNcDestroy has already run, so an override that deletes the object has done so before
    // FALSE is returned.
    return CreateWindowFor(this, false, exStyle, className, windowName, style, x, y, width, height, parent,
                           createParam) != 0
               ? TRUE
               : FALSE;
}

BOOL Window::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                      const RECT& rect, HWND parent, void* createParam)
{
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, RectWidth(rect),
                    RectHeight(rect), parent, createParam);
}

BOOL Window::DestroyWindow()
{
    return host::DestroyWindow(m_hWnd);
}

// The end of the chain for messages an override does not handle: the class's procedure if the
// record has one, otherwise host::DefWindowProc.
LRESULT Window::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(message, wParam, lParam);
}

LRESULT Window::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // MFC calls the class's own procedure here (a window of a class with a procedure keeps it).
    auto record = FindWindowRecord(m_hWnd);
    if (record && record->classProc) {
        // A class procedure must pass unhandled messages to host::DefWindowProc. Calling the
        // object's DefWindowProc from it would come straight back here without end.
        return record->classProc(m_hWnd, message, wParam, lParam);
    }
    return host::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// The last call DestroyWindow makes on the object, with the handle already 0 and no lock held. An
// override may delete the object, as DestroyWindow does not use it afterwards.
void Window::PostNcDestroy() {}

Window* Window::FromHandle(HWND hwnd)
{
    auto record = FindWindowRecord(hwnd);
    // Windows from CreateWindowEx answer null like unknown handles: their object is internal and
    // goes with the window, so it is not handed out.
    if (!record || record->internalObject) {
        return nullptr;
    }
    return record->object;
}

BOOL Window::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return host::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT Window::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return host::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL Window::ShowWindow(int command)
{
    return host::ShowWindow(m_hWnd, command);
}
BOOL Window::InvalidateRect(const RECT* rect, BOOL erase)
{
    return host::InvalidateRect(m_hWnd, rect, erase);
}
BOOL Window::GetClientRect(RECT* out) const
{
    return host::GetClientRect(m_hWnd, out);
}
BOOL Window::GetWindowRect(RECT* out) const
{
    return host::GetWindowRect(m_hWnd, out);
}
BOOL Window::IsWindowVisible() const
{
    return host::IsWindowVisible(m_hWnd);
}

// ---- creation and destruction --------------------------------------------------------------

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, void* createParam)
{
    WNDCLASS wc;
    // Looked up here only for the procedure. CreateWindowFor finds the class again under its own
    // lock, in case it was unregistered meanwhile.
    if (!className || !GetClassInfo(className, &wc)) {
        return 0;
    }
    // The window owns the object: it goes with the window, or at once when creation fails.
    return CreateWindowFor(new ClassProcWindow(wc.lpfnWndProc), true, exStyle, className, windowName, style,
                           x, y, width, height, parent, createParam);
}

// Goes in a fixed order: WM_DESTROY, the children, WM_NCDESTROY, removal from the table, then the
// object. Handlers therefore still find the window and its object during both messages, and the
// children are gone by the second. Only the thread that made the window may destroy it; others get
// FALSE.
BOOL DestroyWindow(HWND hwnd)
{
    WindowSystem& sys = System();
    std::shared_ptr<WindowRecord> record;
    {
        std::lock_guard<std::mutex> lock(sys.mutex);
        auto it = sys.windows.find(hwnd);
        if (it == sys.windows.end() || it->second->threadId != GetCurrentThreadId()) {
            return FALSE;
        }
        record = it->second;
        if (record->destroying) {
            return TRUE;  // already on its way (DestroyWindow from WM_DESTROY)
        }
        // Set under the same lock as the test, so a nested call cannot start a second round of
        // messages.
        record->destroying = true;
    }
    CallWindowProcedure(hwnd, WM_DESTROY, 0, 0);
    // Collected after WM_DESTROY, so that windows its handler made or destroyed are taken into
    // account. They are copied out because each nested DestroyWindow takes the lock and changes
    // the table.
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> lock(sys.mutex);
        for (const auto& [h, r] : sys.windows) {
            if (r->parent == hwnd) {
                children.push_back(h);
            }
        }
    }
    // Makes the order of destruction follow the handles and not the table's order.
    std::sort(children.begin(), children.end());
    for (HWND child : children) {
        DestroyWindow(child);
    }
    CallWindowProcedure(hwnd, WM_NCDESTROY, 0, 0);

    ReleaseExportedWindow(hwnd);
    std::vector<PostedMessage> dropped;
    std::vector<std::shared_ptr<SentMessage>> orphaned;
    Window* object = nullptr;
    {
        std::lock_guard<std::mutex> lock(sys.mutex);
        // From here the handle is unknown to every lookup in the table. Focus and capture are
        // dropped silently, since the window can no longer receive WM_KILLFOCUS or
        // WM_CAPTURECHANGED.
        sys.windows.erase(hwnd);
        if (sys.focus == hwnd) {
            sys.focus = 0;
        }
        if (sys.capture == hwnd) {
            sys.capture = 0;
        }
        Queue& q = *record->queue;
        // The queue's window list is guarded by sys.mutex, as in GetThreadWindows. The queue's own
        // mutex is taken next for its messages and timers.
        q.windows.erase(std::remove(q.windows.begin(), q.windows.end(), hwnd), q.windows.end());
        // Taken while sys.mutex is held. Taking the two in the opposite order elsewhere could
        // deadlock.
        std::lock_guard<std::mutex> queueLock(q.mutex);
        for (auto it = q.posted.begin(); it != q.posted.end();) {
            if (it->msg.hwnd == hwnd) {
                // Messages still waiting would never be delivered. They are set aside so that
                // their deleters run after both locks are released, as a deleter is outside code
                // that may call back into the window system.
                dropped.push_back(*it);
                it = q.posted.erase(it);
            } else {
                ++it;
            }
        }
        q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(),
                                      [hwnd](const TimerEntry& t) { return t.hwnd == hwnd; }),
                       q.timers.end());
        // Null when another thread has already deleted the object; then there is nothing left to
        // unbind or delete.
        object = record->object;
        record->object = nullptr;
    }
    for (const PostedMessage& p : dropped) {
        if (p.deleter) {
            p.deleter(p.msg.message, p.msg.wParam, p.msg.lParam);
        }
    }
    if (object) {
        // With the handle at 0, ~Window returns at once instead of destroying the window a second
        // time.
        WindowAccess::Bind(object, 0);
        if (record->internalObject) {
            delete object;
        } else {
            object->PostNcDestroy();
        }
    }
    detail::ForgetWindowIcons(hwnd);
    // A program whose main window is gone ends its loop.
    if (GetThreadMainWindow() == hwnd) {
        SetThreadMainWindow(0);
        PostQuitMessage(0);
    }
    return TRUE;
}

// A window being destroyed still counts until it leaves the table. Only handles in the exported
// range are asked about in other processes.
BOOL IsWindow(HWND hwnd)
{
    if (FindWindowRecord(hwnd)) {
        return TRUE;
    }
    return IsExportedHandle(hwnd) ? RemoteIsWindow(hwnd) : FALSE;
}

DWORD GetWindowThreadId(HWND hwnd)
{
    auto record = FindWindowRecord(hwnd);
    return record ? record->threadId : 0;
}

// A null argument matches everything. Class names ignore ASCII case while titles must match
// exactly, and windows being destroyed are passed over. Own windows win over those of other
// processes.
HWND FindWindow(const char* className, const char* windowName)
{
    WindowSystem& sys = System();
    std::unique_lock<std::mutex> lock(sys.mutex);
    HWND best = 0;
    for (const auto& [hwnd, record] : sys.windows) {
        if (record->destroying || (className && !EqualsIgnoreAsciiCase(record->className, className)) ||
            (windowName && record->text != windowName)) {
            continue;
        }
        if (best == 0 || hwnd < best) {
            best = hwnd;  // the oldest one, so the answer does not depend on the table's order
        }
    }
    if (best == 0 && className && !windowName) {
        // Released first so that other window calls here do not wait for the remote lookup.
        lock.unlock();
        return RemoteFindWindow(className);  // titles of other processes are not known
    }
    return best;
}

HWND GetParent(HWND hwnd)
{
    auto record = FindWindowRecord(hwnd);
    return record ? record->parent : 0;
}

int SetDlgCtrlID(HWND hwnd, int id)
{
    WindowSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.mutex);
    auto it = sys.windows.find(hwnd);
    // The 0 returned here looks the same as an old id of 0.
    if (it == sys.windows.end() || it->second->destroying)
        return 0;
    const int old = it->second->controlId;
    it->second->controlId = id;
    return old;
}

int GetDlgCtrlID(HWND hwnd)
{
    auto record = FindWindowRecord(hwnd);
    return record ? record->controlId : 0;
}

HWND GetDlgItem(HWND parent, int id)
{
    WindowSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.mutex);
    // Searches direct children only. Top-level windows have parent 0, so the test for it below
    // keeps a call with parent 0 from matching them.
    HWND found = 0;
    for (const auto& entry : sys.windows) {
        const WindowRecord& r = *entry.second;
        // Handles grow with creation, so the smallest is the first made.
        if (r.parent == parent && parent != 0 && r.controlId == id && !r.destroying &&
            (found == 0 || r.hwnd < found))
            found = r.hwnd;
    }
    return found;
}

std::vector<HWND> GetThreadWindows()
{
    std::shared_ptr<Queue> q = CurrentQueue();
    WindowSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.mutex);
    // A copy in creation order, so the caller can destroy windows while walking it.
    return q->windows;
}

// ---- default procedure ---------------------------------------------------------------------

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SETICON:
        return detail::DefaultSetIcon(hwnd, wParam, lParam);
    case WM_PAINT:
        // A window that does not paint itself still has its update area cleared; otherwise it
        // would stay due for painting.
        ValidateRect(hwnd, nullptr);
        return 0;
    case WM_NCCREATE:
        // Lets creation go on; a 0 here would make CreateWindowFor destroy the window again.
        return TRUE;
    case WM_ERASEBKGND:
    case WM_SETCURSOR:
    case WM_COPYDATA:
        // For WM_ERASEBKGND this says that nothing was erased, so BeginPaint sets fErase and
        // leaves the background to the painter.
        return FALSE;
    case WM_SETTEXT:
        return SetWindowText(hwnd, reinterpret_cast<const char*>(lParam));
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(GetWindowText(hwnd).size());
    case WM_GETTEXT: {
        char* out = reinterpret_cast<char*>(lParam);
        // wParam is the buffer's size with the terminator: a size of 8 passes 7 as the limit for
        // the text. The size must be positive, or taking 1 away would wrap around to a huge limit.
        if (!out || wParam <= 0) {
            return 0;
        }
        const std::string text = GetWindowText(hwnd);
        const std::size_t n = GbkCutLength(text, static_cast<std::size_t>(wParam) - 1);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
        // The number of bytes copied, without the terminator.
        return static_cast<LRESULT>(n);
    }
    case WM_MOUSEACTIVATE:
        return 1;  // MA_ACTIVATE
    case WM_NCHITTEST:
        return 1;  // HTCLIENT
    default:
        return 0;
    }
}

// ---- painting ------------------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    std::shared_ptr<Queue> q;
    {
        WindowSystem& sys = System();
        std::lock_guard<std::mutex> lock(sys.mutex);
        auto it = sys.windows.find(hwnd);
        if (it == sys.windows.end()) {
            return FALSE;
        }
        WindowRecord& r = *it->second;
        // A null rect means the whole client area. Anything else is cut to it, and a request
        // wholly outside still answers TRUE but neither marks the window nor wakes its thread.
        RECT area = ClientRectOf(r);
        if (rect && !IntersectRect(&area, area, *rect)) {
            return TRUE;
        }
        if (IsRectEmpty(area)) {
            return TRUE;
        }
        // One bounding rectangle is kept, not a list: {0,0,10,10} and {90,90,100,100} become
        // {0,0,100,100}, so more may be repainted than was asked for.
        r.update = UnionRect(r.update, area);
        // Once asked for, erasing stays due even if a later call passes FALSE.
        r.erase = r.erase || erase;
        q = r.queue;
    }
    // Called after the lock is released; q keeps the queue alive even if its window is destroyed
    // in between.
    q->Wake();
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    WindowSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.mutex);
    auto it = sys.windows.find(hwnd);
    if (it == sys.windows.end()) {
        return FALSE;
    }
    // The update area is a single rectangle, so a part is cut off only when what is left is still
    // one. From {0,0,100,100}, validating {0,0,100,30} leaves {0,30,100,100}, while {20,20,40,40}
    // or the middle band {0,40,100,60} changes nothing. Too much stays marked rather than too
    // little.
    RECT& u = it->second->update;
    if (!rect) {
        u = RECT{};
    } else if (!IsRectEmpty(u)) {
        const RECT& v = *rect;
        if (v.left <= u.left && v.right >= u.right && v.top <= u.top && v.bottom >= u.bottom) {
            u = RECT{};
        } else if (v.left <= u.left && v.right >= u.right) {
            // The second half of the test skips a band that lies wholly above: without it,
            // {0,-20,100,-10} would move the top of {0,0,100,100} up to -10.
            if (v.top <= u.top && v.bottom > u.top) {
                u.top = v.bottom;
            } else if (v.bottom >= u.bottom && v.top < u.bottom) {
                u.bottom = v.top;
            }
        } else if (v.top <= u.top && v.bottom >= u.bottom) {
            if (v.left <= u.left && v.right > u.left) {
                u.left = v.right;
            } else if (v.right >= u.right && v.left < u.right) {
                u.right = v.left;
            }
        }
        if (IsRectEmpty(u)) {
            u = RECT{};
        }
    }
    if (IsRectEmpty(u)) {
        // With nothing left to paint, an erase asked for earlier must not carry over to the next
        // invalidation.
        it->second->erase = false;
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* out)
{
    auto record = FindWindowRecord(hwnd);
    RECT r{};
    if (record) {
        // The record found above is only kept alive, not locked, and update is changed by other
        // calls.
        WindowSystem& sys = System();
        std::lock_guard<std::mutex> lock(sys.mutex);
        r = record->update;
    }
    if (out) {
        *out = r;
    }
    return IsRectEmpty(r) ? FALSE : TRUE;
}

void BeginPaint(HWND hwnd, PAINTSTRUCT* ps)
{
    // Lets a caller pass null and still have the update area taken and the erase message sent.
    PAINTSTRUCT local;
    PAINTSTRUCT& p = ps ? *ps : local;
    p = PAINTSTRUCT{};
    auto record = FindWindowRecord(hwnd);
    if (!record) {
        return;
    }
    bool erase = false;
    {
        WindowSystem& sys = System();
        std::lock_guard<std::mutex> lock(sys.mutex);
        p.rcPaint = record->update;
        erase = record->erase;
        // Cleared before the painting starts, so an area invalidated while painting is kept for
        // the next WM_PAINT and not lost at the end.
        record->update = RECT{};
        record->erase = false;
    }
    if (erase) {
        // Sent without the lock, as the handler may call window functions. fErase is TRUE when the
        // handler did not erase, which leaves that to the painter.
        p.fErase = CallWindowProcedure(hwnd, WM_ERASEBKGND, 0, 0) ? FALSE : TRUE;
    }
}

// Nothing to finish: BeginPaint has already cleared the update area.
void EndPaint(HWND, const PAINTSTRUCT*) {}

BOOL UpdateWindow(HWND hwnd)
{
    RECT r;
    if (!IsWindow(hwnd)) {
        return FALSE;
    }
    // Sends WM_PAINT at once and only when an area is waiting. TRUE means the window exists, not
    // that it painted; a window of another process has no update area here and is sent nothing.
    if (GetUpdateRect(hwnd, &r)) {
        SendMessage(hwnd, WM_PAINT, 0, 0);
    }
    return TRUE;
}

// ---- window state --------------------------------------------------------------------------

BOOL SetWindowText(HWND hwnd, const char* text)
{
    WindowSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.mutex);
    auto it = sys.windows.find(hwnd);
    if (it == sys.windows.end()) {
        return FALSE;
    }
    // Stored directly, without sending WM_SETTEXT: the default handling of that message calls this
    // function, so sending it would loop. The text is copied, and null counts as empty.
    it->second->text = text ? text : "";
    return TRUE;
}

std::string GetWindowText(HWND hwnd)
{
    return ReadWindow(
        hwnd, [](const WindowRecord& r) { return r.text; }, std::string());
}

BOOL GetWindowRect(HWND hwnd, RECT* out)
{
    // The lambda writes the rectangle and yields true through the comma operator. For an unknown
    // handle it does not run, so *out keeps its old contents.
    return out && ReadWindow(
                      hwnd, [out](const WindowRecord& r) { return *out = r.rect, true; }, false);
}

BOOL GetClientRect(HWND hwnd, RECT* out)
{
    return out && ReadWindow(
                      hwnd, [out](const WindowRecord& r) { return *out = ClientRectOf(r), true; }, false);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    bool resized = false;
    {
        WindowSystem& sys = System();
        std::lock_guard<std::mutex> lock(sys.mutex);
        auto it = sys.windows.find(hwnd);
        if (it == sys.windows.end()) {
            return FALSE;
        }
        RECT& r = it->second->rect;
        width = std::max(0, width);
        height = std::max(0, height);
        // Must be worked out before the rectangle is overwritten on the next line.
        resized = RectWidth(r) != width || RectHeight(r) != height;
        r = RECT{x, y, x + width, y + height};
    }
    // Sent even when the position is unchanged, unlike WM_SIZE. Each coordinate is packed into 16
    // bits: x = -10 travels as 0xFFF6, and GET_X_LPARAM turns it back into -10. The lock is
    // released first because handlers may ask for the window's rectangle.
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<unsigned>(x), static_cast<unsigned>(y)));
    if (resized) {
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(static_cast<unsigned>(width), static_cast<unsigned>(height)));
    }
    if (repaint) {
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    return TRUE;
}

DWORD GetWindowStyle(HWND hwnd)
{
    auto record = FindWindowRecord(hwnd);
    if (!record) {
        return 0;
    }
    WindowSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.mutex);
    // These four bits in the stored style date from creation; the record's flags hold the present
    // state. A window created with WS_POPUP | WS_VISIBLE and hidden since answers WS_POPUP alone.
    DWORD style = record->style & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
    style |= record->visible ? WS_VISIBLE : 0;
    style |= record->enabled ? 0 : WS_DISABLED;
    style |= record->iconic ? WS_MINIMIZE : 0;
    style |= record->zoomed ? WS_MAXIMIZE : 0;
    return style;
}

DWORD GetWindowExStyle(HWND hwnd)
{
    auto record = FindWindowRecord(hwnd);
    return record ? record->exStyle : 0;
}

// Changes the state under the lock, then sends the messages that follow from comparing old and
// new. The result tells whether the window was visible before, not whether the call succeeded, so
// FALSE is normal when a hidden window is shown.
BOOL ShowWindow(HWND hwnd, int command)
{
    auto record = FindWindowRecord(hwnd);
    if (!record) {
        return FALSE;
    }
    bool wasVisible = false;
    bool nowVisible = false;
    bool wasIconic = false;
    bool nowIconic = false;
    RECT client{};
    {
        WindowSystem& sys = System();
        std::lock_guard<std::mutex> lock(sys.mutex);
        wasVisible = record->visible;
        wasIconic = record->iconic;
        switch (command) {
        case SW_HIDE:
            record->visible = false;
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            // SW_MINIMIZE leaves a hidden window hidden; the other two commands also show it.
            record->visible = command != SW_MINIMIZE || record->visible;
            record->iconic = true;
            record->zoomed = false;
            break;
        // SW_MAXIMIZE has the same value, so this case serves both names.
        case SW_SHOWMAXIMIZED:
            record->visible = true;
            record->iconic = false;
            record->zoomed = true;
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
        case SW_SHOWDEFAULT:
            record->visible = true;
            record->iconic = false;
            record->zoomed = false;
            break;
        default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
            // Minimised and maximised states are left alone: SW_SHOW on a minimised window shows
            // it still minimised. Unknown commands end up here too.
            record->visible = true;
            break;
        }
        nowVisible = record->visible;
        nowIconic = record->iconic;
        // Minimising does not touch the stored rectangle, so this is also the size that WM_SIZE
        // reports when the window is restored.
        client = ClientRectOf(*record);
        // Only the step from hidden to shown marks the whole client area; showing a visible window
        // again repaints nothing.
        if (nowVisible && !wasVisible) {
            record->update = client;
            record->erase = true;
        }
    }
    if (nowVisible != wasVisible) {
        SendMessage(hwnd, WM_SHOWWINDOW, nowVisible ? TRUE : FALSE, 0);
    }
    if (nowIconic && !wasIconic) {
        SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    } else if (!nowIconic && wasIconic) {
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(static_cast<unsigned>(client.right), static_cast<unsigned>(client.bottom)));
    }
    if (nowVisible && !wasVisible) {
        // Lets the window's thread notice the new update area. The record is still valid here even
        // if a handler above destroyed the window.
        record->queue->Wake();
    }
    // If a handler destroyed the window, GetWindowStyle answers 0 and the placement is skipped.
    if (command == SW_SHOWMAXIMIZED && (GetWindowStyle(hwnd) & WS_POPUP) != 0) {
        detail::PlaceMaximisedPopup(hwnd);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    // Reads the window's own flag only; a visible child of a hidden parent answers TRUE.
    return ReadWindow(
        hwnd, [](const WindowRecord& r) { return r.visible ? TRUE : FALSE; }, FALSE);
}

BOOL IsIconic(HWND hwnd)
{
    return ReadWindow(
        hwnd, [](const WindowRecord& r) { return r.iconic ? TRUE : FALSE; }, FALSE);
}

BOOL IsZoomed(HWND hwnd)
{
    return ReadWindow(
        hwnd, [](const WindowRecord& r) { return r.zoomed ? TRUE : FALSE; }, FALSE);
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    auto record = FindWindowRecord(hwnd);
    if (!record) {
        return FALSE;
    }
    bool wasDisabled = false;
    {
        WindowSystem& sys = System();
        std::lock_guard<std::mutex> lock(sys.mutex);
        wasDisabled = !record->enabled;
        record->enabled = enable != FALSE;
    }
    // Equal values mean a change: a disabled window being enabled, or an enabled one being
    // disabled. Otherwise no WM_ENABLE is sent.
    if (wasDisabled == (enable != FALSE)) {
        SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    }
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    return ReadWindow(
        hwnd, [](const WindowRecord& r) { return r.enabled ? TRUE : FALSE; }, FALSE);
}

// One focus is shared by all threads of the process. Passing 0 takes it away from every window. A
// result of 0 means either that no window had it or that the handle is unknown.
HWND SetFocus(HWND hwnd)
{
    HWND previous = 0;
    {
        WindowSystem& sys = System();
        std::lock_guard<std::mutex> lock(sys.mutex);
        if (hwnd != 0 && sys.windows.find(hwnd) == sys.windows.end()) {
            return 0;
        }
        previous = sys.focus;
        if (previous == hwnd) {
            return previous;
        }
        // Stored before the messages go out, so a WM_KILLFOCUS handler that calls GetFocus already
        // sees the new window. The loser is told first, and each message carries the other
        // window's handle.
        sys.focus = hwnd;
    }
    if (previous != 0) {
        SendMessage(previous, WM_KILLFOCUS, static_cast<WPARAM>(hwnd), 0);
    }
    if (hwnd != 0) {
        SendMessage(hwnd, WM_SETFOCUS, static_cast<WPARAM>(previous), 0);
    }
    return previous;
}

HWND GetFocus()
{
    WindowSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.mutex);
    return sys.focus;
}

HWND SetCapture(HWND hwnd)
{
    HWND previous = 0;
    {
        WindowSystem& sys = System();
        std::lock_guard<std::mutex> lock(sys.mutex);
        // Handle 0 fails this test as well, so the capture is given up through ReleaseCapture and
        // not by passing 0 here.
        if (sys.windows.find(hwnd) == sys.windows.end()) {
            return 0;
        }
        previous = sys.capture;
        sys.capture = hwnd;
    }
    // The window losing the capture gets the new owner in lParam. One that captures again while it
    // already has the mouse gets no message.
    if (previous != 0 && previous != hwnd) {
        SendMessage(previous, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd));
    }
    return previous;
}

BOOL ReleaseCapture()
{
    HWND previous = 0;
    {
        WindowSystem& sys = System();
        std::lock_guard<std::mutex> lock(sys.mutex);
        previous = sys.capture;
        sys.capture = 0;
    }
    // The capture is already cleared, so the handler sees GetCapture answer 0. Without a captured
    // window nothing is sent and the answer is still TRUE.
    if (previous != 0) {
        SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture()
{
    WindowSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.mutex);
    return sys.capture;
}

}  // namespace host
