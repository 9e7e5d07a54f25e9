// The frame scene's match mode: the waiting animation and banners, sign-up and give-up, the
// countdown, the begin and end animations, washout and tables-left lines, the result dialog and
// the system board.
//
// Index: helpers - creation and layout - enter and login replies - sign-up - countdown - begin,
// washout and tables left - end and result - system board - events.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmBitmapText.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmEventQueue.h"
#include "engine/objects/LmNumber.h"
#include "engine/objects/LmRichText.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/NotifyBody.h"
#include "frame/panels/GameFrameScene.h"
#include "frame/panels/MainGame.h"
#include "frame/panels/SubSystem.h"
#include "host/WindowPlacement.h"

namespace {

constexpr int32_t kEvEnteredTable = 80000011;
constexpr int32_t kEvEnteredDuringGame = 80000012;
constexpr int32_t kEvEnteredDuringGameAlt = 80000013;
constexpr int32_t kEvArrangeTable = 80000002;
constexpr int32_t kEvMatchBeginToSide = 80000025;
constexpr int32_t kEvMatchValue = 80000028;
constexpr int32_t kEvMatchLoggedIn = 80000030;
constexpr int32_t kEvResultShowing = 80000053;
constexpr int32_t kEvResultShown = 80000052;
constexpr int32_t kEvClearChat = 80000083;
constexpr int32_t kEvCloseClient = 80000091;
// p1 of a sign-up or give-up event that comes back to enable its button again.
constexpr intptr_t kReenable = 1;

// Cell size in pixels and flags that MakeMatchText gives to each bitmap text.
constexpr int kTextCell = 40, kTextCellHeight = 42;
constexpr uint32_t kTextFlags = 18;
constexpr uint32_t kFeeMask = 0x180A3;
constexpr uint32_t kDialogChildMask = 0x1BC0EB;
// Greater depth lies in front: the dialog's children are set 0.01 to 0.02 above it. The dimming
// layer at 50000 therefore sits behind the begin and end animation at 52000, and the result dialog
// at 60000 covers both. Keep this order when changing one of the values.
constexpr double kCentreDepth = 52000;
constexpr double kDimDepth = 50000;
constexpr double kDialogDepth = 60000;
constexpr uint32_t kTransparentKey = 0xFF00FF;

const char* const kDigits = "0123456789";
// Both strings are loaded against the same picture, word_waitmatchstart, and this one is the exact
// beginning of kFeeGlyphs. Keep that shared part identical, character for character, so that a
// character stands for the same piece of the picture in both texts.
const char* const kWaitGlyphs = "比赛倒计时:天时分秒小";
const char* const kFeeGlyphs = "比赛倒计时:天时分秒小报名费银两通宝";

// The records are read by byte offset, and memcpy makes this work for an unaligned offset too.
// Nothing is checked here: the caller must know that at + 4 bytes lie inside the record.
int32_t WordAt(const void* record, std::size_t at)
{
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + at, sizeof(v));
    return v;
}

void SetWordAt(void* record, std::size_t at, int32_t v)
{
    std::memcpy(static_cast<uint8_t*>(record) + at, &v, sizeof(v));
}

// The seconds to the start in the match state record.
constexpr std::size_t kSecondsLeftAt = 32;
constexpr std::size_t kLoginValueAt = 44;
constexpr std::size_t kFeeKindAt = 1232, kFeeAt = 1236;
constexpr std::size_t kWashoutRoundAt = 224;

// A text field of a fixed-size record: up to its first NUL or the end of the field.
std::string FieldText(const void* record, std::size_t at, std::size_t width)
{
    const char* p = static_cast<const char*>(record) + at;
    return std::string(p, strnlen(p, width));
}

// Calls the target's OnEvent directly, so the target has finished with the event when this
// returns, unlike the DelayEvent calls, which come back later. A null target is skipped, which is
// why callers pass mainGame_ and subSystem_ unchecked.
void Deliver(CLmObject* target, int32_t id, intptr_t p1)
{
    if (!target)
        return;
    LmEvent event;
    MakeEvent(event, target->GetId(), id, p1, 0);
    target->OnEvent(&event);
}

// Accepts null, as HideWidget does. Many widgets exist only in some match states or fail to be
// created, and the callers lean on this instead of testing each pointer.
void ShowWidget(CLmObject* object)
{
    if (!object)
        return;
    object->Show();
    object->Update();
}

void HideWidget(CLmObject* object)
{
    if (!object)
        return;
    object->Hide();
    object->Update();
}

}  // namespace

// ---- helpers -----------------------------------------------------------------------------------

CLmBitmapText* CGameFrameScene::NewMatchText()
{
    return new CLmBitmapText;
}

// Returns a hidden text, or null if it could not be registered. Once registered the object is no
// longer deleted here; only the failed one is. The digits come from their own picture, so glyphs
// needs to hold just the words and signs.
CLmBitmapText* CGameFrameScene::MakeMatchText(const char* glyphs, const char* glyphPicture)
{
    CLmBitmapText* text = NewMatchText();
    AddObject(text);
    if (!text->IsRegistered()) {
        delete text;
        return nullptr;
    }
    text->Create(kTextCell, kTextCellHeight, kTextFlags);
    text->LoadGlyphs(glyphs, glyphPicture);
    text->LoadGlyphs(kDigits, "digit_waitmatchstart");
    text->SetTopLayer();
    text->Hide();
    return text;
}

// The click event is addressed to this scene with p1 = 0. OnMatchEvent relies on that zero to tell
// a real click from the delayed event that enables the button again. Returns null if the button
// could not be registered.
CLmButton* CGameFrameScene::MakeMatchButton(const char* picture, int32_t eventId)
{
    auto* button = new CLmButton;
    AddObject(button);
    if (!button->IsRegistered()) {
        delete button;
        return nullptr;
    }
    LmFrameInfo frames{};
    GetResFrame(&frames, picture, 0);
    LmEvent click;
    MakeEvent(click, GetId(), eventId, 0, 0);
    button->Create(&frames, &click, 0, LM_OBJ_PIXEL_HIT);
    button->SetTopLayer();
    button->Hide();
    return button;
}

// Null outside match mode even if a queue object exists, so a caller must be ready for null.
CLmEventQueue* CGameFrameScene::GetMatchEventQueue()
{
    CGameFrameApp* app = GetFrameApp();
    return app && app->IsMatch() ? eventQueue_ : nullptr;
}

// ---- creation and layout -----------------------------------------------------------------------

void CGameFrameScene::CreateMatchWidgets()
{
    CGameFrameApp* app = GetFrameApp();
    // waitAnimation_ doubles as the mark that creation has been done: once it exists, further
    // calls change nothing. The queue has its own test, so a later attempt after a failed
    // animation keeps the queue already made.
    if (!app || !app->IsMatch() || waitAnimation_)
        return;
    if (!eventQueue_) {
        eventQueue_ = new CLmEventQueue;
        AddObject(eventQueue_);
        if (!eventQueue_->IsRegistered()) {
            delete eventQueue_;
            eventQueue_ = nullptr;
        }
    }
    LmFrameInfo frames{};
    GetResFrame(&frames, "animation_WaitArrangeTable", 0);
    waitAnimation_ = CreateAnimation(&frames);
    if (waitAnimation_) {
        waitAnimation_->SetTopLayer();
        waitAnimation_->Hide();
    }
    // The countdown and the fee line are made only while the match has not begun. Entering later
    // leaves both pointers null, and the methods that use them have to go on testing for that.
    if (app->IsMatchNotBegun())
        countdownText_ = MakeMatchText(kWaitGlyphs, "word_waitmatchstart");
    signUpButton_ = MakeMatchButton("btn_signup", kEvSignUp);
    giveUpButton_ = MakeMatchButton("btn_giveup", kEvGiveUp);
    if (app->IsMatchNotBegun()) {
        feeText_ = MakeMatchText(kFeeGlyphs, "word_waitmatchstart");
        if (feeText_ && signUpButton_)
            signUpButton_->AttachChild(feeText_, kFeeMask);
    }
    washoutText_ = MakeMatchText("定局淘汰第轮", "word_washturn");
    tablesLeftText_ = MakeMatchText("还有桌游戏中前名晋级，", "word_resttable");
    host::RECT r;
    GetMainGameRect(&r);
    LayoutMatchWidgets(r);
}

// SetPos takes the centre of an object, hence the half widths and heights for anything placed
// against an edge. In a rectangle from 0,0 to 800,600 the centre animation goes to 400,200, the
// waiting animation to 400,300, the result dialog to 400,360 and the sign-up button to 400,400.
void CGameFrameScene::LayoutMatchWidgets(const host::RECT& r)
{
    const int cx = r.left + (r.right - r.left) / 2;
    const int h = r.bottom - r.top;
    if (centreAnimation_)
        centreAnimation_->SetPos(cx, r.top + h / 3);
    // The waiting animation must be moved first, because the tables-left line is placed from its
    // new top edge: 5 pixels above it, whatever the height of the current picture.
    if (waitAnimation_) {
        waitAnimation_->SetPos(cx, r.top + h / 2);
        if (tablesLeftText_)
            tablesLeftText_->SetPos(cx, waitAnimation_->GetTop() - tablesLeftText_->GetHeight() / 2 - 5);
    }
    if (resultDialog_)
        resultDialog_->SetPos(cx, r.top + 3 * h / 5);
    if (countdownText_)
        countdownText_->SetPos(cx, r.top + h / 2);
    if (washoutText_)
        washoutText_->SetPos(cx, r.top + h / 2);
    if (giveUpButton_)
        giveUpButton_->SetPos(r.left + giveUpButton_->GetWidth() / 2,
                              r.bottom - giveUpButton_->GetHeight() / 2);
    if (signUpButton_)
        signUpButton_->SetPos(cx, r.top + 2 * h / 3);
}

// ---- enter and login replies -------------------------------------------------------------------

void CGameFrameScene::OnEnteredTable(const void* /*reply*/, int /*length*/)
{
    if (mainGame_)
        mainGame_->ReadIdleTimeout();
    FanOut(kEvEnteredTable, 0, false);
}

void CGameFrameScene::OnEnteredDuringGame(const void* /*reply*/, int /*length*/)
{
    FanOut(kEvEnteredDuringGame, 0, false);
}

void CGameFrameScene::OnEnteredDuringGameAlt(const void* /*reply*/, int /*length*/)
{
    FanOut(kEvEnteredDuringGameAlt, 0, false);
}

// The countdown is started before anything else, from the seconds held in the match state. The
// main game and the side panel then each get the login event followed by the value event, both
// with the same value since it is read once.
void CGameFrameScene::OnMatchLoggedIn(const void* /*reply*/, int /*length*/)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    StartMatchCountdown();
    const int32_t value = WordAt(&app->MatchState(), kLoginValueAt);
    Deliver(mainGame_, kEvMatchLoggedIn, 0);
    Deliver(mainGame_, kEvMatchValue, value);
    Deliver(subSystem_, kEvMatchLoggedIn, 0);
    Deliver(subSystem_, kEvMatchValue, value);
    // Giving up is offered only before the match begins. The button is enabled again here because
    // an earlier click may have left it disabled, and it returns to the bottom left corner of the
    // game area.
    if (!app->IsMatchBegun() && giveUpButton_) {
        host::RECT r;
        GetMainGameRect(&r);
        giveUpButton_->SetEnabled(1);
        giveUpButton_->SetPos(r.left + giveUpButton_->GetWidth() / 2,
                              r.bottom - giveUpButton_->GetHeight() / 2);
        ShowWidget(giveUpButton_);
    }
    Deliver(subSystem_, kEvClearChat, 0);
    ShowMatchWelcome();
}

// Places the button relative to the waiting animation, so the banner must already have its final
// picture. The button's centre goes one full button height below the banner: with a bottom edge at
// 340 and a height of 40 the centre is 380 and the top 360, leaving a gap of 20. The gap parameter
// is the space between the button and the fee line.
void CGameFrameScene::OfferSignUp(int gap)
{
    CGameFrameApp* app = GetFrameApp();
    if (!signUpButton_ || !waitAnimation_ || !app)
        return;
    signUpButton_->SetEnabled(1);
    signUpButton_->SetPos(waitAnimation_->GetX(), waitAnimation_->GetBottom() + signUpButton_->GetHeight());
    ShowWidget(signUpButton_);
    const int32_t kind = WordAt(&app->MatchBlock(), kFeeKindAt);
    const int32_t fee = WordAt(&app->MatchBlock(), kFeeAt);
    if (!feeText_ || fee == 0)
        return;
    // Kind 1 is shown in 两 and kind 2 in 通宝; for another kind the text stays empty. The position
    // is computed after SetText, since it uses half of the text's width.
    char text[64] = "";
    if (kind == 1)
        std::snprintf(text, sizeof(text), "报名费%d两\r\n", fee);
    else if (kind == 2)
        std::snprintf(text, sizeof(text), "报名费%d通宝\r\n", fee);
    feeText_->SetText(text);
    feeText_->SetPos(signUpButton_->GetRight() + gap + feeText_->GetWidth() / 2, signUpButton_->GetY());
    ShowWidget(feeText_);
}

void CGameFrameScene::ShowNotSignedUp(const void* /*reply*/, int /*length*/)
{
    if (!waitAnimation_)
        return;
    // The animation object is reused for each banner. Its running loop is stopped before the
    // frames are swapped, so that the old playback does not go on driving the new picture.
    StopActionsOfObject(waitAnimation_->GetId());
    LmFrameInfo frames{};
    GetResFrame(&frames, "animation_NoSignUp", 0);
    waitAnimation_->SetFrames(&frames, 1);
    ShowWidget(waitAnimation_);
    PlayFrames(waitAnimation_, 0, -1, 0, 0, nullptr);
    OfferSignUp(10);
}

// Shows one picture in the shared waiting animation, replacing whatever it showed, and plays it
// without end. With autoClose it also schedules the close event for this scene after
// autoCloseSeconds_; a value of 10 gives a delay of 10000 milliseconds. Nothing is scheduled when
// the animation is missing.
void CGameFrameScene::ShowBanner(const char* picture, bool autoClose)
{
    if (!waitAnimation_)
        return;
    StopActionsOfObject(waitAnimation_->GetId());
    LmFrameInfo frames{};
    GetResFrame(&frames, picture, 0);
    waitAnimation_->SetFrames(&frames, 1);
    ShowWidget(waitAnimation_);
    PlayFrames(waitAnimation_, 0, -1, 0, 0, nullptr);
    if (autoClose) {
        LmEvent close;
        MakeEvent(close, GetId(), kEvCloseClient, 0, 0);
        DelayEvent(uint32_t(autoCloseSeconds_) * 1000u, &close);
    }
}

void CGameFrameScene::ShowWashedOut(const void*, int)
{
    ShowBanner("bit_Washout", true);
}

void CGameFrameScene::ShowMatchEnded(const void*, int)
{
    ShowBanner("bit_MatchEnd", true);
}

void CGameFrameScene::ShowMatchLate(const void*, int)
{
    ShowBanner("bit_MatchLate", true);
}

void CGameFrameScene::ShowSystemCancelled(const void*, int)
{
    if (!waitAnimation_)
        return;
    // The countdown text and the waiting animation share the same centre in LayoutMatchWidgets, so
    // the countdown has to go before the banner appears there.
    StopMatchCountdown();
    ShowBanner("bit_SystemCancel", true);
}

void CGameFrameScene::ShowWaitSignUpCheck(const void*, int)
{
    ShowBanner("bit_WaitSignUpCheck", true);
}

void CGameFrameScene::ShowSystemRejected(const void*, int)
{
    ShowBanner("bit_SystemRejected", true);
}

void CGameFrameScene::ShowMatchStarted(const void*, int)
{
    ShowBanner("bit_MatchStarted", true);
}

void CGameFrameScene::ShowSelfCancelled(const void*, int)
{
    StopMatchCountdown();
    if (!waitAnimation_)
        return;
    // No automatic close here, unlike the other uses of ShowBanner: the player is offered sign-up
    // again right below the banner and needs the window to stay open.
    ShowBanner("bit_SelfCancel", false);
    OfferSignUp(5);
}

// ---- sign-up -----------------------------------------------------------------------------------

void CGameFrameScene::ShowSignUpSucceeded()
{
    // Hiding comes first because HideSignUpWidgets also hides the system board; in the other order
    // the message would vanish at once. The new login then brings the match state up to date and
    // leads to a fresh countdown. ShowWithdrawn follows the same order.
    HideSignUpWidgets();
    ShowSystemBoardText("恭喜您，报名成功！", 0xFFFFFF, 16);
    if (CGameFrameApp* app = GetFrameApp())
        app->LoginMatch();
}

void CGameFrameScene::ShowWithdrawn()
{
    HideSignUpWidgets();
    ShowSystemBoardText("您已退赛！", 0xFFFFFF, 16);
    if (CGameFrameApp* app = GetFrameApp())
        app->LoginMatch();
}

// The wider of the two hiding methods: besides the waiting animation, buttons and tables-left line
// it takes away the board and the fee line and ends the countdown. HideMatchWaitWidgets leaves
// those last three alone.
void CGameFrameScene::HideSignUpWidgets()
{
    if (!signUpButton_)
        return;
    HideWidget(signUpButton_);
    HideWidget(giveUpButton_);
    if (waitAnimation_) {
        StopActionsOfObject(waitAnimation_->GetId());
        HideWidget(waitAnimation_);
    }
    HideWidget(systemBoard_);
    HideWidget(feeText_);
    HideWidget(tablesLeftText_);
    StopMatchCountdown();
}

void CGameFrameScene::HideMatchWaitWidgets()
{
    if (!waitAnimation_)
        return;
    StopActionsOfObject(waitAnimation_->GetId());
    HideWidget(waitAnimation_);
    HideWidget(tablesLeftText_);
    HideWidget(signUpButton_);
    HideWidget(giveUpButton_);
}

// Sends the request, then blocks the button for 5 seconds so that repeated clicks do not send it
// again. The delayed event carries the button's own event id with p1 = kReenable, and OnMatchEvent
// turns it into SetEnabled(1) instead of a second request. The button is blocked even when there
// is no connection.
void CGameFrameScene::ClickMatchButton(CLmButton* button, int32_t eventId, bool signUp)
{
    CGameFrameApp* app = GetFrameApp();
    if (CGameConnection* connection = app ? app->GetConnection() : nullptr) {
        if (signUp)
            connection->SignUpMatch();
        else
            connection->WithdrawMatch();
    }
    if (!button)
        return;
    button->SetEnabled(0);
    LmEvent again;
    MakeEvent(again, GetId(), eventId, kReenable, 0);
    DelayEvent(5000, &again);
}

void CGameFrameScene::OnSignUpClicked()
{
    ClickMatchButton(signUpButton_, kEvSignUp, true);
}

void CGameFrameScene::OnGiveUpClicked()
{
    ClickMatchButton(giveUpButton_, kEvGiveUp, false);
}

// ---- countdown ---------------------------------------------------------------------------------

void CGameFrameScene::StartMatchCountdown()
{
    CGameFrameApp* app = GetFrameApp();
    if (!countdownText_ || !app)
        return;
    // A login after a sign-up starts the countdown again: never two timers.
    if (countdownTimer_) {
        StopAction(countdownTimer_);
        countdownTimer_ = 0;
    }
    const int32_t s = WordAt(&app->MatchState(), kSecondsLeftAt);
    if (s > 0) {
        if (app->IsMatchBegun() || app->IsMatchOver())
            return;
        // One tick runs at once so that the text appears without a second's delay. With 5 seconds
        // left it shows 4, the following ticks show 3, 2, 1 and 0, and the fifth repeat finds 0
        // and hides the text.
        TickMatchCountdown();
        LmEvent tick;
        MakeEvent(tick, GetId(), kEvCountdownTick, 0, 0);
        countdownTimer_ = RepeatEvent(1000, s, &tick);
    } else if (!app->IsMatchBegun()) {
        countdownText_->SetText("比赛倒计时:0时0分0秒");
        ShowWidget(countdownText_);
    }
}

// The remaining time lives in the match state record and not in a member, so each call takes one
// second off it. Call this once per second only; an extra call makes the countdown run fast.
void CGameFrameScene::TickMatchCountdown()
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    int32_t s = WordAt(&app->MatchState(), kSecondsLeftAt);
    if (app->IsMatchBegun() || app->IsMatchOver() || s <= 0) {
        StopMatchCountdown();
        return;
    }
    if (!countdownText_)
        return;
    --s;
    // Written back so that the next tick, or a restart through StartMatchCountdown, continues from
    // here.
    SetWordAt(&app->MatchState(), kSecondsLeftAt, s);
    // With 90061 seconds left this gives 1 day, 1 hour, 1 minute and 1 second. Leading zero units
    // are dropped but inner ones are kept: 3600 reads 1小时0分0秒 and 59 reads just 59秒.
    const int days = s / 86400, hours = s % 86400 / 3600, minutes = s % 86400 % 3600 / 60, seconds = s % 60;
    std::string text = "比赛倒计时:";
    char part[32];
    if (days > 0) {
        std::snprintf(part, sizeof(part), "%d天", days);
        text += part;
    }
    if (hours > 0 || days > 0) {
        std::snprintf(part, sizeof(part), "%d小时", hours);
        text += part;
    }
    if (minutes > 0 || days > 0 || hours > 0) {
        std::snprintf(part, sizeof(part), "%d分", minutes);
        text += part;
    }
    std::snprintf(part, sizeof(part), "%d秒", seconds);
    text += part;
    countdownText_->SetText(text.c_str());
    ShowWidget(countdownText_);
    // In the last minute giving up is no longer offered.
    if (s <= 60)
        HideWidget(giveUpButton_);
}

// Can be called at any time and more than once: clearing the handle makes a second call skip
// StopAction, and hiding accepts a null text.
void CGameFrameScene::StopMatchCountdown()
{
    if (countdownTimer_) {
        StopAction(countdownTimer_);
        countdownTimer_ = 0;
    }
    HideWidget(countdownText_);
}

// ---- begin, washout and tables left ------------------------------------------------------------

void CGameFrameScene::ShowCentreAnimation(const char* picture)
{
    LmFrameInfo frames{};
    GetResFrame(&frames, picture, 0);
    if (centreAnimation_) {
        centreAnimation_->SetFrames(&frames, 1);
        // The fade at match begin leaves the object at alpha 0, so without this the next animation
        // would play invisibly.
        centreAnimation_->SetAlpha(1.0);
    } else {
        centreAnimation_ = CreateAnimation(&frames);
        if (!centreAnimation_)
            return;
        centreAnimation_->SetTopLayer();
        centreAnimation_->SetDepth(kCentreDepth);
    }
    host::RECT r;
    GetMainGameRect(&r);
    centreAnimation_->SetPos(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 3);
    ShowWidget(centreAnimation_);
    // A still picture has no length: played "once" it would never end and hold up the begin.
    if (centreAnimation_->GetTotalDelay() > 0)
        PlayFrames(centreAnimation_, 0, 1, 0, 0, nullptr);
}

void CGameFrameScene::HideCentreAnimation()
{
    if (!centreAnimation_)
        return;
    StopActionsOfObject(centreAnimation_->GetId());
    centreAnimation_->SetAlpha(1.0);
    HideWidget(centreAnimation_);
}

// Runs the opening as a group of three steps: play the begin animation, fade it out, then show the
// waiting animation. The end of the fade raises kEvMatchBeginFaded, and only then does
// OnMatchEvent send the check-in to the server.
void CGameFrameScene::OnMatchBegin(const void* /*body*/)
{
    if (!waitAnimation_)
        return;
    host::SetForegroundWindow(MainWindow());
    Deliver(subSystem_, kEvMatchBeginToSide, 0);
    HideSignUpWidgets();
    LmFrameInfo frames{};
    GetResFrame(&frames, "animation_WaitArrangeTable", 0);
    waitAnimation_->SetFrames(&frames, 1);
    // The endless loop is started before BeginGroup on purpose: inside the group it would never
    // finish and the next step would not come. It runs hidden until the last step shows it.
    PlayFrames(waitAnimation_, 0, -1, 0, 0, nullptr);
    HideWidget(waitAnimation_);
    HideWidget(tablesLeftText_);
    PlaySound("Snd_GameStart", 1, nullptr);
    matchBeginGroup_ = BeginGroup();
    ShowCentreAnimation("animation_MatchBegin");
    NextGroup();
    LmEvent faded;
    MakeEvent(faded, GetId(), kEvMatchBeginFaded, 0, 0);
    // From alpha 1.0 in steps of 0.02 the fade takes 50 steps to reach 0.
    if (centreAnimation_)
        FadeTo(centreAnimation_, -0.02, 0.0, 30, &faded);
    NextGroup();
    ShowLater(waitAnimation_, 1, nullptr);
    EndGroup();
}

void CGameFrameScene::ShowWashoutRound()
{
    CGameFrameApp* app = GetFrameApp();
    // The round text has the same centre as the waiting animation, so that has to be cleared away
    // before the text is shown.
    HideMatchWaitWidgets();
    HideCentreAnimation();
    const int32_t round = app ? WordAt(&app->ChairHead(), kWashoutRoundAt) : 0;
    if (washoutText_ && round > 0) {
        char text[64];
        std::snprintf(text, sizeof(text), "定局淘汰第%d轮", round);
        washoutText_->SetText(text);
        ShowWidget(washoutText_);
        LmEvent hide;
        // This event goes to the text object itself and not to the scene, so the text hides after
        // 2 seconds without a case in OnMatchEvent.
        MakeEvent(hide, washoutText_->GetId(), kLmEvHide, 0, 0);
        DelayEvent(2000, &hide);
    }
    Deliver(mainGame_, kEvArrangeTable, 0);
    LmEvent delay;
    MakeEvent(delay, GetId(), kEvWashoutDelay, 0, 0);
    // The acknowledgement is held back 15 seconds. OnWashoutDelayElapsed then asks again whether a
    // game is running, since that can have changed in the meantime, and sends nothing if not.
    DelayEvent(15000, &delay);
}

void CGameFrameScene::OnWashoutDelayElapsed()
{
    CGameFrameApp* app = GetFrameApp();
    if (!app || !app->IsGameRunning())
        return;
    if (CGameConnection* connection = app->GetConnection())
        connection->SendMatchRoundAck();
}

// Reads the body by offset: the word at 16 chooses how the text at 28 is used, 20 is the number of
// tables still playing and 24 the number promoted. A nonzero word at 16 makes the text a picture
// name for the waiting animation; otherwise a text that is not empty goes to the chat.
void CGameFrameScene::ShowTablesLeft(const void* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!waitAnimation_ || !body || !app || app->IsMatchOver())
        return;
    const std::string name = FieldText(body, 28, notifybody::kTextField);
    if (WordAt(body, 16) != 0) {
        StopActionsOfObject(waitAnimation_->GetId());
        LmFrameInfo frames{};
        GetResFrame(&frames, name.c_str(), 0);
        waitAnimation_->SetFrames(&frames, 1);
        host::RECT r;
        GetMainGameRect(&r);
        waitAnimation_->SetPos(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2);
        ShowWidget(waitAnimation_);
        PlayFrames(waitAnimation_, 0, -1, 0, 0, nullptr);
    } else if (!name.empty()) {
        app->AddChatText((" <z=qz系统通知><c=255> " + name).c_str());
    }
    const int32_t tables = WordAt(body, 20), promoted = WordAt(body, 24);
    // With 3 tables and 0 promoted the line reads 还有3桌游戏中; with 2 promoted, 前2名晋级 is added. Below
    // 1 table the line is left as it was.
    if (tables >= 1 && tablesLeftText_) {
        char text[96];
        if (promoted < 1)
            std::snprintf(text, sizeof(text), "还有%d桌游戏中", tables);
        else
            std::snprintf(text, sizeof(text), " 还有%d桌游戏中，前%d名晋级", tables, promoted);
        tablesLeftText_->SetText(text);
        ShowWidget(tablesLeftText_);
    }
}

// ---- end and result ----------------------------------------------------------------------------

void CGameFrameScene::QueueMatchEnd(const void* body)
{
    // A begin sequence still running must be stopped, or its later steps would show the waiting
    // animation over the end of the match and send a check-in. OnMatchEvent clears the handle once
    // the sequence has finished by itself.
    if (matchBeginGroup_) {
        StopActionsOfTree(matchBeginGroup_);
        matchBeginGroup_ = 0;
    }
    if (eventQueue_ && body)
        eventQueue_->Enqueue(GetId(), kEvMatchEndQueued, body, 40);
}

void CGameFrameScene::QueueMatchResult(const void* body)
{
    if (eventQueue_ && body)
        eventQueue_->Enqueue(GetId(), kEvMatchResultQueued, body, 224);
}

void CGameFrameScene::PlayMatchEnd(const void* /*body*/)
{
    HideMatchWaitWidgets();
    // Also resets what is left of the begin animation, as the end animation uses the same object.
    HideCentreAnimation();
    PlaySound("Snd_GameWin", 1, nullptr);
    ShowCentreAnimation("animation_MatchEnd");
}

// Creates the dialog and its parts once, all hidden; ShowMatchResult fills and places them each
// time. If the canvas fails, nothing else is made. If a part fails, its pointer stays null and the
// dialog is shown without it.
void CGameFrameScene::BuildResultDialog()
{
    LmFrameInfo picture{};
    GetResFrame(&picture, "MatchResultDlg", 0);
    resultDialog_ = CreateCanvas(picture.width, picture.height, kLmNoColourKey);
    if (!resultDialog_)
        return;
    resultDialog_->DrawFrame(&picture, 0, 0, picture.width, picture.height, 0, 1.0);
    resultDialog_->SetTopLayer();
    resultDialog_->EnableDrag(1);
    resultDialog_->Hide();

    rankNumber_ = new CLmNumber;
    AddObject(rankNumber_);
    if (rankNumber_->IsRegistered()) {
        rankNumber_->LoadDigits("digit_MatchRank", 2);
        LmFrameInfo glyph{};
        GetResFrame(&glyph, "char_第", 0);
        // The two characters get pictures of their own beside the digits, so that a string such as
        // 第3名 can be drawn in one call. The number object stays hidden, since it only serves to
        // draw onto the dialog's canvas.
        rankNumber_->SetGlyph("第", &glyph);
        GetResFrame(&glyph, "char_名", 0);
        rankNumber_->SetGlyph("名", &glyph);
        rankNumber_->Hide();
    } else {
        delete rankNumber_;
        rankNumber_ = nullptr;
    }

    resultText_ = new CLmRichText;
    AddObject(resultText_);
    if (resultText_->IsRegistered()) {
        resultText_->Create(220, 100, 1033, 512);
        resultText_->SetFrameColor(kTransparentKey);
        resultText_->SetMaxFontSize(30);
        resultText_->SetFontSize(12);
        resultText_->SetTextColor(0xFFFFFF);
        resultText_->SetPos(resultDialog_->GetLeft() + 140, resultDialog_->GetTop() + 140);
        resultText_->SetDepth(resultDialog_->GetDepth() + 0.01);
        resultDialog_->AttachChild(resultText_, kDialogChildMask);
    } else {
        delete resultText_;
        resultText_ = nullptr;
    }

    // The buttons are made once; each showing picks award or exchange.
    auto dialogButton = [this](const char* name, int32_t eventId) {
        CLmButton* button = MakeMatchButton(name, eventId);
        if (button) {
            button->SetDepth(resultDialog_->GetDepth() + 0.02);
            resultDialog_->AttachChild(button, kDialogChildMask);
        }
        return button;
    };
    resultClose_ = dialogButton("btn_redcrossEx", kEvCloseClient);
    exchangeButton_ = dialogButton("btn_ExChange", kEvOpenExchange);
    awardButton_ = dialogButton("btn_Award", kEvOpenAward);
}

// Takes the queued result record, updates the rank list and the player's chair record from it, and
// then draws the dialog. The record belongs to the caller and is freed after this returns, so
// whatever is needed later has to be copied.
void CGameFrameScene::ShowMatchResult(const void* record)
{
    CGameFrameApp* app = GetFrameApp();
    if (!record || !app)
        return;
    // Kept for OpenAwardPage, which reads the award id at offset 36 when the button is clicked.
    // Copied before the early returns below, so the kept record is the latest one even if the
    // dialog is already open.
    std::memcpy(lastMatchResult_, record, kMatchResultKept);
    HideMatchWaitWidgets();
    Deliver(mainGame_, kEvResultShowing, 0);
    if (resultDialog_ && resultDialog_->IsShown())
        return;

    const int32_t rank = WordAt(record, 20), awardId = WordAt(record, 36);
    RankList& ranks = app->Ranks();
    if (ranks.head.count > 0) {
        // The rank, and the number the list shows in its first column right after it.
        ranks.entries[0].rank = rank;
        SetWordAt(&ranks.entries[0], offsetof(RankEntry, rank) + 4, WordAt(record, 16));
    }
    // The player's new duan level and points (the chair record's words at 96 and 100).
    if (GameChairRecord* chair = app->FindChairRecord(WordAt(record, 12))) {
        SetWordAt(chair, offsetof(GameChairRecord, matchValue), WordAt(record, 180));
        SetWordAt(chair, offsetof(GameChairRecord, matchValue) + 4, WordAt(record, 184));
        chair->loginWord = WordAt(record, 188);
    }

    if (!resultDialog_)
        BuildResultDialog();
    if (!resultDialog_)
        return;
    LmFrameInfo picture{};
    GetResFrame(&picture, "MatchResultDlg", 0);
    // The canvas keeps what was drawn before, so the background is laid down anew; otherwise the
    // old face and rank would show through the new ones.
    resultDialog_->Clear();
    resultDialog_->DrawFrame(&picture, 0, 0, picture.width, picture.height, 0, 1.0);
    if (const GamePlayerRecord* own = app->FindPlayer(app->GetMyUserId())) {
        const std::string face = GetCharacterImage(WordAt(own, 76), 2);
        if (!face.empty()) {
            LmFrameInfo image{};
            GetResFrame(&image, face.c_str(), 0);
            resultDialog_->DrawFrame(&image, 15, 15, 48, 48, 0, 1.0);
        }
    }
    char line[200];
    if (rankNumber_) {
        std::snprintf(line, sizeof(line), "第%d名", rank);
        rankNumber_->DrawString(resultDialog_, 170, 30, line, 2);
    }
    if (resultText_) {
        resultText_->Clear();
        std::string text = "\r\n";
        if (awardId > 0) {
            // The award name is at most 136 bytes, so with its colour tag and line end it fits in
            // the 200 bytes of line.
            std::snprintf(line, sizeof(line), "  <c=%d>%s\r\n", 0xFFFF, FieldText(record, 44, 136).c_str());
            text += line;
        }
        // Zero amounts get no line. A result with no award, 500 silver, no tickets and 20 points
        // shows 银两 +500, a blank line and 段位分 +20.
        if (const int32_t silver = WordAt(record, 32)) {
            std::snprintf(line, sizeof(line), "  银两   +%d\r\n", silver);
            text += line;
        }
        if (const int32_t tickets = WordAt(record, 28)) {
            std::snprintf(line, sizeof(line), "  奖券   +%d\r\n", tickets);
            text += line;
        }
        text += "\r\n";
        if (const int32_t points = WordAt(record, 24); points > 0) {
            std::snprintf(line, sizeof(line), "  <c=%d>段位分   +%d", 0xFFFF00, points);
            text += line;
        }
        resultText_->AppendText(text.c_str());
    }
    host::RECT r;
    GetMainGameRect(&r);
    resultDialog_->SetPos(r.left + (r.right - r.left) / 2, r.top + 3 * (r.bottom - r.top) / 5);
    resultDialog_->SetDepth(kDialogDepth);
    ShowWidget(resultDialog_);

    if (resultClose_) {
        resultClose_->SetPos(resultDialog_->GetRight() - 20, resultDialog_->GetTop() + 20);
        resultClose_->SetDepth(kDialogDepth + 0.02);
        ShowWidget(resultClose_);
    }
    // Both buttons take the same place, so one must be hidden before the other is shown: an award
    // id of 1 or more offers the award page, anything lower the exchange page.
    CLmButton* shown = awardId < 1 ? exchangeButton_ : awardButton_;
    HideWidget(awardId < 1 ? awardButton_ : exchangeButton_);
    if (shown) {
        shown->SetPos(resultDialog_->GetX(), resultDialog_->GetBottom() - shown->GetHeight() / 2 - 10);
        shown->SetDepth(kDialogDepth + 0.02);
        ShowWidget(shown);
    }

    if (!dimLayer_) {
        dimLayer_ = CreateCanvas(r.right - r.left, r.bottom - r.top, 0);
        if (dimLayer_) {
            dimLayer_->SetAlpha(0.7);
            dimLayer_->SetTopLayer();
            dimLayer_->Enable(1);
        }
    }
    if (dimLayer_) {
        dimLayer_->SetPos(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2);
        dimLayer_->SetDepth(kDimDepth);
        ShowWidget(dimLayer_);
    }
    // Sorting has to follow the change to the first entry's rank above, and the refresh has to
    // follow the sorting, so that the panels show the new order. The main game is told last, when
    // everything is in place.
    app->SortRankList();
    RefreshShownDetails();
    Deliver(mainGame_, kEvResultShown, 0);
}

void CGameFrameScene::HideMatchResult()
{
    HideWidget(resultDialog_);
    HideWidget(dimLayer_);
}

void CGameFrameScene::OpenAwardPage()
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    // The fixed part is 16 characters and an int needs at most 11, so 48 bytes always suffice.
    char query[48];
    std::snprintf(query, sizeof(query), "&act=lj&awardid=%d", WordAt(lastMatchResult_, 36));
    app->OpenPageInHall(app->GetActivityUrl() + query, 1);
}

void CGameFrameScene::OpenExchangePage()
{
    if (CGameFrameApp* app = GetFrameApp())
        app->OpenPageInHall(app->GetActivityUrl() + "&act=dj", 1);
}

// ---- system board ------------------------------------------------------------------------------

void CGameFrameScene::ShowSystemBoardText(const char* text, uint32_t colour, int size)
{
    if (!text)
        return;
    LmFrameInfo picture{};
    GetResFrame(&picture, "bit_systemboard", 0);
    // Without its picture there is no size to create the canvas with, so the message is dropped
    // and no sound is played.
    if (!picture.image)
        return;
    if (!systemBoard_) {
        systemBoard_ = CreateCanvas(picture.width, picture.height, kLmNoColourKey);
        if (!systemBoard_)
            return;
        systemBoard_->SetTopLayer();
        systemBoard_->EnableDrag(1);
        systemBoard_->SetMargins(20, 20);
        auto* ok = new CLmButton;
        AddObject(ok);
        if (ok->IsRegistered()) {
            LmFrameInfo frames{};
            GetResFrame(&frames, "btn_gameset_ok", 0);
            LmEvent hide;
            // The click is addressed to the board itself, which hides without the scene taking
            // part. No pointer to this button is kept; after creation it is tied to the board only
            // as its child.
            MakeEvent(hide, systemBoard_->GetId(), kLmEvHide, 0, 0);
            ok->Create(&frames, &hide, 0, LM_OBJ_PIXEL_HIT);
            ok->SetPos(systemBoard_->GetLeft() + 135, systemBoard_->GetTop() + 163);
            ok->SetDepth(systemBoard_->GetDepth() + 0.1);
            systemBoard_->AttachChild(ok, kDialogChildMask);
        } else {
            delete ok;
        }
    }
    systemBoard_->SetFont(size < 1 ? 1 : size, 400, "宋体");
    systemBoard_->SetTextColor(colour, 1.0);
    // Line spacing is a quarter of the font size: 4 for size 16.
    systemBoard_->SetSpacing(0, size / 4);
    // The board is reused for each message, so the old text is wiped and the background drawn
    // before the new lines go on top.
    systemBoard_->Clear();
    systemBoard_->DrawFrame(&picture, 0, 0, picture.width, picture.height, 0, 1.0);
    systemBoard_->DrawTextLines(text, 50);
    host::RECT r;
    GetMainGameRect(&r);
    systemBoard_->SetPos(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 3);
    ShowWidget(systemBoard_);
    PlaySound("snd_dang", 1, nullptr);
}

// ---- events ------------------------------------------------------------------------------------

int CGameFrameScene::OnMatchEvent(LmEvent* event)
{
    if (!event)
        return 0;
    switch (event->eventId) {
    case kEvSignUp:
    case kEvGiveUp: {
        CLmButton* button = event->eventId == kEvSignUp ? signUpButton_ : giveUpButton_;
        if (event->p1 == kReenable) {
            if (button)
                button->SetEnabled(1);
        } else if (event->eventId == kEvSignUp) {
            OnSignUpClicked();
        } else {
            OnGiveUpClicked();
        }
        return 1;
    }
    case kEvCountdownTick:
        TickMatchCountdown();
        return 1;
    case kEvMatchBeginFaded: {
        // The group has ended: a later match end must not stop a handle that may be reused.
        matchBeginGroup_ = 0;
        CGameFrameApp* app = GetFrameApp();
        if (CGameConnection* connection = app ? app->GetConnection() : nullptr)
            connection->SendMatchCheckIn();
        return 1;
    }
    case kEvWashoutDelay:
        OnWashoutDelayElapsed();
        return 1;
    case kEvMatchEndQueued:
    case kEvMatchResultQueued: {
        // For the two queued events p1 holds a pointer to a memory block which this case owns. It
        // is freed below after the handler has run, so PlayMatchEnd and ShowMatchResult must not
        // keep the pointer.
        void* copy = reinterpret_cast<void*>(event->p1);
        if (eventQueue_)
            eventQueue_->FireNext();
        if (copy) {
            if (event->eventId == kEvMatchEndQueued)
                PlayMatchEnd(copy);
            else
                ShowMatchResult(copy);
        }
        LmFreeEventBlock(copy);
        return 1;
    }
    case kEvOpenAward:
        OpenAwardPage();
        return 1;
    case kEvOpenExchange:
        OpenExchangePage();
        return 1;
    default:
        return 0;
    }
}
