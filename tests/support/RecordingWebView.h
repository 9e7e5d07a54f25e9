#pragma once
// A web view that records what its users ask of it: navigations with their data and headers and
// what the before-navigate hook answered, shows, hides and rectangles. Tests inject
// document-complete and navigate-error events through the view's Report functions. Installed
// as the backend for the life of a RecordingWebViews object.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/WebView.h"

namespace lmtest {

struct RecordedNavigation {
    std::string url;
    std::vector<std::uint8_t> postData;
    std::string headers;
};

class RecordingWebView : public host::WebView {
public:
    explicit RecordingWebView(host::HWND parent) : host::WebView(parent) { Created().push_back(this); }
    ~RecordingWebView() override
    {
        auto& all = Created();
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (*it == this) {
                all.erase(it);
                break;
            }
        }
    }

    // Loads that went past the hook.
    std::vector<RecordedNavigation> loads;
    std::vector<host::RECT> rects;
    int shows = 0;
    int hides = 0;

    static std::vector<RecordingWebView*>& Created()
    {
        static std::vector<RecordingWebView*> created;
        return created;
    }

protected:
    void Load(const std::string& url, const std::vector<std::uint8_t>& postData,
              const std::string& headers) override
    {
        loads.push_back({url, postData, headers});
    }
    void OnGeometryChanged() override
    {
        rects.push_back(GetRect());
        if (IsShown())
            ++shows;
        else
            ++hides;
    }
};

class RecordingWebViews {
public:
    RecordingWebViews() { host::SetWebViewFactory(&Make); }
    ~RecordingWebViews() { host::SetWebViewFactory(nullptr); }
    RecordingWebViews(const RecordingWebViews&) = delete;
    RecordingWebViews& operator=(const RecordingWebViews&) = delete;
    // The newest view alive, or null.
    RecordingWebView* Last() const
    {
        auto& all = RecordingWebView::Created();
        return all.empty() ? nullptr : all.back();
    }

private:
    static std::unique_ptr<host::WebView> Make(host::HWND parent)
    {
        return std::make_unique<RecordingWebView>(parent);
    }
};

}  // namespace lmtest
