// Web views over their parents' frames: the list of shown views, their drawing over each frame
// the parent presents, and the left presses they are offered first.
#include <algorithm>
#include <map>
#include <mutex>

#include "host/DisplayBackend.h"
#include "host/WebView.h"
#include "host/Window.h"

namespace host {
namespace detail {
namespace {

// Lists run in the order views were added: drawing goes front to back of the list, so the last one
// ends up on top and is offered presses first. A parent without views has no entry.
struct ShownViews {
    std::mutex mutex;
    std::map<HWND, std::vector<WebView*>> byParent;
};

ShownViews& Views()
{
    static ShownViews* views = new ShownViews();  // never destroyed: views may outlive main's statics
    return *views;
}

RECT Intersection(const RECT& a, const RECT& b)
{
    // Does not clamp: for {0,0,10,10} and {20,0,30,10} it gives left 20 and right 10, so test the
    // result with IsEmpty before using it.
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Both buffers must be width pixels wide and r must lie inside them; nothing is clipped here. With
// width 800, row 2 starts at pixel 1600.
void CopyArea(std::uint32_t* to, const std::uint32_t* from, int width, const RECT& r)
{
    for (LONG y = r.top; y < r.bottom; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * width;
        std::copy(from + row + r.left, from + row + r.right, to + row + r.left);
    }
}

}  // namespace

void AddShownWebView(WebView* view)
{
    ShownViews& v = Views();
    std::lock_guard<std::mutex> lock(v.mutex);
    std::vector<WebView*>& list = v.byParent[view->GetParent()];
    if (std::find(list.begin(), list.end(), view) == list.end())
        list.push_back(view);
}

// Looks under the view's present parent, so GetParent must still answer what it did when the view
// was added.
void RemoveShownWebView(WebView* view)
{
    ShownViews& v = Views();
    std::lock_guard<std::mutex> lock(v.mutex);
    auto it = v.byParent.find(view->GetParent());
    if (it == v.byParent.end())
        return;
    it->second.erase(std::remove(it->second.begin(), it->second.end(), view), it->second.end());
    if (it->second.empty())
        v.byParent.erase(it);
}

// Hands out a copy so that callers can call into the views without holding the mutex, which the
// add and remove functions take themselves.
std::vector<WebView*> ShownWebViews(HWND parent)
{
    ShownViews& v = Views();
    std::lock_guard<std::mutex> lock(v.mutex);
    auto it = v.byParent.find(parent);
    return it == v.byParent.end() ? std::vector<WebView*>() : it->second;
}

bool IsShownWebView(const WebView* view)
{
    ShownViews& v = Views();
    std::lock_guard<std::mutex> lock(v.mutex);
    auto it = v.byParent.find(view->GetParent());
    return it != v.byParent.end() &&
           std::find(it->second.begin(), it->second.end(), view) != it->second.end();
}

void DrawWebViewsOver(HWND hwnd, PresentedFrame& frame, const std::vector<std::uint32_t>* beneath,
                      std::vector<RECT>& damage)
{
    const std::vector<WebView*> views = ShownWebViews(hwnd);
    if (views.empty() || frame.width <= 0 || frame.height <= 0)
        return;
    const RECT whole{0, 0, frame.width, frame.height};
    // The picture beneath can be copied back only when it has exactly as many pixels as the frame.
    const bool restore = beneath != nullptr && beneath->size() == frame.pixels.size();
    std::vector<RECT> clips(views.size());
    std::vector<bool> redraw(views.size(), false);
    for (std::size_t i = 0; i < views.size(); ++i)
        clips[i] = Intersection(views[i]->GetRect(), whole);
    // A view redrawn over its whole area covers its neighbours there: they are redrawn too.
    for (bool grew = true; grew;) {
        // Passes repeat until one marks nothing. With views 0..10, 5..15 and 12..20 across and
        // damage at 16..18, the passes mark the third, the second, then the first, and a fourth
        // ends the loop.
        grew = false;
        for (std::size_t i = 0; i < views.size(); ++i) {
            if (redraw[i] || IsEmpty(clips[i]))
                continue;
            const bool hit = std::any_of(damage.begin(), damage.end(),
                                         [&](const RECT& d) { return !IsEmpty(Intersection(d, clips[i])); });
            if (!hit)
                continue;
            redraw[i] = true;
            grew = true;
            // The whole clip counts as damage, not just the part hit, because DrawInto is given
            // the whole clip.
            damage.push_back(clips[i]);
            if (restore)
                CopyArea(frame.pixels.data(), beneath->data(), frame.width, clips[i]);
        }
    }
    // Drawing waits until all areas are restored; restoring later would wipe out a neighbour
    // already drawn.
    for (std::size_t i = 0; i < views.size(); ++i) {
        // The list is a copy, so a view hidden since, for instance during an earlier DrawInto, is
        // passed over.
        if (redraw[i] && IsShownWebView(views[i]))
            views[i]->DrawInto(frame.pixels.data(), frame.width, frame.height, clips[i]);
    }
}

void RepaintWebViewArea(HWND hwnd, const RECT& area)
{
    DisplayState& d = Display();
    auto it = d.frames.find(hwnd);
    if (it == d.frames.end() || it->second.serial == 0)
        return;
    PresentedFrame& f = it->second;
    const RECT r = Intersection(area, RECT{0, 0, f.width, f.height});
    if (IsEmpty(r))
        return;
    const bool overViews = !ShownWebViews(hwnd).empty();
    auto b = d.beneathViews.find(hwnd);
    if (b == d.beneathViews.end() || b->second.size() != f.pixels.size()) {
        if (!overViews)
            return;  // nothing was drawn over this window's own picture
        // The first view shown: the kept frame is still the window's own picture.
        b = d.beneathViews.insert_or_assign(hwnd, f.pixels).first;
    }
    CopyArea(f.pixels.data(), b->second.data(), f.width, r);
    // Starts as the one area; DrawWebViewsOver appends the views it redraws, and the backend is
    // then given the full list.
    f.updated.assign(1, r);
    DrawWebViewsOver(hwnd, f, &b->second, f.updated);
    if (!overViews)
        d.beneathViews.erase(b);
    f.serial += 1;
    if (DisplayRunning()) {
        SyncShownWindows();
        if (IsShownWindow(hwnd))
            d.backend->ShowFrameRects(hwnd, f, f.updated);
    }
}

bool OfferPressToWebView(HWND hwnd, POINT client)
{
    const std::vector<WebView*> views = ShownWebViews(hwnd);
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if (!IsShownWebView(*it) || !PtInRect((*it)->GetRect(), client))
            continue;
        // The topmost view under the point decides: its answer is final even when false, and views
        // below it are not asked.
        return (*it)->OnLeftButtonDown(client);
    }
    return false;
}

}  // namespace detail
}  // namespace host
