// The safe-box dialog and the preset dialog: opening the box shows the server's balance, a
// deposit through its own dialog refreshes it, the buttons and the pay link; the presets keep
// a box without an amount and go to the user file.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/core/LmIds.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameUtil.h"
#include "frame/panels/InputBoxPanel.h"
#include "frame/panels/QuickChatPanel.h"
#include "frame/panels/SafeBoxDlg.h"
#include "frame/panels/SafeBoxTransferDlg.h"
#include "host/Paths.h"
#include "host/Profile.h"
#include "host/SystemDir.h"
#include "host/Window.h"
#include "tests/frame/core/ConnectionTestSupport.h"
#include "tests/frame/panels/PanelTestSupport.h"
#include "tests/frame/panels/SafeBoxTestSupport.h"

namespace {

// Every request gets the same timeout of 1, so the balance request that the server leaves
// unanswered fails quickly.
class ShortTimeout : public CGameConnection {
public:
    int GetRequestTimeout(int32_t) override { return 1; }
};

class SafeBoxDialogNet : public paneltest::PanelFixture {
public:
    // The pictures are registered before any dialog is made, since the dialogs are built from
    // them.
    SafeBoxDialogNet()
    {
        safeboxtest::AddDialogPictures(*this);
        AddSolidPicture("保险箱按钮.pps", 80, 24, {0xFF405060, 0xFF405070, 0xFF405080, 0xFF405090});
        owner = MakeNamedOwner("InputBar");
    }
    // The room flags and options are set twice, in the server's configuration and in the
    // application's own room record, so that both sides agree that the room deals in silver. The
    // helper returns void because the ASSERT macros need that.
    void Connect(int64_t box)
    {
        ServerConfig config = lmtest::TestServerConfig();
        config.safeBox = box;
        config.roomFlags = kRoomFlagSilver;
        config.roomOptions = kRoomOptionQuickDeposit;
        s = std::make_unique<frametest::Connected<ShortTimeout>>(config);
        ASSERT_TRUE(s->connected);
        s->app.scene = &scene;
        s->app.RoomRecord().roomFlags = kRoomFlagSilver;
        s->app.RoomRecord().roomOptions = kRoomOptionQuickDeposit;
        std::string text;
        ASSERT_TRUE(s->connection.EnterGame(text)) << text;
    }
    // The window is validated first because the connection's teardown drains this thread's
    // messages and would keep meeting an outstanding paint.
    void TearDown() override
    {
        host::ValidateRect(window, nullptr);
        s.reset();
    }
    // The safe box is made by the input bar; the recorder stands in for it.
    CLmEngineObject* Owner() { return root; }

    // Declared before s because the application inside s points at it; members are destroyed in
    // reverse order, so the scene outlives its user.
    frametest::RecordingScene scene;
    std::unique_ptr<frametest::Connected<ShortTimeout>> s;
    lmtest::EventRecorder* owner = nullptr;
};

TEST_F(SafeBoxDialogNet, OpenShowsTheBalanceAndADepositRefreshesIt)
{
    Connect(50000);
    CSafeBoxDlg* box = OpenSafeBox(Owner());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetName(), std::string("SafeBoxDlg"));
    EXPECT_EQ(box->GetBalance(), 50000);
    EXPECT_TRUE(box->IsShown());
    EXPECT_DOUBLE_EQ(box->GetX(), kViewWidth / 2);
    EXPECT_DOUBLE_EQ(box->GetWidth(), 366);
    EXPECT_EQ(OpenSafeBox(Owner()), box) << "made once";

    LmEvent e;
    box->OnEvent(&MakeEvent(e, box->GetId(), kSafeBoxSave, 0, 0));
    CSaveDepositDlg* save = box->GetSaveDialog();
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->IsShown());
    save->GetAmountEntry()->InsertText("1200");
    // Confirm only asks. The deposit happens when the OK record of that question reaches the
    // dialog, which the test does by hand.
    save->Confirm();
    ASSERT_FALSE(scene.messages.empty());
    // Copied, because handling the record adds another message to the same list.
    LmEvent ok = scene.messages.back().ok;
    save->OnEvent(&ok);
    EXPECT_EQ(scene.messages.back().text, "银子已经存入保险箱！");
    // 50000 + 1200 = 51200. The amount was given to the deposit dialog only, so the box has to
    // learn the new balance by asking again.
    EXPECT_EQ(box->GetBalance(), 51200) << "refreshed from the server";
    ok = scene.messages.back().ok;
    save->OnEvent(&ok);
    EXPECT_FALSE(box->IsShown()) << "the success message's OK closes the box";

    box->OnEvent(&MakeEvent(e, box->GetId(), kSafeBoxTake, 0, 0));
    ASSERT_NE(box->GetTakeDialog(), nullptr);
    EXPECT_TRUE(box->GetTakeDialog()->IsShown());
    box->SetBalance(-5);
    EXPECT_EQ(box->GetBalance(), 51200) << "a negative balance is not stored";
}

TEST_F(SafeBoxDialogNet, AFailedBalanceRequestShowsTheBoxMessage)
{
    ServerConfig config = lmtest::TestServerConfig();
    // The server stays silent on this request id. OpenSafeBox must then answer null, show exactly
    // one message and leave no half-made dialog under its name.
    config.silentIds = {200040};
    s = std::make_unique<frametest::Connected<ShortTimeout>>(config);
    ASSERT_TRUE(s->connected);
    s->app.scene = &scene;
    std::string text;
    ASSERT_TRUE(s->connection.EnterGame(text)) << text;
    EXPECT_EQ(OpenSafeBox(Owner()), nullptr);
    ASSERT_EQ(scene.messages.size(), 1u);
    EXPECT_EQ(scene.messages[0].text, "保险箱打开失败。");
    EXPECT_EQ(root->FindObjectByName("SafeBoxDlg"), nullptr);
}

TEST_F(SafeBoxDialogNet, PresetsKeepBoxesWithoutAnAmountAndGoToTheUserFile)
{
    Connect(0);
    // The platform root under the data folder, holding the own user's file.
    const std::string root = host::JoinPath(host::GetDataFolder(), "plat");
    ASSERT_TRUE(host::CreateFolders(host::GetSystemDirectory()));
    ASSERT_TRUE(host::CreateFolders(host::JoinPath(root, "users")));
    ASSERT_TRUE(host::WritePrivateProfileString("SYSTEM", "ExePath", (root + "/Launcher.exe").c_str(),
                                                GetLauncherIniPath().c_str()));
    const int presets[6] = {100, 200, 500, 1000, 10000, 30000};
    CSetDepositDlg* d = ShowSetDepositDlg(Owner(), presets);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->IsShown());
    // Entries that give no positive amount ("", "abc", "-4") keep the preset of their box: 200,
    // 500 and 10000. "100000000" has nine characters and is cut to eight, giving 10000000, while
    // "99999999" just fits.
    const char* typed[6] = {"150", "", "abc", "100000000", "-4", "99999999"};
    const int want[6] = {150, 200, 500, 10000000, 10000, 99999999};  // 8 characters at most
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(d->GetValueBox(k), nullptr);
        EXPECT_EQ(d->GetValueBox(k)->GetText(), std::to_string(presets[k]));
        // The box already shows its preset, so without clearing it the typed text would be added
        // to the old number.
        d->GetValueBox(k)->ClearEdit();
        d->GetValueBox(k)->InsertText(typed[k]);
    }
    LmEvent e;
    d->OnEvent(&MakeEvent(e, d->GetId(), kSetDepositOk, 0, 0));
    EXPECT_FALSE(d->IsShown());
    const std::string file = s->app.GetUserDataFile();
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(d->GetValues()[k], want[k]);
        char key[8], value[32] = {};
        std::snprintf(key, sizeof key, "Fix%d", k);
        // The default is empty, so a key that was never written fails the comparison. Boxes that
        // kept their preset must be in the file as well.
        host::GetPrivateProfileString("FIXDEPOSIT", key, "", value, sizeof value, file.c_str());
        EXPECT_EQ(std::string(value), std::to_string(want[k]));
    }
    EXPECT_EQ(ShowSetDepositDlg(Owner(), presets), d) << "made once";
}

}  // namespace
