// The handlers of match mode: chairs and ranks, the match's course on the frame scene, the
// sign-up board, and the end of the match at this client.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameNotifySink.h"
#include "frame/core/MainGameBase.h"
#include "frame/core/NotifyBody.h"
#include "host/Gbk.h"
#include "util/KvxLog.h"

using notifybody::SendEvent;
using notifybody::Word;

namespace {

// The three handlers that show a text through BoardText share this colour and size.
constexpr uint32_t kBoardColour = 0xFFFFFF;
constexpr int kBoardTextSize = 16;

// Null stands both for no application and for no scene yet, so callers need one check before they
// use the result.
CFrameSceneBase* Scene()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? app->GetFrameScene() : nullptr;
}

// The texts start at different offsets, so each caller passes its own: +16 for the two failures,
// +24 for the plain board text.
void BoardText(const uint8_t* body, std::size_t at, const char* fallback)
{
    CFrameSceneBase* scene = Scene();
    if (!scene)
        return;
    std::string text = notifybody::Text(body, at);
    // The fallback replaces only an empty text. With a null fallback an empty text is still passed
    // on to the board.
    if (text.empty() && fallback)
        text = fallback;
    scene->ShowSystemBoardText(text.c_str(), kBoardColour, kBoardTextSize);
}

// The offset of the first '|' that is a character of its own (a double-byte character's trail
// may be '|'), or npos.
std::size_t FindBar(std::string_view text)
{
    // Stepping by whole characters keeps the search in line with the text. For the bytes 81 7C 7C
    // the first two are one character, so pos goes from 0 to 2 and 2 is returned, not 1.
    for (std::size_t pos = 0; pos < text.size(); pos += host::GbkCharLength(text, pos)) {
        if (text[pos] == '|')
            return pos;
    }
    return std::string_view::npos;
}

}  // namespace

// SetMatchChairs must accept the body first; if it refuses, no washout round is shown and the game
// isn't marked as running. A missing scene skips only the display.
void CGameNotifySink::OnMatchChairs(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app || !app->SetMatchChairs(body, BodyLength()))
        return;
    if (CFrameSceneBase* scene = app->GetFrameScene())
        scene->ShowWashoutRound();
    app->SetGameRunning();
}

void CGameNotifySink::OnMatchRankList(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    const int32_t n = Word(body, 4);
    // A negative count is taken as 0 here, because converting it to size_t would give a huge
    // number. The check below then refuses it by its own value.
    const std::size_t size =
        sizeof(RankListHead) + sizeof(RankEntry) * static_cast<std::size_t>(n < 0 ? 0 : n);
    // The count must fit both the fixed entries array and the length that was really delivered.
    // The copy the handlers read may be padded with zeros, so without the last test padding could
    // pass for rank entries.
    if (n < 0 || n > kMaxRankEntries || size > static_cast<std::size_t>(BodyLength())) {
        KvxLog("rank list: %d entries in %d bytes refused", n, BodyLength());
        return;
    }
    // The head and exactly n entries are overwritten. Entries past n keep their old contents, so
    // readers must go by the count.
    RankList& ranks = app->Ranks();
    std::memcpy(&ranks, body, size);
    // Entries are matched to chairs by user id, not by position. A ranked player without a chair
    // record here stays in the list and changes nothing else.
    for (int32_t i = 0; i < n; ++i) {
        const RankEntry& entry = ranks.entries[i];
        if (GameChairRecord* chair = app->FindChairRecord(entry.userId)) {
            chair->rank = entry.rank;
            chair->score = entry.score;
            chair->silver = entry.silver;
        }
    }
    app->SortRankList();
}

void CGameNotifySink::OnMatchBegun(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    // The state is set before the scene is told, and also when there is no scene, so code that the
    // scene runs already finds the match begun.
    app->MatchState().state = kMatchStateBegun;
    if (CFrameSceneBase* scene = app->GetFrameScene())
        scene->OnMatchBegin(body);
}

void CGameNotifySink::OnMatchEnded(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    // The match is marked over before the side bar is asked to refresh its list. That event
    // carries 0 instead of the body, and the scene queues the end last.
    app->MatchState().state = kMatchStateOver;
    SendEvent(app->GetSubSystem(), kFrEvMatchListRefresh, 0);
    if (CFrameSceneBase* scene = app->GetFrameScene())
        scene->QueueMatchEnd(body);
}

void CGameNotifySink::OnMatchResult(const uint8_t* body)
{
    if (CFrameSceneBase* scene = Scene())
        scene->QueueMatchResult(body);
}

void CGameNotifySink::OnMatchTablesLeft(const uint8_t* body)
{
    if (CFrameSceneBase* scene = Scene())
        scene->ShowTablesLeft(body);
}

void CGameNotifySink::OnMatchPlayerDetails(const uint8_t* body)
{
    if (CFrameSceneBase* scene = Scene())
        scene->ShowMatchDetailsBesideList(body);
}

// The delivered length goes along with the body, so the scene can tell delivered bytes from the
// zeros that may follow them.
void CGameNotifySink::OnMatchCancelled(const uint8_t* body)
{
    if (CFrameSceneBase* scene = Scene())
        scene->ShowSystemCancelled(body, BodyLength());
}

void CGameNotifySink::OnSignUpSucceeded(const uint8_t* /*body*/)
{
    if (CFrameSceneBase* scene = Scene())
        scene->ShowSignUpSucceeded();
}

void CGameNotifySink::OnWithdrawn(const uint8_t* /*body*/)
{
    if (CFrameSceneBase* scene = Scene())
        scene->ShowWithdrawn();
}

void CGameNotifySink::OnSignUpFailed(const uint8_t* body)
{
    BoardText(body, 16, "报名失败,请重试!");
}

void CGameNotifySink::OnWithdrawFailed(const uint8_t* body)
{
    BoardText(body, 16, "退赛失败,请重试!");
}

void CGameNotifySink::OnMatchBoardText(const uint8_t* body)
{
    BoardText(body, 24, nullptr);
}

// The number at +8 is put into the line as the count of players who advance: 16 there gives
// "前16名晋级者". The line goes to the chat only, and no match state changes.
void CGameNotifySink::OnEliminationFull(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    char line[256];
    std::snprintf(
        line, sizeof(line),
        " <z=qz系统通知><c=255,s=240> 出局人数已满，本局结束后将等待其他桌结束确定前%d名晋级者。\r\n",
        Word(body, 8));
    app->AddChatText(line);
}

void CGameNotifySink::OnRoundTimeout()
{
    if (CGameFrameApp* app = GetFrameApp())
        app->AddChatText(" <z=qz系统通知>#r 游戏超时，本局结束!\r\n");
}

void CGameNotifySink::OnMatchListUpdate(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    // The sign-up count travels as a value, as the scene's login sends it.
    const intptr_t count = Word(body, 0);
    // p1 is the number itself, so 37 sign-ups arrive as p1 = 37. A receiver of this event must not
    // treat p1 as a pointer to a body.
    SendEvent(app->GetMainGame(), kFrEvSignUpCount, count);
    SendEvent(app->GetSubSystem(), kFrEvSignUpCount, count);
}

// The connection is closed before the notice is shown. The text at +32 may have two parts split by
// a bar: "A|B" gives first "A" and second "B", while a text without a bar goes whole into the
// second part and leaves the first empty.
void CGameNotifySink::OnMatchOver(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    app->CloseConnection();
    const std::string text = notifybody::Text(body, 32);
    const std::size_t bar = FindBar(text);
    const std::string first = bar == std::string::npos ? std::string() : text.substr(0, bar);
    // Only the first bar splits, so "A|B|C" leaves "B|C" as the second part.
    const std::string second = bar == std::string::npos ? text : text.substr(bar + 1);
    app->ShowTableNoticeEx(first.c_str(), second.c_str(), 1, 60, 1, "", "查看成绩", "退出");
}
