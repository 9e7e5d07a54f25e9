#pragma once
// The web view: the stand-in for an embedded browser control. There is no browser here: a view
// decides what is navigated, cancelled or reported exactly as a browser control's events would,
// and the default backend shows where the page would be, with its address and a button that
// opens it in the desktop's browser (host/Process.h OpenWebLink).
//
// A shown view belongs to its parent window as a browser child would: the host draws it over
// every frame the parent presents (host/Display.h PresentWindow), and a left press inside its
// rectangle goes to the view first (OnLeftButtonDown); a press the view takes, and its release,
// never reach the parent. Hiding or destroying the view gives the parent's picture back.
// A view is used on its parent window's thread.
//
// Index: the view - the default backend - backend selection - logging.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/Win32Types.h"

namespace host {

// ---- the view ----------------------------------------------------------------------------------
class WebView {
public:
    // Answers true to cancel the navigation (OnBeforeNavigate2's cancel flag).
    using BeforeNavigateHook = std::function<bool(const std::string& url)>;
    using DocumentCompleteHook = std::function<void(const std::string& url)>;
    // Answers true to cancel what follows the error (nothing follows here either way).
    using NavigateErrorHook = std::function<bool(const std::string& url, int status)>;

    explicit WebView(HWND parent);
    virtual ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // The hook first; a navigation that goes on becomes the current page, is loaded by the
    // backend and reports document-complete at once. False when the hook cancelled it.
    bool Navigate(const std::string& url, const std::vector<std::uint8_t>& postData = {},
                  const std::string& headers = std::string());
    // The current page again, with the hook; false without one.
    bool Reload();
    // Parent client coordinates.
    void SetRect(const RECT& rect);
    void Show();
    void Hide();

    void SetBeforeNavigateHook(BeforeNavigateHook hook) { beforeNavigate_ = std::move(hook); }
    void SetDocumentCompleteHook(DocumentCompleteHook hook) { documentComplete_ = std::move(hook); }
    void SetNavigateErrorHook(NavigateErrorHook hook) { navigateError_ = std::move(hook); }

    // What a backend (or a test) reports.
    void ReportDocumentComplete(const std::string& url);
    bool ReportNavigateError(const std::string& url, int status);

    HWND GetParent() const { return parent_; }
    const std::string& GetUrl() const { return url_; }
    const RECT& GetRect() const { return rect_; }
    bool IsShown() const { return shown_; }

    // A left-button press at a point of the parent's client area inside the view's rectangle
    // (the host calls it; so may a parent that routes presses itself). True when the view took it.
    virtual bool OnLeftButtonDown(POINT point);
    // Puts the view's picture on the parent's window again at once.
    void Redraw();
    // Paints the view into a frame of the parent (width x height 0xAARRGGBB pixels, rows top-down),
    // touching only the pixels inside clip (its rectangle cut to the frame). Backends that are
    // not drawn by the host paint nothing.
    virtual void DrawInto(std::uint32_t* /*pixels*/, int /*width*/, int /*height*/, const RECT& /*clip*/) {}

protected:
    virtual void Load(const std::string& url, const std::vector<std::uint8_t>& postData,
                      const std::string& headers) = 0;
    virtual void OnGeometryChanged() {}

private:
    HWND parent_;
    std::string url_;
    std::vector<std::uint8_t> postData_;
    std::string headers_;
    RECT rect_;
    bool shown_ = false;
    BeforeNavigateHook beforeNavigate_;
    DocumentCompleteHook documentComplete_;
    NavigateErrorHook navigateError_;
};

// ---- the default backend -----------------------------------------------------------------------
// Draws over the parent's presented frames, inside its rectangle, a plain panel with the address
// (cut to the width) and an "open in browser" button; a press on the button opens the address
// with OpenWebLink (http and https only). Pages are never fetched; POST data is dropped with a
// log line, the page opened outside is fetched with GET.
class PanelWebView : public WebView {
public:
    explicit PanelWebView(HWND parent);

    bool OnLeftButtonDown(POINT point) override;
    void DrawInto(std::uint32_t* pixels, int width, int height, const RECT& clip) override;
    // The button's rectangle in parent client coordinates (empty while hidden or too small).
    RECT GetButtonRect() const;

protected:
    void Load(const std::string& url, const std::vector<std::uint8_t>& postData,
              const std::string& headers) override;

private:
    // The panel as last drawn for pictureUrl_ in pictureRect_: its part pictureSeen_ inside the frame.
    std::vector<std::uint32_t> picture_;
    std::string pictureUrl_;
    RECT pictureRect_;
    RECT pictureSeen_;
};

// ---- backend selection -------------------------------------------------------------------------
// The default backend unless a factory was installed (tests install a recording one); null
// restores the default.
using WebViewFactory = std::unique_ptr<WebView> (*)(HWND parent);
std::unique_ptr<WebView> CreateWebView(HWND parent);
void SetWebViewFactory(WebViewFactory factory);

// ---- logging -----------------------------------------------------------------------------------
// One line per event worth knowing (dropped POST data, a refused address); stderr by default.
using WebViewLogSink = void (*)(const char* line);
void SetWebViewLogSink(WebViewLogSink sink);

}  // namespace host
