// The quick phrases: the "语音" button's menu (size, place, items, close button, drag, real
// clicks), the cooldown beside the side bar's own guard, the phrase going to the real game server
// and coming back, and the lines and phrases other seats say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "host/Window.h"

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmTextButton.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "game/PlayerBoard.h"
#include "game/VoiceBubble.h"
#include "game/base/ChatTextTables.h"
#include "game/base/GameNotifyHandler.h"
#include "tests/game/HandTestSupport.h"
#include "tests/game/TableViewFixture.h"

namespace {

using tabletest::TableViewFixture;

constexpr int kMenuHeight = 11 * 20 + 62;

std::vector<uint32_t> Pixels(CLmCanvas* c)
{
    return std::vector<uint32_t>(c->GetPixels(), c->GetPixels() + c->GetPixelWidth() * c->GetPixelHeight());
}

// The table's chat line (211200) as the server sends it: user, kind, text at 36.
std::vector<uint8_t> ChatLine(int userId, int kind, const std::string& text, size_t size = 128)
{
    std::vector<uint8_t> body(size, 0);
    gametest::PutWord(body, 0, userId);
    gametest::PutWord(body, 8, kind);
    std::memcpy(body.data() + 36, text.data(), std::min(text.size(), size - 36));
    return body;
}

class PhraseMenuTest : public TableViewFixture {
public:
    PhraseMenuTest()
    {
        GetGameSettings() = GameSettings{};
        Layout(760, 560);
    }
    ~PhraseMenuTest() override { GetGameSettings() = GameSettings{}; }

    CVoiceBubble* OpenMenu()
    {
        if (view->phraseMenu == nullptr || !view->phraseMenu->IsShown())
            Send(80000163);
        return view->phraseMenu;
    }
    // The chat lines sent (201211), by their text.
    std::vector<std::string> SentLines()
    {
        std::vector<std::string> out;
        for (const tabletest::SentRequest& s : Requests())
            if (s.id == kReqChatText && s.body.size() >= 128)
                out.emplace_back(reinterpret_cast<const char*>(s.body.data() + 48));
        return out;
    }
    void Pick(int index) { Send(80000164, index); }
    // A click at the object's centre, and the ticks that bring its command.
    void ClickOn(CLmObject* object)
    {
        Click(int(object->GetX()), int(object->GetY()));
        RunFor(200);
    }
};

TEST_F(PhraseMenuTest, OpensAboveTheVoiceButtonWithTheElevenPhrases)
{
    CLmButton* button = view->voiceButton;
    ASSERT_NE(button, nullptr);
    CVoiceBubble* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsShown());
    EXPECT_TRUE(menu->HasFocus());
    auto* canvas = dynamic_cast<CLmCanvas*>(menu->GetContent());
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetPixelWidth(), 200);
    EXPECT_EQ(canvas->GetPixelHeight(), kMenuHeight);
    EXPECT_DOUBLE_EQ(menu->GetWidth(), 200);
    EXPECT_DOUBLE_EQ(menu->GetHeight(), kMenuHeight);
    EXPECT_DOUBLE_EQ(menu->GetBottom(), button->GetTop() - 8);
    EXPECT_DOUBLE_EQ(menu->GetRight(), button->GetRight());
    EXPECT_GE(menu->GetDepth(), 10000);

    ASSERT_NE(menu->GetItemAt(kQuickPhraseCount - 1), nullptr);
    EXPECT_EQ(menu->GetItemAt(kQuickPhraseCount), nullptr);
    for (int i = 0; i < kQuickPhraseCount; ++i) {
        auto* item = dynamic_cast<CLmTextButton*>(menu->GetItemAt(i));
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->GetText(), std::string("  ") + kQuickPhrases[i]) << i;
        EXPECT_EQ(item->GetUserData(), 0x353504u) << i;
        const LmEvent& click = item->GetClickRecord();
        EXPECT_EQ(click.targetId, view->GetId());
        EXPECT_EQ(click.eventId, 80000164);
        EXPECT_EQ(click.p1, i);
        EXPECT_TRUE(item->IsShown()) << i;
        EXPECT_GE(item->GetTop(), menu->GetTop()) << i;
        EXPECT_LE(item->GetBottom(), menu->GetBottom()) << i;
    }
    CLmButton* close = view->phraseMenuClose;
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->IsShown());
    EXPECT_DOUBLE_EQ(close->GetX(), menu->GetRight() - 26);
    EXPECT_DOUBLE_EQ(close->GetY(), menu->GetTop() + 30);
    EXPECT_GT(close->GetDepth(), menu->GetDepth());

    // The button again closes it, and the menu follows the button when the table is laid out anew.
    Send(80000163);
    EXPECT_FALSE(menu->IsShown());
    EXPECT_FALSE(close->IsShown());
    Layout(700, 520);
    OpenMenu();
    EXPECT_EQ(view->phraseMenu, menu) << "made once";
    EXPECT_DOUBLE_EQ(menu->GetBottom(), button->GetTop() - 8);
    EXPECT_DOUBLE_EQ(menu->GetRight(), button->GetRight());
    EXPECT_DOUBLE_EQ(close->GetX(), menu->GetRight() - 26);
}

TEST_F(PhraseMenuTest, PointerOpensPicksDragsAndCloses)
{
    app.GetSeatRecord(0)->flags |= kPlayerFlagRedChat;
    CLmButton* button = view->voiceButton;
    ASSERT_NE(button, nullptr);
    view->ShowActionButtons(1);
    RunFor(200);
    ClickOn(button);
    CVoiceBubble* menu = view->phraseMenu;
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->IsShown());

    // A phrase clicked goes out as the player's chat line.
    CLmObject* item = menu->GetItemAt(7);
    ASSERT_NE(item, nullptr);
    ClickOn(item);
    EXPECT_EQ(SentLines(), std::vector<std::string>{kQuickPhrases[7]});

    // Dragged by the frame above the items: the menu, its items and its close button move.
    const double left = menu->GetLeft(), top = menu->GetTop();
    const double itemX = item->GetX(), itemY = item->GetY();
    const double closeX = view->phraseMenuClose->GetX();
    const int x = int(left + 40), y = int(top + 12);
    Press(x, y);
    DragTo(x + 10, y + 5);
    DragTo(x - 30, y + 45);
    Release(x - 30, y + 45);
    RunFor(200);
    EXPECT_DOUBLE_EQ(menu->GetLeft(), left - 30);
    EXPECT_DOUBLE_EQ(menu->GetTop(), top + 45);
    EXPECT_DOUBLE_EQ(item->GetX(), itemX - 30);
    EXPECT_DOUBLE_EQ(item->GetY(), itemY + 45);
    EXPECT_DOUBLE_EQ(view->phraseMenuClose->GetX(), closeX - 30);
    EXPECT_TRUE(menu->IsShown());

    // Its close button.
    ClickOn(view->phraseMenuClose);
    EXPECT_FALSE(menu->IsShown());
    EXPECT_FALSE(view->phraseMenuClose->IsShown());
    EXPECT_EQ(SentLines().size(), 1u);
}

TEST_F(PhraseMenuTest, TheVoiceButtonClosesTheMenuItOpened)
{
    CLmButton* button = view->voiceButton;
    ASSERT_NE(button, nullptr);
    view->ShowActionButtons(1);
    RunFor(200);
    ClickOn(button);
    CVoiceBubble* menu = view->phraseMenu;
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->IsShown());
    // The press takes the focus from the menu and the click toggles: closed, and it stays so.
    ClickOn(button);
    RunFor(200);
    EXPECT_FALSE(menu->IsShown());
    ClickOn(button);
    EXPECT_TRUE(menu->IsShown()) << "the next click opens it again";

    // Closed by a press elsewhere, the button's next click opens it.
    const int x = int(view->GetTableRect().left + 50), y = int(view->GetTableRect().top + 50);
    Press(x, y);
    Release(x, y);
    RunFor(200);
    ASSERT_FALSE(menu->IsShown());
    ClickOn(button);
    EXPECT_TRUE(menu->IsShown());
}

TEST_F(PhraseMenuTest, CooldownAndTheSideBarsGuardBothHold)
{
    struct Case {
        const char* name;
        bool redChat;  // the side bar's own guard is off for red chat
        uint32_t gap;  // ms between the two picks
        size_t sent;
    };
    const Case cases[] = {
        {"within 1500 ms: the view drops it", true, 1450, 1},
        {"past 1500 ms the cooldown is over", true, 1550, 2},
        {"past the cooldown the side bar's 2000 ms still hold", false, 1600, 1},
        {"past both", false, 2050, 2},
    };
    for (const Case& c : cases) {
        // A side bar and cooldown that never sent: far past the last case's.
        RunFor(2500, 500);
        Channel().sent.clear();
        uint32_t& flags = app.GetSeatRecord(0)->flags;
        flags = c.redChat ? flags | kPlayerFlagRedChat : flags & ~kPlayerFlagRedChat;
        Pick(0);
        RunFor(c.gap, 10);
        Pick(1);
        std::vector<std::string> want{kQuickPhrases[0]};
        if (c.sent == 2)
            want.push_back(kQuickPhrases[1]);
        EXPECT_EQ(SentLines(), want) << c.name;
    }
}

TEST_F(PhraseMenuTest, APhraseOutsideTheTableSendsNothing)
{
    for (int index : {-1, kQuickPhraseCount, 1 << 30})
        Pick(index);
    EXPECT_TRUE(SentLines().empty());
    EXPECT_EQ(view->phraseCooldown, 0);
}

// ---- hearing --------------------------------------------------------------------------------------

class PhraseMenuTestHearing : public TableViewFixture {
public:
    PhraseMenuTestHearing() { GetGameSettings() = GameSettings{}; }
    ~PhraseMenuTestHearing() override { GetGameSettings() = GameSettings{}; }

    CPlayerBoard* BoardOf(int chair)
    {
        return dynamic_cast<CPlayerBoard*>(view->boards[view->GetViewIndex(chair)]);
    }
    // What the chair's bubble shows; empty while hidden.
    std::vector<uint32_t> Bubble(int chair)
    {
        CPlayerBoard* board = BoardOf(chair);
        if (board == nullptr || board->GetBubble() == nullptr || !board->GetBubble()->IsShown())
            return {};
        return Pixels(board->GetBubbleText());
    }
    // The bubble of the text shown directly, then hidden again.
    std::vector<uint32_t> BubbleOf(int chair, const std::string& text)
    {
        BoardOf(chair)->ShowChatText(text.c_str());
        std::vector<uint32_t> shown = Bubble(chair);
        HideBubbles();
        return shown;
    }
    void HideBubbles()
    {
        for (int chair = 0; chair < 4; ++chair)
            if (CPlayerBoard* board = BoardOf(chair))
                board->GetBubble()->Hide();
    }
    std::vector<std::string> Deliver(int32_t id, const std::vector<uint8_t>& body)
    {
        const size_t before = Sounds().size();
        handler.Deliver(id, body.data(), int(body.size()));
        return std::vector<std::string>(Sounds().begin() + long(before), Sounds().end());
    }

    CGameNotifyHandler handler;
};

TEST_F(PhraseMenuTestHearing, ASeatedPlayersLineFillsHisBubbleAndAPhraseSpeaks)
{
    constexpr int kWest = kOwnUserId + 1;  // chair 1
    app.GetSeatRecord(2)->serverValueA = 1;
    *app.GetOnlookerRecord(0) = frametest::Player(3003, 1, "onlooker");
    app.GetOnlookerRecord(0)->lookOn = 1;
    const std::string full(92, 'w');
    struct Case {
        const char* name;
        int userId;
        int kind;
        std::string text;
        int chair;          // whose bubble shows it; -1 none
        std::string shown;  // the bubble's text
        std::vector<std::string> said;
    };
    const std::vector<Case> cases = {
        {"a phrase after markup", kWest, 8, "<c=255>单\r\n", 1, "单", {"man_单.ogg"}},
        {"a phrase without markup", kWest, 8, "双\r\n", 1, "双", {"man_双.ogg"}},
        {"in a woman's voice",
         kOwnUserId + 2,
         8,
         "<>吃单吃双？\r\n",
         2,
         "吃单吃双？",
         {"woman_吃单吃双？.ogg"}},
        {"the own line",
         kOwnUserId,
         8,
         "<c=1>你有没有拿活儿的？\r\n",
         0,
         "你有没有拿活儿的？",
         {"man_你有没有拿活儿的？.ogg"}},
        {"another line shows, says nothing", kWest, 8, "<c=1>好牌\r\n", 1, "好牌", {}},
        {"later markup stays text", kWest, 8, "<c=1>a<c=2>b\r\n", 1, "a<c=2>b", {}},
        {"a phrase inside a longer line is no phrase", kWest, 8, "<c=1>单单\r\n", 1, "单单", {}},
        {"a line without its end loses two bytes", kWest, 8, "<c=1>好牌", 1, "好", {}},
        {"a full field without a NUL", kWest, 8, full, 1, std::string(90, 'w'), {}},
        {"from an onlooker", 3003, 8, "<c=255>单\r\n", -1, "", {}},
        {"of kind 7", kWest, 7, "<c=255>单\r\n", -1, "", {}},
        {"of kind 2 (the server's text)", kWest, 2, "单\r\n", -1, "", {}},
        {"from nobody at the table", 9999, 8, "单\r\n", -1, "", {}},
        {"under two bytes", kWest, 8, "<c=1>\n", -1, "", {}},
        {"only the line end", kWest, 8, "<c=1>\r\n", -1, "", {}},
    };
    for (const Case& c : cases) {
        HideBubbles();
        const std::vector<std::string> said = Deliver(kNoteTableChat, ChatLine(c.userId, c.kind, c.text));
        EXPECT_EQ(said, c.said) << c.name;
        for (int chair = 0; chair < 4; ++chair) {
            const std::vector<uint32_t> bubble = Bubble(chair);
            if (chair != c.chair) {
                EXPECT_TRUE(bubble.empty()) << c.name << ": chair " << chair;
                continue;
            }
            ASSERT_FALSE(bubble.empty()) << c.name;
            EXPECT_EQ(bubble, BubbleOf(chair, c.shown)) << c.name;
            EXPECT_NE(bubble, BubbleOf(chair, c.shown + "x")) << c.name << ": the text is drawn";
        }
    }
    // The side bar still gets every line.
    int echoes = 0;
    for (const std::string& call : side.calls)
        echoes += call == "event 80000059";
    EXPECT_EQ(echoes, int(cases.size()));
}

TEST_F(PhraseMenuTestHearing, AQuickPhraseNoticeSpeaksForItsSeat)
{
    struct Case {
        int seat, index;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {3, 10, {std::string("man_") + kQuickPhrases[10] + ".ogg"}},
        {0, 0, {std::string("man_") + kQuickPhrases[0] + ".ogg"}},
        {4, 0, {}},
        {-1, 0, {}},
        {1, 11, {}},
        {1, -1, {}},
    };
    for (const Case& c : cases) {
        HideBubbles();
        std::vector<uint8_t> body(8, 0);
        gametest::PutWord(body, 0, c.seat);
        gametest::PutWord(body, 4, c.index);
        EXPECT_EQ(Deliver(19840342, body), c.said) << c.seat << " " << c.index;
        for (int chair = 0; chair < 4; ++chair) {
            const std::vector<uint32_t> bubble = Bubble(chair);
            if (chair == c.seat && !c.said.empty())
                EXPECT_EQ(bubble, BubbleOf(chair, kQuickPhrases[c.index])) << c.seat;
            else
                EXPECT_TRUE(bubble.empty()) << c.seat << " " << c.index << ": chair " << chair;
        }
    }
}

// ---- through the game server ----------------------------------------------------------------------

class PhraseMenuTestServerNet : public handtest::HandFixture {
public:
    // The notices are read by peeking the thread's queue, which a window waiting for its paint
    // never empties.
    ~PhraseMenuTestServerNet() override { host::ValidateRect(window, nullptr); }
    int Send(int32_t id, intptr_t p1 = 0)
    {
        LmEvent e{};
        return view->OnEvent(&MakeEvent(e, view->GetId(), id, p1, 0));
    }
    // The table chat echoes this client receives, up to the one of the text (the notices wait on
    // the fake clock, so only a notice that comes ends a wait).
    std::vector<std::vector<uint8_t>> EchoesUpTo(const std::string& last)
    {
        std::vector<std::vector<uint8_t>> out;
        host::ValidateRect(window, nullptr);
        for (int round = 0; round < 20; ++round)
            for (lmtest::ServerNotice& n : lmtest::CollectNotices(kNoteTableChat, 5000)) {
                if (n.id != kNoteTableChat)
                    continue;
                n.body.resize(std::max<size_t>(n.body.size(), 128));
                out.push_back(n.body);
                if (TextOf(n.body) == last)
                    return out;
            }
        return out;
    }
    static std::string TextOf(const std::vector<uint8_t>& echo)
    {
        const char* text = reinterpret_cast<const char*>(echo.data() + 36);
        return std::string(text, strnlen(text, 92));
    }
};

TEST_F(PhraseMenuTestServerNet, TwoPicksWithinTheCooldownSendOneLineTheServerEchoes)
{
    ASSERT_TRUE(ConnectServer());
    std::string text;
    app.TableRecord().tableNo = 2;  // one of the test server's four
    ASSERT_TRUE(app.channel.EnterGame(text)) << text;
    // Red chat: the side bar lets every line through, so only the view's cooldown holds.
    app.GetSeatRecord(handtest::kOwnChair)->flags |= kPlayerFlagRedChat;
    Send(80000163);
    ASSERT_NE(view->phraseMenu, nullptr);
    Send(80000164, 4);
    RunFor(1000, 100);
    Send(80000164, 5);
    EXPECT_EQ(app.channel.Of(kReqChatText).size(), 1u);
    RunFor(600, 100);
    Send(80000164, 6);
    EXPECT_EQ(app.channel.Of(kReqChatText).size(), 2u);

    // The server echoed the first and the third, nothing between.
    const std::string first = std::string(kQuickPhrases[4]) + "\r\n";
    const std::string third = std::string(kQuickPhrases[6]) + "\r\n";
    const std::vector<std::vector<uint8_t>> echoes = EchoesUpTo(third);
    std::vector<std::string> texts;
    for (const std::vector<uint8_t>& echo : echoes)
        texts.push_back(TextOf(echo));
    ASSERT_EQ(texts, (std::vector<std::string>{first, third}));
    EXPECT_EQ(gametest::Word(echoes[0], 0), handtest::kOwnUser);
    EXPECT_EQ(gametest::Word(echoes[0], 8), 8);

    // The echo comes back to the table: the own seat says it.
    const size_t before = music->played.size();
    view->OnChatPhrase(echoes[0].data());
    const char* voice = app.GetSeatRecord(handtest::kOwnChair)->serverValueA ? "woman_" : "man_";
    EXPECT_EQ(std::vector<std::string>(music->played.begin() + long(before), music->played.end()),
              std::vector<std::string>{voice + std::string(kQuickPhrases[4]) + ".ogg"});
}

}  // namespace
