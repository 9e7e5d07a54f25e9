// The protection keypad: the layout of its twelve keys and display, the shuffle (a permutation,
// seeded by the test), typing through real clicks, the 16-digit limit and backspace, the digest
// handed to the take dialog or the input bar and read once, and the digit buffer wiped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "frame/panels/InputBoxPanel.h"
#include "frame/panels/NumKeyPadDlg.h"
#include "tests/frame/panels/PanelTestSupport.h"
#include "tests/frame/panels/SafeBoxTestSupport.h"
#include "util/KvxProtectionDigest.h"

namespace {

using lmtest::EventRecorder;

using safeboxtest::kCaption;
using safeboxtest::kSide;

// Keys are addressed by index and digits through the digit map, because the digit a key shows
// depends on the shuffle.
class KeypadTest : public paneltest::PanelFixture {
public:
    KeypadTest() { safeboxtest::AddDialogPictures(*this); }
    // The seed is set before Show, since showing is what shuffles the digits; a later seed would
    // not affect the order on display.
    CNumKeyPadDlg* MakeKeypad(uint32_t seed, int number = 123456789)
    {
        auto* pad = Add(new CNumKeyPadDlg);
        pad->Create(number);
        pad->SeedShuffle(seed);
        pad->CentreOnView();
        pad->Show();
        RunFor(22);
        return pad;
    }
    // Clicks the key that shows digit d; answers its index.
    int ClickDigit(CNumKeyPadDlg* pad, int d)
    {
        const int* map = pad->GetDigitMap();
        // The map goes from key to digit, so finding the digit gives the key. d must be 0 to 9:
        // the map is a permutation of these, and for another value the search would end at index
        // 10, which is no digit key.
        const int key = int(std::find(map, map + 10, d) - map);
        ClickKey(pad, key);
        return key;
    }
    void ClickKey(CNumKeyPadDlg* pad, int key)
    {
        CLmButton* button = pad->GetKey(key);
        Click(int(button->GetX()), int(button->GetY()));
    }
    static std::string Shown(CNumKeyPadDlg* pad) { return pad->GetDisplay()->GetText(); }
    // Checks the full buffer and not just up to the first zero, so that digits left behind a
    // terminator are noticed.
    static bool BufferZero(CNumKeyPadDlg* pad)
    {
        const char* b = pad->GetDigitBuffer();
        return std::all_of(b, b + CNumKeyPadDlg::kDigitBufferSize, [](char c) { return c == 0; });
    }
};

TEST_F(KeypadTest, KeysAndDisplaySitWhereTheyShould)
{
    CNumKeyPadDlg* pad = MakeKeypad(1);
    EXPECT_EQ(pad->GetName(), std::string("NumKeyPadDlg"));
    EXPECT_DOUBLE_EQ(pad->GetWidth(), 190);
    EXPECT_DOUBLE_EQ(pad->GetHeight(), 180);
    EXPECT_DOUBLE_EQ(pad->GetX(), kViewWidth / 2);
    EXPECT_DOUBLE_EQ(pad->GetY(), kViewHeight / 2);
    EXPECT_NEAR(pad->GetDepth(), CNumKeyPadDlg::kDepth, 1.0) << "the content sits just above";
    const double left = pad->ClientLeft(), top = pad->ClientTop();
    EXPECT_DOUBLE_EQ(left, pad->GetLeft() + kSide);
    EXPECT_DOUBLE_EQ(top, pad->GetTop() + kCaption);
    for (int i = 0; i < CNumKeyPadDlg::kKeys; ++i) {
        SCOPED_TRACE(i);
        CLmButton* key = pad->GetKey(i);
        ASSERT_NE(key, nullptr);
        // Four keys to a row, 44 apart across and 41 apart down, placed by their centres. Key 5 is
        // in column 1 of row 1: left + 73, top + 112.
        EXPECT_DOUBLE_EQ(key->GetX(), left + 44 * (i % 4) + 29);
        EXPECT_DOUBLE_EQ(key->GetY(), top + 41 * (i / 4) + 71);
        EXPECT_DOUBLE_EQ(key->GetWidth(), 34);
        EXPECT_DOUBLE_EQ(key->GetHeight(), 30);
    }
    CInputBoxPanel* display = pad->GetDisplay();
    ASSERT_NE(display, nullptr);
    ASSERT_NE(display->GetBox(), nullptr);
    EXPECT_DOUBLE_EQ(display->GetBox()->GetLeft(), left + 12);
    EXPECT_DOUBLE_EQ(display->GetBox()->GetTop(), top + 12);
    EXPECT_EQ(display->GetBoxWidth(), 166);
    EXPECT_EQ(display->GetBoxHeight(), 32);

    // Dragging the dialog takes its keys along.
    pad->SetPos(300, 250);
    // Update is what carries the children along after SetPos, so the key is measured only
    // afterwards.
    pad->Update();
    RunFor(22);
    EXPECT_DOUBLE_EQ(pad->GetKey(5)->GetX(), pad->ClientLeft() + 44 + 29);
}

TEST_F(KeypadTest, EveryShowingShufflesAPermutation)
{
    std::vector<std::vector<int>> maps;
    for (uint32_t seed : {7u, 8u}) {
        CNumKeyPadDlg* pad = MakeKeypad(seed);
        std::vector<int> map(pad->GetDigitMap(), pad->GetDigitMap() + 10);
        std::vector<int> sorted = map;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        maps.push_back(map);
        // The second showing goes on from the same seed. Two shuffles of ten digits can coincide,
        // once in 3,628,800, so the fixed seeds keep the comparisons below repeatable.
        pad->Hide();
        pad->Show();
        EXPECT_NE(std::vector<int>(pad->GetDigitMap(), pad->GetDigitMap() + 10), map)
            << "a new order at the next showing";
        root->DeleteObject(pad, 0);
        RunFor(22);
    }
    EXPECT_NE(maps[0], maps[1]) << "two seeds, two orders";
}

TEST_F(KeypadTest, TypingShowsStarsUpToSixteenDigits)
{
    CNumKeyPadDlg* pad = MakeKeypad(3);
    // A zero and a repeated digit are both included. The map is read again after each click: it
    // must still show d on that key, so typing does not reshuffle.
    for (int d : {4, 0, 4}) {
        const int key = ClickDigit(pad, d);
        EXPECT_EQ(pad->GetDigitMap()[key], d);
    }
    EXPECT_EQ(pad->GetTypedCount(), 3);
    EXPECT_EQ(Shown(pad), "***");
    ClickKey(pad, CNumKeyPadDlg::kBackspaceKey);
    EXPECT_EQ(Shown(pad), "**");
    // Backspace takes the last digit off the buffer along with its star: 4, 0, 4 becomes "40".
    EXPECT_EQ(std::string(pad->GetDigitBuffer()), "40");

    const struct {
        const char* name;
        int presses;  // digit presses after clearing
        int backspaces;
        int typed;
    } cases[] = {{"sixteen digits", 16, 0, 16},
                 {"the seventeenth is ignored", 17, 0, 16},
                 {"backspace after the limit", 17, 1, 15},
                 {"backspace on nothing", 0, 2, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        pad->ClearEntry();
        // PressDigit takes a key index, not a digit. With 17 presses the last is dropped, so one
        // backspace leaves 15 and not 16.
        for (int i = 0; i < k.presses; ++i)
            pad->PressDigit(i % 10);
        for (int i = 0; i < k.backspaces; ++i)
            pad->Backspace();
        EXPECT_EQ(pad->GetTypedCount(), k.typed);
        EXPECT_EQ(Shown(pad), std::string(size_t(k.typed), '*'));
    }
    pad->PressDigit(10);
    pad->PressDigit(-1);
    EXPECT_EQ(pad->GetTypedCount(), 0) << "only keys 0-9 type";
}

TEST_F(KeypadTest, TheDigestGoesToTheReceiverOnceAndTheDigitsAreWiped)
{
    const struct {
        // The mode decides which named object is told about the digest and with which event.
        const char* name;
        int mode;
        const char* receiver;
        int32_t event;
    } cases[] = {{"for the take dialog", CNumKeyPadDlg::kModeTake, "TakeDepositDlg", kTakeDialogKeypadDone},
                 {"for the input bar", CNumKeyPadDlg::kModeInputBar, "InputBar", kInputBarKeypadDone}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EventRecorder* receiver = MakeNamedOwner(k.receiver);
        CNumKeyPadDlg* pad = MakeKeypad(11, -98765);
        pad->SetMode(k.mode);
        std::vector<int> read;
        // The handler refers to locals of this loop pass, so the receiver is deleted before the
        // pass ends. It reads the digest while the event is handled, because that read is the one
        // that gets it; the read after it gives 0.
        receiver->onEvent = [&](const LmEvent& e) {
            if (e.eventId == k.event)
                read.push_back(pad->GetDigest());
        };
        // The leading zeros matter: the digest is made from the digits as text, and a password
        // turned into a number would lose them. Its 13 digits lie within the accepted length.
        const std::string password = "0012345678909";
        for (char c : password)
            ClickDigit(pad, c - '0');
        EXPECT_EQ(std::string(pad->GetDigitBuffer()), password);
        ClickKey(pad, CNumKeyPadDlg::kSubmitKey);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0], ComputeProtectionDigest(password, -98765));
        EXPECT_EQ(pad->GetDigest(), 0) << "read once";
        EXPECT_TRUE(BufferZero(pad));
        EXPECT_EQ(pad->GetTypedCount(), 0);
        EXPECT_FALSE(pad->IsShown());
        root->DeleteObject(pad, 0);
        root->DeleteObject(receiver, 0);
        RunFor(22);
    }
}

TEST_F(KeypadTest, ShortPasswordsStayAndHidingWipes)
{
    EventRecorder* take = MakeNamedOwner("TakeDepositDlg");
    CNumKeyPadDlg* pad = MakeKeypad(5);
    // Seven digits are one too few: nothing is sent, and the user can go on typing. The eight
    // presses at the end of this test are enough to submit.
    for (int i = 0; i < 7; ++i)
        pad->PressDigit(i);
    pad->SubmitPassword();
    EXPECT_EQ(Received(take, kTakeDialogKeypadDone), 0);
    EXPECT_TRUE(pad->IsShown());
    EXPECT_EQ(pad->GetTypedCount(), 7) << "the typed digits stay";
    EXPECT_EQ(pad->GetDigest(), 0);

    ClickKey(pad, CNumKeyPadDlg::kKeys - 1);  // still 7: nothing sent
    EXPECT_EQ(Received(take, kTakeDialogKeypadDone), 0);
    LmEvent close;
    // Closing through the event has to wipe the digits just as submitting does.
    MakeEvent(close, pad->GetId(), kKeypadClose, 0, 0);
    pad->OnEvent(&close);
    EXPECT_FALSE(pad->IsShown());
    EXPECT_TRUE(BufferZero(pad));
    EXPECT_EQ(Shown(pad), "");

    // A receiver that is missing still leaves the keypad hidden and wiped.
    root->DeleteObject(take, 0);
    RunFor(22);
    // The keypad had been closed, and it is shown again with the old receiver gone. Eight digits
    // pass the length check, so the submission really gets as far as looking for a receiver.
    pad->Show();
    for (int i = 0; i < 8; ++i)
        pad->PressDigit(i);
    pad->SubmitPassword();
    EXPECT_FALSE(pad->IsShown());
    EXPECT_TRUE(BufferZero(pad));
}

}  // namespace

namespace {

TEST_F(KeypadTest, ShowingAnOpenKeypadTakesTheNewerNumber)
{
    // The digest is taken through the root, which looks for the keypad itself, so having none has
    // to give 0.
    EXPECT_EQ(TakeKeypadDigest(root), 0) << "no keypad yet";
    EXPECT_EQ(ShowProtectionKeypad(root, 0, 5, 0), nullptr) << "hiding makes none";
    CNumKeyPadDlg* pad = ShowProtectionKeypad(root, 1, 111111, CNumKeyPadDlg::kModeTake);
    ASSERT_NE(pad, nullptr);
    RunFor(22);
    EXPECT_TRUE(pad->IsShown());
    EXPECT_DOUBLE_EQ(pad->GetX(), kViewWidth / 2);
    // These three digits were typed for the first number and must not count towards the second.
    for (int i = 0; i < 3; ++i)
        pad->PressDigit(i);
    // The keypad already open is reused: same object, but with the number and mode of this call
    // and an empty entry.
    EXPECT_EQ(ShowProtectionKeypad(root, 1, 222222, CNumKeyPadDlg::kModeInputBar), pad);
    EXPECT_EQ(pad->GetNumber(), 222222);
    EXPECT_EQ(pad->GetMode(), CNumKeyPadDlg::kModeInputBar);
    EXPECT_EQ(pad->GetTypedCount(), 0) << "a fresh entry";

    EventRecorder* bar = MakeNamedOwner("InputBar");
    std::vector<int> read;
    bar->onEvent = [&](const LmEvent& e) {
        if (e.eventId == kInputBarKeypadDone)
            read.push_back(TakeKeypadDigest(root));
    };
    // The password's characters are turned into key indexes through the current map, since
    // PressDigit expects the key.
    for (char c : std::string("87654321"))
        pad->PressDigit(
            int(std::find(pad->GetDigitMap(), pad->GetDigitMap() + 10, c - '0') - pad->GetDigitMap()));
    pad->SubmitPassword();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], ComputeProtectionDigest("87654321", 222222)) << "made with the newer number";
    EXPECT_EQ(TakeKeypadDigest(root), 0) << "a second take gets 0";
    EXPECT_FALSE(pad->IsShown());
    // After a submission the same keypad can be shown again, and a second argument of 0 hides it.
    ShowProtectionKeypad(root, 1, 3, 0);
    EXPECT_TRUE(pad->IsShown());
    ShowProtectionKeypad(root, 0, 0, 0);
    EXPECT_FALSE(pad->IsShown());
}

}  // namespace
