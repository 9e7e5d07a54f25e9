// The handlers of chat, calls and quit answers, the hall's word, the room notice, and the
// server's texts for the side bar and the table area.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/objects/LmRichText.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/core/GameDataBase.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameNotifySink.h"
#include "frame/core/MainGameBase.h"
#include "frame/core/NotifyBody.h"

using notifybody::AsP1;
using notifybody::SendEvent;
using notifybody::Word;

namespace {

// Both colours go into the markup as decimal text, so 0x8000 appears as <c=32768> and 0x2C5858 as
// <c=2906200>.
constexpr int kCallColour = 0x8000;
constexpr int kQuitAnswerColour = 0x2C5858;

// An event to the table area, then to the side bar.
void SendToTableThenSide(const uint8_t* body, int32_t eventId)
{
    // Without the application object neither event is sent. Both receivers get the same body as
    // p1, so what the table area does with the event comes before the side bar sees it.
    if (CGameFrameApp* app = GetFrameApp()) {
        SendEvent(app->GetMainGame(), eventId, AsP1(body));
        SendEvent(app->GetSubSystem(), eventId, AsP1(body));
    }
}

}  // namespace

// The caller's user id is at +0 and the called player's at +16. Each client adds the line to its
// chat, but only the called player's client goes on to play the sound.
void CGameNotifySink::OnPlayerCalled(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    // Names are the players' own text: the chat line's markup must not read them.
    const std::string caller = LmEscapeMarkup(app->GetPlayerFullName(Word(body, 0)));
    const std::string called = LmEscapeMarkup(app->GetPlayerFullName(Word(body, 16)));
    // The colour tag stands after the caller's name, so it applies from the called player's name
    // on. The tag is built here from unescaped text; only the names pass through LmEscapeMarkup.
    const std::string line = " " + caller + "呼叫 <c=" + std::to_string(kCallColour) + ">" + called + "\n";
    app->AddChatText(line.c_str());
    if (Word(body, 16) == app->GetMyUserId()) {
        if (CFrameSceneBase* scene = app->GetFrameScene())
            scene->PlaySound("SndAhoo", 1, nullptr);
    }
}

void CGameNotifySink::OnChatMessage(const uint8_t* body)
{
    if (CGameFrameApp* app = GetFrameApp())
        SendEvent(app->GetSubSystem(), kFrEvPlayerChat, AsP1(body));
}

void CGameNotifySink::OnTableChat(const uint8_t* body)
{
    if (CGameFrameApp* app = GetFrameApp())
        SendEvent(app->GetSubSystem(), kFrEvChatEcho, AsP1(body));
}

// Only the frame scene takes the request. The answers to it come back separately, through
// OnQuitAnswer.
void CGameNotifySink::OnQuitRequest(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (CFrameSceneBase* scene = app ? app->GetFrameScene() : nullptr)
        scene->ShowQuitRequest(body);
}

// +0 is the user who answered, +16 the user who asked to quit, and +20 the answer, where any value
// but 0 means agreed. With +20 = 0 the line reads "A拒绝B的退出请求" and the request tick is cleared as
// well.
void CGameNotifySink::OnQuitAnswer(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    const bool agreed = Word(body, 20) != 0;
    const std::string line = " <c=" + std::to_string(kQuitAnswerColour) + ">" +
                             LmEscapeMarkup(app->GetPlayerName(Word(body, 0))) + (agreed ? "答应" : "拒绝") +
                             LmEscapeMarkup(app->GetPlayerName(Word(body, 16))) + "的退出请求 \r\n";
    app->AddChatText(line.c_str());
    // Any refusal lets the own request be asked again, whoever asked.
    if (!agreed) {
        if (CGameDataBase* data = app->GetGameData())
            data->quitRequestTick = 0;
    }
}

// The hall gets the word at +0 as a plain value, so nothing in the posted message refers to the
// body.
void CGameNotifySink::OnHallMessage(const uint8_t* body)
{
    if (CGameFrameApp* app = GetFrameApp())
        app->PostToHall(kHallMsgNotification, Word(body, 0));
}

// Keeps the notice text from +32 in the application's buffer and then gives the side bar a copy of
// its own, which doesn't depend on the body or that buffer.
void CGameNotifySink::OnRoomNotice(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    const std::string text = notifybody::Text(body, 32);
    char* notice = app->RoomNotice();
    // The whole field is cleared first because the copy below brings no NUL. The zeros end a text
    // shorter than the field and remove what is left of a longer earlier notice.
    std::memset(notice, 0, notifybody::kTextField);
    std::memcpy(notice, text.data(), text.size());
    // The block is allocated only when there is a side bar, since the receiver is the one that
    // frees it; with no receiver it would leak.
    if (CLmObject* side = app->GetSubSystem()) {
        // The side bar frees the copy (LmFreeEventBlock).
        char* copy = static_cast<char*>(LmAllocEventBlock(text.size() + 1));
        // The extra byte is the text's NUL, so a notice of 10 bytes takes a block of 11.
        std::memcpy(copy, text.c_str(), text.size() + 1);
        SendEvent(side, kFrEvRoomNoticeUrl, reinterpret_cast<intptr_t>(copy));
    }
}

void CGameNotifySink::OnAmuletUsed(const uint8_t* body)
{
    // Here the side bar comes first and the table area second, the reverse of SendToTableThenSide,
    // so that helper can't replace these two calls without changing the order.
    if (CGameFrameApp* app = GetFrameApp()) {
        SendEvent(app->GetSubSystem(), kFrEvAmuletUsed, AsP1(body));
        SendEvent(app->GetMainGame(), kFrEvAmuletUsed, AsP1(body));
    }
}

void CGameNotifySink::OnTableViewText(const uint8_t* body)
{
    if (CGameFrameApp* app = GetFrameApp())
        SendEvent(app->GetMainGame(), kFrEvTableViewText, AsP1(body));
}

void CGameNotifySink::OnLotteryState(const uint8_t* body)
{
    SendToTableThenSide(body, kFrEvLotteryState);
}

void CGameNotifySink::OnLotteryStateEx(const uint8_t* body)
{
    SendToTableThenSide(body, kFrEvLotteryStateEx);
}

void CGameNotifySink::OnLotteryDraw(const uint8_t* body)
{
    SendToTableThenSide(body, kFrEvLotteryDraw);
}

void CGameNotifySink::OnLotteryBroadcast(const uint8_t* body)
{
    SendToTableThenSide(body, kFrEvLotteryBroadcast);
}

void CGameNotifySink::OnServerText(const uint8_t* body)
{
    SendToTableThenSide(body, kFrEvServerText);
}

void CGameNotifySink::OnTaskAwardFailed(const uint8_t* body)
{
    SendToTableThenSide(body, kFrEvTaskAwardFailed);
}
