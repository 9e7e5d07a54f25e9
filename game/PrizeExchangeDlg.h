#pragma once
// CPrizeExchangeDlg: the panel of the exchange activity's web page, where players spend the
// tickets they won at the table. 580 x 460, framed by the four ExchAct bitmaps of the skin
// folder, with its title and a close button; it drags from anywhere.
//
// The page is a web page control on the engine window over the panel's middle, moved with the
// panel. The panel has a small window of its own for what is posted to it: the page address
// (kMsgOpenPage, an owned std::string) and the page's command links (kMsgWebLink); the
// member-close link closes the panel. Closed, the panel stays hidden without a page until the
// table's button replaces it.
//
// Index: constants - the panel - what its window hears - parts.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/objects/LmCanvas.h"
#include "host/Win32Types.h"

class CLmButton;
class CWebLinkHandler;
class CWebPageCtrl;

class CPrizeExchangeDlg : public CLmCanvas {
public:
    // ---- constants --------------------------------------------------------------------------
    static constexpr int kWidth = 580;
    static constexpr int kHeight = 460;
    // Panel coordinates, {left, top, right, bottom}.
    static constexpr host::RECT kPageRect{5, 30, 575, 456};
    static constexpr host::RECT kCloseRect{540, 0, 574, 23};
    static constexpr int kTitleX = 8;
    static constexpr int kTitleY = 7;
    // Above the table's boxes and details, below its message boxes.
    static constexpr double kDepth = 89000;
    // The close button's click, to the panel itself.
    static constexpr int32_t kEvClose = 80002011;
    // wParam: a std::string made with new, freed by the receiver (or the post's deleter).
    static constexpr host::UINT kMsgOpenPage = 34225;

    CPrizeExchangeDlg();
    ~CPrizeExchangeDlg() override;

    // ---- the panel --------------------------------------------------------------------------
    // Once, after the panel was added to its owner: frame, title, close button and its window,
    // placed about the main window's centre. Hidden. False when a part could not be made.
    bool Build();
    // Shows the panel and draws it at once.
    void ShowAndRedraw();
    // Posts the address to the panel's window; the page opens when it arrives. False when it
    // could not be posted (the address is dropped).
    bool PostPage(const std::string& url);
    // Hides the panel and destroys its page.
    void OnCloseButton();

    int OnEvent(LmEvent* event) override;
    void MoveBy(double dx, double dy) override;
    void Show() override;
    void Hide() override;

    // ---- what its window hears ----------------------------------------------------------------
    // The page control is made, restricted to the allowed domains, told to post its command
    // links, and navigated to the address.
    void OnOpenPage(const std::string& url);
    // The member-close link (any case) closes the panel; any other link does nothing.
    void OnLinkCommand(const CWebLinkHandler& handler);

    // ---- parts ------------------------------------------------------------------------------
    // Null until a page opened, and again once the panel closed.
    CWebPageCtrl* GetPage() const;
    host::HWND GetWindowHandle() const;
    CLmButton* GetCloseButton() const { return closeButton_; }

private:
    class MessageWindow;
    class PageCtrl;

    // The four bitmaps, registered from the skin folder on first use; false when one is missing.
    bool LoadFrames();
    void Draw();
    // The page control over the panel's middle, in engine window coordinates.
    void PlacePage();
    void DestroyPage();

    std::unique_ptr<MessageWindow> window_;
    std::unique_ptr<PageCtrl> page_;
    CLmButton* closeButton_ = nullptr;
};
