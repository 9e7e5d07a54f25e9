#pragma once
// CWebPageCtrl: the page control of the advert panel and the prize dialog. Pages reach the
// client through links of three schemes: "qzwold:" (this control navigates to the http form of
// the link, signed), "qzwnew:" (the page opens in the desktop's browser) and "qzwapp:" (a
// request to the hall or the parent window). It tracks whether a page loaded or failed.
//
// Index: messages - CWebLinkHandler - CWebPageCtrl.

#include <string>

#include "frame/core/FixHtmlView.h"
#include "frame/core/FrameIds.h"

class CWebPageCtrl;

// ---- messages ----------------------------------------------------------------------------------
// kMsgWebLink (34233) carries a CWebLinkHandler*: the receiver executes (the control) or reads
// it, then deletes it.
// Frees a handler posted with kMsgWebLink that was never delivered.
void DeleteWebLinkPost(host::UINT message, host::WPARAM wParam, host::LPARAM lParam);

// ---- CWebLinkHandler ---------------------------------------------------------------------------
class CWebLinkHandler {
public:
    CWebLinkHandler(const std::string& link, CWebPageCtrl* owner);
    virtual ~CWebLinkHandler();

    virtual bool IsOldLink() const;
    virtual bool IsNewLink() const;
    virtual bool IsBlank() const;
    virtual bool IsHttp() const;
    virtual bool IsAppLink() const;
    // 1: the navigation is cancelled (the link was taken); 0: it goes on to the filter. Old and
    // new links are posted to the owning control, which executes them later.
    virtual int Handle();
    // Carries out an old or new link; 1.
    virtual int Execute();
    // The link from its first ':' on after "http"; a link without ':' whole after "http".
    virtual std::string ToHttpUrl() const;

    bool IsChangeClothingLink() const;
    bool IsBecomeMemberLink() const;
    bool IsMemberCloseLink() const;
    const std::string& GetLink() const { return link_; }
    CWebPageCtrl* GetOwner() const { return owner_; }
    // Whether Handle handed this handler to the owning control (which then deletes it).
    bool WasPosted() const { return posted_; }

private:
    std::string link_;
    CWebPageCtrl* owner_;
    bool posted_ = false;
};

// ---- CWebPageCtrl ------------------------------------------------------------------------------
class CWebPageCtrl : public CHtmlCtrl {
public:
    CWebPageCtrl();

    // With it set, the member-close link is posted to the parent window as well.
    void SetPostCommandLinks(int on) { postCommandLinks_ = on; }
    int GetPostCommandLinks() const { return postCommandLinks_; }
    // Set once a navigation failed; it stays set.
    int HasFailed() const { return failed_; }
    // Set when a page other than about:blank completed while nothing had failed.
    int HasLoaded() const { return loaded_; }

    bool OnBeforeNavigate2(const std::string& url) override;
    void OnDocumentComplete(const std::string& url) override;
    bool OnNavigateError(const std::string& url, const std::string& frame, int status) override;
    // There is no document to walk: does nothing (one log line).
    virtual void ClickElementByText(const char* text);

    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override;

private:
    int failed_ = 0;
    int loaded_ = 0;
    int postCommandLinks_ = 0;
    bool clickLogged_ = false;
};
