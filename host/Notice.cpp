// Notice windows: the published models (any thread) and their drawing on the display thread.
#include "host/Notice.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "host/DisplayBackend.h"
#include "host/GlyphCache.h"
#include "host/Sync.h"
#include "host/Thread.h"
#include "host/Window.h"

namespace host {
namespace {

// Bounds each side in RenderNotice; a width or height above it gives an empty picture, which
// RepaintNotices treats as hidden.
constexpr int kMaxNoticeSide = 4096;

struct Published {
    NoticeModel model;
    // Stays 0 until the first Publish. Shown::drawnSerial starts at 0 too, so a notice that was
    // created but not yet published compares as already drawn.
    std::uint32_t serial = 0;
};

struct Registry {
    std::mutex mutex;
    std::map<int, Published> notices;
    // Ids only count up, so a new notice does not inherit the window of a removed one; 0 is not
    // handed out.
    int nextId = 1;
    // Set after a publication or a removal; RepaintNotices takes it, and its descriptor is what
    // NoticeChangeDescriptor hands to the display's waits.
    Event changed{false};
};

Registry& Notices()
{
    static Registry* registry = new Registry();  // never destroyed: owner threads may end late
    return *registry;
}

// Display-thread side: the popup that shows each notice.
struct Shown {
    HWND hwnd = 0;
    std::uint32_t drawnSerial = 0;
    bool visible = false;
};

// Has no lock of its own, unlike the registry, so it may be touched from the display thread only.
std::map<int, Shown>& ShownNotices()
{
    static std::map<int, Shown>* shown = new std::map<int, Shown>();
    return *shown;
}

// Turns a COLORREF into an opaque 0xAARRGGBB pixel: RGB(0x12, 0x34, 0x56) becomes 0xFF123456.
std::uint32_t Pixel(COLORREF c)
{
    return 0xFF000000u | (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) |
           GetBValue(c);
}

void FillRect(std::vector<std::uint32_t>& px, int w, int h, RECT r, std::uint32_t value)
{
    // Right and bottom are exclusive. Without the clipping, a rectangle past the right edge would
    // spill into the start of the next row.
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, w);
    r.bottom = std::min<LONG>(r.bottom, h);
    for (LONG y = r.top; y < r.bottom; ++y) {
        std::fill(px.begin() + y * w + r.left, px.begin() + y * w + r.right, value);
    }
}

// Mixes each colour channel by coverage 0..255 and rounds to nearest through the + 127. Black at
// coverage 128 over 240 gives (0 + 240 * 127 + 127) / 255 = 120. The result is opaque whatever
// alpha came in.
std::uint32_t Blend(std::uint32_t dst, std::uint32_t src, unsigned coverage)
{
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        unsigned d = (dst >> shift) & 0xFF;
        unsigned s = (src >> shift) & 0xFF;
        out |= ((s * coverage + d * (255 - coverage) + 127) / 255) << shift;
    }
    return out;
}

void DrawText(std::vector<std::uint32_t>& px, int w, int h, const NoticeModel& m)
{
    static std::mutex cacheMutex;
    static GlyphCache* cache = new GlyphCache(std::size_t(1) << 20);
    // RenderNotice may run on several threads while the cache is shared, so the lock is held for
    // the whole text; the cell pointers from Find are used under it.
    std::lock_guard<std::mutex> lock(cacheMutex);
    GlyphFont font;
    font.face = m.fontFace;
    font.size = std::max(1, std::min(m.fontSize, kGlyphMaxSize));
    const std::uint32_t colour = Pixel(m.textColour);
    const auto* s = reinterpret_cast<const unsigned char*>(m.text.data());
    const std::size_t n = m.text.size();
    int x = m.textRect.left;
    // Centres the line in its box: height 20 with size 12 starts 4 pixels down. A font taller than
    // the box starts at the box's top and is cut at the bottom.
    const int top = m.textRect.top + std::max(0, (RectHeight(m.textRect) - font.size) / 2);
    for (std::size_t i = 0; i < n && x < m.textRect.right;) {
        // GBK: a lead byte with a trail byte is one full-width character.
        int count = (s[i] >= 0x81 && s[i] <= 0xFE && i + 1 < n && s[i + 1] >= 0x40 && s[i + 1] != 0x7F &&
                     s[i + 1] != 0xFF)
                        ? 2
                        : 1;
        // A double-byte character takes a full square and a single byte half of it: 12 and 6
        // pixels at size 12. The minimum of 1 keeps size 1 from giving a zero-width cell.
        int advance = count == 2 ? font.size : std::max(1, font.size / 2);
        const std::uint8_t* cell = cache->Find(font, GlyphCode(s + i, count), advance);
        // A character without a glyph leaves a gap: x still moves on below, so the rest of the
        // line keeps its place.
        if (cell != nullptr) {
            for (int cy = 0; cy < font.size; ++cy) {
                int y = top + cy;
                if (y < 0 || y >= h || y >= m.textRect.bottom)
                    continue;
                for (int cx = 0; cx < advance; ++cx) {
                    int xx = x + cx;
                    // The cell is read as rows of advance coverage bytes, so the width passed to
                    // Find and the one used here must be the same.
                    unsigned cov = cell[cy * advance + cx];
                    if (cov == 0 || xx < 0 || xx >= w || xx >= m.textRect.right)
                        continue;
                    std::uint32_t& p = px[static_cast<std::size_t>(y) * w + xx];
                    p = Blend(p, colour, cov);
                }
            }
        }
        x += advance;
        i += static_cast<std::size_t>(count);
    }
}

// Clearing the handle makes a second call do nothing. RepaintNotices calls this on the display
// thread, just before it erases the entry.
void DropShown(Shown& s)
{
    if (s.hwnd != 0)
        DestroyWindow(s.hwnd);
    s.hwnd = 0;
}

}  // namespace

// ---- publishing ----------------------------------------------------------------------------
NoticeWindow::NoticeWindow()
{
    Registry& r = Notices();
    std::lock_guard<std::mutex> lock(r.mutex);
    id_ = r.nextId++;
    // Indexing creates the default entry, so GetPublishedNotice knows the id, with serial 0,
    // before anything is published.
    r.notices[id_];
}

NoticeWindow::~NoticeWindow()
{
    Registry& r = Notices();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.notices.erase(id_);
    }
    // Signalled after the entry is gone and the lock released, so the woken display thread sees
    // the removal and does not wait on this thread's lock.
    r.changed.Set();
}

void NoticeWindow::Publish(const NoticeModel& model)
{
    Registry& r = Notices();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        Published& p = r.notices[id_];
        p.model = model;
        // Raised under the same lock as the model, so a reader gets a model and the serial that
        // belongs to it.
        p.serial += 1;
    }
    r.changed.Set();
}

NoticeModel NoticeWindow::Current() const
{
    Registry& r = Notices();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.notices[id_].model;
}

std::uint32_t NoticeWindow::Serial() const
{
    Registry& r = Notices();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.notices[id_].serial;
}

// ---- drawing -------------------------------------------------------------------------------
std::vector<std::uint32_t> RenderNotice(const NoticeModel& m)
{
    const int w = m.width;
    const int h = m.height;
    if (w <= 0 || h <= 0 || w > kMaxNoticeSide || h > kMaxNoticeSide)
        return {};
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    // The pixel count must match the stated size exactly, since the stretching below indexes by
    // it; any mismatch falls back to the face colour.
    const bool picture =
        m.backgroundWidth > 0 && m.backgroundHeight > 0 &&
        m.background.size() == static_cast<std::size_t>(m.backgroundWidth) * m.backgroundHeight;
    if (picture) {
        for (int y = 0; y < h; ++y) {
            // Nearest-pixel scaling, multiplying before dividing: for a 50-row picture on a
            // 100-row notice, row 99 reads 99 * 50 / 100 = 49. As y < h, the result stays below
            // backgroundHeight.
            const std::size_t sy = static_cast<std::size_t>(y) * m.backgroundHeight / h;
            for (int x = 0; x < w; ++x) {
                const std::size_t sx = static_cast<std::size_t>(x) * m.backgroundWidth / w;
                px[static_cast<std::size_t>(y) * w + x] =
                    m.background[sy * m.backgroundWidth + sx] | 0xFF000000u;
            }
        }
    } else {
        std::fill(px.begin(), px.end(), Pixel(m.faceColour));
    }
    // Text goes on before the bar, so the bar covers it where the two overlap.
    DrawText(px, w, h, m);
    const RECT& b = m.barRect;
    if (!IsRectEmpty(b)) {
        FillRect(px, w, h, b, Pixel(m.barBackground));
        const LONG width = RectWidth(b);
        for (int i = 0; i < 6; ++i) {
            // The last segment ends at the bar's own edge and so takes the rounding remainder: a
            // bar 100 wide has five segments of 16 and one of 20.
            RECT seg{b.left + width / 6 * i, b.top, i == 5 ? b.right : b.left + width / 6 * (i + 1),
                     b.bottom};
            FillRect(px, w, h, seg, Pixel(m.barColours[i]));
        }
    }
    return px;
}

int NoticeChangeDescriptor()
{
    return Notices().changed.PollDescriptor();
}

void RepaintNotices(bool force)
{
    if (!detail::DisplayRunning())
        return;
    Registry& r = Notices();
    // Every publication and removal sets the event: a loop turn with no change costs one check.
    if (!r.changed.TryAcquire() && !force)
        return;
    std::map<int, Shown>& shown = ShownNotices();
    // Changed models are copied under the lock and drawn after it is released, so slow rendering
    // does not hold up publishing threads.
    std::vector<std::pair<int, NoticeModel>> redraw;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto it = shown.begin(); it != shown.end();) {
            if (r.notices.count(it->first) == 0) {
                DropShown(it->second);
                it = shown.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& n : r.notices) {
            Shown& s = shown[n.first];
            if (n.second.serial != s.drawnSerial) {
                // Records the serial of the copy taken here. A publication during the drawing
                // below raises the serial again and sets the event, so the next call picks it up.
                s.drawnSerial = n.second.serial;
                redraw.emplace_back(n.first, n.second.model);
            }
        }
    }
    for (auto& item : redraw) {
        Shown& s = shown[item.first];
        const NoticeModel& m = item.second;
        std::vector<std::uint32_t> px = m.visible ? RenderNotice(m) : std::vector<std::uint32_t>();
        // A hidden model and one of a bad size end here alike. The window is hidden, not
        // destroyed, so that a later visible model can reuse it.
        if (px.empty()) {
            if (s.hwnd != 0)
                ShowWindow(s.hwnd, SW_HIDE);
            s.visible = false;
            continue;
        }
        RECT work;
        SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        const int x = work.left + (RectWidth(work) - m.width) / 2;
        const int y = work.top + (RectHeight(work) - m.height) / 2;
        // The window may have been destroyed from elsewhere; then a new one is made instead of
        // drawing into a dead handle.
        if (s.hwnd == 0 || !IsWindow(s.hwnd)) {
            // WS_DISABLED keeps mouse and keyboard input away from the popup, and WS_EX_TOOLWINDOW
            // keeps it off the taskbar.
            s.hwnd = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, AfxRegisterWndClass(0), "",
                                    WS_POPUP | WS_DISABLED, x, y, m.width, m.height, 0);
            if (s.hwnd == 0)
                continue;
        } else {
            RECT now;
            GetWindowRect(s.hwnd, &now);
            if (now.left != x || now.top != y || RectWidth(now) != m.width || RectHeight(now) != m.height) {
                MoveWindow(s.hwnd, x, y, m.width, m.height, FALSE);
            }
        }
        // The text is the title too, for the desktop's window lists.
        if (GetWindowText(s.hwnd) != m.text)
            SetWindowText(s.hwnd, m.text.c_str());
        // SW_SHOWNA shows the window without activating it, so the focus stays where the user is
        // working.
        if (!IsWindowVisible(s.hwnd))
            ShowWindow(s.hwnd, SW_SHOWNA);
        s.visible = true;
        PresentWindow(s.hwnd, px.data(), m.width, m.height, m.width * 4);
    }
    // Unchanged notices are presented from their last kept frame and not rendered again.
    if (force) {
        for (auto& item : shown) {
            Shown& s = item.second;
            PresentedFrame f;
            if (s.visible && s.hwnd != 0 && GetPresentedFrame(s.hwnd, &f)) {
                PresentWindow(s.hwnd, f.pixels.data(), f.width, f.height, f.width * 4);
            }
        }
    }
}

// ---- reading -------------------------------------------------------------------------------
BOOL GetPublishedNotice(int noticeId, NoticeModel* out, std::uint32_t* serial)
{
    Registry& r = Notices();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.notices.find(noticeId);
    if (it == r.notices.end())
        return FALSE;
    if (out)
        *out = it->second.model;
    if (serial)
        *serial = it->second.serial;
    return TRUE;
}

// Reads the shown map without a lock, hence display thread only. A hidden notice keeps its window
// but gives 0 here.
HWND GetNoticeDisplayWindow(int noticeId)
{
    auto& shown = ShownNotices();
    auto it = shown.find(noticeId);
    return it != shown.end() && it->second.visible ? it->second.hwnd : 0;
}

BOOL GetNoticeFrame(int noticeId, PresentedFrame* out)
{
    HWND h = GetNoticeDisplayWindow(noticeId);
    return h != 0 ? GetPresentedFrame(h, out) : FALSE;
}

}  // namespace host
