// The deposit and withdraw dialogs: the recent-amount lists as tables, and the flows against
// the game server in this process (deposit with its question, take without and with the
// protection keypad, wrong digests up to the lock, a second take without a fresh digest).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/core/FrameIds.h"
#include "frame/core/FrameUtil.h"
#include "frame/panels/NumKeyPadDlg.h"
#include "frame/panels/QuickChatPanel.h"
#include "frame/panels/SafeBoxTransferDlg.h"
#include "host/Paths.h"
#include "host/Profile.h"
#include "host/Window.h"
#include "tests/frame/core/ConnectionTestSupport.h"
#include "tests/frame/panels/PanelTestSupport.h"
#include "tests/frame/panels/SafeBoxTestSupport.h"
#include "util/KvxProtectionDigest.h"

namespace {

using lmtest::EventRecorder;

TEST(SafeBoxRecentAmounts, LoadRecordAndFormat)
{
    // Loading drops what is no amount from 1 to 99999999, and "12x" counts as 12. Of eight values
    // the last six stay. In "9|4|9|" the later 9 wins, so the order becomes 4, 9.
    const struct {
        const char* stored;
        std::vector<int> loaded;
    } loads[] = {
        {"|5|0||7|abc|-3|100000000|", {5, 7}},
        {"1|2|3|4|5|6|7|8|", {3, 4, 5, 6, 7, 8}},
        {"9|4|9|", {4, 9}},
        {"99999999|12x|", {99999999, 12}},
        {"", {}},
    };
    for (const auto& k : loads)
        EXPECT_EQ(ParseRecentAmounts(k.stored), k.loaded) << k.stored;

    std::vector<int> list = {1, 2, 3, 4, 5};
    EXPECT_TRUE(AddRecentAmount(list, 6));
    EXPECT_TRUE(AddRecentAmount(list, 7));
    EXPECT_EQ(list, (std::vector<int>{2, 3, 4, 5, 6, 7})) << "the 7th drops the oldest";
    // The 4 stays in its place: adding a repeat does not move it to the end, unlike a repeat found
    // while loading.
    EXPECT_FALSE(AddRecentAmount(list, 4)) << "a repeat changes nothing";
    EXPECT_FALSE(AddRecentAmount(list, 0));
    EXPECT_EQ(FormatRecentAmounts(list), "2|3|4|5|6|7|");
}

// The same short wait for every request id, so that an unanswered one can't hold up the test.
class ShortTimeout : public CGameConnection {
public:
    int GetRequestTimeout(int32_t) override { return 1; }
};

class SafeBoxTransferNet : public paneltest::PanelFixture {
public:
    // A recorder takes the name SafeBoxDlg, so the dialogs' refresh and close events arrive there
    // and can be counted without a real safe box.
    SafeBoxTransferNet()
    {
        safeboxtest::AddDialogPictures(*this);
        AddCodedPicture("InputBoxBkg.pps", paneltest::kBoxW, paneltest::kBoxH);
        box = MakeNamedOwner("SafeBoxDlg");
    }
    // protection is the password the server expects, empty for none. protectionReplyBytes shortens
    // its reply, and giftSilver and giftKeep set up the partial deposit.
    void Connect(const std::string& protection, int32_t giftSilver = 0, int32_t giftKeep = 0,
                 int protectionReplyBytes = 24)
    {
        ServerConfig config = lmtest::TestServerConfig();
        config.logRequests = true;
        config.protectionReplyBytes = protectionReplyBytes;
        config.giftSilver = giftSilver;
        config.giftKeep = giftKeep;
        config.protectionAnswer = protection;
        config.roomFlags = kRoomFlagSilver;
        config.roomOptions = kRoomOptionQuickDeposit;
        config.roomMaxSilver = 1000000;
        s = std::make_unique<frametest::Connected<ShortTimeout>>(config);
        ASSERT_TRUE(s->connected);
        s->app.scene = &scene;
        s->app.RoomRecord().roomFlags = kRoomFlagSilver;
        s->app.RoomRecord().roomOptions = kRoomOptionQuickDeposit;
        std::string text;
        ASSERT_TRUE(s->connection.EnterGame(text)) << text;
        // A null key removes the complete section, so amounts remembered by an earlier test or
        // loop pass don't reach this one.
        host::WritePrivateProfileString("DEPOSIT", nullptr, nullptr, s->app.GetGameIniPath().c_str());
    }
    // Box balance and the silver in the game, from the server.
    std::pair<int32_t, int32_t> Balance()
    {
        std::string text;
        uint8_t b[32] = {};
        EXPECT_TRUE(s->connection.QuerySafeBox(text, b)) << text;
        int32_t box32 = 0, silver = 0;
        std::memcpy(&box32, b, 4);
        std::memcpy(&silver, b + 8, 4);
        return {box32, silver};
    }
    // The name given to Create is the one that appears in the question and success texts, so the
    // expected strings below depend on it.
    template <class D>
    D* MakeDialog()
    {
        auto* d = Add(new D);
        d->Create("升级");
        d->CentreOnView();
        d->Show();
        RunFor(22);
        return d;
    }
    static void Enter(CSafeBoxTransferDlg* d, const char* text)
    {
        d->GetAmountEntry()->ClearEdit();
        d->GetAmountEntry()->InsertText(text);
    }
    // A missing key reads as an empty string, so "nothing recorded" and "no key" look the same
    // here.
    std::string Ini(const char* key)
    {
        char v[256] = {};
        host::GetPrivateProfileString("DEPOSIT", key, "", v, sizeof v, s->app.GetGameIniPath().c_str());
        return v;
    }
    // Types the password on the keypad by the digits its keys show, then OK.
    static void TypeOnKeypad(CNumKeyPadDlg* pad, const std::string& password)
    {
        for (char c : password) {
            // The map is read for each character, so the key pressed is the one that shows that
            // digit at the moment.
            const int* map = pad->GetDigitMap();
            pad->PressDigit(int(std::find(map, map + 10, c - '0') - map));
        }
        LmEvent ok;
        MakeEvent(ok, pad->GetId(), kKeypadSubmit, 0, 0);
        pad->OnEvent(&ok);
    }
    // The connection goes while nothing is left to paint: its teardown drains this thread's
    // messages and would otherwise keep meeting the window's paint.
    void Disconnect()
    {
        host::ValidateRect(window, nullptr);
        s.reset();
    }
    // Tests that reconnect in a loop have already disconnected by now; resetting the empty pointer
    // again does nothing.
    void TearDown() override { Disconnect(); }
    // Answers null when there is no keypad. A hidden one is still found, so callers check IsShown
    // as well.
    CNumKeyPadDlg* Keypad() { return dynamic_cast<CNumKeyPadDlg*>(root->FindObjectByName("NumKeyPadDlg")); }

    frametest::RecordingScene scene;
    std::unique_ptr<frametest::Connected<ShortTimeout>> s;
    EventRecorder* box = nullptr;
};

TEST_F(SafeBoxTransferNet, DepositAsksThenMovesSilverAndRemembersTheAmount)
{
    Connect("");
    const auto before = Balance();
    auto* d = MakeDialog<CSaveDepositDlg>();
    EXPECT_EQ(d->GetName(), std::string("SaveDepositDlg"));

    // An entry that is empty, not a number or zero is stopped before any question, and the dialog
    // stays open for another try.
    for (const char* bad : {"", "abc", "0"}) {
        Enter(d, bad);
        d->Confirm();
        ASSERT_FALSE(scene.messages.empty());
        EXPECT_EQ(scene.messages.back().text, "请输入银子数额。") << bad;
        EXPECT_TRUE(d->IsShown());
    }
    scene.messages.clear();
    Enter(d, "3000");
    d->Confirm();
    ASSERT_EQ(scene.messages.size(), 1u);
    EXPECT_EQ(scene.messages[0].text, "确定要从【升级】划出【3000两】银子到保险箱?");
    EXPECT_EQ(scene.messages[0].style, 53);
    EXPECT_EQ(scene.messages[0].count, 10);
    ASSERT_TRUE(scene.messages[0].hasOk);
    EXPECT_FALSE(d->IsShown());
    EXPECT_EQ(Balance(), before) << "nothing moves before the answer";

    // The question carries the event that means "yes", addressed to the dialog. Handing it over by
    // hand takes the place of the click on OK.
    LmEvent ok = scene.messages[0].ok;
    EXPECT_EQ(ok.targetId, d->GetId());
    d->OnEvent(&ok);
    ASSERT_EQ(scene.messages.size(), 2u);
    EXPECT_EQ(scene.messages[1].text, "银子已经存入保险箱！");
    // The same 3000 is added to the box and taken from the game, so the total stays unchanged.
    EXPECT_EQ(Balance(), std::make_pair(before.first + 3000, before.second - 3000));
    EXPECT_EQ(Received(box, kSafeBoxRefresh), 1);
    EXPECT_EQ(Ini("Save"), "3000|");
    EXPECT_EQ(d->GetRecentAmounts(), std::vector<int>{3000});

    // The success message's OK closes the safe box.
    ok = scene.messages[1].ok;
    d->OnEvent(&ok);
    EXPECT_EQ(Received(box, kSafeBoxClose), 1);

    // More than the game holds: the server's text, nothing recorded.
    Enter(d, "99999999");
    d->Confirm();
    ok = scene.messages.back().ok;
    d->OnEvent(&ok);
    EXPECT_EQ(scene.messages.back().text, "您的划帐数额超过现在拥有的金额。");
    EXPECT_EQ(Ini("Save"), "3000|");
}

TEST_F(SafeBoxTransferNet, APartialDepositOffersThePermittedAmount)
{
    // What may be deposited is the gift silver less the part to keep: 5000 - 2000 = 3000. For 1000
    // - 2000 the result is negative and the entry offers 0.
    const struct {
        int32_t silver, keep;
        const char* entry;  // what the entry offers afterwards
    } cases[] = {{5000, 2000, "3000"}, {1000, 2000, "0"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.entry);
        scene.messages.clear();
        Connect("", k.silver, k.keep);
        const auto before = Balance();
        auto* d = MakeDialog<CSaveDepositDlg>();
        Enter(d, "4000");
        d->Confirm();
        LmEvent ok = scene.messages.back().ok;
        d->OnEvent(&ok);
        // rfind with position 0 can match only at the start, so this tests the beginning of the
        // message and leaves its remainder open.
        EXPECT_EQ(scene.messages.back().text.rfind("很抱歉，由于您在初次进入游戏房间时获赠了银两", 0), 0u);
        EXPECT_FALSE(scene.messages.back().hasOk);
        EXPECT_EQ(d->GetAmountEntry()->GetText(), k.entry);
        EXPECT_EQ(Balance(), before);
        root->DeleteObject(d, 0);
        RunFor(22);
        // Each pass needs a server with other settings, so dialog and connection go before the
        // next Connect.
        Disconnect();
    }
}

TEST_F(SafeBoxTransferNet, TakeWithoutAndWithTheProtectionPassword)
{
    const struct {
        const char* name;
        std::string password;
    } cases[] = {{"no password: taken at once", ""}, {"behind the keypad", "0012345678909"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        scene.messages.clear();
        Connect(k.password);
        const auto before = Balance();
        // Noted before the transfer, because the request reports the seat's silver as it was when
        // the take was sent.
        const int32_t seatSilver = s->app.GetSeatRecord(frametest::kOwnChair)->silver;
        auto* d = MakeDialog<CTakeDepositDlg>();
        Enter(d, "2500");
        d->Confirm();
        EXPECT_FALSE(d->IsShown());
        if (!k.password.empty()) {
            CNumKeyPadDlg* pad = Keypad();
            ASSERT_NE(pad, nullptr);
            EXPECT_TRUE(pad->IsShown());
            EXPECT_EQ(pad->GetMode(), CNumKeyPadDlg::kModeTake);
            EXPECT_TRUE(scene.messages.empty());
            // The number is read while the keypad waits; it is needed later to work out the digest
            // for the file search.
            const int32_t number = pad->GetNumber();
            TypeOnKeypad(pad, k.password);
            EXPECT_FALSE(pad->IsShown());
            const char* b = pad->GetDigitBuffer();
            EXPECT_TRUE(std::all_of(b, b + CNumKeyPadDlg::kDigitBufferSize, [](char c) { return c == 0; }));
            // No secret in the log, the game ini or the user file. The digest is short enough
            // to turn up in a log by chance (ports, times), so the log is searched for the rest.
            const std::string digest = std::to_string(ComputeProtectionDigest(k.password, number));
            const std::string log = frametest::ReadTestLog();
            std::string ini, user;
            host::ReadWholeFile(s->app.GetGameIniPath(), &ini);
            host::ReadWholeFile(s->app.GetUserDataFile(), &user);
            EXPECT_EQ(log.find(k.password), std::string::npos);
            // A number of fewer than six digits could turn up in the log by chance, so only longer
            // ones are searched for.
            if (number >= 100000 || number <= -100000) {
                EXPECT_EQ(log.find(std::to_string(number)), std::string::npos);
            }
            for (const std::string* file : {&ini, &user}) {
                EXPECT_EQ(file->find(k.password), std::string::npos);
                EXPECT_EQ(file->find(digest), std::string::npos);
                EXPECT_EQ(file->find(std::to_string(number)), std::string::npos);
            }
        }
        ASSERT_EQ(scene.messages.size(), 1u);
        EXPECT_EQ(scene.messages[0].text, "银子已经成功划入 升级");
        // What the server received: the digest a word at +24 (set only behind the keypad), zeros
        // up to the machine id, the seat's silver and the direction.
        char machine[64] = {};
        GetMachineUniqueId(machine);
        const std::string layout = "transfer 200041 from #";
        const std::string log = frametest::ReadTestLog();
        const std::string want = std::string(": 112 bytes, amount 2500, digest ") +
                                 (k.password.empty() ? "none" : "set") + ", pad zero, machine " + machine +
                                 ", silver " + std::to_string(seatSilver) + ", kind 2";
        // The log still holds the transfers of earlier passes, so the search runs from the end to
        // find the latest.
        const size_t at = log.rfind(layout);
        ASSERT_NE(at, std::string::npos);
        // Compares from the first colon on, leaving out the sender's changing number, and only as
        // many characters as the expected text has.
        EXPECT_EQ(log.substr(log.find(':', at), want.size()), want);
        EXPECT_EQ(Balance(), std::make_pair(before.first - 2500, before.second + 2500));
        EXPECT_EQ(Ini("Take"), "2500|");

        if (!k.password.empty()) {
            // A second take has no fresh digest: refused.
            d->Take();
            EXPECT_EQ(scene.messages.back().text, "保护密码计算结果错误。");
            EXPECT_EQ(Balance().first, before.first - 2500);
        }
        root->DeleteObject(d, 0);
        // The keypad hangs in the object tree and not in the dialog, so deleting the dialog does
        // not remove it.
        if (CNumKeyPadDlg* pad = Keypad())
            root->DeleteObject(pad, 0);
        RunFor(22);
        Disconnect();
    }
}

TEST_F(SafeBoxTransferNet, AProtectionReplyWithoutTheNumberOpensNoKeypad)
{
    // With 4 bytes the reply ends before the number for the keypad, and without that number no
    // digest could be made.
    Connect("12345678", 0, 0, 4);
    const auto before = Balance();
    auto* d = MakeDialog<CTakeDepositDlg>();
    Enter(d, "100");
    d->Confirm();
    EXPECT_TRUE(d->IsShown()) << "the dialog stays";
    CNumKeyPadDlg* pad = Keypad();
    EXPECT_TRUE(pad == nullptr || !pad->IsShown());
    ASSERT_EQ(scene.messages.size(), 1u);
    EXPECT_EQ(scene.messages[0].text, "操作失败！");
    EXPECT_EQ(Balance(), before);
}

TEST_F(SafeBoxTransferNet, WrongDigestsThenTheLock)
{
    Connect("12345678");
    auto* d = MakeDialog<CTakeDepositDlg>();
    // Three wrong digests in a row bring the same refusal. The fourth try uses the right password
    // and is refused all the same, with the lock's text, so the lock is checked regardless of the
    // digest.
    const std::vector<std::string> expected = {
        "保护密码计算结果错误。", "保护密码计算结果错误。", "保护密码计算结果错误。",
        "由于您连续的保护密码计算结果错误,系统禁止您在这段时间内取银子。"};
    for (const std::string& want : expected) {
        Enter(d, "100");
        d->Confirm();
        CNumKeyPadDlg* pad = Keypad();
        ASSERT_NE(pad, nullptr);
        // The last expected text selects the right password. It differs from the other three, so
        // the comparison picks out just the fourth pass.
        TypeOnKeypad(pad, want == expected.back() ? "12345678" : "87654321");
        EXPECT_EQ(scene.messages.back().text, want);
    }
}

}  // namespace
