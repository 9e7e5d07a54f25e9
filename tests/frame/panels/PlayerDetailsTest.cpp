// The frame scene's player details and table messages on an engine core with the object module:
// the scene's pictures have fixed sizes, its canvases record what they draw and its table boxes
// record what they were given.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/LmIds.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmInputModule.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameUtil.h"
#include "frame/core/GameConnection.h"
#include "frame/core/PlayerText.h"
#include "frame/panels/GameFrameScene.h"
#include "frame/panels/MainGame.h"
#include "frame/panels/MatchPlayerRecord.h"
#include "frame/panels/SystemInfoBox.h"
#include "host/WindowBridge.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HallPeer.h"
#include "tests/support/ObjectTestSupport.h"

namespace {

// One text as the scene drew it. The colour is the canvas's text colour at the moment of drawing,
// so a later colour change does not alter what was recorded.
struct DrawnText {
    int x, y;
    uint32_t colour;
    std::string text;
};

// Draws no text at all: both text calls are only recorded, so tests can ask what stands at a given
// position without fonts or pixels. Everything else goes to the real canvas.
class RecordingCanvas : public CLmCanvas {
public:
    // Clearing must also forget the recorded texts. At() returns the first match, so after a
    // redraw it would otherwise still find the text of the previous drawing at the same position.
    void Clear() override
    {
        texts.clear();
        CLmCanvas::Clear();
    }
    void DrawText(int x, int y, const char* text) override { texts.push_back({x, y, GetTextColor(), text}); }
    // Recorded exactly like DrawText, so a test cannot tell from the list whether a text was
    // centred. x and y are kept as passed.
    void DrawTextCentred(int x, int y, const char* text) override
    {
        texts.push_back({x, y, GetTextColor(), text});
    }
    // Needs the exact coordinates of the drawing call. Gives nullptr when nothing was drawn there,
    // which is why tests assert on the pointer before reading it. The pointer goes stale with the
    // next draw or Clear, as both change the vector.
    const DrawnText* At(int x, int y) const
    {
        for (const DrawnText& t : texts) {
            if (t.x == x && t.y == y)
                return &t;
        }
        return nullptr;
    }
    std::vector<DrawnText> texts;
};

// The arguments of one Show call, copied by value so that they can be compared after the caller's
// events and strings are gone. hasOk and hasCancel keep a missing event apart from an empty one.
// sign stays -1 until SetLink is called.
struct BoxCall {
    std::string text;
    LmEvent ok, cancel;
    bool hasOk = false, hasCancel = false;
    int count = 0, style = 0;
    std::string picture, okPicture, cancelPicture, link;
    int sign = -1;
};

// Records into a list owned by the scene, so what a box was given can still be read after the box
// itself was deleted.
class RecordingBox : public CSystemInfoBox {
public:
    explicit RecordingBox(std::vector<BoxCall>* calls) : calls_(calls) {}
    using CSystemInfoBox::Show;
    // Does not call the real Show, so the box loads no pictures and starts no count. Events reach
    // a test through the record alone.
    void Show(const char* text, const LmEvent* ok, const LmEvent* cancel, int count, uint32_t style,
              const char* picture, const char* okPicture, const char* cancelPicture) override
    {
        BoxCall c;
        c.text = text;
        c.hasOk = ok != nullptr;
        c.hasCancel = cancel != nullptr;
        if (ok)
            c.ok = *ok;
        if (cancel)
            c.cancel = *cancel;
        c.count = count;
        c.style = int(style);
        // A null picture name is stored as an empty string, so the record does not distinguish the
        // two.
        c.picture = picture ? picture : "";
        c.okPicture = okPicture ? okPicture : "";
        c.cancelPicture = cancelPicture ? cancelPicture : "";
        calls_->push_back(c);
        // The real Show is bypassed, so the box gets a fixed size here for the scene to place it
        // with.
        SetSize(200, 100);
    }
    // Writes to the newest record, so it relies on Show having been called on the same box just
    // before. Called earlier, it would change the record of the previous box, or touch an empty
    // list for the first one.
    void SetLink(const char* url, int sign) override
    {
        calls_->back().link = url;
        calls_->back().sign = sign;
    }

private:
    std::vector<BoxCall>* calls_;
};

// The real scene with its surroundings replaced: picture sizes come from a table, canvases and
// boxes record, the view is fixed, and the shop is a list of requests. The logic under test stays
// that of CGameFrameScene.
class TestScene : public CGameFrameScene {
public:
    using CGameFrameScene::OnDetailsEvent;
    // The details need the name and the metrics, not the window's frame (the paint double has no
    // pictures to draw it with).
    void OnCreate() override
    {
        SetName("GameFrame");
        InitMetrics();
    }
    // Answers from the sizes table. The output is zeroed first, so a picture missing from the
    // table has size 0 x 0 rather than leftover values.
    void GetResFrame(LmFrameInfo* out, const char* name, int32_t frame) override
    {
        std::memset(out, 0, sizeof(*out));
        out->frame = frame;
        auto it = sizes.find(name);
        if (it != sizes.end()) {
            out->width = it->second.first;
            out->height = it->second.second;
        }
    }
    // The canvas is registered with the object module as a child of the scene, as the scene
    // expects a finished object back. Since each canvas made here is a RecordingCanvas, the cast
    // in Panel() is valid.
    CLmCanvas* CreateCanvas(int w, int h, uint32_t key) override
    {
        auto* canvas = new RecordingCanvas;
        canvas->Create(w, h, key, nullptr);
        GetObjectModule()->AddObject(canvas, this);
        return canvas;
    }
    // The scene needs a non-null pointer to know a picture is loaded. The static byte serves for
    // every name and its content means nothing.
    uint8_t* IsResLoaded(const char* name) override
    {
        static uint8_t data = 1;
        return loaded.count(name) ? &data : nullptr;
    }
    // Reads no file. It notes the request and marks the name as loaded, so the next IsResLoaded
    // finds it and a second request for the same picture can be told from a cache hit by the
    // length of the list.
    uint32_t AddResourceFile(const char* path, const char* name) override
    {
        added.emplace_back(path, name);
        loaded.insert(name);
        return 1;
    }
    CSystemInfoBox* NewInfoBox() override { return new RecordingBox(&boxes); }
    // The view is 800 x 600 while the table area set by the fixture is 600 x 600. Message boxes
    // are centred in the view, at (400, 300), but the details panel is kept within the table area.
    int32_t GetViewWidth() override { return 800; }
    int32_t GetViewHeight() override { return 600; }
    void OpenShopForClothes(int clothesId) override { shopFor.push_back(clothesId); }
    // Null until the details were first built, for example by ShowPlayerDetails.
    RecordingCanvas* Panel() { return static_cast<RecordingCanvas*>(GetDetailsPanel()); }

    // The expected positions follow from these sizes: the panel's halves are 150 and 160, and the
    // small board's height of 40 is the margin used when placing near a point.
    std::map<std::string, std::pair<int, int>> sizes{{"bit_playerdetail", {300, 320}},
                                                     {"PlayerBoardSmall", {100, 40}},
                                                     {"btn_redcrossEx", {20, 20}},
                                                     {"btn_buycharacter", {60, 24}}};
    std::set<std::string> loaded;
    std::vector<std::pair<std::string, std::string>> added;
    std::vector<BoxCall> boxes;
    std::vector<int> shopFor;
};

// Notes whose details were asked for and reports success without sending anything.
class InfoConnection : public CGameConnection {
public:
    bool RequestPlayerInfo(int userId) override
    {
        asked.push_back(userId);
        return true;
    }
    std::vector<int> asked;
};

// The application as the scene sees it. connection is null unless a test sets one, and settings is
// a raw zeroed block into which a test writes single fields by offset.
class PanelApp : public frametest::TestApp {
public:
    CFrameSceneBase* GetFrameScene() override { return frame; }
    CGameConnection* GetConnection() override { return connection; }
    void* GetGameSettingsBlock() override { return settings; }
    CGameConnection* connection = nullptr;
    uint8_t settings[64] = {};
    std::string GetCharacterDir(int id) override { return characterRoot + std::to_string(id) + "/"; }
    CFrameSceneBase* frame = nullptr;
    std::string characterRoot;
};

// A scene with a 600 x 600 table area, offline, where the own player is user 1001. Tests seat
// players, call the scene and read back what its doubles recorded.
class PlayerDetails : public lmtest::ObjectFixture {
protected:
    PlayerDetails()
    {
        // The paint double frees what canvases hand back to it.
        auto paintJobs = paint->onMessage;
        // The earlier handler is captured by value before being replaced and still gets every
        // other message. Captured by reference, it would be the new handler and call itself
        // without end.
        paint->onMessage = [paintJobs](int32_t msg, intptr_t p1, intptr_t p2) {
            if (msg == kLmPaintFreeImage) {
                auto* image = reinterpret_cast<LmImage*>(p1);
                // The record's contents are released before the struct that points to them.
                // Reversed, this would read freed memory.
                FreeImageRecord(image);
                delete image;
                return 0;
            }
            return paintJobs(msg, p1, p2);
        };
        scene = new TestScene;
        module->AddObject(scene, nullptr);
        app.frame = scene;
        // Offline, the scene shows details itself. Online, it asks the hall instead, so the test
        // of that path switches this back to 0.
        app.SetOfflineMode(1);
        app.StartFields().userId = 1001;
        mainGame = new CMainGame;
        scene->AddMainGame(mainGame);
        const host::RECT r{0, 0, 600, 600};
        mainGame->SetRect(&r);
    }

    // Overwrites the application's own seat record and returns a reference to it, so fields
    // changed afterwards are seen by the scene on its next lookup of that seat.
    GamePlayerRecord& Seat(int chair, int userId, const char* nick = "p")
    {
        GamePlayerRecord& p = *app.GetSeatRecord(chair);
        p = frametest::Player(userId, chair, nick);
        return p;
    }
    // Ticks until the panel's actions had time to end.
    void Settle()
    {
        // 40 ticks of 30 ms make 1200 ms of test time. Many small steps let an action pass through
        // its intermediate states instead of jumping to the end.
        for (int i = 0; i < 40; ++i)
            Tick(30);
    }

    PanelApp app;
    TestScene* scene = nullptr;
    CMainGame* mainGame = nullptr;
};

// ---- placing -----------------------------------------------------------------------------------
TEST_F(PlayerDetails, NearPointOpensTowardsTheCentreWithinTheBoardMargin)
{
    // Table area 600 x 600, panel 300 x 320, small board 40 high.
    const struct {
        // Input point and expected panel centre. For (500, 250) the point is right of and above
        // the centre, so x = 500 - 150 = 350 and y = 250 + 160 = 410, which is limited to 600 - 40
        // - 160 = 400.
        int x, y, wantX, wantY;
    } rows[] = {
        {0, 0, 190, 200},      // top-left corner: right of and below, kept off both edges
        {300, 300, 450, 400},  // the centre counts as left and above: clamped off the bottom
        {590, 590, 440, 400},  // bottom-right: left of and above the point
        {500, 250, 350, 400}, {100, 420, 250, 260},
    };
    Seat(0, 1001, "me");
    scene->ShowPlayerDetails(app.GetSeatRecord(0));
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x << "," << row.y);
        // Hidden before each row, so that IsShown below proves that this placing showed the panel
        // and not an earlier one.
        scene->GetDetailsPanel()->Hide();
        scene->PlaceDetailsNearPoint(1001, row.x, row.y);
        CLmCanvas* panel = scene->GetDetailsPanel();
        EXPECT_EQ(panel->GetX(), row.wantX);
        EXPECT_EQ(panel->GetY(), row.wantY);
        EXPECT_TRUE(panel->IsShown());
        EXPECT_EQ(panel->GetDepth(), 70000);
        EXPECT_EQ(panel->GetAlpha(), 1.0);
    }
}

TEST_F(PlayerDetails, BesideUserListFollowsTheListWithinTheArea)
{
    Seat(0, 1001, "me");
    scene->ShowPlayerDetails(app.GetSeatRecord(0));
    scene->PlaceDetailsBesideUserList(1001, 1);
    CLmCanvas* panel = scene->GetDetailsPanel();
    // 600 - 150 = 450: the panel's half width from the right edge, with no margin.
    EXPECT_EQ(panel->GetX(), 450);  // against the area's right edge
    EXPECT_EQ(panel->GetY(), 200);  // a third down without a user list
    EXPECT_TRUE(scene->IsDetailsPinned());

    CLmObject* list = MakeShown(700, 150, 100, 100);
    list->SetName("UserListBar");
    // Positions are centres, so a list of height 100 at y 150 has its top at 100, and the panel
    // aligned with it is centred at 100 + 160 = 260. At y 400 the top is 350 and 510 would run out
    // of the area, so the result is 600 - 160 = 440.
    for (const auto& row : {std::pair<double, int>{150, 260}, {400, 440}}) {
        list->SetPos(700, row.first);
        scene->PlaceDetailsBesideUserList(1001, 0);
        EXPECT_EQ(panel->GetY(), row.second) << "list top " << list->GetTop();
    }
    EXPECT_FALSE(scene->IsDetailsPinned());
}

// ---- what the panel shows ----------------------------------------------------------------------
TEST_F(PlayerDetails, RatesOfAnOrdinaryPlayer)
{
    // Both rates are shares of won + lost + drawn: with 3 + 1 + 0 = 4 games, 3 wins give 75.00%
    // and 1 disconnect gives 25.00%. A sum of 0 or below avoids the division and shows 100% and
    // 0.00%. In the last row the sum is 0 - 2 + 1 = -1, so even 4 disconnects show as 0.00%.
    const struct {
        int won, lost, drawn, disconnects;
        const char* winRate;
        const char* disconnectRate;
    } rows[] = {
        {0, 0, 0, 0, "   胜 率 ： 100%", "断 线 率 ： 0.00%"},
        {3, 1, 0, 1, "   胜 率 ： 75.00%", "断 线 率 ： 25.00%"},
        {0, -2, 1, 4, "   胜 率 ： 100%", "断 线 率 ： 0.00%"},  // a sum below 0 from the server
    };
    for (const auto& row : rows) {
        GamePlayerRecord& p = Seat(0, 1001);
        p.won = row.won;
        p.lost = row.lost;
        p.drawn = row.drawn;
        p.disconnectCount = row.disconnects;
        scene->ShowPlayerDetails(&p);
        RecordingCanvas* panel = scene->Panel();
        ASSERT_NE(panel->At(145, 250), nullptr);
        EXPECT_EQ(panel->At(145, 250)->text, row.winRate);
        ASSERT_NE(panel->At(145, 160), nullptr);
        EXPECT_EQ(panel->At(145, 160)->text, row.disconnectRate);
    }
}

TEST_F(PlayerDetails, SilverAndScoreRoomsSwapTheFirstPairs)
{
    GamePlayerRecord& p = Seat(0, 1001, "a<c=255>b");
    p.silver = 12345;
    p.score = 678;
    std::strcpy(p.levelTitle, "lv");
    // The same player is drawn in both kinds of room. The pair that matters in the room comes
    // first at y 70, the other at y 106, each with its title 18 below.
    for (int silverRoom : {1, 0}) {
        SCOPED_TRACE(silverRoom);
        app.RoomRecord().roomFlags = silverRoom ? kRoomFlagSilver : 0;
        scene->ShowPlayerDetails(&p);
        RecordingCanvas* panel = scene->Panel();
        const int silverY = silverRoom ? 70 : 106;
        const int scoreY = silverRoom ? 106 : 70;
        ASSERT_NE(panel->At(145, silverY), nullptr);
        ASSERT_NE(panel->At(145, scoreY), nullptr);
        EXPECT_EQ(panel->At(145, silverY)->text, "   银 子 ： 12345 两");
        // The title is taken from the same function the scene's text relies on, so this checks
        // where it stands and not the wealth table itself.
        EXPECT_EQ(panel->At(145, silverY + 18)->text, "财富等级 ： " + GetWealthTitle(12345));
        EXPECT_EQ(panel->At(145, scoreY)->text, "   积 分 ： 678");
        EXPECT_EQ(panel->At(145, scoreY + 18)->text, "   级 别 ： lv");
        // The colours belong to the positions, not to the values: they stay the same in both
        // rounds although silver and score change places.
        EXPECT_EQ(panel->At(145, 70)->colour, 0x5BE8D6u);
        EXPECT_EQ(panel->At(145, 106)->colour, 0xCDECD1u);
        // Another player's name cannot open a style tag on the canvas.
        ASSERT_NE(panel->At(195, 46), nullptr);
        EXPECT_EQ(panel->At(195, 46)->text, "a＜c=255>b");
    }
    EXPECT_EQ(scene->GetDetailsUserId(), 1001);
}

// In a match the details come from the chair record rather than the seat record, and the panel has
// another layout: the nickname is at (190, 45) and the values are in a column at x 205.
TEST_F(PlayerDetails, MatchDetailsFromTheChairRecord)
{
    app.match = 1;
    GameChairRecord& chair = *app.GetChairRecord(1);
    std::memset(&chair, 0, sizeof(chair));
    chair.userId = 1002;
    chair.characterNo = 4;
    std::strcpy(chair.nickname, "rival");
    chair.matchValue = 3;  // duan level
    // These four values are written by byte offset into the record, with memcpy so that alignment
    // and aliasing play no part. A change to the record's layout must be followed here.
    auto* raw = reinterpret_cast<uint8_t*>(&chair);
    const int32_t points = 40, wins = 6, losses = 2, draws = 0;
    std::memcpy(raw + 100, &points, 4);
    std::memcpy(raw + 108, &wins, 4);
    std::memcpy(raw + 112, &losses, 4);
    std::memcpy(raw + 116, &draws, 4);
    chair.loginWord = 100;  // next level's points
    // A second set of results, separate from the totals above: these fill the line at y 220, while
    // the rate at y 190 comes from the totals, 6 / (6 + 2 + 0) = 75.00%.
    chair.won = 2;
    chair.lost = 1;
    chair.drawn = 1;
    app.ChairHead().chairCount = 4;

    scene->ShowUserDetails(1002);
    RecordingCanvas* panel = scene->Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsShown());
    EXPECT_EQ(scene->GetDetailsUserId(), 1002);
    const struct {
        int y;
        const char* text;
    } rows[] = {{100, "40/100"}, {130, "6"},      {150, "2"},
                {170, "0"},      {190, "75.00%"}, {220, "<c=255>2胜<c=65280>1负<c=1892862>1平"}};
    for (const auto& row : rows) {
        ASSERT_NE(panel->At(205, row.y), nullptr) << row.y;
        EXPECT_EQ(panel->At(205, row.y)->text, row.text);
    }
    EXPECT_EQ(panel->At(190, 45)->text, "rival");

    // A user without a chair record: no details, the panel hidden.
    scene->ShowUserDetails(4242);
    // -1 means that no user's details are held, in contrast to fading out, where the user id is
    // kept.
    EXPECT_EQ(scene->GetDetailsUserId(), -1);
    EXPECT_FALSE(panel->IsShown());
}

// ---- pin and fade ------------------------------------------------------------------------------
TEST_F(PlayerDetails, LeavingFadesOutReturningRestoresPinnedStays)
{
    Seat(0, 1001);
    scene->ShowPlayerDetails(app.GetSeatRecord(0));
    scene->PlaceDetailsNearPoint(1001, 0, 0);  // panel centred on (190, 200)
    CLmCanvas* panel = scene->GetDetailsPanel();
    // The panel covers x 40 to 340 and y 40 to 360, so (5, 5) is outside and (190, 200) is its
    // centre. The leave event carries the address of such an input state as its last parameter.
    LmInputState outside{};
    outside.x = 5;
    outside.y = 5;
    LmInputState inside{};
    inside.x = 190;
    inside.y = 200;
    LmEvent e;

    // Leaving onto a point still inside the panel (a child button) keeps it.
    scene->OnDetailsEvent(&MakeEvent(e, scene->GetId(), 80000050, 0, reinterpret_cast<intptr_t>(&inside)));
    Settle();
    EXPECT_TRUE(panel->IsShown());
    EXPECT_EQ(panel->GetAlpha(), 1.0);

    scene->OnDetailsEvent(&MakeEvent(e, scene->GetId(), 80000050, 0, reinterpret_cast<intptr_t>(&outside)));
    // Two short ticks stop in the middle of the fade, so that the return event 80000049 has
    // something to undo. After settling, full opacity shows that the fade was cancelled and not
    // merely delayed.
    Tick(30);
    Tick(30);
    EXPECT_LT(panel->GetAlpha(), 1.0);
    scene->OnDetailsEvent(&MakeEvent(e, scene->GetId(), 80000049, 0, 0));
    Settle();
    EXPECT_TRUE(panel->IsShown());
    EXPECT_EQ(panel->GetAlpha(), 1.0);

    scene->OnDetailsEvent(&MakeEvent(e, scene->GetId(), 80000050, 0, reinterpret_cast<intptr_t>(&outside)));
    Settle();
    EXPECT_FALSE(panel->IsShown());
    EXPECT_EQ(scene->GetDetailsUserId(), 1001);  // kept for later refreshes

    // Pinned beside the list: leaving does nothing; the close button (or a right click) hides.
    scene->PlaceDetailsBesideUserList(1001, 1);
    scene->OnDetailsEvent(&MakeEvent(e, scene->GetId(), 80000050, 0, reinterpret_cast<intptr_t>(&outside)));
    Settle();
    EXPECT_TRUE(panel->IsShown());
    EXPECT_EQ(panel->GetAlpha(), 1.0);
    // Closing takes effect at once, without a fade, and also removes the pin, so details placed
    // near a point afterwards can fade again.
    scene->OnDetailsEvent(&MakeEvent(e, scene->GetId(), 80000051, 0, 0));
    EXPECT_FALSE(panel->IsShown());
    EXPECT_FALSE(scene->IsDetailsPinned());

    // Hiding another user's details leaves the panel alone.
    scene->PlaceDetailsNearPoint(1001, 0, 0);
    scene->HideUserDetails(1002);
    Settle();
    EXPECT_TRUE(panel->IsShown());

    // The shop is opened for the character of the user whose details are held, here still 1001 in
    // seat 0. An event the handler does not know, such as 80000052 below, returns 0.
    scene->OnDetailsEvent(&MakeEvent(e, scene->GetId(), 80000041, 0, 0));
    EXPECT_EQ(scene->shopFor, std::vector<int>{app.GetSeatRecord(0)->characterNo});
    EXPECT_EQ(scene->OnDetailsEvent(&MakeEvent(e, scene->GetId(), 80000052, 0, 0)), 0);
}

// ---- who may see whose details -----------------------------------------------------------------
TEST_F(PlayerDetails, RandomSeatRoomShowsSeatedPlayersOnlyTheirOwn)
{
    Seat(0, 1001, "me");
    Seat(1, 1002, "other");
    // The own user is 1001. With random seats a seated player sees just that user, an onlooker
    // (lookOn 1) sees others too, and without the option anyone with a record can be shown.
    const struct {
        uint32_t options;
        int lookOn;
        int user;
        int shownUser;  // -1: nothing shown
    } rows[] = {
        {kRoomOptionRandomSeats, 0, 1002, -1},
        {kRoomOptionRandomSeats, 0, 1001, 1001},
        {kRoomOptionRandomSeats, 1, 1002, 1002},
        {0, 0, 1002, 1002},
        {0, 0, 5555, -1},  // no such player
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.options << " " << row.lookOn << " " << row.user);
        app.RoomRecord().roomOptions = row.options;
        app.StartFields().lookOn = row.lookOn;
        if (scene->GetDetailsPanel())
            scene->GetDetailsPanel()->Hide();
        scene->ShowUserDetails(row.user);
        if (row.shownUser < 0) {
            EXPECT_FALSE(scene->IsDetailsVisible());
        } else {
            EXPECT_TRUE(scene->IsDetailsVisible());
            EXPECT_EQ(scene->GetDetailsUserId(), row.shownUser);
        }
    }
}

// ---- character pictures ------------------------------------------------------------------------
TEST_F(PlayerDetails, CharacterPictureFallsBackToCharacterZeroThenNothing)
{
    app.characterRoot = lmtest::TestDataFolder() + "chars-" + lmtest::RandomHex(4) + "/";
    ::mkdir(app.characterRoot.c_str(), 0700);
    // Creates a character's folder with one picture file in it. The content is a placeholder since
    // loading is replaced, and the temporary stream closes the file before the path is returned.
    auto put = [&](int id, const char* file) {
        const std::string dir = app.characterRoot + std::to_string(id) + "/";
        ::mkdir(dir.c_str(), 0700);
        std::ofstream(dir + file) << "png";
        return dir + file;
    };
    // Nothing at all.
    EXPECT_EQ(scene->GetCharacterImage(5, 3), "");
    EXPECT_TRUE(scene->added.empty());

    const std::string zero = put(0, "135x270.png");
    // The returned name carries the number of the character actually found, so everyone falling
    // back to character 0 shares one loaded picture.
    EXPECT_EQ(scene->GetCharacterImage(5, 3), "Character0Type3");
    ASSERT_EQ(scene->added.size(), 1u);
    EXPECT_EQ(scene->added[0].first, zero);

    const std::string five = put(5, "32x32.png");
    EXPECT_EQ(scene->GetCharacterImage(5, 1), "Character5Type1");
    EXPECT_EQ(scene->added.back().first, five);
    EXPECT_EQ(scene->GetCharacterImage(5, 2), "");  // no 48 x 48 for either
    // Loaded once, then taken from the cache.
    const std::size_t before = scene->added.size();
    EXPECT_EQ(scene->GetCharacterImage(5, 1), "Character5Type1");
    EXPECT_EQ(scene->added.size(), before);
    // There is no folder for character 7, so getting its name back proves that loaded pictures are
    // looked up before the disk.
    scene->loaded.insert("Character7Type3");
    EXPECT_EQ(scene->GetCharacterImage(7, 3), "Character7Type3");

    TestScene idle;  // not running
    EXPECT_EQ(idle.GetCharacterImage(5, 1), "");
}

// ---- online: the hall shows the details ---------------------------------------------------------
TEST_F(PlayerDetails, OnlineAsksTheHallWith37128)
{
    // A random folder name keeps the windows of this run apart from those of other runs.
    const std::string folder = lmtest::TestDataFolder() + "windows-" + lmtest::RandomHex(4);
    std::string why;
    ASSERT_TRUE(host::CheckWindowFolder(folder, &why)) << why;
    host::SetWindowFolder(folder);
    lmtest::HallPeer peer;
    bool missing = false;
    if (!peer.Start(folder, &why, &missing)) {
        // The window folder is global to the process, so each way out after setting it has to
        // reset it for the tests that follow.
        host::SetWindowFolder("");
        if (missing)
            GTEST_SKIP() << "python3 is not installed";
        FAIL() << why;
    }
    const auto hall = static_cast<host::HWND>(lmtest::JsonInt(peer.Command("export"), "handle", 0));
    ASSERT_NE(hall, 0u);
    app.SetOfflineMode(0);
    app.StartFields().hallWindow = hall;
    Seat(0, 1001);
    scene->ShowPlayerDetails(app.GetSeatRecord(0));
    // The panel is filled and shown directly, without asking the hall, so that the next call has
    // something visible to hide.
    scene->PlaceDetailsNearPoint(1001, 10, 10);

    scene->ShowUserDetails(1002);
    const std::string line = peer.WaitEvent();
    EXPECT_EQ(lmtest::JsonText(line, "kind"), "post") << line;
    EXPECT_EQ(lmtest::JsonInt(line, "message"), 37128);
    EXPECT_EQ(lmtest::JsonInt(line, "lParam"), 1002);
    EXPECT_FALSE(scene->IsDetailsVisible());  // hidden first; the hall shows them

    // A refresh of the shown details asks again without hiding.
    scene->PlaceDetailsNearPoint(1001, 10, 10);
    scene->RefreshPlayerDetails();
    EXPECT_EQ(lmtest::JsonInt(peer.WaitEvent(), "lParam"), 1001);
    EXPECT_TRUE(scene->IsDetailsVisible());
    // While hidden a refresh asks nothing.
    scene->GetDetailsPanel()->Hide();
    scene->RefreshPlayerDetails();
    // Waits up to 300 for an event; an empty line means that none came.
    EXPECT_EQ(peer.WaitEvent(300), "");
    peer.Exit();
    host::SetWindowFolder("");
}

// ---- table messages ----------------------------------------------------------------------------
TEST_F(PlayerDetails, TableMessagesStackAndTheCounterStartsAgain)
{
    LmEvent ok;
    // An event with recognisable numbers, to check that the box receives the caller's own event
    // unchanged.
    MakeEvent(ok, 77, 123, 0, 0);
    scene->ShowTableMessage("one", &ok, nullptr, 10, 48, "zvf抱歉");
    scene->ShowTableNotice("two", 10, 48, "zvf抱歉");
    scene->ShowTableNoticeEx("over", "http://x.example/r", 1, 60, 1, "", "查看成绩", "退出");
    ASSERT_EQ(scene->boxes.size(), 3u);
    // Property 50012 counts the open boxes' steps. Each shown box raises it by one, and depths are
    // derived from it.
    EXPECT_EQ(scene->GetIntProperty(50012), 3);

    // These references point into the scene's list and become invalid when a further box is
    // recorded, so they are read before the last message is shown.
    const BoxCall& message = scene->boxes[0];
    EXPECT_EQ(message.text, "one");
    EXPECT_TRUE(message.hasOk && message.ok == ok);
    EXPECT_FALSE(message.hasCancel);
    EXPECT_EQ(message.count, 10);
    EXPECT_EQ(message.style, 48);
    EXPECT_EQ(message.picture, "zvf抱歉");
    EXPECT_TRUE(message.link.empty());
    EXPECT_EQ(message.okPicture, "系统信息框_确定");
    EXPECT_EQ(message.cancelPicture, "系统信息框_取消");

    // A notice leads out of the table either way; with style 48 its count runs out into OK.
    const BoxCall& notice = scene->boxes[1];
    EXPECT_EQ(notice.ok.targetId, scene->GetId());
    EXPECT_EQ(notice.ok.eventId, kFrEvForceQuit);
    EXPECT_EQ(notice.cancel.eventId, kFrEvCloseWindow);
    EXPECT_EQ(notice.style & 0x04, 0);

    const BoxCall& over = scene->boxes[2];
    EXPECT_EQ(over.link, "http://x.example/r");
    EXPECT_EQ(over.sign, 1);
    EXPECT_EQ(over.okPicture, "查看成绩");
    EXPECT_EQ(over.cancelPicture, "退出");
    EXPECT_EQ(over.ok.eventId, kFrEvForceQuit);

    // Each box centred, two depth units above the one before.
    std::vector<double> depths;
    // Boxes are found by trying ids in ascending order, which gives them in the order they were
    // made. Their depths are 90000 plus 2 for each counter step.
    for (int32_t id = 1; id < 200; ++id) {
        if (auto* box = dynamic_cast<CSystemInfoBox*>(scene->FindObjectById(id))) {
            depths.push_back(box->GetDepth());
            EXPECT_EQ(box->GetX(), 400);
            EXPECT_EQ(box->GetY(), 300);
            EXPECT_TRUE(box->IsShown());
        }
    }
    EXPECT_EQ(depths, (std::vector<double>{90002, 90004, 90006}));

    // A popup box after them lies 10 units per counter step, sliding up into the corner.
    CLmObject* popup = MakeShown(0, 0, 200, 100, scene);
    popup->Hide();
    scene->ShowPopupBox(popup);
    EXPECT_TRUE(popup->IsShown());
    // The popup takes step 4: 90000 + 4 * 10 = 90040.
    EXPECT_EQ(popup->GetDepth(), 90040);
    EXPECT_EQ(popup->GetX(), 800 - 100 - 4);
    // Its centre starts half its height below the view, so it is just out of sight, and slides up
    // until it is 4 off the bottom edge: 600 - 50 - 4 = 546.
    EXPECT_EQ(popup->GetY(), 600 + 50);
    Settle();
    EXPECT_EQ(popup->GetY(), 600 - 50 - 4);
    scene->ShowPopupBox(nullptr);
    // A null popup is ignored and uses up no step.
    EXPECT_EQ(scene->GetIntProperty(50012), 4);

    // Once every box closed, the next one starts at 1 again.
    for (int32_t id = 1; id < 200; ++id) {
        if (auto* box = dynamic_cast<CSystemInfoBox*>(scene->FindObjectById(id)))
            scene->DeleteObject(box, 0);
    }
    // The popup took a step as well, so it is removed along with the boxes before the counter is
    // expected to restart.
    scene->DeleteObject(popup, 0);
    scene->ShowTableMessage("again", nullptr, nullptr, 0, 0, "");
    EXPECT_EQ(scene->GetIntProperty(50012), 1);
}

TEST_F(PlayerDetails, ShownDetailsAreAskedAgainOnlyWhileShown)
{
    InfoConnection connection;
    app.connection = &connection;
    scene->RefreshShownDetails();  // no panel yet
    Seat(0, 1001);
    scene->ShowPlayerDetails(app.GetSeatRecord(0));
    scene->RefreshShownDetails();  // built, not shown
    scene->PlaceDetailsNearPoint(1001, 0, 0);
    scene->RefreshShownDetails();
    // Of the three refreshes one asks: without a panel, or with one that is built but hidden,
    // there is nothing to update.
    EXPECT_EQ(connection.asked, std::vector<int>{1001});
}

// ---- match notices and the automatic-play animation ---------------------------------------------
TEST_F(PlayerDetails, MatchPlayerNotificationPinsTheDetailsBesideTheList)
{
    MatchPlayerRecord record;
    std::memset(&record, 0, sizeof(record));
    record.userId = 1003;
    record.characterNo = 2;
    std::strcpy(record.nickname, "x<y");
    // In this record won and lost are the totals: 1 of 2 gives 50.00% at y 190. The chair record's
    // fields of the same name fill the line at y 220 instead, which stays at zero here.
    record.won = 1;
    record.lost = 1;
    scene->ShowMatchDetailsBesideList(&record);
    RecordingCanvas* panel = scene->Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsShown());
    EXPECT_TRUE(scene->IsDetailsPinned());
    EXPECT_EQ(scene->GetDetailsUserId(), 1003);
    EXPECT_EQ(panel->GetX(), 450);
    EXPECT_EQ(panel->At(190, 45)->text, "x＜y");
    EXPECT_EQ(panel->At(205, 190)->text, "50.00%");
    EXPECT_EQ(panel->At(205, 220)->text, "<c=255>0胜<c=65280>0负<c=1892862>0平");
}

TEST_F(PlayerDetails, MatchWelcomeTellsThePointsStillNeeded)
{
    auto* side = new frametest::RecordingObject;
    module->AddObject(side, nullptr);
    // The scene finds the receiver of the welcome text by this name.
    side->SetName("SubSystem");
    scene->ShowMatchWelcome();  // no own player record yet
    EXPECT_TRUE(side->texts.empty());

    Seat(0, 1001, "me");
    GameChairRecord& chair = *app.GetChairRecord(0);
    std::memset(&chair, 0, sizeof(chair));
    chair.userId = 1001;
    chair.matchValue = 2;
    // The text asks for the difference, 100 - 30 = 70 points, and names the level after the
    // current one, so matchValue 2 shows the picture bit_Duan,3.
    const int32_t points = 30, next = 100;
    std::memcpy(reinterpret_cast<uint8_t*>(&chair) + 100, &points, 4);
    std::memcpy(reinterpret_cast<uint8_t*>(&app.MatchState()) + 36, &next, 4);
    scene->ShowMatchWelcome();
    ASSERT_EQ(side->texts.size(), 1u);
    EXPECT_EQ(side->texts[0],
              " <z=qz系统通知><c=527845> 欢迎加入比赛,您还需要获得:\r\n<c=16711680>70段位分<c=527845>升入"
              "<z=bit_Duan,3><m=zvf加油>\r\n");
}

TEST_F(PlayerDetails, AutoPlayAnimationCentredInTheTableArea)
{
    scene->ShowAutoPlayAnimation(1);
    CLmObject* animation = nullptr;
    // The scene offers no access to the animation here, so it is recognised by its depth of 52000.
    for (int32_t id = 1; id < 100 && animation == nullptr; ++id) {
        CLmObject* o = scene->FindObjectById(id);
        if (o != nullptr && o->GetDepth() == 52000)
            animation = o;
    }
    ASSERT_NE(animation, nullptr);
    EXPECT_TRUE(animation->IsShown());
    EXPECT_EQ(animation->GetX(), 300);
    EXPECT_EQ(animation->GetY(), 300);
    // Stopping hides the object without deleting it, so the pointer stays valid and the next start
    // shows the same one.
    scene->ShowAutoPlayAnimation(0);
    EXPECT_FALSE(animation->IsShown());
    scene->ShowAutoPlayAnimation(1);  // the same animation again
    EXPECT_TRUE(animation->IsShown());
}

// The idle kick's notice from the table area, through the application, into the scene's box:
// with style 48 its count of 10 s confirms, which leaves the table.
TEST_F(PlayerDetails, IdleKickNoticeLeadsOutOfTheTable)
{
    app.RoomRecord().roomOptions = kRoomOption40 | kRoomOption80;
    const int32_t seconds = 30;
    // The timeout is read from offset 56 of the settings block. It has to be in place before
    // ReadIdleTimeout, which in turn must run before the timer starts.
    std::memcpy(app.settings + 56, &seconds, 4);
    mainGame->ReadIdleTimeout();
    mainGame->StartIdleKickTimer();
    // 61 ticks of 500 ms make 30.5 s, just past the timeout of 30 s and well before the box's own
    // count of 10 s would end. Exactly one box must have appeared.
    for (int t = 0; t < 30500; t += 500)
        Tick(500);
    ASSERT_EQ(scene->boxes.size(), 1u);
    const BoxCall& notice = scene->boxes[0];
    EXPECT_EQ(notice.text, "由于您长时间没有开始游戏，系统请您离开游戏");
    EXPECT_EQ(notice.count, 10);
    EXPECT_EQ(notice.style, 48);
    EXPECT_EQ(notice.picture, "zvf抱歉");
    EXPECT_EQ(notice.ok.targetId, scene->GetId());
    EXPECT_EQ(notice.ok.eventId, kFrEvForceQuit);
    EXPECT_EQ(notice.cancel.targetId, scene->GetId());
    EXPECT_EQ(notice.cancel.eventId, kFrEvCloseWindow);
    EXPECT_EQ(scene->GetIntProperty(50012), 1);
}

TEST(PlayerText, LessThanBecomesFullWidthCharacterByCharacter)
{
    const struct {
        std::string in, out;
    } rows[] = {
        {"", ""},
        {"<c=255>x", "＜c=255>x"},
        {"a<<b", "a＜＜b"},
        {"名<字", "名＜字"},
        {std::string("\x81", 1), std::string("\x81", 1)},  // a lone lead byte at the end stays
    };
    for (const auto& row : rows)
        EXPECT_EQ(PlainCanvasText(row.in), row.out) << row.in;
}

}  // namespace
