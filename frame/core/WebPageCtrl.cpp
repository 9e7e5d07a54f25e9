/*
 * Intercepts navigation in an embedded web page and turns links with the program's own schemes
 * into actions. Each address gets a heap-allocated CWebLinkHandler, which sorts it by prefix and
 * either acts at once, is posted to a window for later, or lets the page load normally. A posted
 * handler belongs to the message and is deleted by its receiver; otherwise the control deletes it
 * before returning. The control also tracks whether a page failed or finished loading.
 */
#include "frame/core/WebPageCtrl.h"

#include <cstdio>
#include <cstring>

#include "frame/core/FrameIds.h"
#include "frame/core/GameFrameApp.h"
#include "util/KvxLog.h"

namespace {

char Lower(char c)
{
    // Only A to Z are changed, so the result does not depend on the locale and other bytes pass
    // through.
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
    // Only the text is lowered, so prefix must be given in lower case or it can never match.
    return text.size() >= n && Lowered(text.substr(0, n)) == prefix;
}

bool IsAppCommand(const std::string& link, const char* command)
{
    char expected[64];
    std::snprintf(expected, sizeof(expected), "%s//%s/", "qzwapp:", command);
    return Lowered(link) == expected;
}

}  // namespace

// ---- messages ----------------------------------------------------------------------------------
void DeleteWebLinkPost(host::UINT /*message*/, host::WPARAM wParam, host::LPARAM /*lParam*/)
{
    delete reinterpret_cast<CWebLinkHandler*>(wParam);
}

// ---- CWebLinkHandler ---------------------------------------------------------------------------
CWebLinkHandler::CWebLinkHandler(const std::string& link, CWebPageCtrl* owner) : link_(link), owner_(owner) {}

CWebLinkHandler::~CWebLinkHandler() = default;

bool CWebLinkHandler::IsOldLink() const
{
    return StartsWithNoCase(link_, "qzwold:");
}
bool CWebLinkHandler::IsNewLink() const
{
    return StartsWithNoCase(link_, "qzwnew:");
}
bool CWebLinkHandler::IsBlank() const
{
    return Lowered(link_) == "about:blank";
}
bool CWebLinkHandler::IsHttp() const
{
    return StartsWithNoCase(link_, "http:");
}
bool CWebLinkHandler::IsAppLink() const
{
    return StartsWithNoCase(link_, "qzwapp:");
}
bool CWebLinkHandler::IsChangeClothingLink() const
{
    return IsAppCommand(link_, "changeclothing");
}
bool CWebLinkHandler::IsBecomeMemberLink() const
{
    return IsAppCommand(link_, "becomemember");
}
bool CWebLinkHandler::IsMemberCloseLink() const
{
    return IsAppCommand(link_, "memberclose");
}

// Returns 1 when the link is taken and must not be loaded as a page, 0 when navigation should go
// on. Old and new links are only queued here; Execute does the work when the message arrives.
int CWebLinkHandler::Handle()
{
    if (IsOldLink() || IsNewLink()) {
        const host::HWND owner = owner_ ? owner_->GetSafeHwnd() : 0;
        // posted_ records who owns this object afterwards. With no owner window, or if posting
        // fails, it stays with the caller, and the link is dropped with a log line but still
        // counts as taken.
        posted_ = owner != 0 && host::PostMessage(owner, kMsgWebLink, reinterpret_cast<host::WPARAM>(this), 0,
                                                  DeleteWebLinkPost);
        if (!posted_)
            KvxLog("web page: the link could not be passed on");
        return 1;
    }
    if (!IsAppLink())
        return 0;
    CGameFrameApp* app = GetFrameApp();
    const host::WPARAM userId = app ? app->GetStartFields().userId : 0;
    if (IsChangeClothingLink()) {
        if (app)
            app->PostToHallFrame(kHallFrameMsgA, userId, 0);
        return 1;
    }
    if (IsBecomeMemberLink()) {
        if (app)
            app->PostToHallFrame(kHallFrameMsgB, userId, 0);
        return 1;
    }
    // A member-close link is only recognised here; passing it to the parent is up to the control.
    // Other app links return 0 and go through normal navigation.
    return IsMemberCloseLink() ? 1 : 0;
}

std::string CWebLinkHandler::ToHttpUrl() const
{
    const std::size_t colon = link_.find(':');
    // Everything from the first colon on is kept and only the scheme is replaced, so "qzwold:x"
    // becomes "http:x".
    return "http" + (colon == std::string::npos ? link_ : link_.substr(colon));
}

int CWebLinkHandler::Execute()
{
    const std::string url = ToHttpUrl();
    CGameFrameApp* app = GetFrameApp();
    // Signing is asked for only when there is an app and it is not offline.
    const int sign = app && !app->IsOfflineMode() ? 1 : 0;
    if (IsNewLink()) {
        if (app)
            app->OpenWebPage(url, sign);
    } else if (IsOldLink() && owner_) {
        // An old link loads in the same control, while a new one is opened through the app. The
        // rewritten address starts with "http:", so when it comes back through the navigation
        // check Handle returns 0 and it is not queued again.
        const std::string target = app ? app->SignUrl(url, sign) : url;
        owner_->NavigatePost(target.c_str(), 0, nullptr, nullptr, 0, nullptr);
    }
    return 1;
}

// ---- CWebPageCtrl ------------------------------------------------------------------------------
CWebPageCtrl::CWebPageCtrl() = default;

bool CWebPageCtrl::OnBeforeNavigate2(const std::string& url)
{
    auto* handler = new CWebLinkHandler(url, this);
    if (handler->Handle() == 1) {
        // This test must come before the deletes below: once posted, the handler is in the message
        // queue and deleting it here would leave a dangling pointer there.
        if (handler->WasPosted())
            return true;  // this control deletes it when it executes it
        const host::HWND parent = host::GetParent(GetSafeHwnd());
        // The parent receives the handler only if command links are enabled, the link is
        // member-close and the post succeeds. In the other cases the handler is deleted just
        // below.
        if (postCommandLinks_ && handler->IsMemberCloseLink() && parent != 0 &&
            host::PostMessage(parent, kMsgWebLink, reinterpret_cast<host::WPARAM>(handler), 0,
                              DeleteWebLinkPost))
            return true;  // the parent deletes it
        delete handler;
        return true;
    }
    delete handler;
    // Internet Explorer shows its own "navcancl" page after a cancelled navigation. Marking that
    // as a failure keeps OnDocumentComplete from counting it as a loaded page.
    if (Lowered(url).find("navcancl.") != std::string::npos)
        failed_ = 1;
    return CFixHtmlView::OnBeforeNavigate2(url);
}

void CWebPageCtrl::OnDocumentComplete(const std::string& url)
{
    const std::string lowered = Lowered(url);
    // A blank page or an earlier failure does not count as loaded. The failure flag is not cleared
    // here, so it also holds for documents that complete later.
    if (!lowered.empty() && lowered.find("about:blank") == std::string::npos && !failed_)
        loaded_ = 1;
}

bool CWebPageCtrl::OnNavigateError(const std::string& /*url*/, const std::string& /*frame*/, int /*status*/)
{
    failed_ = 1;
    return false;
}

void CWebPageCtrl::ClickElementByText(const char* /*text*/)
{
    // The flag limits the log to one line per control, however often a click is requested.
    if (!clickLogged_)
        KvxLog("web page: no document to click in");
    clickLogged_ = true;
}

host::LRESULT CWebPageCtrl::WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam)
{
    if (message == kMsgWebLink) {
        auto* handler = reinterpret_cast<CWebLinkHandler*>(wParam);
        if (handler) {
            // The handler must live until Execute returns, and is then deleted here as the
            // message's last owner.
            handler->Execute();
            delete handler;
        }
        return 0;
    }
    return CHtmlCtrl::WindowProc(message, wParam, lParam);
}
