// The handlers that end the table's game with a notice, the idle warning and the server's
// message box.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/objects/LumetraWnd.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameNotifySink.h"
#include "frame/core/NotifyBody.h"
#include "host/MessageBox.h"
#include "util/KvxLog.h"

using notifybody::ShowNotice;
using notifybody::Word;

namespace {

// The body has room for eight start times from +28, and the end times begin at +60 = 28 + 4 * 8. A
// larger limit would read end times as starts.
constexpr int kMaxOpenPeriods = 8;

// A notice naming the player of the user id at +0.
void NoticeWithName(const uint8_t* body, const char* format)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    char text[256];
    // The format must take exactly one %s, as the name is the only argument. snprintf cuts a long
    // result to 255 bytes and still terminates it.
    std::snprintf(text, sizeof(text), format, app->GetPlayerName(Word(body, 0)).c_str());
    ShowNotice(app, text, 5);
}

}  // namespace

void CGameNotifySink::OnGameEndedUnseated(const uint8_t* /*body*/)
{
    if (CGameFrameApp* app = GetFrameApp())
        ShowNotice(app, "有玩家未入座，游戏结束。", 5);
}

void CGameNotifySink::OnGameEndedNoSilver(const uint8_t* body)
{
    NoticeWithName(body, "%s的银子不够了，这一桌游戏结束。");
}

void CGameNotifySink::OnGameEndedNoScore(const uint8_t* body)
{
    NoticeWithName(body, "%s的积分不够了，这一桌游戏结束。");
}

void CGameNotifySink::OnGameEndedScoreTooHigh(const uint8_t* body)
{
    NoticeWithName(body, "%s的积分超出限制，这一桌游戏结束。");
}

// The player's id is at +0 and the round limit at +12. NoticeWithName can't be used here because
// the format takes a number besides the name.
void CGameNotifySink::OnGameEndedPlayerRoundLimit(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    char text[256];
    std::snprintf(text, sizeof(text), "%s的总局数超出限制(%d局)，这一桌游戏结束。",
                  app->GetPlayerName(Word(body, 0)).c_str(), Word(body, 12));
    ShowNotice(app, text, 30);
}

// The limit belongs to the table, so no player is looked up; it is read from +8, not from +12 as
// for a single player's limit.
void CGameNotifySink::OnGameEndedTableRoundLimit(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    char text[128];
    std::snprintf(text, sizeof(text), "这一桌的局数超出限制(%d局)，游戏结束。", Word(body, 8));
    ShowNotice(app, text, 30);
}

void CGameNotifySink::OnOutsideOpenHours(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    const int32_t n = Word(body, 8);
    // The count is checked before it is used as an index. At the limit of 8 the last end time is
    // read at +88; a refused count is logged and no notice is shown.
    if (n < 0 || n > kMaxOpenPeriods) {
        KvxLog("opening hours: %d periods refused", n);
        return;
    }
    std::string text = "已超出限定时间，不能继续游戏。";
    // With no periods the notice consists of the first sentence alone, without the heading of an
    // empty list.
    if (n > 0)
        text += "下列时间段开放：\r\n\r\n";
    for (int32_t i = 0; i < n; ++i) {
        const int32_t start = Word(body, 28 + 4 * static_cast<std::size_t>(i));
        const int32_t end = Word(body, 60 + 4 * static_cast<std::size_t>(i));
        char line[96];
        // Times are decimal numbers with the hour in the hundreds: 930 gives "9点30分" and 1405
        // gives "14点05分". The two-digit minutes keep 1405 from reading as 14点5分.
        std::snprintf(line, sizeof(line), "%d点%02d分 ~ %d点%02d分\r\n", start / 100, start % 100, end / 100,
                      end % 100);
        text += line;
    }
    ShowNotice(app, text.c_str(), 60);
}

void CGameNotifySink::OnGameEndedWithText(const uint8_t* body)
{
    if (CGameFrameApp* app = GetFrameApp())
        ShowNotice(app, notifybody::Text(body, 8).c_str(), 60);
}

// The warning applies only to a seated player whose user id (+0) and chair (+4) both match this
// client. An onlooker, or a player who has changed chairs since, sees nothing. The round count is
// at +8.
void CGameNotifySink::OnIdleWarning(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app || app->IsLookOn() || Word(body, 0) != app->GetMyUserId() || Word(body, 4) != app->GetMyChair())
        return;
    char text[160];
    std::snprintf(text, sizeof(text), "您已经连续%d局未参与本桌游戏了，请您换张桌子！", Word(body, 8));
    ShowNotice(app, text, 5);
}

void CGameNotifySink::OnServerMessageBox(const uint8_t* body)
{
    // With no application or no main window the text is dropped, as there is no owner for the box.
    CGameFrameApp* app = GetFrameApp();
    CLumetraWnd* window = app ? app->GetMainWindow() : nullptr;
    if (!window)
        return;
    // The whole body is the text; the copy has a NUL after it.
    const std::string text(
        reinterpret_cast<const char*>(body),
        strnlen(reinterpret_cast<const char*>(body), static_cast<std::size_t>(BodyLength())));
    // The text ends at its first NUL or at the delivered length, whichever comes first. An empty
    // body still opens a box, with an empty text.
    host::MessageBox(window->GetSafeHwnd(), text.c_str(), nullptr, host::MB_OK);
}
