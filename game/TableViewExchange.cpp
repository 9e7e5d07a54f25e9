// The exchange activity: the activity the server announces, the tickets won at the table, and
// the button that opens the prize-exchange panel on the activity's page.

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmNumber.h"
#include "frame/core/FixHtmlView.h"
#include "frame/core/FrameUtil.h"
#include "frame/core/GameFrameApp.h"
#include "game/PrizeExchangeDlg.h"
#include "game/TableView.h"
#include "game/base/GameSettings.h"
#include "host/Clock.h"
#include "host/Process.h"
#include "util/KvxLog.h"

namespace {

constexpr int kActivityAt = 16;  // 400001: the activity id
constexpr int kUserAt = 0;       // 400002: the winner
constexpr int kTicketsAt = 16;   // 400002: the tickets won
constexpr int kTicketFrameMs = 100;

int32_t Word(const uint8_t* record, int at)
{
    int32_t value = 0;
    // Copied byte by byte, since the offset in the record need not be aligned for an int32_t.
    std::memcpy(&value, record + at, sizeof(value));
    return value;
}

// "http(s)://host[:port][/path]" and nothing after: the page's own path and query follow it.
bool IsExchangeHost(const std::string& address)
{
    return host::IsWebLink(address) && address.find_first_of("?#") == std::string::npos;
}

void ShowExpiredMessage()
{
    if (CGameFrameApp* app = GetFrameApp())
        app->ShowTableMessage("兑换活动已失效！", nullptr, nullptr, 10, 52, "zvf抱歉");
}

}  // namespace

void CTableView::SetExchangeActivity(const uint8_t* record)
{
    const int32_t id = Word(record, kActivityAt);
    // An id of 0 or less is ignored and leaves an activity announced earlier in force.
    if (id <= 0)
        return;
    exchangeActivity = id;
    if (exchangeButton) {
        exchangeButton->Show();
        exchangeButton->Update();
    }
}

void CTableView::ShowTicketAward(const uint8_t* record)
{
    CGameFrameApp* app = GetFrameApp();
    // An award to another player is not shown here.
    if (app == nullptr || Word(record, kUserAt) != app->GetMyUserId())
        return;
    CLmAnimation* const first = ticketAnimations[0];
    CLmAnimation* const second = ticketAnimations[1];
    CLmAnimation* const third = ticketAnimations[2];
    // The sequence uses all three animations and the number, so nothing starts unless the four
    // exist.
    if (first == nullptr || second == nullptr || third == nullptr || ticketNumber == nullptr)
        return;
    // A second award while the first still plays starts over.
    if (ticketGroup != 0)
        StopActionsOfTree(ticketGroup);
    for (CLmAnimation* ticket : ticketAnimations) {
        // Stops what may still run on the ticket itself, so that no late step changes it after it
        // is set back to frame 0 and hidden.
        StopActionsOfObject(ticket->GetId());
        ticket->SetFrame(0);
        ticket->Hide();
        ticket->Update();
    }
    ticketNumber->Hide();
    // The amount is set while the number is hidden, so the old one is not seen when it appears.
    ticketNumber->SetValue(Word(record, kTicketsAt));
    ticketNumber->Update();

    // The three tickets play one after another. The number comes up with the second and goes as
    // the third appears; the last group hides the third. The id is kept so that a new award can
    // stop the whole sequence.
    ticketGroup = BeginGroup();
    ShowLater(first, 1, nullptr);
    PlayFrames(first, 0, 1, 0, kTicketFrameMs, nullptr);
    NextGroup();
    ShowLater(ticketNumber, 1, nullptr);
    ShowLater(first, 0, nullptr);
    ShowLater(second, 1, nullptr);
    PlayFrames(second, 0, 1, 0, kTicketFrameMs, nullptr);
    NextGroup();
    ShowLater(ticketNumber, 0, nullptr);
    ShowLater(second, 0, nullptr);
    ShowLater(third, 1, nullptr);
    PlayFrames(third, 0, 1, 0, kTicketFrameMs, nullptr);
    NextGroup();
    ShowLater(third, 0, nullptr);
    EndGroup();
}

std::string CTableView::ExchangePageUrl()
{
    CGameFrameApp* app = GetFrameApp();
    // A negative id means that no activity has been announced. The empty string returned here and
    // below tells the caller that there is no page to open.
    if (app == nullptr || exchangeActivity < 0)
        return std::string();
    std::string base = GetExchangeHost(app->GetGameIniPath());
    if (!IsExchangeHost(base)) {
        KvxLog("exchange: no usable [EXCHANGE] Host (\"%s\")", base.c_str());
        return std::string();
    }
    // The page path begins with a slash, so slashes at the end of the host are removed to avoid a
    // double one. The address has passed the host check and is not empty, and the loop stops at
    // the latest at the scheme.
    while (base.back() == '/')
        base.pop_back();
    // Room enough: the fixed text and two numbers of ten digits come to 51 characters.
    char page[96];
    std::snprintf(page, sizeof(page), "/Activity/Index?activityId=%d&_t=%u", exchangeActivity,
                  static_cast<unsigned>(host::GetTickCount()));
    const std::string url = base + page;
    // Only pages on the allowed domains are signed and shown.
    CFixHtmlView filter;
    filter.SetWhitelistFile(GetAdvertDomainFile());
    // The full address is checked while still unsigned; OpenExchangeDialog adds the signature
    // afterwards, so a refused page is not signed.
    if (!filter.IsUrlAllowed(url)) {
        KvxLog("exchange: %s is not on the allowed domains", base.c_str());
        return std::string();
    }
    return url;
}

void CTableView::OpenExchangeDialog()
{
    if (exchangeActivity < 0) {
        ShowExpiredMessage();
        return;
    }
    if (exchangeDialog) {
        // The button toggles: a shown panel goes; a closed one is replaced.
        const bool shown = exchangeDialog->IsShown() != 0;
        // Whether the panel was shown is read before this, since the object must not be used once
        // it is deleted.
        DeleteObject(exchangeDialog, 0);
        exchangeDialog = nullptr;
        if (shown)
            return;
    }
    CGameFrameApp* app = GetFrameApp();
    const std::string url = ExchangePageUrl();
    // An address that could not be built or was refused gives the player the same message as an
    // expired activity; the log tells the cases apart.
    if (app == nullptr || url.empty()) {
        ShowExpiredMessage();
        return;
    }
    auto* dialog = new (std::nothrow) CPrizeExchangeDlg;
    if (dialog == nullptr)
        return;
    AddObject(dialog);
    // A dialog that did not register has no owner yet and must be deleted here. From AttachChild
    // on the table owns it, and it goes through DeleteObject instead.
    if (!dialog->IsRegistered()) {
        delete dialog;
        return;
    }
    AttachChild(dialog, LM_CHILD_OWNED);
    exchangeDialog = dialog;
    // A failed build is only logged: the panel is still shown and the page still sent to it.
    if (!dialog->Build())
        KvxLog("exchange: the prize-exchange panel is missing parts");
    dialog->ShowAndRedraw();
    // Signed as the last step, once the panel exists to receive it, so a failure above uses up no
    // signature.
    dialog->PostPage(app->SignUrl(url, 1));
}
