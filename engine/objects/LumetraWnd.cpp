/*
 * Ties the native window to the engine core: InitEngine fills the core with modules, a window
 * timer ticks it, and WindowProc turns Windows messages into calls on the paint module, the input
 * module or the root object. Modules are looked up by id at each use, so a module that failed to
 * load or was already unloaded shows up as null and its share of the work is skipped. The view
 * size starts at zero and is kept from WM_SIZE, so InitEngine has to run after the window exists
 * and has been sized. Destroying the window unloads the modules and stops the timer.
 */
#include "engine/objects/LumetraWnd.h"

#include <atomic>
#include <exception>

#include "engine/core/LmGdiPaintModule.h"
#include "engine/core/LmLog.h"
#include "engine/core/LmMusicModule.h"
#include "engine/core/LmPaintModule.h"
#include "engine/core/LmResourceModule.h"
#include "engine/objects/LmArea.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LmObjectModule.h"

using namespace host;

namespace {

// Shared by the engine windows of the process, so their ids differ: the first InitEngine takes
// 19840323, the next 19840324.
std::atomic<uint32_t> g_nextTimerId{CLumetraWnd::kFirstTimerId};

}  // namespace

CLumetraWnd::CLumetraWnd() = default;

// DestroyWindow sends WM_DESTROY, which leads to OnDestroy. Called from here, the virtual handlers
// resolve to this class's versions, because any derived part is already gone.
CLumetraWnd::~CLumetraWnd()
{
    // The handlers must run while the object is whole (the window base would destroy it later).
    if (m_hWnd != 0 && IsWindow(m_hWnd))
        DestroyWindow();
}

BOOL CLumetraWnd::Create(const char* caption, DWORD style, DWORD exStyle, const RECT& rect, HWND parent)
{
    return CreateEx(exStyle, AfxRegisterWndClass(0), caption, style, rect, parent);
}

namespace {

// The delayed sounds of action groups go to the music module, when it loaded.
int PlayThroughMusicModule(GameCore* core, const char* name, int32_t repeat, const LmEvent* done)
{
    // Looked up on each call rather than kept, so a sound asked for after the module was unloaded
    // ends in the 0 below.
    auto* music = core ? static_cast<CLmMusicModule*>(core->GetModule(kLmMusicModuleId)) : nullptr;
    if (music == nullptr || name == nullptr)
        return 0;
    // An event whose eventId is 0 counts as no event and is passed on as null.
    return static_cast<int>(music->PlaySoundFile(name, repeat, done && done->eventId != 0 ? done : nullptr));
}

}  // namespace

// Builds the engine in a fixed order: window handle, modules, view size, root object, first
// redraw, timer. The root is added only after the sizes are set, because its Layout runs at once.
UINT_PTR CLumetraWnd::InitEngine(CLmArea* root, CLmResourceModule* resourceModule)
{
    CLmModule* resources =
        resourceModule != nullptr ? static_cast<CLmModule*>(resourceModule) : new CLmResourceModule();
    CLmModule* objects = new CLmObjectModule();
    CLmModule* paint = new CLmGdiPaintModule();
    CLmModule* music = new CLmMusicModule();
    CLmModule* input = new CLmInputModule();

    // The core gets the handle before the first module loads, so a module's Init can already find
    // the window there.
    core_.SetWindow(m_hWnd);
    // Results are not looked at: a module whose Init fails is deleted by the core and stays absent.
    core_.LoadModule(resources, true, true);
    core_.LoadModule(objects, true, false);
    core_.LoadModule(paint, true, true);
    core_.LoadModule(music, true, false);
    core_.LoadModule(input, true, true);

    // Asks the core again instead of using the pointers above: a module that failed to load has
    // been deleted, and its local pointer would dangle.
    auto* paintModule = static_cast<CLmPaintModule*>(core_.GetModule(kLmPaintModuleId));
    auto* objectModule = static_cast<CLmObjectModule*>(core_.GetModule(kLmObjectModuleId));
    if (objectModule != nullptr && core_.GetModule(kLmMusicModuleId) != nullptr)
        objectModule->SetSoundPlayer(&PlayThroughMusicModule);
    // Needs both modules. If either is absent, the root is neither remembered nor added, and
    // gameObject_ stays null.
    if (paintModule != nullptr && objectModule != nullptr) {
        // An earlier WM_SIZE stored these values while no module was there to receive them, so
        // they are handed over now. A view of 1024 by 768 gets its centre at 512, 384.
        paintModule->Resize(viewWidth_, viewHeight_);
        objectModule->SetViewCentre(viewWidth_ / 2, viewHeight_ / 2);
        objectModule->SetViewSize(viewWidth_, viewHeight_);
        if (root != nullptr) {
            gameObject_ = root;
            objectModule->AddObject(root, nullptr);
            root->Layout();
        }
        objectModule->RedrawAll();
    }

    // The id is kept even when SetTimer fails; only the return value tells the caller that no
    // ticks will come.
    timerId_ = g_nextTimerId.fetch_add(1);
    return SetTimer(m_hWnd, timerId_, kTickMs, EngineTimerProc);
}

// Repeats the size steps of InitEngine for a new size. Both modules are tested separately, since
// WM_SIZE also arrives before InitEngine and may find nothing loaded. The root is laid out after
// the object module knows the new size and before the redraw, so the redraw shows the new layout.
void CLumetraWnd::OnViewResize()
{
    if (auto* paint = static_cast<CLmPaintModule*>(core_.GetModule(kLmPaintModuleId))) {
        paint->Resize(viewWidth_, viewHeight_);
    }
    if (auto* objects = static_cast<CLmObjectModule*>(core_.GetModule(kLmObjectModuleId))) {
        objects->SetViewCentre(viewWidth_ / 2, viewHeight_ / 2);
        objects->SetViewSize(viewWidth_, viewHeight_);
        if (gameObject_ != nullptr)
            gameObject_->Layout();
        objects->RedrawAll();
    }
}

void CLumetraWnd::OnTick()
{
    core_.Tick();
}

void CLumetraWnd::EngineTimerProc(HWND hwnd, UINT, UINT_PTR, DWORD)
{
    // The callback gets only a handle, so the object is found through the window map. A handle
    // that maps to no object, or to a window of another class, ends the tick here.
    auto* wnd = dynamic_cast<CLumetraWnd*>(Window::FromHandle(hwnd));
    if (wnd == nullptr)
        return;
    // An unprotected module's exception leaves the tick with the core consistent; it ends here
    // rather than in the message loop.
    try {
        wnd->OnTick();
    } catch (const std::exception& e) {
        WriteRunLog("engine tick: %s", e.what());
    } catch (...) {
        WriteRunLog("engine tick: unknown exception");
    }
}

// Null before InitEngine, after OnDestroy, or when the module failed to load, so callers must test
// it.
CLmInputModule* CLumetraWnd::Input()
{
    return static_cast<CLmInputModule*>(core_.GetModule(kLmInputModuleId));
}

// ---- message map -----------------------------------------------------------------------------
LRESULT CLumetraWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    switch (message) {
    case WM_PAINT:
        return OnPaint();
    case WM_ERASEBKGND:
        return 1;  // the back buffer alone paints the client area
    case WM_SIZE:
        return OnSize(wParam, LOWORD(static_cast<std::uintptr_t>(lParam)),
                      HIWORD(static_cast<std::uintptr_t>(lParam)));
    case WM_DESTROY:
        // The engine is taken down before the base sees the message, while m_hWnd can still be
        // used by the modules and by KillTimer.
        OnDestroy();
        return Window::WindowProc(message, wParam, lParam);
    case WM_COPYDATA:
        return OnCopyData(wParam, lParam);
    default:
        break;
    }
    // Anything HandleInput does not claim falls through to the base; what it claims must not reach
    // the base a second time.
    if (HandleInput(message, wParam, lParam, &result))
        return result;
    return Window::WindowProc(message, wParam, lParam);
}

LRESULT CLumetraWnd::OnPaint()
{
    core_.SendModuleMessage(kLmPaintModuleId, kLmPaintPresent, 0, 0);
    // The base still gets the message after the present: Windows keeps sending WM_PAINT until the
    // update region is validated.
    return Window::WindowProc(WM_PAINT, 0, 0);
}

LRESULT CLumetraWnd::OnSize(WPARAM type, int cx, int cy)
{
    LRESULT r = Window::WindowProc(WM_SIZE, type, MAKELPARAM(cx, cy));
    // Minimizing reports 0 by 0, which is ignored so that the last real size stays. A window of
    // 800 by 600 that is minimized and restored reports 800 by 600 again, equal to the stored
    // size, and no new layout runs.
    if (cx != 0 && cy != 0 && (cx != viewWidth_ || cy != viewHeight_)) {
        viewWidth_ = cx;
        viewHeight_ = cy;
        OnViewResize();
    }
    return r;
}

void CLumetraWnd::OnDestroy()
{
    core_.UnloadAllModules();
    // The object module owned the root, so the pointer is dead once the modules are unloaded.
    // Clearing it keeps OnCopyData and OnViewResize from using it.
    gameObject_ = nullptr;
    KillTimer(m_hWnd, timerId_);
}

LRESULT CLumetraWnd::OnCopyData(WPARAM wParam, LPARAM lParam)
{
    if (gameObject_ != nullptr && lParam != 0) {
        // The root must copy what it wants to keep, because the sender's data is valid only while
        // the message is being handled. The answer to the sender comes from the base, not from the
        // root.
        gameObject_->OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    }
    return Window::WindowProc(WM_COPYDATA, wParam, lParam);
}

bool CLumetraWnd::HandleInput(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const bool mouse = IsMouseMessage(message);
    if (!mouse && message != WM_SETCURSOR && message != WM_KEYDOWN && message != WM_KEYUP &&
        message != WM_CHAR && message != WM_KILLFOCUS) {
        // Leaves *result unset; the caller reads it only after a true answer.
        return false;
    }
    CLmInputModule* input = Input();
    *result = 0;
    if (input == nullptr) {
        if (message == WM_KILLFOCUS)
            *result = Window::WindowProc(message, wParam, lParam);
        return true;  // dropped whole
    }
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    const uint32_t flags = static_cast<uint32_t>(wParam);
    // For key messages the same lParam holds no point: the low word is the repeat count and the
    // high word the key flags. A value of 0x001E0001 is passed on as count 1 and flags 0x001E.
    const auto word = static_cast<std::uintptr_t>(lParam);
    switch (message) {
    case WM_SETCURSOR:
        // Returning true keeps the default handling away, which would put the class cursor back
        // over the one chosen here.
        input->UpdateCursor();
        *result = FALSE;
        return true;
    case WM_MOUSEMOVE:
        input->OnMouseMove(x, y, flags);
        return true;
    case WM_LBUTTONDOWN:
        // Without the focus, key messages would go to another window; with the capture, the
        // button's release arrives here even when the pointer has left the window.
        SetFocus(m_hWnd);
        SetCapture(m_hWnd);
        input->OnLButtonDown(x, y, flags);
        return true;
    case WM_LBUTTONUP:
        ReleaseCapture();
        input->OnLButtonUp(x, y, flags);
        return true;
    case WM_LBUTTONDBLCLK:
        input->OnLButtonDblClk(x, y, flags);
        return true;
    case WM_RBUTTONDOWN:
        SetCapture(m_hWnd);
        input->OnRButtonDown(x, y, flags);
        return true;
    case WM_RBUTTONUP:
        ReleaseCapture();
        input->OnRButtonUp(x, y, flags);
        return true;
    case WM_MBUTTONDOWN:
        input->OnMButtonDown(x, y, flags);
        return true;
    case WM_MBUTTONUP:
        input->OnMButtonUp(x, y, flags);
        return true;
    case WM_MOUSEWHEEL:
        *result = input->OnMouseWheel(x, y, GET_WHEEL_DELTA_WPARAM(wParam), GET_KEYSTATE_WPARAM(wParam));
        return true;
    case WM_KEYDOWN:
        input->OnKeyDown(static_cast<uint32_t>(wParam), LOWORD(word), HIWORD(word));
        return true;
    case WM_KEYUP:
        input->OnKeyUp(static_cast<uint32_t>(wParam), LOWORD(word), HIWORD(word));
        return true;
    case WM_CHAR:
        input->OnChar(static_cast<uint32_t>(wParam), LOWORD(word), HIWORD(word));
        return true;
    case WM_KILLFOCUS:
        // The input module is told first, then the base handles the loss of focus as well; this is
        // the one input message handled by both.
        input->OnKillFocus();
        *result = Window::WindowProc(message, wParam, lParam);
        return true;
    default:
        // Other mouse messages (right and middle double clicks) are not in the map.
        *result = Window::WindowProc(message, wParam, lParam);
        return true;
    }
}
