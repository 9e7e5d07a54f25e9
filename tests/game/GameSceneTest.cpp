// The game's main window and scene as the application makes them on the headless display, over
// the generated skin: the packages, the children, the halo's place, the window's bar, and what a
// missing package or halo leaves in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/LmFrameInfo.h"
#include "frame/core/GameFrameWnd.h"
#include "frame/panels/GameFrameScene.h"
#include "frame/panels/SubSystem.h"
#include "game/GameClasses.h"
#include "game/GameScene.h"
#include "game/MainFrame.h"
#include "game/TableView.h"
#include "game/base/GameApp.h"
#include "host/Display.h"
#include "host/Paths.h"
#include "host/Window.h"
#include "tests/support/ChildProcess.h"
#include "util/KvxLog.h"

namespace {

namespace fs = std::filesystem;

// One DrawImage call as the scene received it. x and y are the top left corner, not the centre:
// the halo's expected x is the table's middle less half the picture's width.
struct Drawn {
    const LmImage* image;
    int x, y, w, h;
};

// The game scene, its pictures' places noted.
class RecordingScene : public CGameScene {
public:
    // A static function with the signature SetWindowClasses takes as its second argument, so the
    // application makes this scene through the same path as its own.
    static CFrameSceneBase* Make() { return new RecordingScene(); }
    int DrawImage(const LmFrameInfo* info, int32_t x, int32_t y, int32_t w, int32_t h, double angle) override
    {
        // The call is noted before the base class draws. A null info becomes a null image, so the
        // call still has its entry and the order of the entries stays the order of drawing.
        drawn.push_back({info ? info->image : nullptr, x, y, w, h});
        return CGameScene::DrawImage(info, x, y, w, h, angle);
    }
    std::vector<Drawn> drawn;
};

// Counts how often the text stands in the whole log file. The log can hold lines from earlier
// work, so callers take a count before and after and compare the two.
int CountInLog(const std::string& text)
{
    const std::string log = lmtest::ReadTextFile(KvxLogFilePath());
    int n = 0;
    // The search resumes one character after the last hit, so overlapping hits would count as
    // well.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

// Owns the data folder and the application of one run. Start has to come before Scene() or any use
// of app_, and TearDown undoes it. A test that starts several times must call TearDown between the
// runs.
class GameSceneTest : public ::testing::Test {
protected:
    // A screen of w x h (work area 40 rows shorter), a fresh data folder with the skin's
    // packages unless withSkin is false, and the application's main window.
    void Start(int w, int h, bool withSkin, bool gameClasses = true, bool recording = false)
    {
        // The random part keeps runs apart, so a repeated Start in one test gets an empty folder
        // of its own.
        folder_ = lmtest::TestDataFolder() + "scene-" + lmtest::RandomHex(4);
        fs::create_directories(folder_);
        host::SetDataFolder(folder_);
        if (withSkin)
            fs::copy(fs::path(LM_SKIN_DIR) / "skins", fs::path(folder_) / "skins",
                     fs::copy_options::recursive);
        // ASSERT_TRUE returns from the function it stands in, which is why Start returns void.
        ASSERT_TRUE(host::InitDisplay(host::DisplayKind::kHeadless));
        ASSERT_TRUE(host::SetHeadlessScreen(w, h));
        app_ = std::make_unique<CGameApp>();
        app_->SetOfflineMode(1);
        if (gameClasses)
            UseGameClasses(*app_);
        // Set after UseGameClasses, so that this choice of scene replaces the one made there, and
        // before CreateMainWindow, which makes the objects. With gameClasses false and recording
        // true the window would still be CMainFrame.
        if (recording)
            app_->SetWindowClasses(&CMainFrame::CreateObject, &RecordingScene::Make);
        ASSERT_TRUE(app_->CreateMainWindow());
    }
    // Runs twice for a test that calls it by hand, because gtest calls it again at the end. The
    // second time app_ is already null and the folder is gone, which remove_all does not count as
    // an error.
    void TearDown() override
    {
        // The application ends and is destroyed while the display still exists; the display is
        // shut down after it.
        if (app_)
            app_->ExitInstance();
        app_.reset();
        host::ShutdownDisplay();
        // With an error code remove_all reports a failure instead of throwing, so a file that
        // cannot be deleted does not fail the test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // Null when the application made some other scene class; the run without the game classes
    // checks just that.
    CGameScene* Scene() { return dynamic_cast<CGameScene*>(app_->GetFrameScene()); }

    std::string folder_;
    std::unique_ptr<CGameApp> app_;
};

TEST_F(GameSceneTest, TheGameClassesMakeTheWindowAndSceneWithTheSkinsPackages)
{
    Start(1280, 1024, true);
    auto* window = dynamic_cast<CMainFrame*>(app_->GetMainWindow());
    ASSERT_NE(window, nullptr);
    auto* bar = static_cast<MainFrameBar*>(window->GetDialogBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parent, window->GetSafeHwnd());
    EXPECT_EQ(bar->templateId, 141);
    EXPECT_EQ(bar->style, 0x2830u);
    EXPECT_EQ(bar->id, 141);

    CGameScene* scene = Scene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetMissingPackages(), 0);
    // One picture out of each package.
    for (const char* name : {"Frame_Top", "TableHalo", "TablePatten", "btnFrameClose"}) {
        // The info starts zeroed, so a name that fills nothing in leaves the image null and the
        // check names the picture.
        LmFrameInfo info{};
        scene->GetResFrame(&info, name, 0);
        EXPECT_NE(info.image, nullptr) << name;
    }

    // The side bar is added before the table view; the table view is the game's.
    CLmObject* side = scene->FindObjectByName("SubSystem");
    CLmObject* table = scene->FindObjectByName("MainGame");
    ASSERT_NE(side, nullptr);
    ASSERT_NE(table, nullptr);
    // The ids stand for the order of adding here: the lower one belongs to the object added first.
    EXPECT_LT(side->GetId(), table->GetId());
    EXPECT_NE(dynamic_cast<CSubSystem*>(scene->FindObjectByName("SubSystem")), nullptr);
    EXPECT_NE(dynamic_cast<CTableView*>(scene->FindObjectByName("MainGame")), nullptr);
    EXPECT_EQ(dynamic_cast<CMainGameBase*>(scene->GetMainGameObject()), app_->GetMainGame());
    EXPECT_EQ(scene->GetSideBarRectWidth(), 282);
    EXPECT_EQ(scene->GetSideBarShownWidth(), 282);
}

TEST_F(GameSceneTest, OnAnEightHundredPixelScreenTheSideBarStaysFoldedOutsideTheView)
{
    // The children set the side bar's widths after the frame folded it for the small screen.
    Start(800, 600, true);
    // With a screen 800 wide the table area has to run from 4 to 790, and the side bar has to
    // start at 800, the first column past the view.
    host::RECT table{}, side{};
    GetMainGameRect(&table);
    GetSubSystemRect(&side);
    EXPECT_EQ(table.left, 4);
    EXPECT_EQ(table.right, 800 - 4 - 6) << "up to the splitter";
    EXPECT_EQ(side.left, 800) << "outside the view";
}

TEST_F(GameSceneTest, WithoutTheGameClassesTheFramesWindowHasNoBar)
{
    // The fourth argument leaves UseGameClasses out. The window must then be a CGameFrameWnd but
    // not a CMainFrame, which the two casts tell apart.
    Start(1280, 1024, true, false);
    ASSERT_NE(dynamic_cast<CGameFrameWnd*>(app_->GetMainWindow()), nullptr);
    EXPECT_EQ(dynamic_cast<CMainFrame*>(app_->GetMainWindow()), nullptr);
    EXPECT_EQ(static_cast<CGameFrameWnd*>(app_->GetMainWindow())->GetDialogBar(), nullptr);
    EXPECT_EQ(Scene(), nullptr);
}

TEST_F(GameSceneTest, TheHaloSitsAtItsOwnSizeThreeSeventhsDownTheTable)
{
    // Work areas whose table areas are 700 (the centre 300 below the top) and 500 high.
    const struct {
        // Every table here is 69 rows lower than its screen, 40 of them lost to the work area: 769
        // gives 700, 569 gives 500 and 812 gives 743. The last height is no multiple of 7, so it
        // also checks the rounding: 3 * 743 / 7 is 318.
        int screenW, screenH;
        int tableH;
    } cases[] = {{1280, 769, 700}, {1024, 569, 500}, {1130, 812, 743}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenH);
        Start(c.screenW, c.screenH, true, true, true);
        auto* scene = dynamic_cast<RecordingScene*>(Scene());
        ASSERT_NE(scene, nullptr);
        host::RECT r{};
        GetMainGameRect(&r);
        ASSERT_EQ(host::RectHeight(r), c.tableH);
        LmFrameInfo halo{};
        scene->GetResFrame(&halo, "TableHalo", 0);
        ASSERT_NE(halo.image, nullptr);
        // Creating the window may already have drawn the scene. Clearing here leaves the pictures
        // of a single Layout, so exactly one halo can be asked for.
        scene->drawn.clear();
        scene->Layout();
        std::vector<Drawn> halos;
        for (const Drawn& d : scene->drawn)
            if (d.image == halo.image)
                halos.push_back(d);
        ASSERT_EQ(halos.size(), 1u);
        EXPECT_EQ(halos[0].w, halo.width) << "not stretched";
        EXPECT_EQ(halos[0].h, halo.height);
        const int w = host::RectWidth(r);
        // The two halves are cut to whole pixels separately. With a width of 700 and a halo of 101
        // this gives 350 - 50 = 300, where halving the difference would give 299.
        EXPECT_EQ(halos[0].x, r.left + w / 2 - halo.width / 2);
        EXPECT_EQ(halos[0].y, r.top + 3 * c.tableH / 7 - halo.height / 2);
        if (c.tableH == 700) {
            EXPECT_EQ(halos[0].y + halo.height / 2 - r.top, 300);
        }
        // Ends this run before the next Start makes a new application and folder; otherwise the
        // old folder would be left behind.
        TearDown();
    }
}

TEST_F(GameSceneTest, ThePatternTilesTheViewByColumnsAndTheCornersSitInTheTableAreasCorners)
{
    // A view whose sides are no multiples of the pattern, so the last column and row are cut.
    Start(1130, 812, true, true, true);
    auto* scene = dynamic_cast<RecordingScene*>(Scene());
    ASSERT_NE(scene, nullptr);
    host::RECT r{};
    GetMainGameRect(&r);
    // Looks a picture up by name, so that entries in drawn can be recognised by their image
    // pointer.
    const auto frame = [scene](const char* name) {
        LmFrameInfo info{};
        scene->GetResFrame(&info, name, 0);
        return info;
    };
    const LmFrameInfo pattern = frame("TablePatten");
    const LmFrameInfo halo = frame("TableHalo");
    ASSERT_NE(pattern.image, nullptr);
    ASSERT_GT(pattern.width, 0);
    ASSERT_GT(pattern.height, 0);
    const int viewW = scene->GetEngineViewWidth();
    const int viewH = scene->GetEngineViewHeight();
    // Guards the premise of the test: if the view were a whole number of tiles, no column or row
    // would be cut and rounding up would go unchecked.
    ASSERT_NE(viewW % pattern.width, 0);
    ASSERT_NE(viewH % pattern.height, 0);
    scene->drawn.clear();
    scene->Layout();

    std::vector<Drawn> tiles;
    size_t lastTile = 0;
    // The length of the list means no halo was found; the ASSERT_LT further down relies on it.
    size_t haloAt = scene->drawn.size();
    for (size_t i = 0; i < scene->drawn.size(); ++i) {
        if (scene->drawn[i].image == pattern.image) {
            tiles.push_back(scene->drawn[i]);
            lastTile = i;
        } else if (scene->drawn[i].image == halo.image) {
            haloAt = i;
        }
    }
    // Rounds up so that a cut tile counts as a whole one. A view of 1130 over tiles of 100 would
    // need (1130 + 99) / 100 = 12 columns.
    const int columns = (viewW + pattern.width - 1) / pattern.width;
    const int rows = (viewH + pattern.height - 1) / pattern.height;
    ASSERT_EQ(tiles.size(), static_cast<size_t>(columns * rows));
    for (int c = 0; c < columns; ++c) {
        for (int k = 0; k < rows; ++k) {
            // The tiles come column by column, each from the top down. With 8 rows, column 2 and
            // row 1 is entry 2 * 8 + 1 = 17.
            const Drawn& d = tiles[static_cast<size_t>(c * rows + k)];
            EXPECT_EQ(d.x, c * pattern.width) << c << "," << k;
            EXPECT_EQ(d.y, k * pattern.height) << c << "," << k;
            // The tiles at the edge are drawn at full size too and run past the view; they are not
            // scaled to fit.
            EXPECT_EQ(d.w, pattern.width);
            EXPECT_EQ(d.h, pattern.height);
        }
    }
    ASSERT_LT(haloAt, scene->drawn.size());
    EXPECT_LT(lastTile, haloAt) << "the table lies under the halo";

    const struct {
        const char* name;
        bool right, bottom;
    } corners[] = {{"TableCornerLT", false, false},
                   {"TableCornerRT", true, false},
                   {"TableCornerLB", false, true},
                   {"TableCornerRB", true, true}};
    size_t previous = haloAt;
    for (const auto& c : corners) {
        SCOPED_TRACE(c.name);
        const LmFrameInfo info = frame(c.name);
        ASSERT_NE(info.image, nullptr);
        // Starts as not found, in the same way as haloAt. If a corner were drawn more than once,
        // the last entry would be taken.
        size_t at = scene->drawn.size();
        for (size_t i = 0; i < scene->drawn.size(); ++i)
            if (scene->drawn[i].image == info.image)
                at = i;
        ASSERT_LT(at, scene->drawn.size());
        EXPECT_GT(at, previous) << "after the halo, in the order LT, RT, LB, RB";
        previous = at;
        const Drawn& d = scene->drawn[at];
        // Positions are top left corners, so a right or bottom corner picture is moved in by its
        // own width or height to end flush with the table area.
        EXPECT_EQ(d.x, c.right ? r.right - info.width : r.left);
        EXPECT_EQ(d.y, c.bottom ? r.bottom - info.height : r.top);
        EXPECT_EQ(d.w, info.width);
        EXPECT_EQ(d.h, info.height);
    }
}

TEST_F(GameSceneTest, MissingPackagesAreLoggedEachAndAMissingHaloOnce)
{
    // Both counts are taken before Start, so lines the log already holds do not spoil the check.
    const int packagesBefore = CountInLog("scene: package skins\\exchact.zvr missing");
    const int halosBefore = CountInLog("scene: no TableHalo picture");
    Start(1280, 1024, false);
    CGameScene* scene = Scene();
    ASSERT_NE(scene, nullptr);
    // Without the skin folder none of the packages can be found, so the scene has to count them
    // all as missing.
    EXPECT_EQ(scene->GetMissingPackages(), CGameScene::kPackageCount);
    // Several layouts in a row show that the missing halo is not logged again at each drawing.
    for (int i = 0; i < 3; ++i)
        scene->Layout();
    EXPECT_EQ(CountInLog("scene: package skins\\exchact.zvr missing"), packagesBefore + 1);
    EXPECT_EQ(CountInLog("scene: no TableHalo picture"), halosBefore + 1);
    // The children are there all the same.
    EXPECT_NE(scene->FindObjectByName("SubSystem"), nullptr);
    EXPECT_NE(scene->FindObjectByName("MainGame"), nullptr);
}

}  // namespace
