/*
 * Keeps the address, rectangle and shown state of a web view, and paints a panel where the page
 * would be. Navigate asks the hook, stores the request, lets the backend load it and reports
 * completion, in that order. Show, Hide and SetRect keep the host's list of shown views and the
 * parent's picture in step with the state. PanelWebView draws through a Canvas into a cached
 * picture, which DrawInto copies into the parent's frames. The factory and the log sink are
 * globals shared by all views, with no lock.
 */
#include "host/WebView.h"

#include <algorithm>
#include <cstdio>

#include "host/Display.h"
#include "host/DisplayBackend.h"
#include "host/Gbk.h"
#include "host/GlyphRasteriser.h"
#include "host/Process.h"
#include "host/Window.h"

namespace host {

namespace {

WebViewFactory g_factory = nullptr;

void StderrSink(const char* line)
{
    std::fprintf(stderr, "%s\n", line);
}

WebViewLogSink g_log = StderrSink;

void LogLine(const char* line)
{
    if (g_log)
        g_log(line);
}

constexpr int kGlyphSize = 12;
constexpr int kPadding = 6;
constexpr int kButtonHeight = 22;
constexpr std::uint32_t kPanelColour = 0xFFF0F0F0;
constexpr std::uint32_t kBorderColour = 0xFF808080;
constexpr std::uint32_t kButtonColour = 0xFFD8D8E8;
constexpr const char kButtonLabel[] = "在浏览器中打开";

// A two-byte character fills a 12-pixel cell and a single byte half of it, (12 + 1) / 2 = 6.
// Measuring, cutting and drawing all use this function, so their widths agree.
int CharAdvance(std::size_t bytes)
{
    return bytes == 2 ? kGlyphSize : (kGlyphSize + 1) / 2;
}

int TextWidth(const std::string& text)
{
    int width = 0;
    for (std::size_t i = 0; i < text.size();) {
        // At least one byte is consumed per turn, so the loop ends even if the length comes back
        // as 0.
        const std::size_t n = std::max<std::size_t>(1, GbkCharLength(text, i));
        width += CharAdvance(n);
        i += n;
    }
    return width;
}

// The longest whole-character prefix of text that is at most width pixels wide.
std::string CutToWidth(const std::string& text, int width)
{
    // With width 20 and two-byte characters, the first brings used to 12 and the second would make
    // it 24, so one character is kept. A width of zero or less gives an empty string.
    int used = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = std::max<std::size_t>(1, GbkCharLength(text, i));
        if (used + CharAdvance(n) > width)
            break;
        used += CharAdvance(n);
        i += n;
    }
    return text.substr(0, i);
}

// Pixels covering width x height from (originX, originY) of the parent's client area; drawing
// takes client coordinates and stays inside clip.
struct Canvas {
    std::uint32_t* pixels;
    int width;
    int height;
    // Must lie within the pixels' area: At does no checking, and the drawing methods rely on this
    // rectangle alone to stay inside the buffer.
    RECT clip;
    LONG originX = 0;
    LONG originY = 0;

    std::uint32_t& At(LONG x, LONG y)
    {
        // With origin (10, 20) and width 100, the point (13, 22) is pixel 2 * 100 + 3 = 203.
        return pixels[static_cast<std::size_t>(y - originY) * width + static_cast<std::size_t>(x - originX)];
    }

    void Fill(const RECT& r, std::uint32_t colour)
    {
        // Right and bottom are exclusive, so a rectangle wholly outside the clip gives an empty
        // loop.
        for (LONG y = std::max(r.top, clip.top); y < std::min(r.bottom, clip.bottom); ++y)
            for (LONG x = std::max(r.left, clip.left); x < std::min(r.right, clip.right); ++x)
                At(x, y) = colour;
    }
    void Frame(const RECT& r, std::uint32_t colour)
    {
        // Four one-pixel strips, each clipped by Fill on its own. An edge outside the clip is left
        // out, not moved to where the panel is cut off.
        Fill({r.left, r.top, r.right, r.top + 1}, colour);
        Fill({r.left, r.bottom - 1, r.right, r.bottom}, colour);
        Fill({r.left, r.top, r.left + 1, r.bottom}, colour);
        Fill({r.right - 1, r.top, r.right, r.bottom}, colour);
    }
    // Black text; the glyph coverage blends over what is there.
    void Text(int x, int y, const std::string& text)
    {
        GlyphFont font;
        font.face = "宋体";
        font.size = kGlyphSize;
        // Large enough for the widest advance; a single-byte glyph uses only the first 6 * 12
        // bytes.
        std::vector<std::uint8_t> cell(kGlyphSize * kGlyphSize);
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t n = std::max<std::size_t>(1, GbkCharLength(text, i));
            const auto* bytes = reinterpret_cast<const unsigned char*>(text.data() + i);
            const int advance = CharAdvance(n);
            // A glyph that cannot be rasterised leaves a gap: x still advances, so the characters
            // after it keep their places.
            if (DefaultGlyphRasteriser().RasteriseGlyph(font, GlyphCode(bytes, n == 2 ? 2 : 1), advance,
                                                        cell.data()))
                Blend(x, y, advance, cell.data());
            x += advance;
            i += n;
        }
    }
    void Blend(int x0, int y0, int advance, const std::uint8_t* cell)
    {
        for (int cy = 0; cy < kGlyphSize; ++cy) {
            for (int cx = 0; cx < advance; ++cx) {
                const int x = x0 + cx, y = y0 + cy;
                // Rows of the cell are advance bytes apart, not kGlyphSize, so a narrow glyph is
                // packed tightly.
                const unsigned a = cell[cy * advance + cx];
                if (a == 0 || x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
                    continue;
                std::uint32_t& p = At(x, y);
                // The text is black, so blending only scales down what is there. With coverage
                // 128, a channel of 240 becomes 240 * 127 / 255 = 119. The result is made opaque.
                std::uint32_t out = 0xFF000000;
                for (int shift = 0; shift < 24; shift += 8) {
                    const unsigned c = (p >> shift) & 0xFF;
                    out |= ((c * (255 - a)) / 255) << shift;
                }
                p = out;
            }
        }
    }
};

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// ---- the view ----------------------------------------------------------------------------------
WebView::WebView(HWND parent) : parent_(parent) {}

WebView::~WebView()
{
    if (!shown_)
        return;
    // Does what Hide does, but without OnGeometryChanged: the derived part is already destroyed
    // here, so an override could not be reached.
    detail::RemoveShownWebView(this);
    detail::RepaintWebViewArea(parent_, rect_);
}

bool WebView::Navigate(const std::string& url, const std::vector<std::uint8_t>& postData,
                       const std::string& headers)
{
    // The hook runs before anything is stored, so a cancelled navigation leaves the current page,
    // and what Reload would repeat, as they were.
    if (beforeNavigate_ && beforeNavigate_(url))
        return false;
    // Stored before Load, because a backend may draw while loading: PanelWebView redraws there and
    // takes its text from GetUrl.
    url_ = url;
    postData_ = postData;
    headers_ = headers;
    Load(url, postData, headers);
    ReportDocumentComplete(url);
    return true;
}

bool WebView::Reload()
{
    if (url_.empty())
        return false;
    // Copies: the hook may navigate elsewhere meanwhile.
    const std::string url = url_;
    const std::vector<std::uint8_t> data = postData_;
    const std::string headers = headers_;
    return Navigate(url, data, headers);
}

void WebView::SetRect(const RECT& rect)
{
    const RECT old = rect_;
    rect_ = rect;
    if (shown_ && (old.left != rect.left || old.top != rect.top || old.right != rect.right ||
                   old.bottom != rect.bottom)) {
        // The old area gets the parent's picture back, then the view is drawn at its new place.
        // rect_ already holds the new rectangle, hence the saved copy.
        detail::RepaintWebViewArea(parent_, old);
        Redraw();
    }
    OnGeometryChanged();
}

void WebView::Show()
{
    // A second Show does not register the view twice, but OnGeometryChanged is still called.
    if (!shown_) {
        shown_ = true;
        detail::AddShownWebView(this);
        Redraw();
    }
    OnGeometryChanged();
}

void WebView::Hide()
{
    if (shown_) {
        shown_ = false;
        detail::RemoveShownWebView(this);
        detail::RepaintWebViewArea(parent_, rect_);
    }
    OnGeometryChanged();
}

void WebView::Redraw()
{
    if (!shown_ || !IsWindow(parent_))
        return;
    // Once the parent has presented a frame, repainting the view's area is enough.
    if (GetPresentedSerial(parent_) != 0) {
        detail::RepaintWebViewArea(parent_, rect_);
        return;
    }
    // Nothing presented yet: the view shows on black, as over an unpainted window.
    RECT client;
    GetClientRect(parent_, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
        return;
    // The black frame covers the whole client area and goes through PresentWindow, the path on
    // which the host draws shown views. The last argument is the row length in bytes, 4 per pixel.
    const std::vector<std::uint32_t> black(static_cast<std::size_t>(width) * height, 0xFF000000);
    PresentWindow(parent_, black.data(), width, height, width * 4);
}

void WebView::ReportDocumentComplete(const std::string& url)
{
    if (documentComplete_)
        documentComplete_(url);
}

bool WebView::ReportNavigateError(const std::string& url, int status)
{
    // Without a hook the answer is false, meaning not cancelled.
    return navigateError_ ? navigateError_(url, status) : false;
}

bool WebView::OnLeftButtonDown(POINT /*point*/)
{
    // The base view declines each press, so it goes on to the parent.
    return false;
}

// ---- the default backend -----------------------------------------------------------------------
PanelWebView::PanelWebView(HWND parent) : WebView(parent) {}

void PanelWebView::Load(const std::string& url, const std::vector<std::uint8_t>& postData,
                        const std::string& /*headers*/)
{
    if (!postData.empty()) {
        char line[96];
        std::snprintf(line, sizeof(line), "web view: %u bytes of POST data dropped; the page opens with GET",
                      static_cast<unsigned>(postData.size()));
        LogLine(line);
    }
    // This only logs: Navigate has already made the address current, so the panel still shows it.
    // An empty address passes without a message.
    if (!url.empty() && !IsWebLink(url))
        LogLine("web view: the address is not an http or https page and cannot be opened");
    Redraw();
}

RECT PanelWebView::GetButtonRect() const
{
    // The button sits below the address line. For a view with top 0 it starts at 2 * 6 + 12 = 24
    // and ends at 46, so with the lower padding the view must be at least 52 pixels high. A button
    // that does not fit is left out whole, never cut.
    const RECT& r = GetRect();
    const int width = TextWidth(kButtonLabel) + 2 * kPadding;
    RECT button;
    button.left = r.left + kPadding;
    button.top = r.top + 2 * kPadding + kGlyphSize;
    button.right = button.left + width;
    button.bottom = button.top + kButtonHeight;
    if (!IsShown() || button.right > r.right - kPadding || button.bottom > r.bottom - kPadding)
        return RECT();
    return button;
}

bool PanelWebView::OnLeftButtonDown(POINT point)
{
    const RECT b = GetButtonRect();
    // The empty rectangle of a hidden or too small view contains no point, so such a view takes no
    // press.
    if (point.x < b.left || point.x >= b.right || point.y < b.top || point.y >= b.bottom)
        return false;
    if (!OpenWebLink(GetUrl()))
        LogLine("web view: the address was not opened");
    // The press counts as taken even when the address was not opened; otherwise it would also
    // reach the parent.
    return true;
}

void PanelWebView::DrawInto(std::uint32_t* pixels, int width, int height, const RECT& clip)
{
    const RECT& r = GetRect();
    // Only the part inside the frame is ever drawn or kept.
    const RECT seen{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, width),
                    std::min<LONG>(r.bottom, height)};
    if (pixels == nullptr || seen.right <= seen.left || seen.bottom <= seen.top)
        return;
    // The panel is drawn once per address and rectangle: the parent presents far more often.
    const int w = seen.right - seen.left, h = seen.bottom - seen.top;
    // The visible part belongs to the key because it sets the picture's size and origin: resizing
    // the parent can change it while the view's own rectangle stays the same.
    if (picture_.empty() || pictureUrl_ != GetUrl() || !SameRect(pictureRect_, r) ||
        !SameRect(pictureSeen_, seen)) {
        picture_.assign(static_cast<std::size_t>(w) * h, kPanelColour);
        pictureUrl_ = GetUrl();
        pictureRect_ = r;
        pictureSeen_ = seen;
        // Drawing keeps the parent's coordinates. If the view starts at x = -10, the picture
        // starts at 0 and the left border, at -10, falls outside the clip.
        Canvas canvas{picture_.data(), w, h, seen, seen.left, seen.top};
        canvas.Frame(r, kBorderColour);
        // A panel 200 pixels wide leaves 188 for the address: 15 two-byte characters or 31
        // single-byte ones.
        const int textWidth = r.right - r.left - 2 * kPadding;
        canvas.Text(r.left + kPadding, r.top + kPadding, CutToWidth(GetUrl(), textWidth));
        const RECT b = GetButtonRect();
        if (b.right > b.left) {
            canvas.Fill(b, kButtonColour);
            canvas.Frame(b, kBorderColour);
            // Centres the text vertically: (22 - 12) / 2 = 5 pixels above and below.
            canvas.Text(b.left + kPadding, b.top + (kButtonHeight - kGlyphSize) / 2, kButtonLabel);
        }
    }
    // Cutting the clip to the visible part keeps reads inside the picture and writes inside the
    // frame, whatever clip is passed.
    const LONG left = std::max(clip.left, seen.left), right = std::min(clip.right, seen.right);
    const LONG top = std::max(clip.top, seen.top), bottom = std::min(clip.bottom, seen.bottom);
    if (right <= left)
        return;
    // Picture and frame have different row lengths, w and width, so rows are copied one by one. If
    // top is not above bottom, nothing is copied.
    for (LONG y = top; y < bottom; ++y) {
        const std::uint32_t* from =
            &picture_[static_cast<std::size_t>(y - seen.top) * w + (left - seen.left)];
        std::copy(from, from + (right - left), pixels + static_cast<std::size_t>(y) * width + left);
    }
}

// ---- backend selection -------------------------------------------------------------------------
std::unique_ptr<WebView> CreateWebView(HWND parent)
{
    if (g_factory)
        return g_factory(parent);
    return std::make_unique<PanelWebView>(parent);
}

void SetWebViewFactory(WebViewFactory factory)
{
    // Affects only views created afterwards; existing ones keep their backend.
    g_factory = factory;
}

void SetWebViewLogSink(WebViewLogSink sink)
{
    // Null brings back the stderr sink; it does not silence the log.
    g_log = sink ? sink : StderrSink;
}

}  // namespace host
