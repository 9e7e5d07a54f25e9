/*
 * Drives the settings board with mouse clicks and with events, and checks its four boxes against
 * the stored settings. A board takes the stored values when it is shown, so a test first fills
 * GetGameSettings() and then calls MakeBoard. Cancel must drop the ticks, while OK must store them
 * and send kGameSetApplied to the main game. The settings are shared by the whole process, so the
 * fixture saves them and puts them back.
 */
#include "game/GameSetBoard.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/objects/LmCheckBox.h"
#include "game/base/GameSettings.h"
#include "tests/game/base/CardTestSupport.h"

namespace {

class GameSetBoardTest : public cardtest::CardFixture {
public:
    GameSetBoardTest() : saved_(GetGameSettings()) {}
    ~GameSetBoardTest() override { GetGameSettings() = saved_; }

    // Centres the board at 400,300. The positions clicked below are worked out from that centre,
    // so they must change together with it.
    CGameSetBoard* MakeBoard()
    {
        auto* board = Add(new CGameSetBoard);
        board->SetPos(400, 300);
        board->Show();
        board->Update();
        RunFor(30);
        return board;
    }
    // Packs the four states into one number, a decimal digit each: 1101 means music, sound and
    // look-on are ticked and dialect is not.
    static int States(CGameSetBoard* b)
    {
        return b->MusicBox()->GetState() * 1000 + b->SoundBox()->GetState() * 100 +
               b->DialectBox()->GetState() * 10 + b->LookOnBox()->GetState();
    }
    // The centre of row k (0 music, 1 sound, 2 dialect, 3 look-on): its label, its box.
    static int RowY(int k) { return 300 - 105 + 45 + 35 * k; }

private:
    GameSettings saved_;
};

TEST_F(GameSetBoardTest, OpensWithTheStoredSettings)
{
    const struct {
        int music, sound, dialect, lookOn;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}};
    for (const auto& c : cases) {
        GameSettings& s = GetGameSettings();
        s.music = c.music;
        s.soundEffect = c.sound;
        s.dialectVoice = c.dialect;
        s.rejectLookOn = c.lookOn;
        CGameSetBoard* b = MakeBoard();
        EXPECT_EQ(States(b), c.music * 1000 + c.sound * 100 + c.dialect * 10 + c.lookOn);
        EXPECT_EQ(int(b->MusicBox()->GetX()), 400 - 125 + 40);
        EXPECT_EQ(int(b->LookOnBox()->GetY()), RowY(3));
    }
}

TEST_F(GameSetBoardTest, LabelsAndBoxesToggleCancelRestoresOkStores)
{
    // The dialect voice is cleared on top of the defaults, so that all four boxes start unticked.
    GetGameSettings() = GameSettings{};
    GetGameSettings().dialectVoice = 0;
    CGameSetBoard* b = MakeBoard();
    ASSERT_EQ(States(b), 0);
    Press(400, RowY(0));  // the music label
    Release(400, RowY(0));
    EXPECT_EQ(States(b), 1000);
    Press(400 - 125 + 40, RowY(1));  // the sound box itself
    Release(400 - 125 + 40, RowY(1));
    EXPECT_EQ(States(b), 1100);
    LmEvent e{};
    // The events reach the board without a mouse. From 1100 the look-on label gives 1101 and the
    // dialect label 1111; the spare id must change nothing.
    b->SendEvent(&MakeEvent(e, b->GetId(), kGameSetLookOnLabel, 0, 0));
    b->SendEvent(&MakeEvent(e, b->GetId(), kGameSetDialectLabel, 0, 0));
    b->SendEvent(&MakeEvent(e, b->GetId(), kGameSetSpare, 0, 0));
    EXPECT_EQ(States(b), 1111);

    // Cancel: the stored values come back and nothing is told.
    Click(400 - 125 + 169, 300 - 105 + 187);
    RunFor(30);
    EXPECT_EQ(States(b), 0);
    EXPECT_EQ(b->IsShown(), 0);
    EXPECT_EQ(GetGameSettings().music, 0);
    EXPECT_EQ(Received(mainGame, kGameSetApplied), 0);

    // OK with only the music ticked: stored, told, and what the exit writes.
    b->Show();
    b->Update();
    RunFor(30);
    // Ticks the music alone from the restored zeros, so a tick left over from the cancelled round
    // would show up in the stored values.
    b->SendEvent(&MakeEvent(e, b->GetId(), kGameSetMusicLabel, 0, 0));
    Click(400 - 125 + 77, 300 - 105 + 187);
    RunFor(30);
    EXPECT_EQ(b->IsShown(), 0);
    EXPECT_EQ(Received(mainGame, kGameSetApplied), 1);
    EXPECT_EQ(GetGameSettings().music, 1);
    EXPECT_EQ(GetGameSettings().soundEffect, 0);
    const std::string ini = testing::TempDir() + "/gameset-board.ini";
    ASSERT_TRUE(WriteGameSettings(GetGameSettings(), ini));
    // Reading the file back checks the written values through the program's own reader.
    const GameSettings read = ReadGameSettings(ini);
    EXPECT_EQ(read.music, 1);
    EXPECT_EQ(read.soundEffect, 0);
    EXPECT_EQ(read.dialectVoice, 0);
    EXPECT_EQ(read.rejectLookOn, 0);
}

}  // namespace
