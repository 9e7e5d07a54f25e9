/*
 * Hosts a web view inside a native window and decides which addresses it may open. Each navigation
 * the view announces comes back through a hook; with the filter on, the URL is cut down to its
 * host and compared with a list read afresh from an enciphered file. Whatever prevents a decision,
 * such as a missing file, an empty list or a URL without a usable host, counts as a refusal. The
 * web view is created on the parent rather than inside this window, so size, move and show
 * messages have to be carried over to it.
 */
#include "frame/core/FixHtmlView.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "util/KvxCipherStage.h"
#include "util/KvxLog.h"

namespace {

// The platform's block for the allowed-domain file; only its first 16 bytes key AES-128.
const std::uint8_t kDefaultAllowedDomainKey[kAllowedDomainKeySize] = {
    0xA3, 0x1F, 0x33, 0xC3, 0xC3, 0xAD, 0x84, 0xBC, 0x54, 0x85, 0xB2, 0x21, 0x3D, 0x74, 0x14, 0x8E,
    0x8C, 0x40, 0x09, 0x08, 0x1F, 0x4B, 0xD5, 0x61, 0xC2, 0x5D, 0xC8, 0x50, 0x3F, 0x01, 0x89, 0x6B,
    0x8D, 0x6B, 0x48, 0x6D, 0x16, 0xEE, 0x2B, 0xFD, 0x78, 0xE0, 0x02, 0x14, 0x3C, 0x24, 0xB4, 0x2F,
    0x00, 0xD9, 0x92, 0x98, 0xA4, 0x60, 0x1B, 0x80, 0xE7, 0x24, 0x8A, 0xD0, 0xF6, 0x55, 0x43, 0x99,
    0x37, 0x86, 0x48, 0x5D, 0xA6, 0x00, 0x2E, 0xE9, 0x8F, 0x04, 0x8F, 0xCA, 0x00, 0x7C, 0x82, 0x2F,
    0x94, 0x0D, 0x1E, 0xF6, 0xF1, 0xCC, 0x59, 0x01, 0xDC, 0x45, 0x9C, 0x76, 0x52, 0x0D, 0x55, 0x3C,
    0x59, 0x76, 0xD0, 0x24, 0x1A, 0x56, 0x8C, 0xA7, 0x1B, 0xAF, 0xC5, 0x60, 0x66, 0x34, 0x89, 0x1C,
    0xF3, 0x5A, 0xAE, 0x32, 0x58, 0x1B, 0xEC, 0xB8, 0xA1, 0xF7, 0x53, 0xEE, 0x70, 0xEE, 0xAD, 0xE1,
};

// Holds a meaningful key only while g_hasCustomKey is true.
std::uint8_t g_customKey[kAllowedDomainKeySize];
std::atomic<bool> g_hasCustomKey{false};

// Folds only A to Z, independent of the locale; other bytes pass unchanged.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string text)
{
    for (char& c : text)
        c = Lower(c);
    return text;
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (Lower(text[i]) != Lower(prefix[i]))
            return false;
    }
    return true;
}

// An exact comparison, so both sides must already be in lower case; AllowedUrlHost and
// ReadAllowedDomainFile see to that.
bool Listed(const std::vector<std::string>& list, const std::string& name)
{
    for (const std::string& entry : list) {
        if (entry == name)
            return true;
    }
    return false;
}

}  // namespace

// ---- allowed hosts -----------------------------------------------------------------------------
const std::uint8_t* GetAllowedDomainKey()
{
    // The result points at static storage, not at a copy, so the caller must not free it, and a
    // later SetAllowedDomainKey can change what a custom pointer shows.
    return g_hasCustomKey.load() ? g_customKey : kDefaultAllowedDomainKey;
}

// Null returns to the built-in key. Otherwise the buffer must hold kAllowedDomainKeySize bytes,
// although the cipher uses only the first 16; they are copied, so the caller may free it
// afterwards.
void SetAllowedDomainKey(const std::uint8_t* key128)
{
    if (!key128) {
        g_hasCustomKey.store(false);
        return;
    }
    std::memcpy(g_customKey, key128, kAllowedDomainKeySize);
    // Set after the copy, so a reader that sees the flag turn true finds the whole key in place.
    g_hasCustomKey.store(true);
}

std::string AllowedUrlHost(const std::string& url)
{
    std::size_t at = 0;
    if (StartsWithNoCase(url, "http://"))
        at = 7;
    else if (StartsWithNoCase(url, "https://"))
        at = 8;
    // The backslash ends the host too, because browsers read it as a slash in web addresses.
    const std::size_t end = url.find_first_of("/\\?#", at);
    std::string host = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (host.find('@') != std::string::npos)
        return std::string();
    const std::size_t colon = host.find(':');
    if (colon != std::string::npos)
        host.erase(colon);
    return Lowered(host);
}

// Compares the full host, then the host without its first label, then its last two labels. For
// "a.b.example.com" these are "a.b.example.com", "b.example.com" and "example.com", so an entry
// "example.com" also covers its subdomains.
bool IsHostOnList(const std::string& host, const std::vector<std::string>& list)
{
    if (host.empty() || list.empty())
        return false;
    if (Listed(list, host))
        return true;
    const std::size_t firstDot = host.find('.');
    if (firstDot != std::string::npos && Listed(list, host.substr(firstDot + 1)))
        return true;
    const std::size_t lastDot = host.rfind('.');
    // A dot at position 0 must stop here: lastDot - 1 would wrap round to the largest value and
    // make rfind search the whole string again.
    if (lastDot == std::string::npos || lastDot == 0)
        return false;
    const std::size_t secondLast = host.rfind('.', lastDot - 1);
    if (secondLast == std::string::npos)
        return false;  // two labels: the host itself was compared already
    return Listed(list, host.substr(secondLast + 1));
}

// Appends one lower-case name per enciphered record to the list and returns how many it added;
// entries already in the list stay. Reading ends at the size limit, at an incomplete last record
// or at the first record that cannot be deciphered, and the names read until then are kept.
int ReadAllowedDomainFile(const std::string& path, std::vector<std::string>* list)
{
    if (path.empty() || !list)
        return 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    int count = 0;
    std::size_t total = 0;
    CKvxCipherStage stage;
    const std::uint8_t* key = GetAllowedDomainKey();
    std::uint8_t record[kAllowedDomainRecordSize];
    // The limit is tested before the read, so a record that would pass it is not read at all.
    while (total + kAllowedDomainRecordSize <= kAllowedDomainFileLimit &&
           std::fread(record, 1, sizeof(record), file) == sizeof(record)) {
        total += sizeof(record);
        int length = 0;
        // The first call has no output buffer and only asks for the length needed; the second one
        // deciphers into a buffer of that size.
        stage.Cipher(key, 128, record, static_cast<int>(sizeof(record)), nullptr, &length,
                     kKvxStageAes | kKvxStageDecode);
        std::vector<std::uint8_t> plain(static_cast<std::size_t>(length) + 1, 0);
        // A length below the record size is refused because the terminator is written at index
        // kAllowedDomainRecordSize, which then always lies inside the buffer of length + 1 bytes.
        if (length < static_cast<int>(sizeof(record)) ||
            !stage.Cipher(key, 128, record, static_cast<int>(sizeof(record)), plain.data(), &length,
                          kKvxStageAes | kKvxStageDecode)) {
            KvxLog("allowed domains: a record of %s could not be deciphered", path.c_str());
            break;
        }
        // Only the record's own 64 bytes count; a name without a terminator ends there.
        plain[kAllowedDomainRecordSize] = 0;
        // The conversion from a C string stops at the first zero byte, so padding after a shorter
        // name is dropped.
        list->push_back(Lowered(reinterpret_cast<const char*>(plain.data())));
        ++count;
    }
    std::fclose(file);
    return count;
}

// ---- CFixHtmlView ------------------------------------------------------------------------------
CFixHtmlView::CFixHtmlView() = default;

CFixHtmlView::~CFixHtmlView()
{
    // The view's hooks call back into this object: it goes first.
    view_.reset();
}

// Makes the window first, then the view, its hooks and its place. On failure nothing is left
// behind: without a view the window is destroyed again.
host::BOOL CFixHtmlView::Create(host::HWND parent, const host::RECT& rect, host::DWORD style, int controlId)
{
    const char* className = host::AfxRegisterWndClass(0);
    if (!CreateEx(0, className, "", style | host::WS_CHILD, rect, parent))
        return host::FALSE;
    if (controlId != 0)
        host::SetDlgCtrlID(GetSafeHwnd(), controlId);
    view_ = host::CreateWebView(parent);
    if (!view_) {
        DestroyWindow();
        return host::FALSE;
    }
    // The hooks capture this object, so the view must not outlive it.
    view_->SetBeforeNavigateHook([this](const std::string& url) { return OnBeforeNavigate2(url); });
    view_->SetDocumentCompleteHook([this](const std::string& url) { OnDocumentComplete(url); });
    view_->SetNavigateErrorHook(
        [this](const std::string& url, int status) { return OnNavigateError(url, std::string(), status); });
    // Messages sent during CreateEx found no view to place, so its first position and visibility
    // are set here.
    PlaceView();
    return host::TRUE;
}

// Gives the view this window's screen rectangle and visibility; does nothing until both exist.
void CFixHtmlView::PlaceView()
{
    if (!view_ || !GetSafeHwnd())
        return;
    host::RECT rect;
    GetWindowRect(&rect);
    view_->SetRect(rect);
    if (IsWindowVisible())
        view_->Show();
    else
        view_->Hide();
}

// Null texts become empty strings. The request is remembered even when there is no view yet; flags
// and target frame are only remembered, since the view takes just URL, data and headers.
void CFixHtmlView::NavigatePost(const char* url, host::DWORD flags, const char* targetFrame,
                                const void* postData, int postLength, const char* headers)
{
    Navigation nav;
    nav.url = url ? url : "";
    nav.flags = flags;
    nav.targetFrame = targetFrame ? targetFrame : "";
    if (postData) {
        // With a length of 0 or less the data must be zero-terminated text: "a=1" with length 0 is
        // sent as 3 bytes.
        const std::size_t n = postLength > 0 ? static_cast<std::size_t>(postLength)
                                             : std::strlen(static_cast<const char*>(postData));
        const auto* bytes = static_cast<const std::uint8_t*>(postData);
        nav.postData.assign(bytes, bytes + n);
    }
    nav.headers = headers ? headers : "";
    lastNavigation_ = nav;
    if (view_)
        view_->Navigate(nav.url, nav.postData, nav.headers);
}

bool CFixHtmlView::OnBeforeNavigate2(const std::string& url)
{
    // True means the navigation is refused; with the filter off the list is not even read.
    return filterEnabled_ && !IsUrlAllowed(url);
}

void CFixHtmlView::OnDocumentComplete(const std::string& /*url*/) {}

bool CFixHtmlView::OnNavigateError(const std::string& /*url*/, const std::string& /*frame*/, int /*status*/)
{
    return false;
}

int CFixHtmlView::IsUrlAllowed(const std::string& url)
{
    // Nothing here runs scripts, so script links are never navigated.
    if (StartsWithNoCase(url, "javascript:"))
        return 0;
    const std::string host = AllowedUrlHost(url);
    if (host.empty())
        return 0;
    std::vector<std::string> list;
    // The file is read for each checked URL, so a changed list counts from the next navigation on.
    if (LoadWhitelist(&list) == 0)
        return 0;
    return IsHostOnList(host, list) ? 1 : 0;
}

int CFixHtmlView::LoadWhitelist(std::vector<std::string>* list)
{
    return ReadAllowedDomainFile(whitelistFile_, list);
}

host::LRESULT CFixHtmlView::WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam)
{
    switch (message) {
    case host::WM_SIZE:
    case host::WM_MOVE:
    case host::WM_SHOWWINDOW: {
        const host::LRESULT result = host::Window::WindowProc(message, wParam, lParam);
        // Windows sends WM_SHOWWINDOW before the visibility changes, so IsWindowVisible would
        // still give the old state; wParam carries the new one.
        if (message == host::WM_SHOWWINDOW && view_) {
            if (wParam)
                view_->Show();
            else
                view_->Hide();
        } else {
            PlaceView();
        }
        return result;
    }
    case host::WM_MOUSEACTIVATE:
        // Goes straight to the default procedure, past the base class's own handling.
        return DefWindowProc(message, wParam, lParam);
    default:
        return host::Window::WindowProc(message, wParam, lParam);
    }
}

// ---- CHtmlCtrl ---------------------------------------------------------------------------------
host::BOOL CHtmlCtrl::ReplaceStaticControl(int controlId, host::HWND parent)
{
    const host::HWND item = host::GetDlgItem(parent, controlId);
    if (item == 0)
        return host::FALSE;
    // The rectangle has to be read before the static control is destroyed. The new window takes
    // over its place and its id, so GetDlgItem with that id then finds this control.
    host::RECT rect;
    host::GetWindowRect(item, &rect);
    host::DestroyWindow(item);
    return Create(parent, rect, host::WS_CHILD | host::WS_VISIBLE, controlId);
}
