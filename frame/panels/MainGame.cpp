/*
 * Routes frame events to the methods that display them, times an idle player with a delayed event,
 * and runs the subsidy and reward requests on the game connection. A request blocks its caller: a
 * wait notice is up while the connection call runs, and the outcome goes to the app afterwards.
 * ReadIdleTimeout must have stored a positive time before StartIdleKickTimer can arm anything, and
 * both depend on the same two room options.
 */
#include "frame/panels/MainGame.h"

#include <cstring>
#include <string>

#include "frame/core/FrameIds.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/GameFrameScene.h"

namespace {

constexpr int32_t kEvIdleKick = 80000103;
constexpr std::size_t kIdleSecondsOffset = 56;
constexpr std::size_t kTableViewTextOffset = 32;
constexpr std::size_t kSubsidyRecordSize = 124;

const char kIdleKickText[] = "由于您长时间没有开始游戏，系统请您离开游戏";
const char kSorryPicture[] = "zvf抱歉";

// Shows the communication thread's wait notice for as long as the request runs, and hides it
// on every way out.
class WaitNotice {
public:
    // Only the pointer is kept, so the text must outlive the notice; the callers here pass string
    // literals.
    WaitNotice(CGameFrameApp* app, const char* text) : app_(app), text_(text)
    {
        app_->ShowWaitNotice(text_, host::TRUE);
    }
    ~WaitNotice() { app_->ShowWaitNotice(text_, host::FALSE); }
    WaitNotice(const WaitNotice&) = delete;
    WaitNotice& operator=(const WaitNotice&) = delete;

private:
    CGameFrameApp* app_;
    const char* text_;
};

bool BothIdleOptions(const CGameFrameApp* app)
{
    return app->TestRoomOption40() && app->TestRoomOption80();
}

}  // namespace

// ---- events ------------------------------------------------------------------------------------
int CMainGame::OnEvent(LmEvent* event)
{
    const void* data = reinterpret_cast<const void*>(event->p1);
    switch (event->eventId) {
    case kFrEvTableViewText: {
        const char* body = static_cast<const char*>(data);
        // The text starts at byte 32 of the record; a null record or an empty text shows nothing.
        if (body != nullptr && body[kTableViewTextOffset] != '\0')
            ShowTableViewText(data);
        break;
    }
    case kFrEvPlayerStatus:
        RefreshPlayerStatus(data);
        break;
    case kFrEvLotteryState:
        ShowLotteryState(data);
        break;
    case kFrEvLotteryStateEx:
        ShowLotteryStateEx(data);
        break;
    case kFrEvLotteryDraw:
        ShowLotteryDraw(data);
        break;
    case kFrEvLotteryBroadcast:
        ShowLotteryBroadcast(data);
        break;
    case kFrEvServerText:
        ShowServerText(data);
        break;
    case kFrEvTaskAwardFailed:
        ShowTaskAwardFailed(data);
        break;
    case kEvIdleKick:
        // The delayed event has now fired, so StopIdleKickTimer must only forget its id and not
        // stop the action.
        idleKickSpent_ = true;
        if (CGameFrameApp* app = GetFrameApp())
            app->ShowTableNotice(kIdleKickText, 10, 48, kSorryPicture);
        break;
    default:
        break;
    }
    // Unknown ids also return 1, and nothing is passed on to the base class.
    return 1;
}

// ---- idle kick ---------------------------------------------------------------------------------
void CMainGame::ReadIdleTimeout()
{
    CGameFrameApp* app = GetFrameApp();
    // On this and the next early return idleKickSeconds_ keeps its earlier value.
    if (app == nullptr || !BothIdleOptions(app))
        return;
    const auto* block = static_cast<const uint8_t*>(app->GetGameSettingsBlock());
    if (block == nullptr)
        return;
    int32_t seconds = 0;
    // Copied bytewise because the settings are a raw block with no promise of alignment.
    std::memcpy(&seconds, block + kIdleSecondsOffset, sizeof(seconds));
    idleKickSeconds_ = seconds;
}

void CMainGame::StartIdleKickTimer()
{
    // Clears any earlier timer first, so a second start begins the full wait again instead of
    // leaving two running.
    StopIdleKickTimer();
    CGameFrameApp* app = GetFrameApp();
    if (app == nullptr || !BothIdleOptions(app) || idleKickTimer_ != 0 || idleKickSeconds_ <= 0)
        return;
    // The cap is applied in seconds and the product is formed in 64 bits, before the cast to
    // unsigned milliseconds: 90 seconds become 90000.
    const int64_t seconds = idleKickSeconds_ < kMaxIdleKickSeconds ? idleKickSeconds_ : kMaxIdleKickSeconds;
    LmEvent kick;
    MakeEvent(kick, GetId(), kEvIdleKick, 0, 0);
    idleKickTimer_ = DelayEvent(static_cast<uint32_t>(seconds * 1000), &kick);
    idleKickSpent_ = false;
}

void CMainGame::StopIdleKickTimer()
{
    if (idleKickTimer_ == 0)
        return;
    // Only an action still pending is stopped; one whose event has arrived is merely forgotten.
    if (!idleKickSpent_)
        StopAction(idleKickTimer_);
    idleKickTimer_ = 0;
    idleKickSpent_ = false;
}

// ---- requests ----------------------------------------------------------------------------------
void CMainGame::CheckSilverLimit()
{
    CGameFrameApp* app = GetFrameApp();
    if (app == nullptr || !app->TestRoomOption02())
        return;
    if (CGameConnection* connection = app->GetConnection()) {
        // The call takes a string for its text, which is dropped here.
        std::string text;
        connection->CheckSilverCarry(text);
    }
}

void CMainGame::RequestSubsidyConfig(int kind)
{
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app != nullptr ? app->GetConnection() : nullptr;
    if (connection == nullptr)
        return;
    std::string text;
    // Zeroed because the record goes to the app after a failed request too.
    uint8_t record[kSubsidyRecordSize] = {};
    bool ok = false;
    {
        // The notice lives only in this block, so it is hidden before the app hears the result.
        WaitNotice wait(app, "正在获取低保配置，请稍等......");
        ok = connection->RequestSubsidyConfig(text, kind, record);
    }
    // Runs on failure as well, with 0 and whatever text the connection left.
    app->OnSubsidyConfig(ok ? 1 : 0, text.c_str(), kind, record);
}

void CMainGame::ClaimSubsidy(int a, int b)
{
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app != nullptr ? app->GetConnection() : nullptr;
    if (connection == nullptr)
        return;
    std::string text;
    // Starts at 0, so the app gets a defined amount even if a failed claim does not set it.
    int amount = 0;
    bool ok = false;
    {
        WaitNotice wait(app, "正在领取低保，请稍等......");
        ok = connection->ClaimSubsidy(text, a, b, &amount);
    }
    app->OnSubsidyClaimed(ok ? 1 : 0, text.c_str(), a, b, amount);
}

// Differs from ClaimSubsidy only in the connection call; the app hears of both through
// OnSubsidyClaimed and cannot tell them apart.
void CMainGame::ClaimSubsidyEx(int a, int b)
{
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app != nullptr ? app->GetConnection() : nullptr;
    if (connection == nullptr)
        return;
    std::string text;
    int amount = 0;
    bool ok = false;
    {
        WaitNotice wait(app, "正在领取低保，请稍等......");
        ok = connection->ClaimSubsidyEx(text, a, b, &amount);
    }
    app->OnSubsidyClaimed(ok ? 1 : 0, text.c_str(), a, b, amount);
}

void CMainGame::ClaimSilverReward(int amount)
{
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app != nullptr ? app->GetConnection() : nullptr;
    if (connection == nullptr)
        return;
    std::string text;
    bool ok = false;
    {
        WaitNotice wait(app, "正在领取银子奖励，请稍等......");
        ok = connection->ClaimSilverReward(text, amount);
    }
    // Only a failure is shown here; a successful claim ends silently.
    if (!ok)
        app->ShowTableMessage(text.c_str(), nullptr, nullptr, 10, 48, kSorryPicture);
}

// ---- free functions ----------------------------------------------------------------------------
CGameDataBase* GetGameData()
{
    CGameFrameApp* app = GetFrameApp();
    return app != nullptr ? app->GetGameData() : nullptr;
}

CGameFrameScene* GetFrameScene()
{
    CGameFrameApp* app = GetFrameApp();
    // The cast gives null for a scene of another type as well as for none, so callers must test
    // the result.
    return app != nullptr ? dynamic_cast<CGameFrameScene*>(app->GetFrameScene()) : nullptr;
}
