#pragma once
// The embedded page view and its dialog-control form.
//
// CFixHtmlView is a child window holding a host::WebView. With its filter on it lets only
// hosts of the allowed-domain file be navigated; it navigates with POST data and headers.
// CHtmlCtrl takes the place of a static control of a dialog and is not deleted with its window.
//
// Index: allowed hosts - CFixHtmlView - CHtmlCtrl.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/WebView.h"
#include "host/Window.h"

// ---- allowed hosts -----------------------------------------------------------------------------
constexpr std::size_t kAllowedDomainRecordSize = 64;
constexpr std::size_t kAllowedDomainKeySize = 128;  // only the first 16 bytes key AES-128
constexpr std::size_t kAllowedDomainFileLimit = 1 << 20;
// The block the allowed-domain file is enciphered with (a platform setting).
const std::uint8_t* GetAllowedDomainKey();
// Tests and platforms with their own block; null restores the built-in one.
void SetAllowedDomainKey(const std::uint8_t* key128);

// The host part of a URL as the filter compares it: scheme "http://" or "https://" removed (any
// case), cut at the first of "/\?#", ":port" removed, lower-cased. Empty when there is no host,
// or the authority names a user ('@').
std::string AllowedUrlHost(const std::string& url);
// The label rules over a lower-cased host: the host itself, the host without its first label
// (when it has a '.'), or its last two labels.
bool IsHostOnList(const std::string& host, const std::vector<std::string>& list);
// Reads the allowed-domain file: 64-byte records until a short read, each deciphered to a
// terminated, lower-cased name. Missing file: none. Answers the entries appended.
int ReadAllowedDomainFile(const std::string& path, std::vector<std::string>* list);

// ---- CFixHtmlView ------------------------------------------------------------------------------
class CFixHtmlView : public host::Window {
public:
    CFixHtmlView();
    ~CFixHtmlView() override;

    // The child window at rect (the parent's client coordinates) with its view; the control id
    // is set when not 0. FALSE when the window cannot be made.
    host::BOOL Create(host::HWND parent, const host::RECT& rect, host::DWORD style, int controlId);
    host::WebView* GetWebView() const { return view_.get(); }

    // What NavigatePost last handed to the view (flags and target are kept, not used here).
    struct Navigation {
        std::string url;
        host::DWORD flags = 0;
        std::string targetFrame;
        std::vector<std::uint8_t> postData;
        std::string headers;
    };
    // Data of postLength bytes, or of its text length when postLength is 0; null data: none.
    void NavigatePost(const char* url, host::DWORD flags, const char* targetFrame, const void* postData,
                      int postLength, const char* headers);
    void Navigate(const char* url) { NavigatePost(url, 0, nullptr, nullptr, 0, nullptr); }
    const Navigation& GetLastNavigation() const { return lastNavigation_; }

    void SetWhitelistFile(const std::string& path) { whitelistFile_ = path; }
    const std::string& GetWhitelistFile() const { return whitelistFile_; }
    void SetFilterEnabled(int on) { filterEnabled_ = on; }
    int IsFilterEnabled() const { return filterEnabled_; }

    // Answers true to cancel: with the filter on, a URL IsUrlAllowed refuses.
    virtual bool OnBeforeNavigate2(const std::string& url);
    virtual void OnDocumentComplete(const std::string& url);
    // Answers true to cancel what follows the error.
    virtual bool OnNavigateError(const std::string& url, const std::string& frame, int status);
    virtual int IsUrlAllowed(const std::string& url);
    virtual int LoadWhitelist(std::vector<std::string>* list);

    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override;

private:
    void PlaceView();

    int filterEnabled_ = 0;
    std::string whitelistFile_;
    std::unique_ptr<host::WebView> view_;
    Navigation lastNavigation_;
};

// ---- CHtmlCtrl ---------------------------------------------------------------------------------
class CHtmlCtrl : public CFixHtmlView {
public:
    // Takes the rectangle of the parent's child with the id, destroys that child and makes the
    // view there, visible, with the same id. FALSE without such a child.
    host::BOOL ReplaceStaticControl(int controlId, host::HWND parent);
    // The owner deletes the control, not its window.
    void PostNcDestroy() override {}
};
