// The frame scene in a real engine window on the headless display, with screens of the sizes
// players have: side-bar widths and the children's rectangles fitted and restored, views too
// small for the side bar, the caption drag, missing frame pictures, the fan-outs' order and
// the scene's window events.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/LmResKey.h"
#include "engine/core/LmResourceModule.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/GameFrameScene.h"
#include "frame/panels/MainGame.h"
#include "frame/panels/SplitterBar.h"
#include "frame/panels/SubSystem.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "host/Profile.h"
#include "host/Window.h"
#include "host/WindowPlacement.h"
#include "tests/support/FakeXdgOpen.h"
#include "tests/support/PaintTestSupport.h"

namespace {

using host::RECT;

// Gives the four edges as "left,top,right,bottom", not a width and height, so 4,25,988,980 is 984
// wide and 955 high. Comparing text makes a failed check print both rectangles whole.
std::string Str(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A solid picture: w x h, frames of one 0xAARRGGBB colour each.
struct Picture {
    int w;
    int h;
    uint32_t colour;
    // Frames share one colour, so a test can tell which picture is shown but not which frame of
    // it.
    int frames = 1;
};

// Colours the pieces are told apart by (0xAARRGGBB; canvases answer 0x00BBGGRR).
constexpr uint32_t kTopColour = 0xFF102030;
constexpr uint32_t kLeftColour = 0xFF405060;
constexpr uint32_t kRightColour = 0xFF708090;
constexpr uint32_t kBottomColour = 0xFFA0B0C0;
// Already in the canvas order 0x00BBGGRR, unlike the four colours above, so it is compared with
// GetPixel as it stands and must not go through AsColorref.
constexpr uint32_t kGreen = 0x4CB122;

// Drops alpha and swaps the red and blue bytes: 0xFF102030 becomes 0x302010.
uint32_t AsColorref(uint32_t argb)
{
    return ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF);
}

// The full set of pictures a normal start uses. The border sizes 30, 5, 5 and 7 differ from the
// sizes used when a picture is missing (25 and 3), so a present piece cannot pass for a missing
// one. The expected table and side-bar rectangles keep insets of 25 at the top and 4 elsewhere,
// whatever these sizes are.
std::map<std::string, Picture> FramePictures()
{
    return {
        {"Frame_Top", {16, 30, kTopColour}},      {"Frame_Bottom", {16, 5, kBottomColour}},
        {"Frame_Left", {5, 16, kLeftColour}},     {"Frame_Right", {7, 16, kRightColour}},
        {"左右分隔条_bg", {6, 85, 0xFF333333}},   {"箭头右", {6, 85, 0xFF0000FF, 2}},
        {"箭头左", {6, 85, 0xFFFF0000, 2}},       {"btnFrameClose", {22, 18, 0xFFCC0000, 4}},
        {"btnFrameFit", {22, 18, 0xFF00CC00, 4}}, {"btnFrameMax", {22, 18, 0xFF00CCCC, 4}},
        {"btnFrameMin", {22, 18, 0xFF0000CC, 4}}, {"btnSet2", {40, 18, 0xFF888888, 4}},
        {"btnHelp2", {40, 18, 0xFF999999, 4}},    {"btnShop2", {40, 18, 0xFFAAAAAA, 4}},
        {"GameIcon", {22, 22, 0xFF20C0E0}},
    };
}

// One line per event a child received: who, the id, and the user id of the record under test
// at that moment.
struct FanLog {
    std::vector<std::string> lines;
    // Not owned. While it is null the lines carry no "/userId" suffix, which the plain expected
    // lists depend on.
    const GamePlayerRecord* watched = nullptr;
    // Copies the user id into the line during delivery. A record changed between two events
    // therefore shows a different id in each line, which is how the order of clearing and
    // notifying becomes visible.
    void Add(const char* who, const LmEvent* e)
    {
        std::string line = std::string(who) + ":" + std::to_string(e->eventId);
        if (watched)
            line += "/" + std::to_string(watched->userId);
        lines.push_back(line);
    }
};

// Stands in for the table area. It logs under "M" and does not pass the event to CMainGame, so
// nothing the real class would do in response can add lines or change the scene.
class RecordingMainGame : public CMainGame {
public:
    explicit RecordingMainGame(FanLog* log) : log_(log) {}
    int OnEvent(LmEvent* e) override
    {
        log_->Add("M", e);
        return 1;
    }

private:
    FanLog* log_;
};

// The same for the side bar, under "S". The log pointer in both classes belongs to the fixture and
// has to outlive the scene's children.
class RecordingSideBar : public CSubSystem {
public:
    explicit RecordingSideBar(FanLog* log) : log_(log) {}
    int OnEvent(LmEvent* e) override
    {
        log_->Add("S", e);
        return 1;
    }

private:
    FanLog* log_;
};

// The real scene with its outside dependencies replaced: pictures come from memory, the two
// children only record, and quitting and help leave a name in calls instead of acting.
class TestScene : public CGameFrameScene {
public:
    TestScene(std::map<std::string, Picture> pictures, FanLog* log)
        : pictures_(std::move(pictures)), log_(log)
    {
    }
    void LoadResources() override
    {
        for (const auto& [name, p] : pictures_) {
            // One pixel block holds the frames one after another: btnFrameClose with 22 x 18 and 4
            // frames needs 1584 pixels. The casts keep the product in size_t.
            std::vector<uint32_t> px(size_t(p.w) * size_t(p.h) * size_t(p.frames), p.colour);
            const painttest::Bytes file = painttest::Pps32(p.w, p.h, px, LM_IMG_ALPHA);
            LmResKey key{};
            GetResourceModule()->AddMemoryFile(&key, name + ".pps", uint32_t(file.size()), file.data());
        }
    }
    // The side bar is added first, yet the fan-out tests expect the table area to be told first,
    // so that order cannot be explained by the order of creation.
    void CreateChildren() override
    {
        AddSubSystem(new RecordingSideBar(log_));
        AddMainGame(new RecordingMainGame(log_));
    }
    void ForceQuit() override { calls.push_back("ForceQuit"); }
    void OpenHelp() override { calls.push_back("OpenHelp"); }

    std::vector<std::string> calls;

private:
    std::map<std::string, Picture> pictures_;
    FanLog* log_;
};

// Counts the WM_CLOSE it gets and otherwise is the engine window.
class RecordingWnd : public CLumetraWnd {
public:
    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override
    {
        // Swallowing the message keeps the window alive, so one test can send several closing
        // events and go on using the same window.
        if (message == host::WM_CLOSE) {
            ++closes;
            return 0;
        }
        if (message == kMsgBrowserOpened) {  // the browser thread's record, freed by the application
            ++browsersOpened;
            return GetFrameApp()->OnBrowserOpened(wParam, lParam);
        }
        return CLumetraWnd::WindowProc(message, wParam, lParam);
    }
    int closes = 0;
    int browsersOpened = 0;
};

class FrameApp : public CGameFrameApp {
public:
    FrameApp() : CGameFrameApp("pxjt", 21561, 3, 2) { SetOfflineMode(1); }
    int GetChairCount() override { return 4; }
};

class GameFrameSceneTest : public testing::Test {
protected:
    // A screen of w x h (its work area 40 rows shorter) and the scene in a window over it.
    void Start(int w, int h, std::map<std::string, Picture> pictures = FramePictures())
    {
        ASSERT_TRUE(host::InitDisplay(host::DisplayKind::kHeadless));
        ASSERT_TRUE(host::SetHeadlessScreen(w, h));
        app = std::make_unique<FrameApp>();
        window = std::make_unique<RecordingWnd>();
        host::RECT work{};
        host::SystemParametersInfo(host::SPI_GETWORKAREA, 0, &work, 0);
        ASSERT_TRUE(window->Create("pxjt", host::WS_POPUP | host::WS_VISIBLE, 0, work, 0));
        app->SetMainWindow(window.get());
        app->SetMainWindowHandle(window->GetSafeHwnd());
        // Held as a raw pointer that the fixture does not delete; Stop merely forgets it once the
        // window is gone.
        scene = new TestScene(std::move(pictures), &log);
        ASSERT_NE(window->InitEngine(scene, nullptr), 0u);
    }
    // Takes everything down in reverse. Tests that loop over several screens call it themselves
    // and TearDown calls it again, so window and app may already be null here.
    void Stop()
    {
        if (window && host::IsWindow(window->GetSafeHwnd()))
            window->DestroyWindow();
        window.reset();
        // The application outlives the window for a moment, so it must not keep the handle of a
        // destroyed one.
        if (app)
            app->SetMainWindowHandle(0);
        app.reset();
        scene = nullptr;
        // Assigned in place: the address stays the same for the recorders of the next Start, while
        // old lines and the watched pointer are dropped.
        log = FanLog{};
        host::ShutdownDisplay();
    }
    void TearDown() override { Stop(); }

    // Asks the free function, not the scene, so the answer is meaningful only between Start and
    // Stop.
    RECT MainRect()
    {
        RECT r{};
        GetMainGameRect(&r);
        return r;
    }
    RECT SideRect()
    {
        RECT r{};
        GetSubSystemRect(&r);
        return r;
    }
    RECT WindowRect()
    {
        RECT r{};
        host::GetWindowRect(window->GetSafeHwnd(), &r);
        return r;
    }
    // Calls the scene's handler directly, with the scene's own id in the event. Nothing is queued,
    // so the event and the input state may live on the caller's stack. The input travels as a
    // pointer in p2.
    int Send(int32_t id, intptr_t p1 = 0, const LmInputState* input = nullptr)
    {
        LmEvent e;
        return scene->OnEvent(&MakeEvent(e, scene->GetId(), id, p1, reinterpret_cast<intptr_t>(input)));
    }
    // Delivers what was posted to the window.
    void Drain()
    {
        host::MSG msg;
        // A window of 0 takes messages for any window of this thread. The loop ends when the queue
        // is empty; WM_QUIT is removed but not dispatched, as it belongs to no window.
        while (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE))
            if (msg.message != host::WM_QUIT)
                host::DispatchMessage(&msg);
    }

    // Declared before app and window so that it is destroyed after them, because the recording
    // children hold its address.
    FanLog log;
    std::unique_ptr<FrameApp> app;
    std::unique_ptr<RecordingWnd> window;
    TestScene* scene = nullptr;
};

// Each screen goes through fitted, restored and fitted again. Unfolded, the side bar ends 4 short
// of the view and the table area ends 6 before it: at 1280 the side bar runs from 1276 - 282 = 994
// and the table area stops at 988. Folded, the side bar starts at the view's right edge, so an 800
// wide view has it at 800 to 1050 and the table area ends at 800 - 4 - 6 = 790.
TEST_F(GameFrameSceneTest, SideBarAndRectanglesFollowTheWorkAreaFittedAndRestored)
{
    const struct {
        int screenW, screenH;
        // Below 1280 the expected widths agree with two ninths of the screen, cut to a whole
        // number and not under 250: 1279 gives 284, 1130 gives 251, 1125 gives exactly 250, and
        // 800 would give 177 but stays at 250. 1280 does not follow this and expects 282; it is
        // also the only case with a smallest width of 1050.
        int sideBar, minWidth;
        const char* fittedMain;
        const char* fittedSide;
        // The restored window is the smallest width by 600, placed at 100,100 even where that
        // reaches past the screen, as on 800 x 600.
        const char* restoredWindow;
        const char* restoredMain;
        const char* restoredSide;
    } cases[] = {
        {1280, 1024, 282, 1050, "4,25,988,980", "994,25,1276,980", "100,100,1150,700", "4,25,790,596",
         "796,25,1046,596"},
        {1279, 1024, 284, 800, "4,25,985,980", "991,25,1275,980", "100,100,900,700", "4,25,790,596",
         "800,25,1050,596"},
        {1130, 1024, 251, 800, "4,25,869,980", "875,25,1126,980", "100,100,900,700", "4,25,790,596",
         "800,25,1050,596"},
        {1125, 1024, 250, 800, "4,25,865,980", "871,25,1121,980", "100,100,900,700", "4,25,790,596",
         "800,25,1050,596"},
        // 800 wide: folded from the start, the side bar outside the view.
        {800, 600, 250, 800, "4,25,790,556", "800,25,1050,556", "100,100,900,700", "4,25,790,596",
         "800,25,1050,596"},
        // A work area of exactly the smallest window: restored and fitted differ by place only.
        {800, 640, 250, 800, "4,25,790,596", "800,25,1050,596", "100,100,900,700", "4,25,790,596",
         "800,25,1050,596"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenW) + "x" + std::to_string(c.screenH));
        Start(c.screenW, c.screenH);
        EXPECT_EQ(scene->IsFitToWorkArea(), 1);
        EXPECT_EQ(scene->GetSideBarWidth(), c.sideBar);
        EXPECT_EQ(scene->GetMinWindowWidth(), c.minWidth);
        EXPECT_EQ(Str(MainRect()), c.fittedMain);
        EXPECT_EQ(Str(SideRect()), c.fittedSide);
        // Only the 800 wide screen starts folded; 1125 is the narrowest one here that starts
        // unfolded.
        EXPECT_EQ(scene->GetSplitter()->IsUnfolded(), c.screenW > 800 ? 1 : 0);

        Send(CGameFrameScene::kEvToggleFit);
        EXPECT_EQ(Str(WindowRect()), c.restoredWindow);
        EXPECT_EQ(scene->IsFitToWorkArea(), 0);
        EXPECT_EQ(scene->IsMaximised(), 0);
        EXPECT_EQ(scene->GetSideBarWidth(), 250) << "restored: 250 whatever the screen";
        EXPECT_EQ(Str(MainRect()), c.restoredMain);
        EXPECT_EQ(Str(SideRect()), c.restoredSide);
        // The splitter sits right of the table area, as tall as it.
        EXPECT_EQ(int(scene->GetSplitter()->GetX()), MainRect().right + 3);
        // GetX is the centre, so a splitter 6 wide has it 3 right of the table area's edge: 790
        // gives 793.
        EXPECT_EQ(int(scene->GetSplitter()->GetHeight()), MainRect().bottom - MainRect().top);

        Send(CGameFrameScene::kEvToggleFit);
        host::RECT work{};
        host::SystemParametersInfo(host::SPI_GETWORKAREA, 0, &work, 0);
        EXPECT_EQ(Str(WindowRect()), Str(work));
        EXPECT_EQ(scene->IsMaximised(), 1);
        // The next case needs a display of another size, and TearDown would clean up only after
        // the last one.
        Stop();
    }
}

// The side bar keeps its 282 and its place at the right edge, so it may start left of the view:
// 196 - 282 = -86 for a width of 200. The table area would then end at -92 and is held at its own
// left edge, 4. A height of 20 would put the bottom at 16, which is held at the top, 25.
TEST_F(GameFrameSceneTest, AViewNarrowerThanTheSideBarLeavesEmptyRectanglesNeverNegativeOnes)
{
    Start(1280, 1024);
    for (const auto& [w, h, main, side] : std::vector<std::tuple<int, int, const char*, const char*>>{
             {200, 300, "4,25,4,296", "-86,25,196,296"},
             {200, 20, "4,25,4,25", "-86,25,196,25"},
             {1, 1, "4,25,4,25", "-285,25,-3,25"}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        host::SetWindowPos(window->GetSafeHwnd(), 0, 0, 0, w, h, host::SWP_NOZORDER);
        EXPECT_EQ(Str(MainRect()), main);
        EXPECT_EQ(Str(SideRect()), side);
    }
}

TEST_F(GameFrameSceneTest, ACaptionDragRestoresAFittedWindowThenMovesByThePointersDelta)
{
    Start(1280, 1024);
    // A drag step carries no input state, so the cursor has to be set on the display itself; the
    // press takes its point from the event as well.
    host::SetCursorPos(640, 10);
    LmInputState press{};
    press.x = 640;
    press.y = 10;
    Send(CGameFrameScene::kEvDragBegin, 0, &press);
    // The pointer has not moved yet: the first step alone restores the window.
    Send(CGameFrameScene::kEvDragStep);
    // (1280 - 1050) x 640 / 1280: the pointer stays at the same share of the window's width.
    EXPECT_EQ(scene->GetRestoreX(), 115);
    // The pointer at 640 is now 525 into a window 1050 wide, the middle as before. The top stays
    // at 0, so the pointer is still on the caption.
    EXPECT_EQ(Str(WindowRect()), "115,0,1165,600");
    EXPECT_EQ(scene->IsFitToWorkArea(), 0);

    host::SetCursorPos(670, 30);
    Send(CGameFrameScene::kEvDragStep);
    // The pointer went 30 right and 20 down, and so did the window. The next step goes back by 10
    // and 5, giving 135,15.
    EXPECT_EQ(Str(WindowRect()), "145,20,1195,620");
    host::SetCursorPos(660, 25);
    Send(CGameFrameScene::kEvDragStep);
    EXPECT_EQ(Str(WindowRect()), "135,15,1185,615");

    Send(CGameFrameScene::kEvDragEnd);
    host::SetCursorPos(700, 100);
    Send(CGameFrameScene::kEvDragStep);
    EXPECT_EQ(Str(WindowRect()), "135,15,1185,615") << "no drag after the button went up";
}

// Removes one picture at a time and checks all four pieces each time, so a missing picture must
// change its own piece and leave the other three at their normal size and colour.
TEST_F(GameFrameSceneTest, EachMissingFramePictureGivesItsDefaultSizeAndPlainGreen)
{
    struct Piece {
        const char* picture;
        // A getter rather than a pointer, because each round builds a new scene.
        std::function<CLmCanvas*(CGameFrameScene*)> canvas;
        int presentW, presentH;  // at a view of 1280 x 984
        int missingW, missingH;
        uint32_t colour;
    };
    const Piece pieces[] = {
        {"Frame_Top", [](CGameFrameScene* s) { return s->GetCaptionBar(); }, 1280, 30, 1280, 25, kTopColour},
        {"Frame_Bottom", [](CGameFrameScene* s) { return s->GetBottomBorder(); }, 1280, 5, 1280, 3,
         kBottomColour},
        {"Frame_Left", [](CGameFrameScene* s) { return s->GetLeftBorder(); }, 5, 984, 3, 984, kLeftColour},
        {"Frame_Right", [](CGameFrameScene* s) { return s->GetRightBorder(); }, 7, 984, 3, 984, kRightColour},
    };
    for (const Piece& missing : pieces) {
        SCOPED_TRACE(missing.picture);
        auto pictures = FramePictures();
        pictures.erase(missing.picture);
        Start(1280, 1024, pictures);
        for (const Piece& p : pieces) {
            SCOPED_TRACE(p.picture);
            CLmCanvas* canvas = p.canvas(scene);
            ASSERT_NE(canvas, nullptr);
            // Compares addresses, which works only while both loops take the elements of the same
            // array by reference.
            const bool gone = &p == &missing;
            EXPECT_EQ(canvas->GetPixelWidth(), gone ? p.missingW : p.presentW);
            EXPECT_EQ(canvas->GetPixelHeight(), gone ? p.missingH : p.presentH);
            // The middle of the piece: the bottom's corners carry the side pieces.
            const uint32_t shown =
                canvas->GetPixel(canvas->GetPixelWidth() / 2, canvas->GetPixelHeight() / 2);
            EXPECT_EQ(shown, gone ? kGreen : AsColorref(p.colour));
            EXPECT_EQ(canvas->IsShown(), 1);
        }
        // The caption strip is 25 rows whatever the caption picture's height.
        EXPECT_EQ(MainRect().top, 25);
        Stop();
    }
}

TEST_F(GameFrameSceneTest, TheTitleKeepsItsSizeAtTheCaptionsLeftEdgeWhenTheWindowChanges)
{
    Start(1280, 1024);
    // Three rounds see the fitted, the restored and the fitted window again; the title is fetched
    // anew in each.
    for (int toggles = 0; toggles < 3; ++toggles) {
        SCOPED_TRACE(toggles);
        CLmCanvas* title = scene->GetTitleCanvas();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(int(title->GetWidth()), 200) << "the caption bar's resizes do not stretch the title";
        EXPECT_EQ(int(title->GetHeight()), 30);
        EXPECT_EQ(int(title->GetLeft()), int(scene->GetCaptionBar()->GetLeft()));
        EXPECT_GT(title->GetDepth(), scene->GetCaptionBar()->GetDepth());
        EXPECT_EQ(title->GetPixel(20, 15), AsColorref(0xFF20C0E0)) << "the game's icon";
        Send(CGameFrameScene::kEvToggleFit);
    }
}

// Most notices go to the table area and then the side bar, and several end with 80000019 to the
// side bar alone. The lists are compared whole, so an extra, missing or swapped event fails the
// case.
TEST_F(GameFrameSceneTest, FanOutsReachTheTableAreaThenTheSideBarInOrder)
{
    Start(1280, 1024);
    GamePlayerRecord record;
    std::memset(&record, 0, sizeof(record));
    const struct {
        const char* name;
        std::function<void()> call;
        std::vector<std::string> expected;
    } cases[] = {
        {"random table", [&] { scene->NotifyRandomTable(); }, {"M:80000018", "S:80000018", "S:80000019"}},
        {"entered", [&] { scene->NotifyUserEntered(&record); }, {"M:80000014", "S:80000014", "S:80000019"}},
        {"left", [&] { scene->NotifyUserLeft(&record); }, {"M:80000016", "S:80000016", "S:80000019"}},
        {"entered look-on",
         [&] { scene->NotifyUserEnteredLookOn(&record); },
         {"M:80000015", "S:80000015", "S:80000019"}},
        {"table changed", [&] { scene->NotifyTableChanged(); }, {"M:80000020", "S:80000020", "S:80000019"}},
        {"seat silver", [&] { scene->NotifySeatSilver(&record); }, {"M:80000021", "S:80000021"}},
        {"seat names", [&] { scene->NotifySeatNames(&record); }, {"M:80000062", "S:80000062"}},
        {"wealth", [&] { scene->NotifyWealthChange(&record); }, {"S:80000104"}},
        {"match panel", [&] { scene->NotifyMatchPanel(); }, {"M:80000003"}},
        {"settings", [&] { Send(CGameFrameScene::kEvOpenSettings); }, {"M:80000084"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        c.call();
        EXPECT_EQ(log.lines, c.expected);
    }

    // The onlooker's record is zeroed before the side bar refreshes its list.
    record.userId = 1001;
    // From here each line ends with the record's user id at delivery: 1001 in the first two, 0 in
    // the third.
    log.watched = &record;
    log.lines.clear();
    scene->NotifyUserLeftLookOn(&record);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"M:80000017/1001", "S:80000017/1001", "S:80000019/0"}));
    EXPECT_EQ(record.userId, 0);
    // The log outlives this local record, so the pointer must go before the test ends. The check
    // below also expects lines without a suffix.
    log.watched = nullptr;

    // Without the side bar, the table area alone.
    scene->DeleteObject(scene->FindObjectByName("SubSystem"), 0);
    log.lines.clear();
    scene->NotifyRandomTable();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"M:80000018"}));
    RECT own{};
    scene->GetRect(&own);
    EXPECT_EQ(Str(SideRect()), Str(own)) << "the scene's own rectangle stands in";
}

// The cases share one window and depend on their order: 80000094 restores it and the later
// rectangles stay that way, while 80000095 minimises it and has to come last, since the others
// expect it not to be iconic.
TEST_F(GameFrameSceneTest, WindowEventsReachTheMainWindow)
{
    Start(1280, 1024);
    const host::HWND hwnd = window->GetSafeHwnd();
    const std::string fitted = Str(WindowRect());
    const struct {
        int32_t id;
        int closes;
        const char* rect;  // nullptr: unchanged
        bool iconic;
        std::vector<std::string> calls;
    } cases[] = {
        {80000089, 1, nullptr, false, {}},           {80000090, 0, nullptr, false, {"ForceQuit"}},
        {80000091, 1, nullptr, false, {}},           {80000092, 0, nullptr, false, {}},
        {80000093, 0, nullptr, false, {}},           {80000094, 0, "100,100,1150,700", false, {}},
        {80000087, 0, nullptr, false, {"OpenHelp"}}, {80000095, 0, nullptr, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string before = Str(WindowRect());
        window->closes = 0;
        scene->calls.clear();
        Send(c.id);
        // The close count is read only after posted messages have been delivered.
        Drain();
        EXPECT_EQ(window->closes, c.closes);
        EXPECT_EQ(Str(WindowRect()), c.rect ? std::string(c.rect) : before);
        EXPECT_EQ(host::IsIconic(hwnd) != 0, c.iconic);
        EXPECT_EQ(scene->calls, c.calls);
    }
    // Nothing fits the window again after 80000094, so the loop must end with another rectangle
    // than it began with.
    EXPECT_NE(fitted, Str(WindowRect()));
}

TEST_F(GameFrameSceneTest, TheSplitterFoldsAndUnfoldsWithTheWidthOfTheMoment)
{
    Start(1280, 1024);
    CSplitterBar* splitter = scene->GetSplitter();
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->GetName(), std::string("SplitterBar"));
    CLmCanvas* arrow = splitter->GetArrowCanvas();
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->GetPixel(3, 40), AsColorref(0xFF0000FF)) << "unfolded: the right arrow";

    LmEvent press;
    splitter->OnEvent(&MakeEvent(press, splitter->GetId(), CSplitterBar::kEvArrowPressed, 0, 0));
    EXPECT_EQ(splitter->IsUnfolded(), 0);
    EXPECT_EQ(scene->GetSideBarShownWidth(), 0);
    // Folded, only the border and the splitter remain beside the table area: 1280 - 4 - 6 = 1270.
    EXPECT_EQ(Str(MainRect()), "4,25,1270,980");
    EXPECT_EQ(SideRect().left, 1280) << "folded: the side bar outside the view";
    EXPECT_EQ(arrow->GetPixel(3, 40), AsColorref(0xFFFF0000)) << "folded: the left arrow";

    // Restored meanwhile: unfolding takes the restored width, not the fitted one of before.
    Send(CGameFrameScene::kEvToggleFit);
    splitter->OnEvent(&MakeEvent(press, splitter->GetId(), CSplitterBar::kEvArrowPressed, 0, 0));
    EXPECT_EQ(splitter->IsUnfolded(), 1);
    EXPECT_EQ(scene->GetSideBarShownWidth(), 250);
    // The window is now 1050 wide, so the side bar starts at 1046 - 250 = 796. With the earlier
    // width of 282 it would start at 764.
    EXPECT_EQ(Str(SideRect()), "796,25,1046,596");
    EXPECT_EQ(Str(MainRect()), "4,25,790,596");
}

TEST_F(GameFrameSceneTest, OfflineTheCharacterShopOpensInTheBrowserOnlyForACharacter)
{
    Start(1280, 1024);
    ASSERT_TRUE(host::WritePrivateProfileString("FRAME", "Shop", "http://shop.example/mall",
                                                app->GetGameIniPath().c_str()));
    // In place before the first request, so that each attempt to open a page is recorded.
    lmtest::FakeXdgOpen opener;
    Send(CGameFrameScene::kEvBuyCharacter);  // no character shown: no page
    // A negative id stands for no character and opens nothing either. The single call expected
    // below must therefore end in the 7 of the next line.
    scene->OpenShopForClothes(-1);
    scene->OpenShopForClothes(7);
    const auto calls = opener.WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].back(), "http://shop.example/mall/?clothesid=7");
    const host::DWORD start = host::GetTickCount();
    // The message comes from the browser thread, so the queue is polled for up to 5000 ms. Waiting
    // for it also lets the application free the record before the window is destroyed.
    while (window->browsersOpened == 0 && host::GetTickCount() - start < 5000)
        Drain();
    EXPECT_EQ(window->browsersOpened, 1);
    // Counted again after the wait, to catch a second page that opened later than the first.
    EXPECT_EQ(opener.Calls().size(), 1u);
}

}  // namespace
