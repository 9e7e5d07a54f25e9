// The replay panel on the control fixture (headless display, clock driven by the test): stepping
// through a table replay against a recording sink, the marked record, stepping back and seeking,
// the buttons, the play loop's pauses, the seek bar, the chooser and the replay path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/LmFiles.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmProgressBar.h"
#include "frame/core/ReplayRecorder108.h"
#include "frame/core/ReplayRecorder172.h"
#include "host/FileChooser.h"
#include "host/Gbk.h"
#include "host/Paths.h"
#include "tests/frame/core/ReplayTestSupport.h"
#include "tests/support/ControlTestSupport.h"

namespace {

using replaytest::ImageBuilder;
using replaytest::Record;

// Puts one shown table panel on the control fixture, with the application offline and a sink that
// notes each delivered record. Tests build a file image, pass it to Load, then work the panel by
// clicks, events or direct calls and compare the words the sink received.
class ReplayPanelTest : public lmtest::ControlFixture {
protected:
    void SetUp() override
    {
        // The pictures are registered before the panel is created and shown, so that its board,
        // buttons and bar have something to draw and a size to be clicked on.
        AddSolidPicture("Rep_bitBoard.pps", 400, 40, {0xFF303030});
        for (const char* name : {"Rep_btnPlay", "Rep_btnStop", "Rep_btnReset", "Rep_btnPreStep",
                                 "Rep_btnNextStep", "Rep_btnOpenFile"})
            AddSolidPicture(std::string(name) + ".pps", 20, 20,
                            {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080});
        AddSolidPicture("Rep_Rrogressbar.pps", 100, 10,
                        {0xFF202020, 0xFF00FF00});  // as the skin: no marker frame
        AddSolidPicture("GameIcon.pps", 16, 16, {0xFFFF8000});
        app.scene = &scene;
        app.SetOfflineMode(1);
        app.StartFields().userId = 1234;
        std::strcpy(app.StartFields().gameName, "pxjt");
        panel = Add(new CReplayRecorder108);
        panel->SetPos(400, 500);
        panel->Show();
        panel->Update();
        RunFor(30);
    }

    // Writes the image as a file and loads it through the panel (as the open-file button does).
    bool Load(const ImageBuilder& b, CReplayPanel* into = nullptr)
    {
        // Goes through a real file, so the loader's reading is tested too. The same name is
        // overwritten on each call, and the loader's own result is returned so that a test can
        // expect a refusal.
        const std::vector<uint8_t> file = b.File();
        const std::string path = host::JoinPath(host::GetDataFolder(), "test.qzrep");
        EXPECT_TRUE(WriteWholeFile(path, file.data(), uint32_t(file.size())));
        return (into ? into : panel)->LoadReplayFile(path);
    }
    // Records 0..4 with a marked record after the first 211040.
    ImageBuilder Marked()
    {
        ImageBuilder b(kReplayFormat108);
        // Each entry is time in ms, id and a word that identifies the record in the sink's list.
        // The marked entry lies third in the file, between words 2 and 3.
        b.records = {{0, 211028, 1},   {0, 211040, 2},   {0, 229500, 99},
                     {100, 223100, 3}, {200, 211040, 4}, {300, 211080, 5}};
        // Set after the records, since it refers to the entry at position 2. The count is then 5
        // for six entries: the marked one has no index of its own, so indexes 0 to 4 are words 1
        // to 5.
        b.marked = b.RecordAt(2);
        b.count = 5;
        return b;
    }
    bool Enabled(int32_t button) { return panel->GetButton(button)->IsEnabled(); }
    std::vector<bool> Buttons()
    {
        // The order is play, stop, step back, step forward; the expected lists in the tests rely
        // on it.
        return {Enabled(kReplayEvPlay), Enabled(kReplayEvStop), Enabled(kReplayEvStepBack),
                Enabled(kReplayEvStepForward)};
    }
    std::vector<int32_t> Words() const { return app.sink.Words(); }
    void ClickButton(int32_t event)
    {
        // A failed ASSERT here leaves only this helper, not the calling test. GetX and GetY give
        // the button's centre, so the click lands inside it.
        CLmButton* b = panel->GetButton(event);
        ASSERT_NE(b, nullptr);
        Click(int(b->GetX()), int(b->GetY()));
    }

    replaytest::ReplayScene scene;
    replaytest::ReplayApp app;
    CReplayRecorder108* panel = nullptr;
};

TEST_F(ReplayPanelTest, StepsThroughTheRecordsWithTheMarkedRecordAfterEachRoundStart)
{
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, false, false, false})) << "empty";
    // Opening a file has to stay possible on an empty panel, or there would be no way to fill it.
    EXPECT_TRUE(panel->GetButton(kReplayEvOpenFile)->IsEnabled());
    ASSERT_TRUE(Load(Marked()));
    EXPECT_EQ(app.IsReplayMode(), 1);
    EXPECT_EQ(scene.Count("NotifyMatchPanel"), 2) << "restored by the load and by the reset after it";
    EXPECT_EQ(Words(), (std::vector<int32_t>{1})) << "a load plays the first record";
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, true, true}));
    // The load left the index at 1, so four clicks reach 5. The clicks deliver 2 and 99, then 3,
    // then 4 and 99, then 5.
    for (int i = 0; i < 4; ++i)
        ClickButton(kReplayEvStepForward);
    EXPECT_EQ(Words(), (std::vector<int32_t>{1, 2, 99, 3, 4, 99, 5}))
        << "the marked record follows each 211040 and is skipped in sequence";
    EXPECT_EQ(app.sink.Ids(), (std::vector<int32_t>{211028, 211040, 229500, 223100, 211040, 229500, 211080}));
    EXPECT_EQ(panel->GetNextIndex(), 5);
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, true, false})) << "the end";
    // At the end StepReplay returns false and delivers nothing, which is how a caller learns that
    // no record is left.
    uint32_t next = 0;
    EXPECT_FALSE(panel->StepReplay(&next));
    EXPECT_EQ(Words().size(), 7u) << "stepping past the end changes nothing";
}

TEST_F(ReplayPanelTest, StepBackReplaysFromTheStartMutedAndAtTheFirstRecordPlaysNothing)
{
    ASSERT_TRUE(Load(Marked()));
    panel->OnStepForwardClicked();
    panel->OnStepForwardClicked();
    // The index is 3 here, after the load and two steps. Clearing the sink leaves only what the
    // step back itself delivers.
    app.sink.delivered.clear();
    music->SetMuted(0);
    ClickButton(kReplayEvStepBack);
    // Stepping back from 3 to 2 plays records 0 and 1 again from the start: word 1, then word 2
    // with its marked 99.
    EXPECT_EQ(panel->GetNextIndex(), 2);
    EXPECT_EQ(Words(), (std::vector<int32_t>{1, 2, 99})) << "replayed over the present table";
    EXPECT_EQ(music->IsMuted(), 0) << "the mute state found is given back";
    EXPECT_EQ(scene.Count("NotifyMatchPanel"), 2) << "the table is not restored again";

    // Goes from index 2 to 1. The next call then starts at index 1, where no record is left to
    // play again.
    panel->OnStepBackClicked();
    app.sink.delivered.clear();
    // Checked with the opposite state as well: muting for the replay must not end by unmuting a
    // player that was muted before.
    music->SetMuted(1);
    panel->OnStepBackClicked();  // index 1
    EXPECT_EQ(panel->GetNextIndex(), 0);
    EXPECT_TRUE(Words().empty());
    EXPECT_EQ(music->IsMuted(), 1);
    EXPECT_FALSE(Enabled(kReplayEvStepBack));
    panel->OnStepBackClicked();  // index 0
    EXPECT_EQ(panel->GetNextIndex(), 0);
    EXPECT_TRUE(Words().empty());
}

TEST_F(ReplayPanelTest, TheSeekBarRewindsWithoutRestoringAndStopsBeforeTheChosenTime)
{
    ASSERT_TRUE(Load(Marked()));
    CLmProgressBar* bar = panel->GetProgressBar();
    ASSERT_NE(bar, nullptr);
    struct Case {
        double value;
        int32_t index;
        std::vector<int32_t> words;
    };
    // 300 ms in all: 2/3 is 200 ms, the records before it are those of 0 and 100 ms.
    const std::vector<Case> cases = {
        {2.0 / 3.0, 3, {2, 99, 3}},
        {0.0, 0, {}},
        {1.0, 4, {1, 2, 99, 3, 4, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        app.sink.delivered.clear();
        double value = c.value;
        LmEvent chosen;
        // The event carries the address of the value, not the value, so the variable has to live
        // until OnEvent has returned.
        MakeEvent(chosen, panel->GetId(), kLmEvValueChosen, reinterpret_cast<intptr_t>(&value), 0);
        panel->OnEvent(&chosen);
        EXPECT_EQ(panel->GetNextIndex(), c.index);
        EXPECT_EQ(Words(), c.words);
    }
    EXPECT_EQ(scene.Count("NotifyMatchPanel"), 2);

    // The bar itself: its marker dragged from the start to three quarters (225 ms) plays up to
    // the record of 200 ms.
    app.sink.delivered.clear();
    // Both the marker and the playing position go back to the start, so the press below finds the
    // marker at the left end and the words count from the first record.
    bar->SetValue(0.0);
    panel->SeekToTime(0);
    RunFor(30);
    // GetX is the bar's centre, so half the width is taken off to reach its left end. The bar is
    // 100 pixels wide, and going from left + 1 to left + 76 moves the marker by 75 of them, or 225
    // of 300 ms.
    const int left = int(bar->GetX() - bar->GetWidth() / 2);
    const int y = int(bar->GetY());
    Press(left + 1, y);
    DragTo(left + 40, y);
    DragTo(left + 76, y);
    Release(left + 76, y);
    RunFor(30);
    // The marker was let go at three quarters but settles at 200 / 300, the time of the last
    // record before the chosen point.
    EXPECT_NEAR(bar->GetValue(), 2.0 / 3.0, 1e-9) << "the bar follows the record played last";
    EXPECT_EQ(panel->GetNextIndex(), 4);
    EXPECT_EQ(Words(), (std::vector<int32_t>{1, 2, 99, 3, 4, 99}));
}

TEST_F(ReplayPanelTest, TheStepBackLockKeepsThePreviousButtonDisabled)
{
    ASSERT_TRUE(Load(Marked()));
    panel->OnStepForwardClicked();
    panel->EnableStepBack(0);
    EXPECT_FALSE(Enabled(kReplayEvStepBack));
    // A step refreshes the buttons, and at this index step back would normally be enabled, so the
    // lock has to hold through the refresh.
    panel->OnStepForwardClicked();
    EXPECT_FALSE(Enabled(kReplayEvStepBack)) << "whatever the index";
    // Releasing the lock takes effect at once, without another step, because the index is above 0.
    panel->EnableStepBack(1);
    EXPECT_TRUE(Enabled(kReplayEvStepBack));
}

TEST_F(ReplayPanelTest, PlayLoopKeepsSameTimeRecordsTogetherAndCutsLongPauses)
{
    // The pause limit that is set, and the wait in ms that the 30 s gap is then expected to take.
    // The second case shows that the default limit is 10000.
    struct Case {
        uint32_t maxPause;
        uint32_t cut;
    };
    for (const Case& c : {Case{5000, 5000}, Case{CReplayPanel::kDefaultMaxPause, 10000}}) {
        SCOPED_TRACE(c.maxPause);
        // Cleared before the load and not after it, because the load already delivers the first
        // word of the expected list.
        app.sink.delivered.clear();
        ImageBuilder b(kReplayFormat108);
        b.records = {{0, 211028, 1}, {0, 211040, 2}, {0, 223100, 3}, {30000, 223100, 4}, {30400, 211080, 5}};
        ASSERT_TRUE(Load(b));
        panel->SetMaxPause(c.maxPause);
        ClickButton(kReplayEvPlay);
        EXPECT_TRUE(panel->IsPlaying());
        EXPECT_EQ(Words(), (std::vector<int32_t>{1, 2, 3})) << "no pause within one millisecond";
        // Stops 100 ms short of the cut pause, and the next run ends 100 ms past it, so the record
        // must arrive within that window.
        RunFor(c.cut - 100, 50);
        EXPECT_EQ(Words().size(), 3u) << "the 30 s gap is cut, not skipped";
        RunFor(200, 10);
        EXPECT_EQ(Words().size(), 4u);
        // The wait for the last record counts from when the fourth was played, not from the
        // recorded 30400 ms; otherwise cutting the long gap would shift every later pause.
        RunFor(300, 10);
        EXPECT_EQ(Words().size(), 4u) << "400 ms to the next";
        RunFor(200, 10);
        EXPECT_EQ(Words().size(), 5u);
        EXPECT_TRUE(panel->IsPlaying()) << "the loop ended; the button still shows stop";
        // The play state outlasts the last record, so it is switched off here; without that, the
        // next case would not start from a stopped panel.
        ClickButton(kReplayEvStop);
        EXPECT_FALSE(panel->IsPlaying());
    }
}

TEST_F(ReplayPanelTest, StoppingCancelsThePendingRecordAndPlayingAgainGoesOn)
{
    ImageBuilder b(kReplayFormat108);
    b.records = {{0, 211028, 1}, {1000, 223100, 2}, {2000, 223100, 3}};
    ASSERT_TRUE(Load(b));
    panel->TogglePlay();
    RunFor(900, 50);
    EXPECT_EQ(Words(), (std::vector<int32_t>{1})) << "the next record keeps its pause";
    RunFor(200, 50);
    EXPECT_EQ(Words(), (std::vector<int32_t>{1, 2}));
    panel->TogglePlay();
    RunFor(3000, 50);
    EXPECT_EQ(Words().size(), 2u) << "nothing after a stop";
    // Playing again waits the full 1000 ms from this press. The time spent stopped does not count,
    // so nothing has arrived after 900 ms and word 3 comes within the next 200.
    panel->TogglePlay();
    RunFor(900, 50);
    EXPECT_EQ(Words().size(), 2u);
    RunFor(200, 50);
    EXPECT_EQ(Words(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(ReplayPanelTest, TenThousandSameTimeRecordsPlayInOneRun)
{
    ImageBuilder b(kReplayFormat108);
    for (int i = 0; i < 10000; ++i)
        b.records.push_back({7, 223100, i});
    ASSERT_TRUE(Load(b));
    // The load played the first record, and this call delivers the other 9999 before it returns.
    // There is no RunFor, so records of the same time must not wait for a timer.
    panel->TogglePlay();
    EXPECT_EQ(Words().size(), 10000u);
    EXPECT_EQ(panel->GetNextIndex(), 10000);
}

TEST_F(ReplayPanelTest, OnlyRecordableIdsReachTheSinkAndAFailingHandlerDoesNotStopPlayback)
{
    ImageBuilder b(kReplayFormat108);
    // The 201160 record never reaches the sink but still takes an index, which is why the final
    // index is 4 with three ids delivered.
    b.records = {{0, 211028, 1}, {0, 201160, 2}, {0, 223100, 3}, {0, 211080, 4}};
    // The sink throws on this id. The id is still noted, and 211080 after it shows that playback
    // went on.
    app.sink.throwOn = 223100;
    ASSERT_TRUE(Load(b));
    panel->TogglePlay();
    EXPECT_EQ(app.sink.Ids(), (std::vector<int32_t>{211028, 223100, 211080}));
    EXPECT_EQ(panel->GetNextIndex(), 4);
}

TEST_F(ReplayPanelTest, ALiveSessionRefusesToLoadAndTheChooserLoadsTheChosenFile)
{
    ImageBuilder b(kReplayFormat108);
    b.records = {{0, 211028, 1}};
    // The refusal comes before anything is kept: the file itself is good, yet the buffer stays
    // empty, no record plays and one message is shown.
    app.SetOfflineMode(0);
    EXPECT_FALSE(Load(b));
    EXPECT_EQ(panel->Buffer().GetSize(), 0);
    ASSERT_EQ(scene.messages.size(), 1u);
    EXPECT_EQ(host::GbkToUtf8(scene.messages[0].text), u8"游戏进行中不能观看录像");
    EXPECT_TRUE(app.sink.delivered.empty());

    app.SetOfflineMode(1);
    const std::vector<uint8_t> file = b.File();
    // The chooser lambda captures nothing, so the strings it shares with the test are static.
    static std::string chosen;
    static std::string filter;
    static std::string folder;
    chosen = host::JoinPath(host::GetDataFolder(), "chosen.qzrep");
    ASSERT_TRUE(WriteWholeFile(chosen, file.data(), uint32_t(file.size())));
    host::SetFileChooser([](const std::string& f, const std::string& d) {
        filter = f;
        folder = d;
        return chosen;
    });
    ClickButton(kReplayEvOpenFile);
    // The chooser is set for the whole process, so it is taken out again before a later test can
    // meet it.
    host::SetFileChooser(nullptr);
    EXPECT_EQ(filter, "Rep file(*.qzrep)|*.qzrep||");
    EXPECT_EQ(folder, host::JoinPath(host::GetDataFolder(), "replays"));
    EXPECT_EQ(Words(), (std::vector<int32_t>{1}));
}

TEST_F(ReplayPanelTest, ADamagedFileRefusedWhilePlayingLeavesThePanelStoppedAndEmpty)
{
    // Tells whether the play button currently shows the given picture, by comparing its frame's
    // image with frame 0 of that picture. The null check keeps two missing images from passing as
    // equal.
    auto shows = [&](const char* picture) {
        LmFrameInfo want{};
        LmFrameInfo shown{};
        panel->GetResFrame(&want, picture, 0);
        panel->GetButton(kReplayEvPlay)->GetAnimation()->GetFrameInfo(&shown);
        return want.image != nullptr && shown.image == want.image;
    };
    ASSERT_TRUE(Load(Marked()));
    ClickButton(kReplayEvPlay);
    ASSERT_TRUE(panel->IsPlaying());
    EXPECT_TRUE(shows("Rep_btnStop"));

    std::vector<uint8_t> damaged = Marked().File();
    // Four bytes less at the end make the file too short for its last record, so the loader
    // refuses it.
    damaged.resize(damaged.size() - 4);
    const std::string path = host::JoinPath(host::GetDataFolder(), "damaged.qzrep");
    ASSERT_TRUE(WriteWholeFile(path, damaged.data(), uint32_t(damaged.size())));
    EXPECT_FALSE(panel->LoadReplayFile(path));
    EXPECT_FALSE(panel->IsPlaying());
    EXPECT_TRUE(shows("Rep_btnPlay")) << "the button shows what pressing it will do";
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, false, false, false}));
    app.sink.delivered.clear();
    // Long enough for the old replay's records at 100, 200 and 300 ms to fall due, so a timer left
    // running would show up in the sink.
    RunFor(500, 50);
    EXPECT_TRUE(Words().empty()) << "the pending record of the old replay never plays";
}

TEST_F(ReplayPanelTest, TheTimeTextShowsElapsedAndTotal)
{
    ImageBuilder b(kReplayFormat108);
    b.records = {{0, 211028, 1}, {61000, 223100, 2}, {122000, 211080, 3}};
    ASSERT_TRUE(Load(b));
    // Moves to the record at 61000 ms of 122000, so the text reads 01:01/02:02 and the bar stands
    // at exactly one half.
    ClickButton(kReplayEvStepForward);
    CLmCanvas* board = panel->GetBoard();
    ASSERT_NE(board, nullptr);
    // White text drawn below the bar's right end; the board picture elsewhere.
    // The bar's right end is at board x 265 and its bottom at y 25: "01:01/02:02" is 11 bytes.
    int inside = 0;
    // The test counts near-white pixels instead of reading the text. 11 bytes at 5 pixels each
    // make 55, so the text must lie in x 210 to 264 from y 25 down; the board picture is dark grey
    // and adds none.
    int outside = 0;
    for (int y = 0; y < board->GetPixelHeight(); ++y)
        for (int x = 0; x < board->GetPixelWidth(); ++x)
            if ((board->GetPixel(x, y) & 0xF0F0F0) == 0xF0F0F0)
                ++(x >= 265 - 55 && x < 265 && y >= 25 ? inside : outside);
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    EXPECT_NEAR(panel->GetProgressBar()->GetValue(), 0.5, 1e-9);
    CLmCanvas* fill = panel->GetProgressBar()->GetFillCanvas();
    // The bar is 100 pixels wide, so the half is at 50: column 20 lies in the filled part and
    // column 90 beyond it.
    EXPECT_EQ(fill->GetPixelAlpha(20, 5), 255);
    EXPECT_EQ(fill->GetPixelAlpha(90, 5), 0) << "the bar is filled to the half";
}

TEST_F(ReplayPanelTest, ReplayPathPartsCannotLeaveTheirFolder)
{
    struct Case {
        const char* game;
        const char* folder;
    };
    // Separators, dots, colons and control characters each become one '_'. In the last row B0 A1
    // is a complete two-byte character and stays whole, and only the '/' after it is replaced.
    const std::vector<Case> cases = {
        {"a/b", "a_b"},
        {"..", "__"},
        {"c:d", "c_d"},
        {"x\x01y", "x_y"},
        // A lead byte without its trail is a byte of its own: the '/' or ".." after it is cut.
        {"\x81/x", "\x81_x"},
        {"\x81..", "\x81__"},
        {"\xB0\xA1/", "\xB0\xA1_"},
    };
    *app.GetSeatRecord(0) = frametest::Player(1234, 0, "nick");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        std::strcpy(app.StartFields().gameName, c.game);
        const std::string path = panel->BuildReplayPath();
        const std::string root = host::GetDataFolder() + (host::GetDataFolder().back() == '/' ? "" : "/");
        // The user id, then the game's folder, then a file name that starts with the same cleaned
        // name. What follows the last '_' is not compared.
        const std::string expected = root + "replays/1234/" + c.folder + "/" + c.folder + "_";
        EXPECT_EQ(path.substr(0, expected.size()), expected);
        EXPECT_EQ(path.find("/../"), std::string::npos);
        // BuildReplayPath does more than build a string: it also writes the game's icon and, as
        // checked below, the player's nickname into user.text.
        EXPECT_TRUE(host::FileExists(root + "replays/skins/ico_" + c.folder + ".pps"));
    }
    std::string nick;
    ASSERT_TRUE(host::ReadWholeFile(host::GetDataFolder() + "/replays/1234/user.text", &nick));
    EXPECT_EQ(nick, "nick");

    // The icon is saved once: a file already there is left alone.
    const std::string icon = host::GetDataFolder() + "/replays/skins/ico_x_y.pps";
    ASSERT_TRUE(WriteWholeFile(icon, "kept", 4));
    panel->BuildReplayPath();
    std::string kept;
    ASSERT_TRUE(host::ReadWholeFile(icon, &kept));
    EXPECT_EQ(kept, "kept");
}

TEST_F(ReplayPanelTest, TheFactoryMakesTheRecorderOfTheModeOnlyWhenRecordingOrReplaying)
{
    // With neither recording nor replay mode on, the factory returns null, so a caller has to
    // check the result before using it.
    EXPECT_EQ(NewReplayRecorder(&app), nullptr);
    app.SetReplayMode(1);
    // The match flag alone chooses the type: 1 gives the match recorder and 0 the table recorder.
    // The caller owns the object and deletes it.
    app.match = 1;
    CReplayPanel* match = NewReplayRecorder(&app);
    EXPECT_NE(dynamic_cast<CReplayRecorder172*>(match), nullptr);
    delete match;
    app.match = 0;
    CReplayPanel* table = NewReplayRecorder(&app);
    EXPECT_NE(dynamic_cast<CReplayRecorder108*>(table), nullptr);
    EXPECT_EQ(table->GetMaxPause(), CReplayPanel::kDefaultMaxPause);
    delete table;
}

}  // namespace
