/*
 * Runs the wait notice as a window driven by messages, and publishes a full snapshot of its look
 * for another thread to draw. Create sets default colours and sends itself the skin path; the skin
 * message then loads bitmap and colours. Showing or hiding the window starts or stops the bar's
 * timer, whose ticks rotate the colours and publish again. Changes to text, skin or visibility
 * each end in Publish, because the drawing side sees only what was last published.
 */
#include "frame/core/WaitNoticeDlg.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "frame/core/FrameIds.h"
#include "frame/core/FrameUtil.h"
#include "host/ImageDecoder.h"
#include "host/Paths.h"
#include "host/Profile.h"
#include "host/Timer.h"
#include "host/WindowPlacement.h"

namespace {

// The dialog's template in dialog units (font 9, base units 6 x 12 pixels).
constexpr int DluX(int v)
{
    // Adding 2 before dividing by 4 rounds to the nearest pixel: 17 units give (102 + 2) / 4 = 26.
    return (v * 6 + 2) / 4;
}
constexpr int DluY(int v)
{
    // Adding half the divisor rounds here too: 12 units give (144 + 4) / 8 = 18 pixels.
    return (v * 12 + 4) / 8;
}
constexpr host::DWORD kDialogStyle = 0x88000842;  // popup, disabled, centred, set font, system modal
constexpr host::RECT kTextRect{DluX(17), DluY(12), DluX(17) + DluX(174), DluY(12) + DluY(18)};
constexpr host::RECT kBarRect{DluX(5), DluY(32), DluX(5) + DluX(197), DluY(32) + DluY(9)};
constexpr host::COLORREF kButtonFace = host::RGB(0xF0, 0xF0, 0xF0);
constexpr host::COLORREF kDefaultBarForeground = 0x1A462E;
constexpr host::COLORREF kDefaultBarBackground = 0x429473;
// No auto-hide beyond the timer's range.
constexpr int kMaxAutoHideSeconds = static_cast<int>(host::USER_TIMER_MAXIMUM / 1000);

// Shared by all notices and atomic, so it can be set on one thread while the dialog's thread reads
// it.
std::atomic<CWaitNoticeDlg::CopyDataHook> g_copyDataHook{nullptr};

}  // namespace

void CWaitNoticeDlg::SetCopyDataHook(CopyDataHook hook)
{
    g_copyDataHook.store(hook);
}

CWaitNoticeDlg::CWaitNoticeDlg() = default;

CWaitNoticeDlg::~CWaitNoticeDlg()
{
    // The window is destroyed while the object is still a CWaitNoticeDlg, so WM_DESTROY can still
    // reach the override of WindowProc and its clean-up.
    if (m_hWnd != 0)
        DestroyWindow();
}

host::BOOL CWaitNoticeDlg::Create(host::HWND parent, const std::string& skinIniPath, host::DWORD exStyle)
{
    if (!CreateEx(exStyle, host::AfxRegisterWndClass(0), "", kDialogStyle, 0, 0, DluX(207), DluY(45),
                  parent)) {
        return host::FALSE;
    }
    // Called directly once the window exists, since the skin message inside needs a valid handle.
    OnInitDialog(skinIniPath);
    return host::TRUE;
}

void CWaitNoticeDlg::OnInitDialog(const std::string& skinIniPath)
{
    m_bar.SetColors(kDefaultBarForeground, kDefaultBarBackground);
    // The bar's timer runs only while the dialog is shown (OnShowWindow), so a hidden notice
    // costs nothing.
    char* copy = new char[kSkinPathCopySize]();
    // The buffer was zeroed by the trailing () and at most 259 of its 260 bytes are filled, so the
    // path stays terminated; a longer path is cut.
    std::memcpy(copy, skinIniPath.data(), std::min(skinIniPath.size(), kSkinPathCopySize - 1));
    // Ownership of the buffer passes with the message; OnSetSkin deletes it.
    SendMessage(kMsgSetSkin, reinterpret_cast<host::WPARAM>(copy), 0);
}

void CWaitNoticeDlg::OnSetSkin(char* heapPath)
{
    if (heapPath == nullptr)
        return;
    // The path is copied before the buffer is freed. A sender must therefore pass memory from new
    // char[] and not touch it afterwards.
    m_skinIniPath = heapPath;
    delete[] heapPath;
    LoadSkin();
    InvalidateRect(nullptr, host::TRUE);
    Publish();
}

void CWaitNoticeDlg::LoadSkin()
{
    // The old bitmap goes first, so a skin with no usable image falls back to the plain face
    // colour instead of keeping the previous picture.
    m_bitmap.clear();
    m_bitmapWidth = 0;
    m_bitmapHeight = 0;
    const char* ini = m_skinIniPath.c_str();
    char name[258] = {};
    host::GetPrivateProfileString("BitmapResource", "CommDlgBK", "", name, sizeof name, ini);
    if (name[0] != 0) {
        // The name comes from a file: it stays inside the skin's folder.
        std::optional<std::string> path = host::ResolveInside(host::FolderOf(m_skinIniPath), name);
        std::vector<std::uint8_t> bytes;
        host::DecodedImage image;
        // The checks run in order and stop at the first failure. The image must have no palette
        // and exactly four bytes per pixel: 311 x 68 needs 84592 bytes. Without the size check the
        // copy below could read past the frame.
        if (path && host::ReadWholeFile(*path, &bytes) &&
            host::DecodeImage(bytes.data(), bytes.size(), host::kImageBmp, &image) && !image.frames.empty() &&
            image.paletteCount == 0 &&
            image.frames[0].pixels.size() == static_cast<std::size_t>(image.width) * image.height * 4) {
            m_bitmapWidth = image.width;
            m_bitmapHeight = image.height;
            m_bitmap.resize(static_cast<std::size_t>(image.width) * image.height);
            std::memcpy(m_bitmap.data(), image.frames[0].pixels.data(), m_bitmap.size() * 4);
        }
    }
    char fg[64] = {};
    char bg[64] = {};
    host::GetPrivateProfileString("CommColors", "WaitBarfg", "", fg, sizeof fg, ini);
    host::GetPrivateProfileString("CommColors", "WaitBarbg", "", bg, sizeof bg, ini);
    // A colour that is absent from the skin reaches the parser as an empty text, with the default
    // as its fallback argument. This call also puts the bar back to its starting position.
    m_bar.SetColors(ParseRgbColor(fg, kDefaultBarForeground), ParseRgbColor(bg, kDefaultBarBackground));
}

void CWaitNoticeDlg::ShowText(const char* text, int seconds)
{
    InvalidateRect(nullptr, host::TRUE);
    m_text = text != nullptr ? text : "";
    host::SetForegroundWindow(m_hWnd);
    ShowWindow(host::SW_SHOWNORMAL);
    if (seconds > 0) {
        // The same id restarts a timer that still runs.
        const host::UINT ms = static_cast<host::UINT>(std::min(seconds, kMaxAutoHideSeconds)) * 1000u;
        // The cap on the seconds keeps the product with 1000 within the timer's range, so a huge
        // value gives a long wait and does not wrap to a short one.
        m_autoHideTimer = host::SetTimer(m_hWnd, kAutoHideTimerId, ms, nullptr);
    }
    Publish();
}

void CWaitNoticeDlg::Hide()
{
    // A running auto-hide timer is left: it finds the dialog hidden and ends.
    ShowWindow(host::SW_HIDE);
    Publish();
}

void CWaitNoticeDlg::OnTimer(host::UINT_PTR id)
{
    if (id == kAutoHideTimerId) {
        // Hiding the window also brings the hide notification that stops the bar's timer; the
        // auto-hide timer is ended separately so that it fires once.
        ShowWindow(host::SW_HIDE);
        host::KillTimer(m_hWnd, kAutoHideTimerId);
        m_autoHideTimer = 0;
    } else if (id == CWaitBar::kTimerId) {
        m_bar.OnTimer();
    }
    Publish();
}

void CWaitNoticeDlg::OnShowWindow(bool show)
{
    if (show)
        host::SetTimer(m_hWnd, CWaitBar::kTimerId, CWaitBar::kTickMs, nullptr);
    else
        host::KillTimer(m_hWnd, CWaitBar::kTimerId);
}

void CWaitNoticeDlg::OnDestroy()
{
    m_bitmap.clear();
    m_bitmapWidth = 0;
    m_bitmapHeight = 0;
    if (m_autoHideTimer != 0)
        host::KillTimer(m_hWnd, kAutoHideTimerId);
    m_autoHideTimer = 0;
    // A default model is published instead of calling Publish, which would read the window while
    // it is going away and send the old text again.
    host::NoticeModel gone;
    m_notice.Publish(gone);
}

void CWaitNoticeDlg::Publish()
{
    host::NoticeModel m;
    m.visible = m_hWnd != 0 && IsWindowVisible();
    host::RECT r;
    GetWindowRect(&r);
    m.width = host::RectWidth(r);
    m.height = host::RectHeight(r);
    // Without a bitmap the background fields keep their defaults and the face colour is what
    // remains to fill the notice.
    if (!m_bitmap.empty()) {
        m.background = m_bitmap;
        m.backgroundWidth = m_bitmapWidth;
        m.backgroundHeight = m_bitmapHeight;
    }
    m.faceColour = kButtonFace;
    m.text = m_text;
    m.textRect = kTextRect;
    m.barRect = kBarRect;
    m.barBackground = m_bar.GetBackground();
    // The colours are copied in their current rotation, so each bar tick has to be published to
    // become visible.
    std::copy(m_bar.Colours(), m_bar.Colours() + CWaitBar::kSegments, m.barColours);
    m_notice.Publish(m);
}

host::LRESULT CWaitNoticeDlg::WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam)
{
    switch (message) {
    case host::WM_ERASEBKGND:
        // Reporting the background as erased skips the default erase when the skin's bitmap
        // supplies it.
        if (!m_bitmap.empty())
            return host::TRUE;
        break;
    case host::WM_PAINT:
        Publish();
        break;  // the default validates
    case host::WM_TIMER:
        OnTimer(static_cast<host::UINT_PTR>(wParam));
        return 0;
    case host::WM_SHOWWINDOW:
        OnShowWindow(wParam != 0);
        return 0;
    case host::WM_DESTROY:
        // The clean-up is done first, then the message still goes on to the default handling.
        OnDestroy();
        break;
    case host::WM_COPYDATA:
        if (CopyDataHook hook = g_copyDataHook.load()) {
            return hook(m_hWnd, static_cast<host::HWND>(wParam),
                        reinterpret_cast<const host::COPYDATASTRUCT*>(lParam));
        }
        // With no hook set, the sender is told that its data was not processed.
        return host::FALSE;
    case kMsgSetSkin:
        OnSetSkin(reinterpret_cast<char*>(wParam));
        return 0;
    default:
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}
