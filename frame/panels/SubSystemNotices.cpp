// The side bar: user and system notices, the welcome line's neighbours, the screenshot and the
// complaint page.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/objects/LmRichText.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/FrameUtil.h"
#include "frame/core/GameDataBase.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/ChatPanel.h"
#include "frame/panels/SubSystem.h"
#include "host/Clock.h"
#include "host/FolderLinks.h"
#include "host/Paths.h"
#include "host/Profile.h"
#include "util/KvxLog.h"

namespace {

constexpr const char* kSystemBadge = " <z=qz系统通知>";
constexpr int32_t kLookOnColour = 2906200;

// The attribute lets the compiler check the arguments against the format string. It sits on a
// separate prototype because GCC does not accept it in this position on a definition.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats in two passes: the first only measures, the second writes into a string of exactly that
// length. A format error or an empty result gives an empty string.
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy, taken beforehand.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

}  // namespace

// ---- user notices ------------------------------------------------------------------------------------
void CSubSystem::OnUserEntered(GamePlayerRecord* player)
{
    CGameFrameApp* app = App();
    if (!app || !player)
        return;
    const std::string name = LmEscapeMarkup(app->GetPlayerFullName(player->userId));
    if (app->IsRandomSeatRoom() && !app->IsLookOn())
        app->AddChatText(Format(" <c=%d>%s进入 \r\n", 255, name.c_str()).c_str());
    else
        app->AddChatText(Format(" <c=%d>%s进入第%d桌 \r\n", 255, name.c_str(), player->tableNo + 1).c_str());
    SendToPanel("AdvertBar", kFrEvRefreshAdvertBar, 0, 0);
}

// Takes the name and table number from the record first, because the record is zeroed before the
// method returns.
void CSubSystem::OnUserLeft(GamePlayerRecord* player)
{
    CGameFrameApp* app = App();
    if (!app || !player)
        return;
    const std::string name = LmEscapeMarkup(app->GetPlayerFullName(player->userId));
    if (app->IsRandomSeatRoom() && !app->IsLookOn())
        app->AddChatText(Format(" <c=%d>%s离开 \r\n", 255, name.c_str()).c_str());
    else
        app->AddChatText(Format(" <c=%d>%s离开第%d桌 \r\n", 255, name.c_str(), player->tableNo + 1).c_str());
    // This clears the caller's own record, not a copy. Whatever still needs userId or tableNo has
    // to come before this line.
    std::memset(player, 0, sizeof(GamePlayerRecord));
    // The round scores are cleared only when the advert bar exists, and before its refresh event,
    // which SendToPanel delivers at once.
    if (FindObjectByName("AdvertBar")) {
        app->ClearRoundScores();
        SendToPanel("AdvertBar", kFrEvRefreshAdvertBar, 0, 0);
    }
}

// Onlookers with the red-chat flag come in without a notice; OnUserLeftLookOn keeps silent about
// them in the same way.
void CSubSystem::OnUserEnteredLookOn(GamePlayerRecord* player)
{
    CGameFrameApp* app = App();
    if (!app || !player || app->HasRedChatFlag(player->userId))
        return;
    const std::string name = LmEscapeMarkup(app->GetPlayerFullName(player->userId));
    app->AddChatText(Format(" <c=%d>%s进入旁观 \r\n", kLookOnColour, name.c_str()).c_str());
}

void CSubSystem::OnUserLeftLookOn(GamePlayerRecord* player)
{
    CGameFrameApp* app = App();
    if (!app || !player)
        return;
    // The flag suppresses only the chat line. The event below goes out for flagged onlookers too,
    // so it must stay outside this block.
    if (!app->HasRedChatFlag(player->userId)) {
        const std::string name = LmEscapeMarkup(app->GetPlayerFullName(player->userId));
        app->AddChatText(Format(" <c=%d>%s退出旁观 \r\n", kLookOnColour, name.c_str()).c_str());
    }
    // The user list drops that onlooker's permission to see the cards.
    SendToPanel("UserListBar", kFrEvUserLeftLookOn, reinterpret_cast<intptr_t>(player), 0);
}

// The seat rule is the one in OnUserEntered: a player in a random-seat room is told only that the
// game starts, while others see their table number, counted from 1.
void CSubSystem::OnRandomTable()
{
    CGameFrameApp* app = App();
    if (!app)
        return;
    if (app->IsRandomSeatRoom() && !app->IsLookOn())
        app->AddChatText(" <c=255>随机分桌成功，游戏开始\r\n");
    else
        app->AddChatText(Format(" <c=255>您已经被随机分配到第%d桌\r\n", app->GetTableNo() + 1).c_str());
    if (FindObjectByName("AdvertBar")) {
        app->ClearRoundScores();
        SendToPanel("AdvertBar", kFrEvRefreshAdvertBar, 0, 0);
    }
}

// Unlike OnRandomTable, this names the new table in random-seat rooms as well.
void CSubSystem::OnTableChanged()
{
    CGameFrameApp* app = App();
    if (!app)
        return;
    app->AddChatText(Format(" <c=255>您已经被换到第%d桌\r\n", app->GetTableNo() + 1).c_str());
    if (FindObjectByName("AdvertBar")) {
        app->ClearRoundScores();
        SendToPanel("AdvertBar", kFrEvRefreshAdvertBar, 0, 0);
    }
}

// ---- system notices -------------------------------------------------------------------------------
void CSubSystem::ShowSafeBoxNotice(const uint8_t* record)
{
    CGameFrameApp* app = App();
    if (!app || !record)
        return;
    const int userId = Word(record, 0), amount = Word(record, 12), balance = Word(record, 16);
    const std::string name = LmEscapeMarkup(app->GetPlayerName(userId));
    const char* n = name.c_str();
    std::string line;
    switch (Word(record, 8)) {
    case 1:
        line =
            Format(" <z=qz系统通知> <c=255>%s<>从保险箱中取出<c=255>%d<>两银子, 现有<c=255>%d<>两银子 \r\n",
                   n, amount, balance);
        break;
    case 2:
        line = Format(" <z=qz系统通知> <c=255>%s<>存入<c=255>%d<>两银子到保险箱, 现有<c=255>%d<>两银子 \r\n",
                      n, amount, balance);
        break;
    // This kind reports only the amount; the balance read above is not shown.
    case 3:
        line =
            Format(" <z=qz系统通知> <c=255>%s<>领取了低保到%s, 共<c=255>%d<>两银子 \r\n", n, "游戏", amount);
        break;
    case 4:
        if (userId == app->GetMyUserId())
            line = Format(" <z=qz系统通知> 您领取了<c=255>%d<>两银子奖励到游戏, 现有<c=255>%d<>两银子 \r\n",
                          amount, balance);
        else
            line = Format(
                " <z=qz系统通知> <c=255>%s<>领取了<c=255>%d<>两银子奖励到游戏, 现有<c=255>%d<>两银子 \r\n", n,
                amount, balance);
        break;
    default:
        break;
    }
    if (!line.empty())
        app->AddChatText(line.c_str());
    // Reported only when positive and different from what the game data holds: with 100 stored, a
    // record with 100 adds nothing and one with 200 adds the line. Without game data, a positive
    // value is shown. The stored value is not changed here.
    const int base = Word(record, 20);
    CGameDataBase* data = app->GetGameData();
    if (base > 0 && (!data || base != data->GetBaseSilver()))
        app->AddChatText(Format(" <z=qz系统通知> 当前基础银为<c=255>%d<>两 \r\n", base).c_str());
}

// Builds the line in two steps. The currency first fills two phrases: gain, with the new balance
// and the line end, and amountText, with the bare amount. The destination then decides which of
// them is used.
void CSubSystem::ShowRechargeNotice(const uint8_t* record)
{
    CGameFrameApp* app = App();
    if (!app || !record)
        return;
    const int userId = Word(record, 0), destination = Word(record, 4), currency = Word(record, 8);
    const int gameId = Word(record, 12), balance = Word(record, 24), amount = Word(record, 32);
    const int flags = Word(record, 40);
    // Bit 2 is tested first, so flags 3 gives the award label, not the plain recharge one. With
    // neither bit set the label is empty and the sentence still reads on.
    const char* label = (flags & 2) ? "充值活动奖励成功 " : (flags & 1) ? "充值成功 " : "";
    std::string amountText, gain;
    switch (currency) {
    case 0:
        amountText = Format("银子<c=255>%d<>两", amount);
        gain = Format("%s得到了<c=255>%d<>两银子, 现有<c=255>%d<>两银子 \r\n", label, amount, balance);
        break;
    case 1:
        amountText = Format("积分<c=255>%d<>", amount);
        gain = Format("%s得到了<c=255>%d<>积分, 现有<c=255>%d<>积分 \r\n", label, amount, balance);
        break;
    case 2:
        amountText = Format("通宝<c=255>%d<>", amount);
        gain = Format("%s得到了<c=255>%d<>通宝, 现有<c=255>%d<>通宝 \r\n", label, amount, balance);
        break;
    // An unknown currency has no amount wording, so a general success line is written and the
    // destination is not looked at.
    default:
        app->AddChatText(" <z=qz系统通知> 充值成功 \r\n");
        return;
    }
    std::string line;
    switch (destination) {
    // Money paid into a game. The game is compared first, so the user id matters only when the
    // record is for the game running here. gain already ends the line, so these formats add no
    // line break.
    case 2:
        if (gameId != app->GetGameId())
            line = Format(" <z=qz系统通知> 您在其他游戏%s", gain.c_str());
        else if (userId == app->GetMyUserId())
            line = Format(" <z=qz系统通知> 您%s", gain.c_str());
        else
            line = Format(" <z=qz系统通知> 玩家【%s】%s", LmEscapeMarkup(app->GetPlayerName(userId)).c_str(),
                          gain.c_str());
        break;
    // Destinations 0 and 1 leave the money to be collected, from 保险箱 or 后备箱, so they use
    // amountText and show no balance.
    case 0:
        line = Format(" <z=qz系统通知> 您%s得到了%s, 请到保险箱领取 \r\n", label, amountText.c_str());
        break;
    case 1:
        line = Format(" <z=qz系统通知> 您%s得到了%s, 请到后备箱领取 \r\n", label, amountText.c_str());
        break;
    default:
        break;
    }
    if (!line.empty())
        app->AddChatText(line.c_str());
}

// Text from the record takes precedence and is shown unchanged, without the system badge. The
// counters are written out only when the text slot at 40 is empty.
void CSubSystem::ShowLotteryState(const uint8_t* record)
{
    CGameFrameApp* app = App();
    if (!app || !record)
        return;
    const std::string text = SlotText(record, 40, kTextSlotSize);
    if (!text.empty()) {
        app->AddChatText(text.c_str());
        return;
    }
    app->AddChatText(Format("myID=%d, ntfID=%d, \r\n剩余：%d, 已玩：%d, %d局一抽, 最大：%d, 已用：%d\r\n",
                            app->GetMyUserId(), Word(record, 0), Word(record, 4), Word(record, 8),
                            Word(record, 12), Word(record, 16), Word(record, 20))
                         .c_str());
}

// Prints the same sentence as ShowLotteryState, but the words lie in another order: remaining is
// at 12 here and at 4 there, the maximum at 4 here and at 16 there. The offsets cannot be copied
// from one to the other.
void CSubSystem::ShowLotteryProgress(const uint8_t* record)
{
    CGameFrameApp* app = App();
    if (!app || !record)
        return;
    const std::string text = SlotText(record, 24, kTextSlotSize);
    if (!text.empty()) {
        app->AddChatText(text.c_str());
        return;
    }
    app->AddChatText(Format("myID=%d, ntfID=%d, \r\n剩余：%d, 已玩：%d, %d局一抽, 最大：%d, 已用：%d\r\n",
                            app->GetMyUserId(), Word(record, 0), Word(record, 12), Word(record, 16),
                            Word(record, 8), Word(record, 4), Word(record, 20))
                         .c_str());
}

// One record serves both outcomes. For a failure the slot at 32 is printed as the message; for a
// win it is the prize name.
void CSubSystem::ShowLotteryResult(const uint8_t* record)
{
    CGameFrameApp* app = App();
    if (!app || !record)
        return;
    const int result = Word(record, 4), count = Word(record, 8);
    const std::string prize = SlotText(record, 32, 16), code = SlotText(record, 48, 16);
    // A result of 0 is a failure only when the count is 0 too: result 0 with count 3 goes on to
    // the prize line.
    if (result < 0 || (result == 0 && count == 0)) {
        app->AddChatText(Format("%s %s\r\n", kSystemBadge, prize.c_str()).c_str());
        return;
    }
    // The tail starts with its own line break, so it can follow either prize wording directly. The
    // counters again have their own order in this record.
    const std::string tail =
        Format("\r\n剩余：%d, 已玩：%d, %d局一抽, 最大：%d, 已用：%d\r\n", Word(record, 12), Word(record, 20),
               Word(record, 24), Word(record, 28), Word(record, 16));
    // A prize with a code shows the code; otherwise the count is put straight after the name, so a
    // count of 50 reads as the name followed by 50.
    if (!code.empty())
        app->AddChatText(Format("抽中%s, 代号%s%s", prize.c_str(), code.c_str(), tail.c_str()).c_str());
    else
        app->AddChatText(Format("抽中%s%d%s", prize.c_str(), count, tail.c_str()).c_str());
}

// Shown only when the word at 16 is 1. The sender fills bytes 20 to 51, and the message starts
// right behind it at 52.
void CSubSystem::ShowLotteryBroadcast(const uint8_t* record)
{
    CGameFrameApp* app = App();
    if (!app || !record || Word(record, 16) != 1)
        return;
    const std::string sender = LmEscapeMarkup(SlotText(record, 20, 32));
    const std::string message = SlotText(record, 52, kTextSlotSize);
    app->AddChatText(
        Format("%s 收到广播[抽奖]\r\n来自:%s, 信息:%s\r\n", kSystemBadge, sender.c_str(), message.c_str())
            .c_str());
}

void CSubSystem::ShowServerText(const uint8_t* record)
{
    CGameFrameApp* app = App();
    if (!app || !record)
        return;
    app->AddChatText(Format("%s %s\r\n", kSystemBadge, SlotText(record, 16, kTextSlotSize).c_str()).c_str());
}

// Only a 0 in the word at 32 writes a line; with any other value the record is ignored here.
void CSubSystem::ShowTaskAwardFailure(const uint8_t* record)
{
    CGameFrameApp* app = App();
    if (!app || !record || Word(record, 32) != 0)
        return;
    app->AddChatText(
        Format("%s 任务领奖失败：<c=255>%s<>\r\n", kSystemBadge, SlotText(record, 8, 24).c_str()).c_str());
}

// Needs bit 1 of the flags word, and writes straight to the chat panel instead of through
// AddChatText, so without that panel nothing is shown.
void CSubSystem::ShowAmuletNotice(const uint8_t* record)
{
    CGameFrameApp* app = App();
    CChatPanel* panel = GetChatPanel();
    if (!app || !record || !panel || !(Word(record, 0) & 1))
        return;
    // The record has room for 8 user ids (4 to 35) and 8 point values (36 to 67). A larger chair
    // count would read ids out of the points and points past the end of its 68 bytes.
    const int chairs = std::min(app->GetChairCount(), 8);
    const int32_t colour = GetIntProperty(50014);
    for (int i = 0; i < chairs; ++i) {
        // Each chair has its id and points at the same index in two arrays: chair index 2 reads
        // its user at 12 and its points at 44.
        const int userId = Word(record, 4 + 4 * size_t(i)), points = Word(record, 36 + 4 * size_t(i));
        if (!app->IsMemberPlayer(userId) || points <= 0)
            continue;
        const std::string name = LmEscapeMarkup(app->GetPlayerName(userId));
        panel->AddText(Format(" <m=qz蓝钻><c=%d>%s<>发动<c=%d>会员积分护身符<>技能，补回<c=%d>%d<>分\r\n",
                              colour, name.c_str(), colour, 255, points)
                           .c_str());
    }
}

// ---- screenshot and complaint -------------------------------------------------------------------
std::string CSubSystem::ScreenshotName(const std::string& gameCode, int userId, const host::SYSTEMTIME& when)
{
    return Format("%s_%d_%d%d_%d", gameCode.c_str(), userId, int(when.wYear), when.wMonth * 100 + when.wDay,
                  when.wHour * 10000 + when.wMinute * 100 + when.wSecond);
}

void CSubSystem::SaveScreenshot()
{
    CGameFrameApp* app = App();
    if (!app)
        return;
    host::SYSTEMTIME now;
    host::GetLocalTime(&now);
    std::string folder = app->GetTempDir();
    if (!host::FolderExists(folder)) {
        // A data folder that cannot be written: the user's cache instead.
        const char* cache = std::getenv("XDG_CACHE_HOME");
        const char* home = std::getenv("HOME");
        // The "/.cache" part belongs only to the HOME branch, since + binds tighter than the
        // conditional. An empty XDG_CACHE_HOME counts as unset, and without HOME the base is
        // /tmp/.cache.
        folder = cache && *cache ? std::string(cache) : std::string(home ? home : "/tmp") + "/.cache";
        folder += "/" + app->GetGameCode() + "/temp/";
        if (!host::FolderExists(folder) && !host::CreateFolders(folder)) {
            KvxLog("screenshot: no folder to write into");
            return;
        }
    }
    // The name is appended directly, so folder has to end in a separator; the fallback path above
    // adds its own.
    const std::string path = folder + ScreenshotName(app->GetGameCode(), app->GetMyUserId(), now) + ".jpg";
    if (!SaveDesktopJpeg(path.c_str(), 75)) {
        KvxLog("screenshot: %s not written", path.c_str());
        return;
    }
    // The link is registered only once the picture is written, and the chat line carries the token
    // instead of the path.
    const std::string token = host::RegisterFolderLink(folder);
    app->AddChatText(
        Format("%s <c=255> 游戏截图已保存到<url_text=%s,临时目录><c=255>\r\n", kSystemBadge, token.c_str())
            .c_str());
}

std::string CSubSystem::GetComplaintHost()
{
    CGameFrameApp* app = App();
    if (!app)
        return "";
    char host[256] = {};
    // The local array does not hide the host namespace here, because a name before :: is looked up
    // only among namespaces and types. With an empty default, a missing entry and an empty one
    // both lead to the notice host.
    host::GetPrivateProfileString("ADVERT", "Advice", "", host, sizeof host, app->GetGameIniPath().c_str());
    return host[0] ? std::string(host) : app->GetNoticeHost();
}

void CSubSystem::OpenComplaintPage()
{
    CGameFrameApp* app = App();
    if (!app)
        return;
    const std::string host = GetComplaintHost();
    // The notice host may be empty as well; the page is then not opened, because the address would
    // have no host, and only the log tells of it.
    if (host.empty()) {
        KvxLog("complaint page: no feedback host");
        return;
    }
    app->OpenPageInHall(Format("http://%s/advice.aspx?gameid=%d", host.c_str(), app->GetGameId()), 1);
}
