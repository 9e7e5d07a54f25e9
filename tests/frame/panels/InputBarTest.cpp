// The input bar: slicing of its pictures at odd widths, the system-button row and its limit,
// the entry's send as the side bar's events (GBK text with trail bytes), thirty quick phrases,
// the phrase menu's focus and place, the quick-deposit menu and its presets, and SetSilverTo
// against the game server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPopupMenu.h"
#include "engine/objects/LmRichEdit.h"
#include "frame/core/CommThread.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameUtil.h"
#include "frame/panels/InputBar.h"
#include "frame/panels/NumKeyPadDlg.h"
#include "frame/panels/PopupMenu.h"
#include "frame/panels/SafeBoxDlg.h"
#include "host/Notice.h"
#include "host/Paths.h"
#include "host/Profile.h"
#include "host/SystemDir.h"
#include "tests/frame/core/ConnectionTestSupport.h"
#include "tests/frame/panels/PanelTestSupport.h"

namespace {

using lmtest::EventRecorder;
using paneltest::PanelFixture;
using paneltest::SourceColumn;

// These tests build an input bar on the fixture's root, drive it by typing, clicking or hand-made
// events, and check its child objects and what reaches the side bar. A recorder named "SubSystem"
// stands for the side bar and stores submitted lines and picked phrases. The deposit tests add an
// app with a user file and exercise the presets and the quick-deposit menu. The silver tests
// connect to a game server, let the bar move silver, then ask that server for the balance.
class InputBarTest : public PanelFixture {
public:
    InputBarTest()
    {
        side = MakeNamedOwner("SubSystem");
        side->SetSize(300, 400);
        side->SetPos(600, 300);
        // The recorder takes over both texts as std::string copies, because p1 is a raw pointer in
        // either event. The two differ in ownership: the submitted line has to be freed by its
        // receiver, while the phrase text must be left alone.
        side->onEvent = [this](const LmEvent& e) {
            if (e.eventId == kInputBarSubmitted) {
                sent.push_back(reinterpret_cast<const char*>(e.p1));
                // Free only after the copy above; the block belongs to this handler once the event
                // arrives, and without the call each submitted line would leak.
                LmFreeEventBlock(reinterpret_cast<void*>(e.p1));
            } else if (e.eventId == kInputBarPhrase) {
                phrases.push_back(reinterpret_cast<const char*>(e.p1));
            }
        };
    }
    // Layout comes last, since it places the pictures and buttons from the size set just before. A
    // test that calls this in a loop gets a further bar at the same place each time; the earlier
    // ones are not removed.
    CInputBar* MakeBar(int w, int h = paneltest::kBarH)
    {
        auto* bar = new CInputBar;
        bar->SetPos(400, 300);
        Add(bar);
        bar->SetSize(w, h);
        bar->Layout();
        return bar;
    }
    EventRecorder* side = nullptr;
    std::vector<std::string> sent;
    std::vector<std::string> phrases;
};

TEST_F(InputBarTest, PicturesAreSlicedInsideThemselvesAtOddWidths)
{
    // With these widths the box is 33, 39, 63 and -23 wide. A picture is sliced only when its
    // target is wider than the picture itself: 101 slices the bar (over 60) but not the box (33 is
    // under 40), 131 slices both, and 45 slices neither and leaves no room for a box.
    struct WidthCase {
        int W;
        bool barSliced;
        bool boxSliced;
    };
    // The bar picture is 60 wide, the box picture 40; the box is W - 40 - 28 wide.
    const std::vector<WidthCase> cases = {
        {101, true, false}, {107, true, false}, {131, true, true}, {45, false, false}};
    for (const WidthCase& k : cases) {
        SCOPED_TRACE(k.W);
        CInputBar* bar = MakeBar(k.W);
        CLmCanvas* back = bar->GetBackground();
        ASSERT_EQ(back->GetPixelWidth(), k.W);
        for (int x = 0; x < k.W; ++x) {
            const int got = SourceColumn(back->GetPixel(x, 3));
            // -1 marks a column with no exact source. For W = 101, columns 0 to 29 show themselves
            // and 71 to 100 show 30 to 59 (x = 71 gives 30 + 71 - 71 = 30); column 50 lies between
            // and may come from either middle column, 30 or 31.
            int want = -1;
            if (k.barSliced)
                want = x < 30 ? x : x >= k.W - 30 ? 30 + x - (k.W - 30) : -1;
            if (want >= 0)
                EXPECT_EQ(got, want) << "bar column " << x;
            else if (k.barSliced)
                EXPECT_TRUE(got == 30 || got == 31)
                    << "bar column " << x << " from the middle strip: " << got;
            else
                EXPECT_GE(got, 0) << "the whole picture stretched covers column " << x;
        }
        const int B = k.W - 40 - 28;
        CLmCanvas* box = bar->GetInputBox();
        // At W = 45 the width is negative, so there is no box to read and the position checks
        // below are skipped too.
        if (B < 1)
            continue;
        ASSERT_EQ(box->GetPixelWidth(), B);
        for (int x = 0; x < B; ++x) {
            const int got = SourceColumn(box->GetPixel(x, 3));
            if (!k.boxSliced) {
                // A box narrower than its picture keeps both ends and drops the middle. For B = 33
                // the left part is 17 columns, 0 to 16; x = 17 then shows 40 - (33 - 17) = 24, and
                // the last column shows 39. Rounding up gives the odd column to the left part.
                const int left = (B + 1) / 2;
                EXPECT_EQ(got, x < left ? x : paneltest::kBoxW - (B - x)) << "box column " << x;
            } else if (x < 20 || x >= B - 20) {
                // For B = 63 the right end starts at x = 43, which shows picture column 20. The
                // stretched columns 20 to 42 are not compared.
                EXPECT_EQ(got, x < 20 ? x : 20 + x - (B - 20)) << "box column " << x;
            }
        }
        // The box's corner 10 right of and 32 below the bar's; the buttons on the edit's line.
        EXPECT_DOUBLE_EQ(box->GetLeft(), bar->GetLeft() + 10);
        EXPECT_DOUBLE_EQ(box->GetTop(), bar->GetTop() + 32);
        EXPECT_DOUBLE_EQ(bar->GetSendButton()->GetRight(), bar->GetLeft() + k.W - 10);
        EXPECT_DOUBLE_EQ(bar->GetQuickChatButton()->GetY(), bar->GetEdit()->GetY());
        EXPECT_DOUBLE_EQ(bar->GetEdit()->GetWidth(), B - 16 - 8);
    }
}

TEST_F(InputBarTest, TwentySystemButtonsInARowAndTheTwentyFirstRefused)
{
    CInputBar* bar = MakeBar(200);
    std::vector<CLmCanvas*> buttons;
    // One button more than the row holds. The refused one stays in the vector as buttons[20] and
    // is offered again once a place is free.
    for (int i = 0; i < 21; ++i) {
        CLmCanvas* b = root->CreateCanvas(12, 8, 0xFF00FF);
        buttons.push_back(b);
        EXPECT_EQ(bar->AddSystemButton(b), i < 20 ? 1 : 0) << i;
    }
    for (int i = 0; i < 20; ++i) {
        // The step of 22 is the button's width of 12 plus a gap of 10. The last button stands at
        // left + 438, far beyond the 200 wide bar, so the limit is a count and does not depend on
        // the bar's width.
        EXPECT_DOUBLE_EQ(buttons[size_t(i)]->GetX(), bar->GetLeft() + 20 + 22 * i);
        EXPECT_DOUBLE_EQ(buttons[size_t(i)]->GetY(), bar->GetTop() + 4 + 6);
    }
    // A button deleted by its owner frees its place.
    root->DeleteObject(buttons[3], 0);
    // The new button goes into the gap at index 3 and is not appended at the end, so the indices
    // of the others hold. From here on buttons[3] is a dangling pointer and must not be used.
    EXPECT_EQ(bar->AddSystemButton(buttons[20]), 1);
    EXPECT_EQ(bar->GetSystemButton(3), buttons[20]);
    EXPECT_EQ(bar->AddSystemButton(nullptr), 0);
}

TEST_F(InputBarTest, SendFiresTheSideBarsEventsWithTheTypedText)
{
    CInputBar* bar = MakeBar(200);
    // In ASCII 0x5C and 0x7C are a backslash and a bar, but here they are second halves of
    // two-byte characters. Code that scans or escapes single bytes would damage them, so the text
    // must arrive byte for byte, including the real '|' in the middle.
    const std::string line = std::string("a\x81\x5C") + "|b\x81\x7C";  // trail bytes '\' and '|'
    Type(bar->GetEdit(), line);
    EXPECT_NE(bar->IsEditActive(), 0);
    bar->SubmitInput();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], line);
    // Nothing is typed again and the recorder does not clear the entry, so Enter submits from the
    // entry as it stands after the first send. Emptying it is a separate call, made below.
    PressKey(bar->GetEdit(), 13);
    EXPECT_EQ(sent.size(), 2u) << "Enter submits too";
    bar->ClearInput();
    EXPECT_EQ(bar->IsEditActive(), 0);
    // Inserting text also moves the focus to the entry, so the user can go on typing after a pick.
    bar->InsertInputText("#ab");
    EXPECT_EQ(bar->GetEdit()->GetText(), "#ab");
    EXPECT_EQ(input->GetState().focus, bar->GetEdit()->GetId());

    // Both buttons report to the side bar, not to the bar that holds them, and one click must give
    // exactly one event.
    struct ButtonCase {
        CLmButton* button;
        int32_t event;
    };
    RunFor(30);
    for (const ButtonCase& k : {ButtonCase{bar->GetSendButton(), kInputBarSendClicked},
                                ButtonCase{bar->GetQuickChatButton(), kInputBarQuickChat}}) {
        SCOPED_TRACE(k.event);
        Click(int(k.button->GetX()), int(k.button->GetY()));
        RunFor(30);
        EXPECT_EQ(Received(side, k.event), 1);
    }
}

TEST_F(InputBarTest, ASideBarNamedAfterTheBarGetsItsEventsOnceLaidOut)
{
    // The recorder loses its name before the bar is built, so the first Layout finds no side bar.
    // The name comes back afterwards, and the second Layout has to look it up again; a bar that
    // looked only once would send its events nowhere.
    side->SetName("NotYet");
    CInputBar* bar = MakeBar(200);
    side->SetName("SubSystem");
    bar->Layout();
    Type(bar->GetEdit(), "x");
    PressKey(bar->GetEdit(), 13);
    EXPECT_EQ(sent, std::vector<std::string>{"x"});
    RunFor(30);
    Click(int(bar->GetSendButton()->GetX()), int(bar->GetSendButton()->GetY()));
    RunFor(30);
    EXPECT_EQ(Received(side, kInputBarSendClicked), 1);
}

TEST_F(InputBarTest, ThirtyPhrasesKeepTheirTextsAndTheMenuOpensAboveTheButton)
{
    CInputBar* bar = MakeBar(200);
    std::vector<std::string> added;
    // A click record carries a pointer to the phrase's text. Adding thirty phrases makes a growing
    // container likely to move its contents, which would leave the pointers of the earlier items
    // dangling; the clicks are therefore sent only after the last phrase is in.
    for (int i = 0; i < 30; ++i) {
        added.push_back("phrase " + std::to_string(i) + " \x81\x5C");
        bar->AddQuickPhrase(added.back().c_str());
    }
    CLmPopupMenu* menu = bar->GetPhraseMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetItemCount(), 30);
    for (int i = 0; i < 30; ++i) {
        LmEvent click = menu->GetItemAt(i)->GetClickRecord();
        // The menu's id travels with the phrase so that the receiver can find the menu and hide
        // it.
        EXPECT_EQ(click.p2, menu->GetId());
        root->SendEvent(&click);
    }
    EXPECT_EQ(phrases, added) << "each item's text stayed where its click points";

    EXPECT_FALSE(menu->IsShown());
    bar->TogglePhraseMenu();
    EXPECT_TRUE(menu->IsShown());
    // Opening must give the menu the focus, because losing it is what closes the menu on a press
    // elsewhere.
    EXPECT_EQ(input->GetState().focus, menu->GetId());
    CLmButton* quick = bar->GetQuickChatButton();
    EXPECT_DOUBLE_EQ(menu->GetRight(), quick->GetRight());
    EXPECT_DOUBLE_EQ(menu->GetBottom(), quick->GetTop());
    bar->TogglePhraseMenu();
    EXPECT_FALSE(menu->IsShown());
}

TEST_F(InputBarTest, TheQuickChatButtonClosesThePhraseMenuItOpened)
{
    CInputBar* bar = MakeBar(200);
    bar->AddQuickPhrase("one");
    // This replaces the fixture's recording handler, so sent and phrases stay empty in this test.
    // It answers the quick-chat event with a toggle, which makes the button both open and close
    // the menu.
    side->onEvent = [bar](const LmEvent& e) {
        if (e.eventId == kInputBarQuickChat)
            bar->TogglePhraseMenu();
    };
    CLmPopupMenu* menu = bar->GetPhraseMenu();
    CLmButton* quick = bar->GetQuickChatButton();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(quick, nullptr);
    const int x = int(quick->GetX()), y = int(quick->GetY());
    Click(x, y);
    ASSERT_TRUE(menu->IsShown());
    // The press takes the focus from the menu, then the click toggles: closed, and it stays so.
    Click(x, y);
    // Time passes before the check so that a delayed reaction to the lost focus has run; the state
    // must still be closed after it.
    Tick(200);
    EXPECT_FALSE(menu->IsShown());
    Click(x, y);
    EXPECT_TRUE(menu->IsShown()) << "the next click opens it again";
    // Closed by a press elsewhere, the button's next click opens it.
    Click(20, 20);
    Tick(200);
    ASSERT_FALSE(menu->IsShown());
    Click(x, y);
    EXPECT_TRUE(menu->IsShown());
}

// ---- the quick-deposit menu and the silver --------------------------------------------------------
class InputBarDepositTest : public InputBarTest {
public:
    // The base constructor has already made the side bar, and both members exist when this body
    // runs, so the app can take the scene's address. The own values are set here because the
    // user's data file is asked from this app.
    InputBarDepositTest()
    {
        app.scene = &scene;
        frametest::SetOwnValues(app);
    }
    // The platform root under the data folder, holding the own user's file.
    std::string UserFile()
    {
        // The folders and the launcher's ExePath entry have to be in place before the app is asked
        // for the path, as the platform root is taken from where Launcher.exe is said to be. The
        // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
        const std::string root = host::JoinPath(host::GetDataFolder(), "plat");
        EXPECT_TRUE(host::CreateFolders(host::GetSystemDirectory()));
        EXPECT_TRUE(host::CreateFolders(host::JoinPath(root, "users")));
        EXPECT_TRUE(host::WritePrivateProfileString("SYSTEM", "ExePath", (root + "/Launcher.exe").c_str(),
                                                    GetLauncherIniPath().c_str()));
        return app.GetUserDataFile();
    }
    frametest::ConnApp app;
    frametest::RecordingScene scene;
};

TEST_F(InputBarDepositTest, PresetsFromTheUserFile)
{
    const std::string file = UserFile();
    ASSERT_FALSE(file.empty());
    struct PresetCase {
        const char* name;
        std::vector<const char*> values;  // Fix0.. (null: key absent)
        std::vector<int> presets;
    };
    // Fix5 decides for the whole set: if it is absent or empty, all six defaults apply even though
    // Fix0 to Fix4 are valid. With Fix5 present each slot is judged alone: 1 to 99999999 is
    // accepted, so 0, -5 and 100000000 give way to that slot's default, "abc" does too, and "77x"
    // is read up to the letter as 77.
    const std::vector<PresetCase> cases = {
        {"all six", {"1", "20", "300", "4000", "50000", "99999999"}, {1, 20, 300, 4000, 50000, 99999999}},
        {"no Fix5", {"1", "2", "3", "4", "5", nullptr}, {100, 200, 500, 1000, 10000, 30000}},
        {"Fix5 empty", {"1", "2", "3", "4", "5", ""}, {100, 200, 500, 1000, 10000, 30000}},
        {"out of range or not a number takes the slot's default",
         {"0", "-5", "abc", "100000000", "77x", "6"},
         {100, 200, 500, 1000, 77, 6}},
    };
    CInputBar* bar = MakeBar(200);
    for (const PresetCase& k : cases) {
        SCOPED_TRACE(k.name);
        // A null key deletes the whole section, so a key written by an earlier case cannot stand
        // in for one that this case leaves absent.
        host::WritePrivateProfileString("FIXDEPOSIT", nullptr, nullptr, file.c_str());
        for (size_t i = 0; i < k.values.size(); ++i)
            if (k.values[i])
                host::WritePrivateProfileString("FIXDEPOSIT", ("Fix" + std::to_string(i)).c_str(),
                                                k.values[i], file.c_str());
        bar->LoadDepositPresets();
        EXPECT_EQ(std::vector<int>(bar->GetPresets(), bar->GetPresets() + 6), k.presets);
    }
}

TEST_F(InputBarDepositTest, MenuItemsFollowTheRoomAndAPresetClosesTheMenu)
{
    CInputBar* bar = MakeBar(200);
    bar->CreateQuickDepositMenu(100, 20);
    CPopupMenu* menu = bar->GetQuickDepositMenu();
    ASSERT_NE(menu, nullptr);
    // Eight items: the six presets at 0 to 5, then the two that open dialogs. The separator on
    // item 5 divides the groups, and the last item has none.
    ASSERT_EQ(menu->GetItemCount(), 8);
    EXPECT_EQ(menu->ItemAt(0)->GetText(), "100 两");
    EXPECT_EQ(menu->ItemAt(6)->GetText(), "快速设银");
    EXPECT_EQ(menu->ItemAt(7)->GetText(), "保 险 箱");
    EXPECT_TRUE(menu->ItemAt(5)->HasSeparator());
    EXPECT_FALSE(menu->ItemAt(7)->HasSeparator());

    struct RoomCase {
        uint32_t flags, options;
        bool enabled;
    };
    // The presets need both the room's silver flag and its quick-deposit option; either one alone
    // leaves them disabled. IsBold runs opposite to the enabled state, and the item that opens the
    // preset dialog does not depend on the room.
    for (const RoomCase& k :
         {RoomCase{0, kRoomOptionQuickDeposit, false}, RoomCase{kRoomFlagSilver, 0, false},
          RoomCase{kRoomFlagSilver, kRoomOptionQuickDeposit, true}}) {
        app.RoomRecord().roomFlags = k.flags;
        app.RoomRecord().roomOptions = k.options;
        bar->UpdatePresetItems();
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(menu->ItemAt(i)->IsEnabled(), k.enabled) << i;
            EXPECT_EQ(menu->ItemAt(i)->IsBold(), k.enabled ? 0 : 1) << i;
        }
        EXPECT_TRUE(menu->ItemAt(6)->IsEnabled());
    }

    // The side bar's safe-box button toggles the menu; focus loss elsewhere releases it.
    auto* button = Add(new CLmButton);
    const LmFrameInfo frames = AddSolidPicture("silver.pps", 20, 20, {0xFF101010, 0xFF202020, 0xFF303030});
    button->Create(&frames, nullptr, 0, 0);
    // The bar finds this button by its name in order to hold and release it, so the name must
    // match exactly.
    button->SetName("系统栏划银按钮");
    button->SetPos(700, 100);
    bar->ShowQuickDepositMenu(1);
    EXPECT_TRUE(menu->IsShown());
    EXPECT_TRUE(button->IsHeld());
    EXPECT_EQ(input->GetState().focus, menu->GetId());
    EXPECT_DOUBLE_EQ(menu->GetRight(), side->GetRight() - 50);
    EXPECT_DOUBLE_EQ(menu->GetBottom(), side->GetBottom() - bar->GetHeight());
    // The focus-loss event carries the input state in p2, and the bar compares its position with
    // the button. A press on the button must leave it held, since the button's own click follows
    // and does the closing; a press at x = 10 is elsewhere and releases it.
    LmInputState inside{};
    inside.x = 700;
    inside.y = 100;
    LmEvent lost;
    MakeEvent(lost, bar->GetId(), kInputBarDepositMenuLost, 0, reinterpret_cast<intptr_t>(&inside));
    bar->OnEvent(&lost);
    EXPECT_TRUE(button->IsHeld()) << "the focus went to the button itself";
    LmInputState outside = inside;
    outside.x = 10;
    bar->OnEvent(
        &MakeEvent(lost, bar->GetId(), kInputBarDepositMenuLost, 0, reinterpret_cast<intptr_t>(&outside)));
    EXPECT_FALSE(button->IsHeld());

    // A real focus loss: the menu hides itself and the bar releases the button.
    bar->ShowQuickDepositMenu(1);
    ASSERT_TRUE(button->IsHeld());
    RunFor(30);
    CLmCanvas* elsewhere = root->CreateCanvas(10, 10, 0xFF00FF);
    // Here the event is not made by hand: the focus really moves, and the menu has to notice it,
    // hide and notify the bar while the engine runs.
    root->SetFocusObject(elsewhere->GetId());
    RunFor(120);
    EXPECT_FALSE(menu->IsShown());
    EXPECT_FALSE(button->IsHeld());

    bar->ShowQuickDepositMenu(1);
    bar->ShowQuickDepositMenu(1);
    EXPECT_FALSE(menu->IsShown()) << "a second press closes it";
    EXPECT_FALSE(button->IsHeld());

    // Without a connection a preset only remembers its index and closes the menu.
    bar->ShowQuickDepositMenu(1);
    LmEvent preset = menu->ItemAt(2)->GetClickRecord();
    bar->OnEvent(&preset);
    EXPECT_EQ(bar->GetPresetIndex(), 2);
    EXPECT_FALSE(menu->IsShown());
    // Valid indices are 0 to 5. An index of 9 must be dropped before it is stored, or it would
    // later read past the six presets.
    bar->OnEvent(&MakeEvent(preset, bar->GetId(), kInputBarPresetItem, 9, 0));
    EXPECT_EQ(bar->GetPresetIndex(), 2) << "an index outside the six is ignored";
}

// SetSilverTo against the game server in this process.
class ShortTimeout : public CGameConnection {
public:
    // A short timeout lets the cases with a silent server end soon, while the answered requests
    // still have time to complete in the same process.
    int GetRequestTimeout(int32_t) override { return 1; }
};

class InputBarSilverNetTsan : public InputBarTest {
public:
    // The wait notice of the communication thread ends hidden, having last shown text. A real
    // sleep: the fixture's clock stands still.
    static bool NoticeEndedHidden(const std::string& text)
    {
        const int id = CGameCommThread::RunningNoticeId();
        host::NoticeModel m;
        // The notice is published by another thread, so its state is polled, for about 3 seconds
        // at most. Hidden alone is not enough: the text must match as well, or a notice left over
        // from an earlier step would pass.
        for (int i = 0; i < 300; ++i) {
            if (host::GetPublishedNotice(id, &m) && !m.visible && m.text == text)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(InputBarSilverNetTsan, SetSilverToMovesSilverThroughTheServer)
{
    struct SilverCase {
        const char* name;
        std::string protection;  // the server's protection answer ("" none)
        int32_t silentId;        // a request the server leaves unanswered
        int32_t carried;         // the seat's silver (its score is set apart)
        int target;
        std::string message;   // start of the table message ("" none)
        int64_t serverSilver;  // the account's silver afterwards
        bool keypad;           // the target is kept for the keypad
        std::string wait;      // the last wait notice ("" none)
    };
    // The account starts with 10000 on the server. Target 4000 puts 6000 away and target 12500
    // takes 2500 out. In the refused case the seat claims 30000, so the bar asks to deposit 29000,
    // more than the server knows of, and the balance stays at 10000. The silent ids are the
    // deposit request (200042) and the protection query (200043); an unanswered query must lead
    // neither to a take nor to the keypad.
    const std::vector<SilverCase> cases = {
        {"equal", "", 0, 10000, 10000, "当前银子等于设定值。", 10000, false, ""},
        {"deposit", "", 0, 10000, 4000, "设定成功。\r\n\r\n(已经存入保险箱 6000 两，升级当前有银子 4000 两)",
         4000, false, "正在存银子，请您稍候......"},
        {"take without protection", "", 0, 10000, 12500,
         "设定成功。\r\n\r\n(已经从保险箱中取出 2500 两，升级当前有银子 12500 两)", 12500, false,
         "正在取银子，请您稍等......"},
        {"take behind a protection password", "secret", 0, 10000, 12500, "", 10000, true,
         "正在查询保护密码，请稍等......"},
        {"deposit the server does not answer", "", 200042, 10000, 4000, "请求处理超时。", 10000, false,
         "正在存银子，请您稍候......"},
        {"protection query unanswered: no take", "secret", 200043, 10000, 12500, "请求处理超时。", 10000,
         false, "正在查询保护密码，请稍等......"},
        {"deposit refused: the server's text", "", 0, 30000, 1000, "您的划帐数额超过现在拥有的金额。", 10000,
         false, "正在存银子，请您稍候......"},
    };
    for (const SilverCase& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets its own server and connection, so the silver moved by one case does not
        // change the start of the next.
        ServerConfig config = lmtest::TestServerConfig();
        config.protectionAnswer = k.protection;
        config.roomFlags = kRoomFlagSilver;
        config.roomOptions = kRoomOptionQuickDeposit;
        if (k.silentId)
            config.silentIds = {k.silentId};
        frametest::Connected<ShortTimeout> s(config);
        ASSERT_TRUE(s.connected);
        frametest::RecordingScene scene;
        s.app.scene = &scene;
        s.app.RoomRecord().roomFlags = kRoomFlagSilver;
        s.app.RoomRecord().roomOptions = kRoomOptionQuickDeposit;
        std::string text;
        ASSERT_TRUE(s.connection.EnterGame(text)) << text;
        GamePlayerRecord* own = s.app.GetSeatRecord(frametest::kOwnChair);
        // Set after entering the game, so that nothing written to the seat on entry can replace
        // these values.
        own->silver = k.carried;
        own->score = 777;  // the silver counts, not the score
        CInputBar* bar = MakeBar(200);
        ASSERT_TRUE(s.app.StartCommThread());
        s.app.ShowWaitNoticeFor("", 1);  // a known start: shown, then hidden by the next off
        s.app.ShowWaitNotice("", 0);
        // Waiting for this state gives the later check a fixed start: in the case of equal amounts
        // no request runs, and the last text must still be the empty one set here.
        ASSERT_TRUE(NoticeEndedHidden(""));
        bar->SetSilverTo(k.target);
        EXPECT_FALSE(bar->IsRequestRunning());
        EXPECT_TRUE(NoticeEndedHidden(k.wait)) << "the wait notice is off again";
        s.app.StopCommThread();
        if (k.message.empty()) {
            EXPECT_TRUE(scene.messages.empty());
        } else {
            ASSERT_EQ(scene.messages.size(), 1u);
            EXPECT_EQ(scene.messages[0].text.substr(0, k.message.size()), k.message);
            EXPECT_EQ(scene.messages[0].count, 10);
            EXPECT_EQ(scene.messages[0].style, 48);
            EXPECT_EQ(scene.messages[0].picture, "zvf打牌");
        }
        // The target is kept only while the keypad still has to ask for the password; when the
        // move is finished, failed or not needed, it is back at 0.
        EXPECT_EQ(bar->GetTargetAmount(), k.keypad ? k.target : 0);
        // The result is read from the server and not from the bar or the seat, which could show a
        // move that never took place. The silver is a 32-bit value at byte 8 of the answer; memcpy
        // reads it without relying on alignment. In the timeout cases this also shows that the
        // connection is still usable.
        uint8_t balance[32] = {};
        ASSERT_TRUE(s.connection.QuerySafeBox(text, balance)) << text;
        int32_t silver = 0;
        std::memcpy(&silver, balance + 8, 4);
        EXPECT_EQ(silver, k.serverSilver);
    }
}

}  // namespace

namespace {

// A click that reaches the bar while a request waits (the wait keeps the window's messages
// moving) asks for another move of silver.
class ClickDuringWait : public CGameConnection {
public:
    // The click is delivered from inside the bar's own request, before the real transfer goes out.
    // A bar without a guard would call this method again from within itself, and the counter would
    // pass 1.
    bool TransferToSafeBox(std::string& text, int& amount, int& code) override
    {
        ++transfers;
        if (bar) {
            LmEvent click;
            bar->OnEvent(&MakeEvent(click, bar->GetId(), kFrEvQuickDeposit, 1000, 0));
        }
        return CGameConnection::TransferToSafeBox(text, amount, code);
    }
    // Null until the test has built its bar, because the connection exists first; until then the
    // override only counts and forwards.
    CInputBar* bar = nullptr;
    int transfers = 0;
};

TEST_F(InputBarSilverNetTsan, AClickDuringTheWaitStartsNoSecondRequest)
{
    ServerConfig config = lmtest::TestServerConfig();
    config.roomFlags = kRoomFlagSilver;
    config.roomOptions = kRoomOptionQuickDeposit;
    frametest::Connected<ClickDuringWait> s(config);
    ASSERT_TRUE(s.connected);
    frametest::RecordingScene scene;
    s.app.scene = &scene;
    s.app.RoomRecord().roomFlags = kRoomFlagSilver;
    s.app.RoomRecord().roomOptions = kRoomOptionQuickDeposit;
    std::string text;
    ASSERT_TRUE(s.connection.EnterGame(text)) << text;
    s.app.GetSeatRecord(frametest::kOwnChair)->silver = 10000;
    CInputBar* bar = MakeBar(200);
    s.connection.bar = bar;
    LmEvent prompt;
    // Target 4000 from 10000 deposits 6000. The nested click asks for 1000, so a final balance of
    // 4000 shows that it was dropped, and the single message shows that it was not queued for
    // later either.
    bar->OnEvent(&MakeEvent(prompt, bar->GetId(), kFrEvQuickDeposit, 4000, 0));
    EXPECT_EQ(s.connection.transfers, 1);
    ASSERT_EQ(scene.messages.size(), 1u);
    EXPECT_FALSE(bar->IsRequestRunning());
    uint8_t balance[32] = {};
    ASSERT_TRUE(s.connection.QuerySafeBox(text, balance)) << text;
    int32_t silver = 0;
    std::memcpy(&silver, balance + 8, 4);
    EXPECT_EQ(silver, 4000);
}

// A server whose protection answer has 0 in its first word: the success alone says a password
// is set, so the keypad still asks for it (only 60000 means none).
class ZeroFlagWord : public ShortTimeout {
public:
    bool QuerySafeBoxProtection(std::string& text, void* destination24, int& code) override
    {
        const bool set = CGameConnection::QuerySafeBoxProtection(text, destination24, code);
        // Only a successful answer is altered, and only its first 4 bytes; the result, the code
        // and the remaining bytes stay as the server gave them.
        if (set && destination24)
            std::memset(destination24, 0, 4);
        return set;
    }
};

TEST_F(InputBarSilverNetTsan, ASuccessWithAZeroFlagWordStillOpensTheKeypad)
{
    ServerConfig config = lmtest::TestServerConfig();
    config.protectionAnswer = "12345678";
    config.roomFlags = kRoomFlagSilver;
    config.roomOptions = kRoomOptionQuickDeposit;
    frametest::Connected<ZeroFlagWord> s(config);
    ASSERT_TRUE(s.connected);
    frametest::RecordingScene scene;
    s.app.scene = &scene;
    s.app.RoomRecord().roomFlags = kRoomFlagSilver;
    s.app.RoomRecord().roomOptions = kRoomOptionQuickDeposit;
    std::string text;
    ASSERT_TRUE(s.connection.EnterGame(text)) << text;
    s.app.GetSeatRecord(frametest::kOwnChair)->silver = 10000;
    CInputBar* bar = MakeBar(200);
    bar->SetSilverTo(12500);
    // The keypad is looked up by name below the bar. The cast gives null both when it is missing
    // and when another type bears the name, so one check covers both.
    auto* keypad = dynamic_cast<CNumKeyPadDlg*>(bar->FindObjectByName("NumKeyPadDlg"));
    ASSERT_NE(keypad, nullptr);
    EXPECT_TRUE(keypad->IsShown());
    EXPECT_EQ(keypad->GetMode(), CNumKeyPadDlg::kModeInputBar);
    EXPECT_EQ(bar->GetTargetAmount(), 12500);
    EXPECT_TRUE(scene.messages.empty()) << "no take without the password";
}

}  // namespace

namespace {

// The menu's two last items open the safe-box dialogs, and the keypad's OK takes the silver.
TEST_F(InputBarDepositTest, MenuItemsOpenTheSafeBoxDialogs)
{
    CInputBar* bar = MakeBar(200);
    bar->CreateQuickDepositMenu(100, 20);
    CPopupMenu* menu = bar->GetQuickDepositMenu();
    ASSERT_NE(menu, nullptr);
    // The menu is opened first so that the later check, that picking the item closes it, has
    // something to prove.
    bar->ShowQuickDepositMenu(1);
    LmEvent setSilver{};
    setSilver.targetId = bar->GetId();
    setSilver.eventId = kInputBarSetSilverItem;
    EXPECT_EQ(bar->OnEvent(&setSilver), 1);
    auto* presets = dynamic_cast<CSetDepositDlg*>(bar->FindObjectByName("SetDepositDlg"));
    ASSERT_NE(presets, nullptr);
    EXPECT_TRUE(presets->IsShown());
    // The dialog must open with the bar's current six amounts, so that confirming it unchanged
    // keeps them.
    EXPECT_EQ(std::vector<int>(presets->GetValues(), presets->GetValues() + 6),
              std::vector<int>(bar->GetPresets(), bar->GetPresets() + 6));
    EXPECT_FALSE(menu->IsShown());

    bar->ShowKeypad(1, 1234, 1);
    auto* keypad = dynamic_cast<CNumKeyPadDlg*>(bar->FindObjectByName("NumKeyPadDlg"));
    ASSERT_NE(keypad, nullptr);
    EXPECT_TRUE(keypad->IsShown());
    // A first argument of 0 hides the keypad that the call above opened. As no digit was entered,
    // no digest may be left behind.
    bar->ShowKeypad(0, 0, 0);
    EXPECT_FALSE(keypad->IsShown());
    EXPECT_EQ(bar->GetKeypadDigest(), 0);  // nothing entered
}

}  // namespace
