// CGameFrameApp: opening pages in the desktop's browser, and which hosts get signed URLs.
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/objects/LumetraWnd.h"
#include "frame/core/FixHtmlView.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameUtil.h"
#include "frame/core/GameFrameApp.h"
#include "host/Gbk.h"
#include "host/Process.h"
#include "host/Thread.h"
#include "host/WaitCursor.h"
#include "host/Window.h"
#include "util/KvxLog.h"

namespace {

// What the browser thread owns until the main window takes it with kMsgBrowserOpened.
struct BrowserOpenRecord {
    // Stays 0 when the app has no main window, and the thread then frees the record itself.
    host::HWND mainWindow = 0;
    char url[1024] = {};
};

constexpr int kOpenNoticeSeconds = 15;
constexpr std::size_t kOpenNoticeUrlBytes = 32;

void DeleteBrowserRecord(host::UINT /*message*/, host::WPARAM wParam, host::LPARAM /*lParam*/)
{
    delete reinterpret_cast<BrowserOpenRecord*>(wParam);
}

// Owns the record from its start. A page that did not open is still posted, because
// OnBrowserOpened is what hides the wait notice.
host::DWORD RunBrowserThread(BrowserOpenRecord* record)
{
    if (!host::OpenWebLink(record->url))
        KvxLog("browser: %s was not opened (only http and https pages open)", record->url);
    if (record->mainWindow == 0 ||
        !host::PostMessage(record->mainWindow, kMsgBrowserOpened, reinterpret_cast<host::WPARAM>(record), 0,
                           DeleteBrowserRecord))
        delete record;  // no main window: nobody else frees it
    return 0;
}

}  // namespace

void CGameFrameApp::OpenWebPage(const std::string& url, int sign)
{
    host::WaitCursor wait;
    const std::size_t shown = host::GbkCutLength(url, kOpenNoticeUrlBytes);
    char text[96];
    std::snprintf(text, sizeof(text), "正在打开%.*s...", static_cast<int>(shown), url.c_str());
    ShowWaitNoticeFor(text, kOpenNoticeSeconds);

    const std::string target = SignUrl(url, sign);
    auto* record = new BrowserOpenRecord;
    // The limit applies to the signed address. 1023 bytes still fit; 1024 would leave no room for
    // the final zero, which the copy below does not write but takes from the zeroed array.
    if (target.size() >= sizeof(record->url)) {
        KvxLog("browser: a signed address of %u bytes is too long to open",
               static_cast<unsigned>(target.size()));
        delete record;
        ShowWaitNotice("", host::FALSE);
        return;
    }
    record->mainWindow = mainWindow_ ? mainWindow_->GetSafeHwnd() : 0;
    std::memcpy(record->url, target.data(), target.size());
    // After a successful start the record belongs to the thread and may be freed at any moment, so
    // nothing here touches it again. On failure it is still ours to free.
    if (!host::StartThread([record]() { return RunBrowserThread(record); })) {
        KvxLog("browser: no thread to open the page");
        delete record;
        ShowWaitNotice("", host::FALSE);
    }
}

host::LRESULT CGameFrameApp::OnBrowserOpened(host::WPARAM wParam, host::LPARAM /*lParam*/)
{
    delete reinterpret_cast<BrowserOpenRecord*>(wParam);
    ShowWaitNotice("", host::FALSE);
    return 0;
}

void CGameFrameApp::InstallAllowedDomainSignFilter()
{
    // The list is read anew on each call, so a changed domain file counts from the next call on
    // without installing the filter again.
    SetSignHostFilter([](const std::string& host) {
        std::vector<std::string> list;
        ReadAllowedDomainFile(GetAdvertDomainFile(), &list);
        return IsHostOnList(AllowedUrlHost(host), list);
    });
}
