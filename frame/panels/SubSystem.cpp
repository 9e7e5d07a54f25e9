// The side bar: creation, events and layout.
#include "frame/panels/SubSystem.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmRichText.h"
#include "engine/objects/LmToolTip.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameFrameWnd.h"
#include "frame/panels/AdvertBar.h"
#include "frame/panels/ChatBox.h"
#include "frame/panels/ChatPanel.h"
#include "frame/panels/InputBar.h"
#include "frame/panels/MatchListBar.h"
#include "frame/panels/PanelChildren.h"
#include "frame/panels/UserListBar.h"

namespace {

constexpr uint32_t kColourKey = 16711935;
constexpr int kTipWidth = 120;

// Side-bar buttons and the events of the input bar and its pop-ups.
constexpr int32_t kEvClearChat = 19840395;
constexpr int32_t kEvToggleEmoticons = 19840396;
constexpr int32_t kEvScreenshot = 19840397;
constexpr int32_t kEvComplaint = 19840398;
constexpr int32_t kEvSafeBox = 19840399;
constexpr int32_t kEvOwnPortrait = 19840401;
constexpr int32_t kEvMatchClockStart = 80000025;
constexpr int32_t kEvSignUpCount = 80000028;
constexpr int32_t kEvMatchNotice = 80000030;
constexpr int32_t kEvPlayerChat = 80000058;
constexpr int32_t kEvChatEcho = 80000059;
constexpr int32_t kEvOpenAdvertUrl = 80000060;
constexpr int32_t kEvAmulet = 80000061;
constexpr int32_t kEvEmoticonSend = 80000073;
constexpr int32_t kEvEmoticonInsert = 80000074;
constexpr int32_t kEvSubmitInput = 80000075;
constexpr int32_t kEvSendHeapText = 80000076;
constexpr int32_t kEvTogglePhrases = 80000077;
constexpr int32_t kEvSendPhrase = 80000078;
constexpr int32_t kEvClearChatBox = 80000083;

constexpr const char* kPhrases[] = {
    "快点吧，我等到花儿也谢了!",  "我是菜鸟，大侠手下留情!",
    "小意思，这些赏你的。",       "晕，打错牌啦!",
    "不要走，再战三百回合!",      "555~~~你们都欺负我!",
    "这牌打的也太给力了吧!",      "神马都是浮云，打好牌才是关键。",
    "真不好意思，我要离开一会。", "下次再玩，我要走了。",
};

int FrameHeight(CLmEngineObject* object, const char* picture)
{
    LmFrameInfo info{};
    object->GetResFrame(&info, picture, 0);
    // A picture that cannot be found counts as height 0, so its bar takes no room in the layout
    // sums below.
    return info.image ? info.height : 0;
}

}  // namespace

// ---- helpers -------------------------------------------------------------------------------------
CGameFrameApp* CSubSystem::App()
{
    return GetFrameApp();
}

CChatPanel* CSubSystem::GetChatPanel()
{
    // The object registered as "ChatBox" is the whole chat panel; the CChatBox inside it is
    // reached through GetChatBox.
    return dynamic_cast<CChatPanel*>(FindObjectByName("ChatBox"));
}

CChatBox* CSubSystem::GetChatBox()
{
    CChatPanel* panel = GetChatPanel();
    return panel ? panel->GetChatBox() : nullptr;
}

CInputBar* CSubSystem::GetInputBar()
{
    return dynamic_cast<CInputBar*>(FindObjectByName("InputBar"));
}

int CSubSystem::SendToPanel(const char* name, int32_t eventId, intptr_t p1, intptr_t p2)
{
    CLmObject* panel = FindObjectByName(name);
    if (!panel)
        return 0;
    LmEvent event;
    // The panel handles the event before this returns. The event lives on the stack, so a receiver
    // must not keep its address.
    panel->OnEvent(&MakeEvent(event, panel->GetId(), eventId, p1, p2));
    return 1;
}

std::string CSubSystem::SlotText(const uint8_t* record, std::size_t at, std::size_t width)
{
    if (!record)
        return "";
    const char* text = reinterpret_cast<const char*>(record + at);
    // A slot filled to its full width has no terminator, so the search stops at width: four bytes
    // "abcd" in a slot of 4 give all four characters.
    return std::string(text, strnlen(text, width));
}

int32_t CSubSystem::Word(const uint8_t* record, std::size_t at)
{
    int32_t v = 0;
    // Copied bytewise because a field in a record may lie at an unaligned offset. A null record
    // reads as 0.
    if (record)
        std::memcpy(&v, record + at, sizeof v);
    return v;
}

// ---- creation ------------------------------------------------------------------------------------
void CSubSystem::OnCreate()
{
    CGameFrameApp* app = App();
    // A match room gets the match list in place of the advert bar, user list and background, so
    // background_ is not created there and the layout has to cope without it. With no app the
    // ordinary set is built.
    if (app && app->IsMatch()) {
        CreateMatchListBar();
    } else {
        background_ = CreateCanvas(100, 100, kColourKey);
        if (background_)
            AttachChild(background_, LM_CHILD_OWNED);
        CreateAdvertBar();
        CreateUserListBar();
    }
    CreateChatPanel();
    CreateInputBar();
}

void CSubSystem::CreateChatPanel()
{
    AddOwnedChild(this, new CChatPanel);
}

// Made only by a side bar that wants it (a subclass); this one never calls it.
void CSubSystem::CreateOperateBar()
{
    AddOwnedChild(this, new COperateBar);
}

void CSubSystem::CreateMatchListBar()
{
    AddOwnedChild(this, new CMatchListBar);
}

void CSubSystem::CreateAdvertBar()
{
    AddOwnedChild(this, new CAdvertBar);
}

void CSubSystem::CreateUserListBar()
{
    auto* bar = AddOwnedChild(this, new CUserListBar);
    if (!bar)
        return;
    CGameFrameApp* app = App();
    // The first number belongs to the column's title, not to its place: 2 is silver in both lists,
    // though it comes second in one and fourth in the other. The order of calls differs by room,
    // and column 4 appears only in a silver room.
    if (app && app->IsSilverRoom()) {
        bar->AddColumn(0, 138, "用户名");
        bar->AddColumn(2, 60, "银子");
        bar->AddColumn(1, 60, "积分");
        bar->AddColumn(4, 80, "财富等级");
        bar->AddColumn(3, 80, "级别");
        bar->AddColumn(5, 80, "旁观对象");
    } else {
        bar->AddColumn(0, 138, "用户名");
        bar->AddColumn(1, 60, "积分");
        bar->AddColumn(3, 80, "级别");
        bar->AddColumn(2, 60, "银子");
        bar->AddColumn(5, 80, "旁观对象");
    }
    // Comes last, once the columns of either room have been added.
    bar->Create();
}

CInputBar* CSubSystem::MakeInputBar()
{
    return AddOwnedChild(this, new CInputBar);
}

CLmObject* CSubSystem::AddSideButton(const char* picture, const char* name, const char* tip, int32_t eventId)
{
    LmFrameInfo frames{};
    GetResFrame(&frames, picture, 0);
    auto* button = AddOwnedChild(this, new CLmButton);
    if (!button)
        return nullptr;
    if (name)
        button->SetName(name);
    LmEvent click;
    // The click is addressed to this side bar, so each button ends up as a case in OnEvent under
    // the id given here.
    MakeEvent(click, GetId(), eventId, 0, 0);
    button->Create(&frames, &click, 4, 0);
    button->SetSound(CLmButton::kSoundHover, "SndTouchButton");
    button->SetSound(CLmButton::kSoundPress, "SndHitButton");
    button->Show();
    // The tip is optional: if it cannot be added, the button still works.
    if (auto* toolTip = AddOwnedChild(this, new CLmToolTip))
        toolTip->Attach(button, tip, kTipWidth);
    // The input bar is found by name, so it must exist before the first button is made; otherwise
    // the button is created but not handed to a bar.
    if (CInputBar* bar = GetInputBar())
        bar->AddSystemButton(button);
    return button;
}

void CSubSystem::CreateInputBar()
{
    // The bar comes first because the buttons, the safe-box menu and the phrases all attach to it.
    // Without it none of them is made.
    if (!MakeInputBar())
        return;
    AddSideButton("btnFace", "系统栏表情按钮", " 表情 ", kEvToggleEmoticons);
    AddSideButton("qz清屏按钮", nullptr, "清除聊天", kEvClearChat);
    AddSideButton("qz截屏按钮", nullptr, " 截图 ", kEvScreenshot);
    AddSideButton("qz投诉按钮", nullptr, " 投诉 ", kEvComplaint);
    CGameFrameApp* app = App();
    // The safe-box button and its menu belong together: a room without quick deposit gets neither,
    // and neither does a bar without an app.
    if (app && app->CanQuickDeposit()) {
        AddSideButton("qz保险箱按钮", "系统栏划银按钮", " 保险箱 ", kEvSafeBox);
        InitSafeBoxMenu();
    }
    AddDefaultPhrases();
}

void CSubSystem::AddDefaultPhrases()
{
    if (CInputBar* bar = GetInputBar())
        for (const char* phrase : kPhrases)
            bar->AddQuickPhrase(phrase);
}

void CSubSystem::OnSafeBoxButton()
{
    if (CInputBar* bar = GetInputBar()) {
        bar->ShowQuickDepositMenu(1);
        // The presets are loaded again on each opening and the items updated from them, so a
        // change since InitSafeBoxMenu shows up.
        bar->LoadDepositPresets();
        bar->UpdatePresetItems();
    }
}

void CSubSystem::InitSafeBoxMenu()
{
    if (CInputBar* bar = GetInputBar()) {
        // Here the presets are loaded before the menu is created; OnSafeBoxButton repeats the load
        // for a menu that already exists.
        bar->LoadDepositPresets();
        bar->CreateQuickDepositMenu(100, 20);
    }
}

// ---- events ----------------------------------------------------------------------------------------
int CSubSystem::OnEvent(LmEvent* event)
{
    // p1 means something different for each event: a record, a player, a text or a plain number.
    // The casts below only reinterpret the value, and the case chosen decides which view may be
    // read. event itself must not be null.
    const intptr_t p1 = event->p1;
    const auto record = reinterpret_cast<const uint8_t*>(p1);
    const auto player = reinterpret_cast<GamePlayerRecord*>(p1);
    switch (event->eventId) {
    case kEvClearChat:
        ClearChat();
        break;
    case kEvToggleEmoticons:
        ToggleEmoticonPicker();
        break;
    case kEvScreenshot:
        SaveScreenshot();
        break;
    case kEvComplaint:
        OpenComplaintPage();
        break;
    case kEvSafeBox:
        OnSafeBoxButton();
        break;
    case kEvOwnPortrait:
        // p1 is a plain number here, passed on as the argument of the request, not a pointer.
        if (CGameFrameApp* app = App())
            if (CGameConnection* connection = app->GetConnection())
                connection->RequestPlayerInfo(int(p1));
        break;
    case kFrEvUserEntered:
        OnUserEntered(player);
        break;
    case kFrEvUserEnteredLookOn:
        OnUserEnteredLookOn(player);
        break;
    case kFrEvUserLeft:
        OnUserLeft(player);
        break;
    case kFrEvUserLeftLookOn:
        OnUserLeftLookOn(player);
        break;
    case kFrEvRandomTable:
        OnRandomTable();
        break;
    case kFrEvPlayersChanged:
        // Passed on under its own id with both parameters, so the list sees the event as it
        // arrived.
        SendToPanel("UserListBar", event->eventId, p1, event->p2);
        break;
    case kFrEvTableChanged:
        OnTableChanged();
        break;
    case kFrEvSeatSilver:
        // The keypad's OK goes to "InputBar"; what reaches the side bar is the notice.
        ShowSafeBoxNotice(record);
        break;
    case kFrEvRankListChanged:
    case kEvMatchClockStart:
    case kFrEvMatchListRefresh:
    case kEvSignUpCount:
        // Four events share this route unchanged. Outside a match room there is no such bar, and
        // SendToPanel simply drops them.
        SendToPanel("MatchListBar", event->eventId, p1, event->p2);
        break;
    case kEvMatchNotice:
        OnMatchNoticeHook();
        break;
    case kFrEvAddChatText:
        if (CChatPanel* panel = GetChatPanel())
            panel->AddText(reinterpret_cast<const char*>(p1));
        break;
    case kEvPlayerChat:
        ShowPlayerChat(record);
        break;
    case kEvChatEcho:
        ShowChatEcho(record);
        break;
    case kEvOpenAdvertUrl: {
        // The advert bar gets a copy; the heap text is freed whether or not it is there.
        const std::string url = p1 ? reinterpret_cast<const char*>(p1) : "";
        // Freed only after the copy into url, which lives to the end of this block and so outlasts
        // the direct call below. A null p1 has become an empty string by then.
        LmFreeEventBlock(reinterpret_cast<void*>(p1));
        SendToPanel("AdvertBar", event->eventId, reinterpret_cast<intptr_t>(url.c_str()), 0);
        break;
    }
    case kEvAmulet:
        ShowAmuletNotice(record);
        break;
    case kFrEvSeatNames:
        OnSeatNames(reinterpret_cast<const void*>(p1));
        break;
    case kFrEvLotteryState:
        ShowLotteryState(record);
        break;
    case kFrEvLotteryStateEx:
        ShowLotteryProgress(record);
        break;
    case kFrEvLotteryDraw:
        ShowLotteryResult(record);
        break;
    case kFrEvLotteryBroadcast:
        ShowLotteryBroadcast(record);
        break;
    case kFrEvServerText:
        ShowServerText(record);
        break;
    case kFrEvTaskAwardFailed:
        ShowTaskAwardFailure(record);
        break;
    case kFrEvNoticeText:
        ShowServerNotice(reinterpret_cast<const char*>(p1));
        break;
    case kEvEmoticonSend:
        // The last argument is what tells the two emoticon events apart: 0 for sending, 1 for
        // inserting.
        OnEmoticonPicked(reinterpret_cast<const char*>(p1), event->p2, 0);
        break;
    case kEvEmoticonInsert:
        OnEmoticonPicked(reinterpret_cast<const char*>(p1), event->p2, 1);
        break;
    case kEvSubmitInput:
        if (CInputBar* bar = GetInputBar())
            bar->SubmitInput();
        break;
    case kEvSendHeapText:
        // The text must be sent before its block is released on the next line; this case owns the
        // block.
        SendChatLine(reinterpret_cast<const char*>(p1));
        LmFreeEventBlock(reinterpret_cast<void*>(p1));
        break;
    case kEvTogglePhrases:
        if (CInputBar* bar = GetInputBar())
            bar->TogglePhraseMenu();
        break;
    case kEvSendPhrase:
        // p1 is the phrase's own stable text: it is not freed here.
        SendChatLine(reinterpret_cast<const char*>(p1));
        // p2 carries the id of the menu the phrase was picked from, so it is closed once the
        // phrase is sent. An id that finds nothing is skipped.
        if (CLmObject* menu = FindObjectById(int32_t(event->p2))) {
            menu->Hide();
            menu->Update();
        }
        break;
    case kEvClearChatBox:
        if (CChatPanel* panel = GetChatPanel())
            panel->ClearChatBox();
        break;
    case kFrEvWealthChange:
        ShowRechargeNotice(record);
        break;
    default:
        break;
    }
    // Answers 1 for unknown events too, so the result does not tell a caller whether anything was
    // done.
    return 1;
}

void CSubSystem::ClearChat()
{
    if (CChatBox* box = GetChatBox())
        box->Clear();
}

void CSubSystem::ToggleEmoticonPicker()
{
    if (CChatPanel* panel = GetChatPanel())
        panel->ToggleEmoticonPicker();
}

void CSubSystem::ShowServerNotice(const char* text)
{
    if (CChatPanel* panel = GetChatPanel())
        panel->AddNoticeText(text);
}

void CSubSystem::RefreshMatchListBar()
{
    SendToPanel("MatchListBar", kFrEvMatchListRefresh, 0, 0);
}

void CSubSystem::StartSession()
{
    CGameFrameApp* app = App();
    SendToPanel("UserListBar", kFrEvPlayersChanged, 0, 0);
    // The welcome needs both a chat panel to appear in and an app for its names; the player list
    // is refreshed in either case.
    if (GetChatPanel() && app) {
        // A player seated at random sees area and room only. Others, onlookers included, also get
        // the table number, which counts from 0 inside and is shown from 1: table 0 reads as 1.
        const bool seatedRandom = app->IsRandomSeatRoom() && !app->IsLookOn();
        const std::string area = app->GetAreaName();
        const std::string room = app->GetRoomName();
        char line[512];
        if (seatedRandom)
            std::snprintf(line, sizeof line, " 欢迎来到 <s=180,c=%d,e=b>%s\r\n<> 您的位置：%s\r\n", 10715996,
                          area.c_str(), room.c_str());
        else
            std::snprintf(line, sizeof line, " 欢迎来到 <s=180,c=%d,e=b>%s\r\n<> 您的位置：%s 第%d桌\r\n",
                          10715996, area.c_str(), room.c_str(), app->GetTableNo() + 1);
        app->AddChatText(line);
    }
    if (auto* frame = app ? dynamic_cast<CGameFrameWnd*>(app->GetMainWindow()) : nullptr)
        frame->FetchNotifyText();
}

// ---- layout ----------------------------------------------------------------------------------------
int CSubSystem::GetAdvertBarHeight()
{
    CGameFrameApp* app = App();
    // At least four chairs are reckoned with: a table for two still gets the height for four, one
    // for six gets six.
    const int chairs = std::max(app ? app->GetChairCount() : 4, 4);
    return GetIntProperty(50007) + GetIntProperty(50008) + GetIntProperty(50009) * chairs +
           GetIntProperty(50011) + 1;
}

int CSubSystem::GetOperateBarHeight()
{
    // Without the bar the height is 0, so the sums that include it need no case of their own. This
    // class does not create the bar, but a subclass may.
    return FindObjectByName("OpereateBar") ? FrameHeight(this, "SystemOperateBar") : 0;
}

int CSubSystem::GetMatchListBarHeight()
{
    return FrameHeight(this, "SystemMatchListBar");
}

int CSubSystem::GetUserRowHeight()
{
    return FrameHeight(this, "UserListBlock");
}

int CSubSystem::GetUserListBarHeight()
{
    CGameFrameApp* app = App();
    const bool seatedRandom = app && app->IsRandomSeatRoom() && !app->IsLookOn();
    // Two rows for a player seated at random, otherwise one per chair and one more: four chairs
    // give five rows.
    const int rows = seatedRandom ? 2 : (app ? app->GetChairCount() : 4) + 1;
    return FrameHeight(this, "SystemUserListBar") + GetIntProperty(50011) + GetUserRowHeight() * rows;
}

int CSubSystem::GetInputBarHeight()
{
    return FrameHeight(this, "SystemInputBar");
}

int CSubSystem::GetChatPanelHeight()
{
    host::RECT r{};
    GetRect(&r);
    // The chat panel takes what the other bars leave. In a match, a side bar 700 high with a list
    // of 200, an input bar of 60 and no operate bar leaves 440. The result can fall below 1 in a
    // small window, which LayoutChatPanel checks.
    const int h = r.bottom - r.top;
    CGameFrameApp* app = App();
    if (app && app->IsMatch())
        return h - GetOperateBarHeight() - GetMatchListBarHeight() - GetInputBarHeight();
    return h - GetAdvertBarHeight() - GetOperateBarHeight() - GetUserListBarHeight() - GetInputBarHeight() -
           1;
}

void CSubSystem::LayoutPanels()
{
    host::RECT r{};
    GetRect(&r);
    const int w = r.right - r.left;
    // Both sets of bars are laid out without asking for the room type, because each step skips a
    // bar that does not exist. The input bar is given one pixel more than the side bar's width.
    LayoutTopBars(r.left, r.top, w);
    LayoutMatchListBar(r.left, r.top + GetOperateBarHeight(), w);
    LayoutUserListBar(r.left, r.top, w, 0);
    LayoutBottomBars(r.left, w, r.bottom, w + 1);
}

void CSubSystem::LayoutTopBars(int left, int top, int width)
{
    if (CLmObject* bar = FindObjectByName("OpereateBar")) {
        const int h = GetOperateBarHeight();
        bar->Resize(width, h);
        // Positions are centres, so half the size is added to the corner. The halves are whole
        // numbers: a height of 31 adds 15.
        bar->SetPos(left + width / 2, top + h / 2);
        bar->Update();
        if (auto* operate = dynamic_cast<COperateBar*>(bar))
            operate->Layout();
    }
    // The advert bar lays its parts out as it is placed.
    if (CLmObject* bar = FindObjectByName("AdvertBar")) {
        // GetAdvertBarHeight also enters the user list's position and the chat height, so a change
        // there moves all three together.
        const int h = GetAdvertBarHeight();
        bar->Resize(width - 2, h);
        bar->SetPos(left + width / 2, top + h / 2);
        bar->Update();
    }
}

void CSubSystem::LayoutMatchListBar(int left, int top, int width)
{
    if (auto* bar = dynamic_cast<CMatchListBar*>(FindObjectByName("MatchListBar"))) {
        const int h = GetMatchListBarHeight();
        bar->Resize(width, h);
        // The caller has already added the operate bar's height to top, so only half of this bar's
        // own height is added.
        bar->SetPos(left + width / 2, top + h / 2);
        bar->Show();
        bar->Update();
        // Its parts (title, clock, portrait, digits, list) follow the new place.
        bar->Layout();
    }
}

void CSubSystem::LayoutUserListBar(int left, int top, int width, int gap)
{
    CLmObject* bar = FindObjectByName("UserListBar");
    if (!bar)
        return;
    const int operate = GetOperateBarHeight();
    const int users = GetUserListBarHeight();
    const int advert = GetAdvertBarHeight();
    bar->Resize(width - 2, users);
    // The list hangs below the operate and advert bars and the gap. With 0, 150 and 0 above it and
    // a height of 120, its centre is at top + 210.
    bar->SetPos(left + width / 2, top + operate + advert + gap + users / 2);
    bar->Show();
    bar->Update();
    // One background lies behind the advert bar and the user list together, so it starts right
    // under the operate bar and spans both heights.
    LayoutBackground(left, top + operate, width, users + advert + 2);
}

void CSubSystem::LayoutBottomBars(int left, int width, int bottom, int inputWidth)
{
    const int input = GetInputBarHeight();
    // The input height is handed on so that the chat panel ends exactly where the input bar
    // begins.
    LayoutChatPanel(left, width, bottom, input);
    if (CInputBar* bar = GetInputBar()) {
        bar->Resize(inputWidth, input);
        bar->SetPos(left + width / 2, bottom - input / 2);
        bar->Update();
        // Comes after the size and place are set, as the bar's parts are arranged from them.
        bar->Layout();
    }
}

void CSubSystem::LayoutBackground(int left, int top, int width, int height)
{
    // There is no background in a match room, and a size below 1 leaves the old picture as it was.
    if (!background_ || width < 1 || height < 1)
        return;
    background_->Clear();
    // The qualified name calls the base version directly, past any override. It sets the object's
    // size, and the next line gives the buffer the same size before the three pieces are drawn
    // into it.
    background_->CLmObject::Resize(width, height);
    background_->ResizeBuffer(width, height);
    LmFrameInfo parts[3]{};
    for (int i = 0; i < 3; ++i)
        GetResFrame(&parts[i], "bit_SystemBar", i);
    background_->DrawThreePieces(&parts[0], &parts[1], &parts[2]);
    background_->SetDepth(GetDepth());
    background_->SetPos(left + width / 2, top + height / 2);
    background_->Show();
    background_->Update();
}

void CSubSystem::LayoutChatPanel(int left, int width, int bottom, int inputHeight)
{
    CChatPanel* panel = GetChatPanel();
    if (!panel)
        return;
    const int chat = GetChatPanelHeight();
    // With no room left the panel is hidden; a later layout with enough height shows it again
    // through the lines below.
    if (chat < 1) {
        panel->Hide();
        panel->Update();
        return;
    }
    // Rounds half of an odd width up: 201 gives 101. With bottom 700, an input bar of 60 and a
    // chat height of 400 the centre is at 440, so the panel covers 240 to 640.
    panel->SetPos(left + (width + 1) / 2, bottom - chat / 2 - inputHeight);
    panel->Resize(width, chat);
    panel->Show();
    panel->Update();
    // The chat box inside is arranged last, once the panel has its new size and place.
    panel->LayoutChatBox();
}
