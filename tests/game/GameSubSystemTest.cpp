// The game's side bar in the game's real main window and scene on the headless display, over the
// generated skin: the score strip and the panels around it fitted and restored, the rooms that
// keep the frame's side bar, the user-list rows by window and room, the score board's refreshes
// before the user list's, the advert bar's round titles, the wider phrase menu with the game's
// phrases, and the table's cards drawn again after an emoticon went into the input bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmObjectModule.h"
#include "engine/objects/LmPopupMenu.h"
#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmTextButton.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/panels/ChatBox.h"
#include "frame/panels/ChatPanel.h"
#include "frame/panels/GameFrameScene.h"
#include "frame/panels/InputBar.h"
#include "frame/panels/PanelChildren.h"
#include "frame/panels/UserListBar.h"
#include "game/CardSprite.h"
#include "game/GameAdvertBar.h"
#include "game/GameClasses.h"
#include "game/GameInputBar.h"
#include "game/GameScene.h"
#include "game/GameSubSystem.h"
#include "game/MainFrame.h"
#include "game/ScoreBoard.h"
#include "game/TableView.h"
#include "game/base/ChatTextTables.h"
#include "game/base/GameApp.h"
#include "host/Display.h"
#include "host/Paths.h"
#include "host/Window.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRoomFlagSingleGames = 0x8;
constexpr int32_t kEvEnteredRunningGame = 80000012;

// What the test side bar's parts saw, in order.
struct SideLog {
    std::vector<std::string> lines;
};
// Where Note writes. It points into the running fixture between Start and Stop and is null
// otherwise, so parts can call Note at any time and the line is dropped when nobody listens.
SideLog* g_log = nullptr;

void Note(const std::string& line)
{
    if (g_log)
        g_log->lines.push_back(line);
}

class RecordingBoard : public CScoreBoard {
public:
    void Refresh() override
    {
        // Noted before the base class works, so the log shows the order in which the calls
        // arrived.
        Note("board");
        CScoreBoard::Refresh();
    }
};

class RecordingUserList : public CUserListBar {
public:
    int OnEvent(LmEvent* event) override
    {
        // Just the players-changed event leaves a line; every event still goes on to the real user
        // list.
        if (event->eventId == kFrEvPlayersChanged)
            Note("users");
        return CUserListBar::OnEvent(event);
    }
};

struct DrawnText {
    int x, y;
    std::string text;
};

// Draws as the canvas does and keeps the texts.
class RecordingCanvas : public CLmCanvas {
public:
    // The kept texts go with the picture, so texts holds what was drawn since the last clearing
    // and not what earlier refreshes drew.
    void Clear() override
    {
        texts.clear();
        CLmCanvas::Clear();
    }
    void DrawTextCentred(int x, int y, const char* text) override
    {
        texts.push_back({x, y, text});
        CLmCanvas::DrawTextCentred(x, y, text);
    }
    std::vector<DrawnText> texts;
};

class RecordingAdvertBar : public CGameAdvertBar {
public:
    // Makes a recording canvas in place of the usual one. If adding it did not register it, it is
    // deleted here and the caller gets null.
    CLmCanvas* CreateCanvas(int w, int h, uint32_t colourKey) override
    {
        auto* canvas = new RecordingCanvas;
        canvas->Create(w, h, colourKey, &GetObjectModule()->GetTextRenderer());
        AddObject(canvas);
        if (!canvas->IsRegistered()) {
            delete canvas;
            return nullptr;
        }
        return canvas;
    }
    // The cast checks nothing at run time. It relies on the score canvas having come from
    // CreateCanvas above; a null canvas stays null.
    RecordingCanvas* Canvas() { return static_cast<RecordingCanvas*>(GetScoreCanvas()); }
};

// The game's side bar with recording parts, optionally with the operate bar above the rest.
class TestSideBar : public CGameSubSystem {
public:
    // Read once, while the side bar is being created, so a test has to set it before Start.
    // TearDown clears it, since a static would carry over into the next test.
    static inline bool withOperateBar = false;

    using CSubSystem::GetBackgroundCanvas;
    // The base class builds its panels first and the operate bar is added afterwards, so its
    // height is not yet in the layout made during creation.
    void OnCreate() override
    {
        CGameSubSystem::OnCreate();
        if (withOperateBar)
            CreateOperateBar();
    }
    int OnEvent(LmEvent* event) override
    {
        // Notes each chat notice on its way into the side bar, which lets the tests see whether it
        // comes before or after the refreshes.
        if (event->eventId == kFrEvAddChatText)
            Note("notice");
        return CGameSubSystem::OnEvent(event);
    }
    // This and the two functions below put the recording parts where the side bar would make its
    // own, so the layout and event code under test stays the game's.
    void CreateScoreBoard() override { AddOwnedChild(this, new RecordingBoard); }
    void CreateAdvertBar() override { AddOwnedChild(this, new RecordingAdvertBar); }
    void CreateUserListBar() override
    {
        // A null result means the child could not be added, and then there is nothing to fill. The
        // column is added before Create.
        if (auto* bar = AddOwnedChild(this, new RecordingUserList)) {
            bar->AddColumn(0, 138, "用户名");
            bar->Create();
        }
    }
};

// The game's scene with the test side bar in place of its own.
class TestScene : public CGameScene {
public:
    // The frame's own side bar instead, to compare with.
    static inline bool frameSideBar = false;

    static CFrameSceneBase* Make() { return new TestScene(); }
    // Adds the side bar first and the table view second, the order the game's scene has as well.
    // The widths are read after the side bar is there, and the shown width equals the full one, so
    // it starts unfolded.
    void CreateChildren() override
    {
        AddSubSystem(frameSideBar ? new CSubSystem : new TestSideBar);
        sideBarWidth_ = GetSideBarWidth();
        sideBarShownWidth_ = sideBarWidth_;
        AddMainGame(new CTableView);
    }
};

class SideApp : public CGameApp {
public:
    // Lets a test choose match mode through a plain field, which Start sets before the window is
    // made.
    int IsMatch() override { return match; }
    int match = 0;
};

// The room settings a case starts with; the defaults make a plain room with the player seated. The
// cases fill it with brace lists, so the order of the fields matters.
struct Room {
    uint32_t flags = 0;
    uint32_t options = 0;
    int lookOn = 0;
    int match = 0;
};

// A panel's place, with x and y at its centre as the objects report them, unlike the edges of a
// RECT.
struct Box {
    int x, y, w, h;
    bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// Lets gtest print both places in words when two boxes differ.
std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << "centre " << b.x << "," << b.y << " size " << b.w << "x" << b.h;
}

// The object's values are cut to whole pixels, so the expected boxes can use integer division.
Box BoxOf(CLmObject* o)
{
    return Box{int(o->GetX()), int(o->GetY()), int(o->GetWidth()), int(o->GetHeight())};
}

class GameSubSystemTest : public ::testing::Test {
protected:
    // A screen of w x h (work area 40 rows shorter) and the main window fitted to it, with the
    // game's own scene or the test scene.
    void Start(int w, int h, const Room& room, bool testScene = true)
    {
        // Each run gets its own folder with a copy of the skin, so the cases of one test do not
        // share files.
        folder_ = lmtest::TestDataFolder() + "side-" + lmtest::RandomHex(4);
        fs::create_directories(folder_);
        host::SetDataFolder(folder_);
        fs::copy(fs::path(LM_SKIN_DIR) / "skins", fs::path(folder_) / "skins", fs::copy_options::recursive);
        ASSERT_TRUE(host::InitDisplay(host::DisplayKind::kHeadless));
        ASSERT_TRUE(host::SetHeadlessScreen(w, h));
        app_ = std::make_unique<SideApp>();
        app_->SetOfflineMode(1);
        // The room is described before CreateMainWindow, because that call builds the side bar and
        // its panels according to these values.
        app_->match = room.match;
        app_->RoomRecord().roomFlags = room.flags;
        app_->RoomRecord().roomOptions = room.options;
        app_->StartFields().lookOn = room.lookOn;
        app_->StartFields().userId = 1001;
        UseGameClasses(*app_);
        if (testScene)
            app_->SetWindowClasses(&CMainFrame::CreateObject, &TestScene::Make);
        // Set before the window is made, so the log already holds lines from creation. Tests that
        // compare the log clear it first.
        g_log = &log_;
        ASSERT_TRUE(app_->CreateMainWindow());
        ASSERT_NE(Scene()->GetSubSystemObject(), nullptr);
    }
    // Ends one run so that the next case can call Start. The application goes before the display,
    // and the log is detached last, so lines noted during the exit still find it alive. Calling it
    // again without an application is expected: TearDown does so after tests that stop by
    // themselves.
    void Stop()
    {
        if (app_)
            app_->ExitInstance();
        app_.reset();
        host::ShutdownDisplay();
        g_log = nullptr;
        log_.lines.clear();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // Resets the static switches as well, which Stop leaves alone so that they hold across the
    // runs of one test.
    void TearDown() override
    {
        Stop();
        TestSideBar::withOperateBar = false;
        TestScene::frameSideBar = false;
    }

    CGameFrameScene* Scene() { return dynamic_cast<CGameFrameScene*>(app_->GetFrameScene()); }
    // Null when the scene holds the frame's own side bar, which is a CSubSystem but not a
    // CGameSubSystem.
    CGameSubSystem* Side()
    {
        return Scene() ? dynamic_cast<CGameSubSystem*>(Scene()->GetSubSystemObject()) : nullptr;
    }
    TestSideBar* TestSide() { return dynamic_cast<TestSideBar*>(Side()); }
    CLmObject* Find(const char* name) { return Scene()->FindObjectByName(name); }
    // A missing picture gives 0. The sums built from it would then still add up, which is why the
    // layout test first asks for heights above 0.
    int PictureHeight(const char* name)
    {
        LmFrameInfo info{};
        Scene()->GetResFrame(&info, name, 0);
        return info.image ? info.height : 0;
    }
    int Property(int id) { return Side()->GetIntProperty(id); }
    host::RECT SideRect()
    {
        host::RECT r{};
        Side()->GetRect(&r);
        return r;
    }
    // The advert bar's height: tabs, title row, a row per chair, the scroll bar and a line.
    int AdvertHeight() { return 28 + 22 + 26 * 4 + Property(50011) + 1; }
    // The title picture and the scroll bar are there for any number of rows; each row adds one
    // block's height.
    int UserListHeight(int rows)
    {
        return PictureHeight("SystemUserListBar") + Property(50011) + PictureHeight("UserListBlock") * rows;
    }
    // Calls the handler directly, so the event is dealt with on return and the result is the side
    // bar's own answer.
    int SendToSide(int32_t id, intptr_t p1 = 0, intptr_t p2 = 0)
    {
        LmEvent e;
        return Side()->OnEvent(&MakeEvent(e, Side()->GetId(), id, p1, p2));
    }
    // Gives an empty string if there is no chat panel or box, so a search for a notice then fails
    // instead of crashing.
    std::string ChatText()
    {
        auto* panel = dynamic_cast<CChatPanel*>(Find("ChatBox"));
        CChatBox* box = panel ? panel->GetChatBox() : nullptr;
        return box ? box->TextOf(box->GetHead(), nullptr) : std::string();
    }

    std::string folder_;
    std::unique_ptr<SideApp> app_;
    SideLog log_;
};

TEST_F(GameSubSystemTest, TheGameSceneBuildsTheGameSideBarWithItsOwnPanels)
{
    // The last argument keeps the game's own scene, since this test is about the classes that
    // scene makes and not the recording ones.
    Start(1280, 1024, Room{}, false);
    CLmObject* side = Find("SubSystem");
    ASSERT_NE(dynamic_cast<CGameSubSystem*>(side), nullptr);
    EXPECT_EQ(side, Scene()->GetSubSystemObject());
    // The application and the scene must hand out the same side bar object.
    EXPECT_EQ(dynamic_cast<CGameSubSystem*>(app_->GetSubSystem()), side);
    EXPECT_NE(dynamic_cast<CScoreBoard*>(Find("ScoreBar")), nullptr);
    EXPECT_NE(dynamic_cast<CGameAdvertBar*>(Find("AdvertBar")), nullptr);
    EXPECT_NE(dynamic_cast<CGameInputBar*>(Find("InputBar")), nullptr);
    EXPECT_NE(Find("UserListBar"), nullptr);
    EXPECT_NE(Find("ChatBox"), nullptr);
}

// Operate bar, advert bar, score strip, user list over the background, chat panel and input bar
// stacked top to bottom; in match mode the match list takes the advert bar's and user list's place
// and the strip sits right below it.
TEST_F(GameSubSystemTest, TheLayoutStacksTheScoreStripBetweenTheTopPanelAndTheUserList)
{
    for (int match : {0, 1}) {
        SCOPED_TRACE(match ? "match mode" : "plain room");
        TestSideBar::withOperateBar = true;
        Room room;
        room.match = match;
        Start(1280, 1024, room);
        // The side bar was laid out before its operate bar came: lay it out again.
        Side()->LayoutPanels();
        const host::RECT r = SideRect();
        // The side bar's edges, width and height. The sums below count down from T, but the chat
        // panel and the input bar are placed from B, so a wrong height in between shows as a wrong
        // chat height.
        const int L = r.left, T = r.top, B = r.bottom, W = r.right - r.left, H = r.bottom - r.top;
        const int operate = PictureHeight("SystemOperateBar");
        const int input = PictureHeight("SystemInputBar");
        ASSERT_GT(operate, 0);
        ASSERT_GT(input, 0);
        EXPECT_EQ(Side()->GetScoreBarHeight(), 170);

        // Boxes are compared by centre, so a panel starting at T with height h is expected at T +
        // h / 2.
        EXPECT_EQ(BoxOf(Find("OpereateBar")), (Box{L + W / 2, T + operate / 2, W, operate}));
        int above = 0;
        int chat = 0;
        if (match) {
            above = PictureHeight("SystemMatchListBar");
            EXPECT_EQ(Find("AdvertBar"), nullptr);
            EXPECT_EQ(Find("UserListBar"), nullptr);
            EXPECT_EQ(BoxOf(Find("MatchListBar")), (Box{L + W / 2, T + operate + above / 2, W, above}));
            chat = H - operate - above - 170 - input;
        } else {
            above = AdvertHeight();
            const int users = UserListHeight(4);
            EXPECT_EQ(BoxOf(Find("AdvertBar")), (Box{L + W / 2, T + above / 2, W - 2, above}));
            CLmObject* list = Find("UserListBar");
            EXPECT_EQ(BoxOf(list), (Box{L + W / 2, T + above + operate + 170 + users / 2, W - 2, users}));
            EXPECT_TRUE(list->IsShown());
            // The background is two rows taller than the advert bar and the user list together.
            // Both the object's height and the canvas's pixel height must match it.
            const int e = users + above + 2;
            CLmCanvas* back = TestSide()->GetBackgroundCanvas();
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(BoxOf(back), (Box{L + W / 2, T + operate + e / 2, W, e}));
            EXPECT_EQ(back->GetPixelHeight(), e);
            EXPECT_TRUE(back->IsShown());
            // The chat panel takes what is left. The plain room keeps one more row back than match
            // mode does, which is the + 1 here.
            chat = H - (above + operate + users + 1) - 170 - input;
        }
        // The strip is 170 high, so its centre lies 85 below the panels above it. The same sum
        // holds in both modes because above is the height of whichever top panel is shown.
        EXPECT_EQ(BoxOf(Find("ScoreBar")), (Box{L + W / 2, T + above + operate + 85, W - 2, 170}));
        ASSERT_GT(chat, 0);
        EXPECT_EQ(Side()->GetChatPanelHeight(), chat);
        CLmObject* panel = Find("ChatBox");
        // This centre rounds up while the other panels round down. With a width of 282 both give
        // 141; with 283 it would be 142 against 141.
        EXPECT_EQ(BoxOf(panel), (Box{L + (W + 1) / 2, B - chat / 2 - input, W, chat}));
        EXPECT_TRUE(panel->IsShown());
        EXPECT_EQ(BoxOf(Find("InputBar")), (Box{L + W / 2, B - input / 2, W, input}));
        // The strip is refreshed at each layout.
        log_.lines.clear();
        Side()->LayoutPanels();
        // Comparing the whole log also shows that a layout refreshes the strip once and sends no
        // notice and no player change.
        EXPECT_EQ(log_.lines, std::vector<std::string>{"board"});
        Stop();
    }
}

// A room that counts single games keeps the frame's side bar: the same panels in the same
// places as the frame's CSubSystem would put them, and no score strip.
TEST_F(GameSubSystemTest, ASingleGameRoomHasNoScoreBarAndTheFramesLayout)
{
    // The places and heights of one side bar, kept as plain values so that they outlive the run
    // they were taken from.
    struct Frame {
        std::map<std::string, Box> boxes;
        int users = 0, chat = 0;
    };
    // Takes the base class, so the same code measures both side bars. A panel that is not found is
    // left out of the map, and the check for four boxes below would notice it.
    const auto take = [this](CSubSystem* side) {
        Frame f;
        for (const char* name : {"AdvertBar", "UserListBar", "ChatBox", "InputBar"})
            if (CLmObject* o = Find(name))
                f.boxes[name] = BoxOf(o);
        f.users = side->GetUserListBarHeight();
        f.chat = side->GetChatPanelHeight();
        return f;
    };
    Room single;
    single.flags = kRoomFlagSingleGames;
    Start(1280, 1024, single, false);
    EXPECT_EQ(Find("ScoreBar"), nullptr);
    const Frame game = take(Side());
    const host::RECT r = SideRect();
    // Worked out before Stop, since it reads picture heights from the running scene.
    const int fiveRows = UserListHeight(5);
    Stop();

    // The frame's own side bar in the same room and window.
    TestScene::frameSideBar = true;
    Start(1280, 1024, single);
    // Proves that the second run really has the frame's side bar; otherwise the game's would be
    // compared with itself.
    ASSERT_EQ(Side(), nullptr);
    const Frame base = take(Scene()->GetSubSystemObject());
    host::RECT frameRect{};
    Scene()->GetSubSystemObject()->GetRect(&frameRect);
    // The boxes are in view coordinates, so they can be compared only if both side bars lie in the
    // same place.
    ASSERT_EQ(frameRect.left, r.left);
    ASSERT_EQ(frameRect.bottom, r.bottom);
    EXPECT_EQ(game.users, fiveRows);
    EXPECT_EQ(game.users, base.users);
    EXPECT_EQ(game.chat, base.chat);
    ASSERT_EQ(game.boxes.size(), 4u);
    EXPECT_EQ(game.boxes, base.boxes);
    EXPECT_EQ(game.boxes.at("InputBar").w, (r.right - r.left) + 1)
        << "the frame's input bar, one wider than the side bar";
}

TEST_F(GameSubSystemTest, UserRowsFollowTheWindowAndTheRoom)
{
    // Being a constant, the int may go into the unsigned options field inside braces; an ordinary
    // int variable there would be a narrowing error.
    constexpr int kRandomSeats = int(kRoomOptionRandomSeats);
    const struct {
        const char* name;
        int screenW, screenH;
        bool restore;
        Room room;
        int rows;
    } cases[] = {
        {"fitted and tall: a row per chair", 1280, 1024, false, Room{}, 4},
        {"restored to 600 pixels", 1280, 1024, true, Room{}, 2},
        {"fitted to a 600-pixel work area", 800, 640, false, Room{}, 2},
        {"random seats, seated", 1280, 1024, false, Room{0, kRandomSeats, 0, 0}, 2},
        {"random seats, onlooker", 1280, 1024, false, Room{0, kRandomSeats, 1, 0}, 4},
        {"single games: the frame's chairs + 1", 1280, 1024, false, Room{kRoomFlagSingleGames, 0, 0, 0}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.screenW, c.screenH, c.room);
        // The window starts fitted to the work area, so one toggle restores it. The height of 600
        // is asserted first because the expected two rows depend on it.
        if (c.restore) {
            LmEvent e;
            Scene()->OnEvent(&MakeEvent(e, Scene()->GetId(), CGameFrameScene::kEvToggleFit, 0, 0));
            host::RECT window{};
            app_->GetMainWindow()->GetWindowRect(&window);
            ASSERT_EQ(window.bottom - window.top, 600);
        }
        const int expected = UserListHeight(c.rows);
        // Checks the height the side bar works out; the check on the list itself then shows that
        // the layout used it.
        EXPECT_EQ(Side()->GetUserListBarHeight(), expected);
        CLmObject* list = Find("UserListBar");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(int(list->GetHeight()), expected) << "laid out with that height";
        Stop();
    }
}

TEST_F(GameSubSystemTest, TheScoreBoardIsRefreshedBeforeTheUserList)
{
    Start(1280, 1024, Room{});
    CGameFrameScene* scene = Scene();
    // The record belongs to the application and is filled in place, so the notifications see a
    // seated player with a name that can be looked for in the chat.
    GamePlayerRecord* seat = app_->GetSeatRecord(1);
    *seat = frametest::Player(2002, 1, "小红");
    // Each case holds the call to make and the full log it must leave. The first three tell of a
    // change of players and end in the user list's event; the last two refresh the board alone.
    const struct {
        const char* name;
        std::function<void()> notify;
        std::vector<std::string> expected;
    } cases[] = {
        {"entered", [&] { scene->NotifyUserEntered(seat); }, {"board", "notice", "users"}},
        {"left", [&] { scene->NotifyUserLeft(seat); }, {"board", "notice", "users"}},
        {"random table", [&] { scene->NotifyRandomTable(); }, {"board", "notice", "users"}},
        {"entered a running game", [&] { scene->OnEnteredDuringGame(nullptr, 0); }, {"board"}},
        {"seat names", [&] { scene->NotifySeatNames(nullptr); }, {"board"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_.lines.clear();
        c.notify();
        // Equality of the whole list fails on a wrong order and also on a missing or repeated
        // refresh.
        EXPECT_EQ(log_.lines, c.expected);
    }
    // The notices are the frame's.
    EXPECT_NE(ChatText().find("小红进入第"), std::string::npos);
    EXPECT_NE(ChatText().find("小红离开第"), std::string::npos);
    // Sent straight to the side bar, whose answer of 1 is what is checked here.
    EXPECT_EQ(SendToSide(kEvEnteredRunningGame), 1);
}

TEST_F(GameSubSystemTest, TheAdvertBarTitlesRoundsByGameOrByRound)
{
    const struct {
        const char* name;
        uint32_t flags;
        const char* format;
    } cases[] = {{"single games", kRoomFlagSingleGames, "第%d局"}, {"rounds", 0, "第%d轮"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(1280, 1024, Room{c.flags, 0, 0, 0});
        auto* bar = dynamic_cast<RecordingAdvertBar*>(Find("AdvertBar"));
        ASSERT_NE(bar, nullptr);
        // The list names four values for eight places, so the rest are zero.
        const int32_t scores[8] = {5, -5, 0, 0};
        // Adding the same scores three times makes three rounds; the titles depend on their number
        // and not on the values.
        for (int i = 0; i < 3; ++i)
            app_->AddRoundScores(scores);
        LmEvent e;
        // The event is handed straight to the bar, so its canvas has been drawn again when the
        // texts are read.
        bar->OnEvent(&MakeEvent(e, bar->GetId(), kFrEvRefreshAdvertBar, 0, 0));
        ASSERT_NE(bar->Canvas(), nullptr);
        // The title row: the total's column, then the newest round first.
        std::vector<std::string> titles;
        // The title row's texts are centred at 26 / 2 - 1 = 12, which separates them from the rows
        // of scores below. The order of drawing is kept, so the list also checks the order of the
        // columns.
        for (const DrawnText& t : bar->Canvas()->texts)
            if (t.y == 26 / 2 - 1)
                titles.push_back(t.text);
        std::vector<std::string> expected{"总积分"};
        char text[32];
        // Builds the expected titles from the newest round down, so the list ends with round 1.
        for (int round : {3, 2, 1}) {
            std::snprintf(text, sizeof text, c.format, round);
            expected.emplace_back(text);
        }
        EXPECT_EQ(titles, expected);
        Stop();
    }
}

TEST_F(GameSubSystemTest, ThePhraseMenuIsWiderAndHoldsTheGamesEightPhrases)
{
    Start(1280, 1024, Room{}, false);
    auto* bar = dynamic_cast<CInputBar*>(Find("InputBar"));
    ASSERT_NE(bar, nullptr);
    CLmPopupMenu* menu = bar->GetPhraseMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetItemWidth(), 220);
    EXPECT_EQ(menu->GetItemHeight(), 20);
    EXPECT_EQ(menu->GetFontSize(), 12);
    // Asserted before the loop, which goes through the menu items and the stored phrases side by
    // side and would run past a shorter list.
    ASSERT_EQ(menu->GetItemCount(), kDefaultPhraseCount);
    ASSERT_EQ(bar->GetPhrases().size(), size_t(kDefaultPhraseCount));
    EXPECT_EQ(bar->GetPhrases().front(), "喊大！");
    EXPECT_EQ(bar->GetPhrases().back(), "你撒楞的，出个牌墨墨唧唧的");
    auto phrase = bar->GetPhrases().begin();
    for (int i = 0; i < kDefaultPhraseCount; ++i, ++phrase) {
        SCOPED_TRACE(i);
        auto* item = dynamic_cast<CLmTextButton*>(menu->GetItemAt(i));
        ASSERT_NE(item, nullptr);
        // The phrase is checked in three places: the menu's text, the bar's stored copy and the
        // click record that a pick sends.
        EXPECT_EQ(item->GetText(), kDefaultChatPhrases[i]);
        EXPECT_EQ(*phrase, kDefaultChatPhrases[i]);
        // A pick sends the stored phrase to the side bar.
        const LmEvent& click = item->GetClickRecord();
        EXPECT_EQ(click.targetId, Side()->GetId());
        EXPECT_EQ(click.eventId, 80000078);
        // Compares addresses, not texts: the record points into the phrase stored by the input
        // bar. The stored phrases must therefore stay in place as long as the menu can send its
        // clicks.
        EXPECT_EQ(reinterpret_cast<const char*>(click.p1), phrase->c_str());
        EXPECT_EQ(click.p2, menu->GetId());
    }
}

// Putting an emoticon into the input bar draws every card of the table again; one sent at once as
// a chat line leaves them.
TEST_F(GameSubSystemTest, AnEmoticonPutIntoTheInputBarRedrawsTheTablesCards)
{
    const char* code = kEmoticonCodes[0];
    const struct {
        const char* name;
        // The second and third cases send the same event and differ in the typed text alone, which
        // decides between putting the emoticon in and sending it.
        int32_t event;  // 80000074 into the input bar, 80000073 send unless the edit holds text
        const char* typed;
        bool redrawn;
        bool sent;
    } cases[] = {
        {"into the input bar", 80000074, "", true, false},
        {"picked with text in the edit", 80000073, "hi", true, false},
        {"sent as a chat line", 80000073, "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(1280, 1024, Room{});
        auto* view = dynamic_cast<CTableView*>(Find("MainGame"));
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->GetCardSpriteCount(), 162);
        for (int i = 0; i < 162; ++i) {
            ASSERT_NE(view->cardSprites[i], nullptr) << i;
            // Half transparent serves as a mark: drawing a card again sets its alpha back to 1, so
            // a card still at 0.5 was left alone.
            view->cardSprites[i]->SetAlpha(0.5);
        }
        auto* bar = dynamic_cast<CInputBar*>(Find("InputBar"));
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(bar->GetEdit(), nullptr);
        // An empty typed text is skipped, so the edit is not touched before the event.
        if (*c.typed)
            bar->InsertInputText(c.typed);
        // The event carries the address of the emoticon's code as a number.
        SendToSide(c.event, reinterpret_cast<intptr_t>(code), 0);
        int redrawn = 0;
        // Each comparison adds 0 or 1. Testing for equality is exact here, since 0.5 and 1.0 have
        // exact floating-point values.
        for (int i = 0; i < 162; ++i)
            redrawn += view->cardSprites[i]->GetAlpha() == 1.0;
        EXPECT_EQ(redrawn, c.redrawn ? 162 : 0);
        // Offline, a sent line is echoed in the chat box.
        EXPECT_EQ(ChatText().find("我说: ") != std::string::npos, c.sent) << ChatText();
        // The edit has to be active after the emoticon went into it and inactive after it was sent
        // as a line.
        EXPECT_EQ(bar->IsEditActive() != 0, !c.sent);
        Stop();
    }
}

}  // namespace
