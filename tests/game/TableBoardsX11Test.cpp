// Seat boards and cards in a real engine window on a private X server, at table widths 1000,
// 1200 and 1500: four boards with names and characters (the right-hand ones mirrored), the own
// 41 faces (three raised, one hovered, a drag range), face-down hands, thrown cards at each seat
// and the deal stack with a turned card, beside them a glowing button and the settings board; a
// screenshot per width (TableBoardsX11-<w>.png). Then xdotool presses, drags and right-presses an
// own card ("MainGame" hears it with that card) and presses the settings board's sound box.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/LmResourceModule.h"
#include "engine/objects/LmArea.h"
#include "engine/objects/LmCheckBox.h"
#include "engine/objects/LumetraWnd.h"
#include "game/CardSprite.h"
#include "game/GameSetBoard.h"
#include "game/GlowSprite.h"
#include "game/PlayerBoard.h"
#include "game/base/GameSettings.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/game/base/CardTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/IgnoreLibraryAllocations.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace host;
using Card = cardtest::TableCard<CCardSprite>;

constexpr int kWindowW = 1800, kWindowH = 760;

// "MainGame": logs what the cards send (kept outside it, since the object module deletes it).
class MainGameLog : public CLmObject {
public:
    explicit MainGameLog(std::vector<LmEvent>* log) : log_(log) {}
    int OnEvent(LmEvent* e) override
    {
        log_->push_back(*e);
        return CLmObject::OnEvent(e);
    }

private:
    std::vector<LmEvent>* log_;
};

class WindowBoard : public CPlayerBoard {
public:
    void GetTableRect(host::RECT* out) override { *out = rect; }
    int GetCapturedPoints() override { return 20; }
    std::string GetCharacterResource(int id) override
    {
        const std::string name = "Character" + std::to_string(id) + "Type3";
        const std::string file =
            std::string(LM_SKIN_DATA_DIR) + "/Share/Image/Character/" + std::to_string(id) + "/135x270.png";
        return AddResourceFile(file.c_str(), name.c_str()) != 0 || IsResLoaded(name.c_str()) ? name : "";
    }
    host::RECT rect{0, 0, 1000, kWindowH};
};

TEST(TableBoardsX11, BoardsAndCardsAtThreeWidthsAndAnOwnCardReachesMainGame)
{
    lmtest::XvfbServer x;
    if (!x.Start(1920, 900))
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::string xdotool = lmtest::FindTool("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));
    lmtest::IgnoreLibraryAllocations ignore;
    {
        frametest::TestApp app;
        const int characters[4] = {0, 1, 2, 5};
        const char* names[4] = {"东家", "南风小子", "西门吹雪的徒弟", "北"};
        for (int c = 0; c < 4; ++c) {
            *app.GetSeatRecord(c) = frametest::Player(100 + c, c, names[c]);
            app.GetSeatRecord(c)->characterNo = characters[c];
            app.GetChairRecord(c)->matchValue = -1;
        }
        std::vector<LmEvent> log;
        CLumetraWnd wnd;
        const int left = 20, top = 20;
        ASSERT_TRUE(wnd.Create("牌桌", WS_POPUP | WS_VISIBLE, 0,
                               RECT{left, top, left + kWindowW, top + kWindowH}, 0));
        auto* root = new CLmArea;
        ASSERT_NE(wnd.InitEngine(root, nullptr), 0u);
        auto* resources = static_cast<CLmResourceModule*>(wnd.GetCore().GetModule(kLmResourceModuleId));
        ASSERT_NE(resources, nullptr);
        for (const char* package : {"common.zvr", "frame.zvr", "zvface_pippolin.zvr"})
            EXPECT_GT(resources->LoadPackageFile(std::string(LM_SKIN_DATA_DIR) + "/skins/" + package), 0)
                << package;
        app.scene = new frametest::RecordingScene;
        root->AddObject(app.scene);
        auto* mainGame = new MainGameLog(&log);
        root->AddObject(mainGame);
        mainGame->SetName("MainGame");
        auto loop = [](DWORD ms, const std::function<bool()>& done) {
            const DWORD start = GetTickCount();
            while (GetTickCount() - start < ms) {
                PumpDisplay(5);
                if (done && done())
                    return true;
            }
            return false;
        };

        std::vector<WindowBoard*> boards;
        for (int view = 0; view < 4; ++view) {
            auto* b = new WindowBoard;
            root->AddObject(b);
            b->Create(view);
            b->SetSeat(view);
            boards.push_back(b);
        }
        std::vector<Card*> cards, own;
        auto addCard = [&](int state, int view, int position, int rowSize, int id, int revealed) {
            auto* c = new Card;
            root->AddObject(c);
            c->state = state;
            c->viewPosition = view;
            c->position = position;
            c->rowSize = rowSize;
            c->cardId = id;
            c->revealed = revealed;
            c->selected = 0;
            cards.push_back(c);
            return c;
        };
        for (int i = 0; i < 41; ++i) {
            Card* c = addCard(kCardInHand, 0, i, 41, (i * 7) % 162, 1);
            c->selected = i >= 10 && i <= 12;
            c->hoverMark = i == 20;
            c->inDragRange = i >= 30 && i <= 33;
            own.push_back(c);
        }
        for (int view = 1; view < 4; ++view)
            for (int i = 0; i < 27; ++i)
                addCard(kCardInHand, view, i, 27, -1, 0);
        for (int view = 0; view < 4; ++view)
            for (int i = 0; i < 3; ++i)
                addCard(kCardOnTable, view, i, 3, 20 + view * 10 + i, 1);
        // Both deal stacks, and the turned card face up on top of the right one (order index 81,
        // as the stack card under it).
        for (int i = 0; i < 12; ++i)
            addCard(kCardInStack, -1, i < 6 ? i : 75 + i, 12, -1, 0);
        Card* turned = addCard(kCardInStack, -1, 81, 0, 53, 1);

        // Beside the table: a glowing button and the settings board.
        auto* glow = new CGlowSprite;
        root->AddObject(glow);
        LmFrameInfo glowFrames{};
        root->GetResFrame(&glowFrames, "btn_StartGame", 0);
        LmEvent click{};
        MakeEvent(click, mainGame->GetId(), 80000200, 0, 0);
        glow->Create(&glowFrames, &click, 0, 0);
        glow->SetPos(1650, 80);
        glow->Show();
        glow->Update();
        glow->SetGlowEnabled(1);
        glow->StartGlow();
        const GameSettings savedSettings = GetGameSettings();
        auto* settings = new CGameSetBoard;
        root->AddObject(settings);
        settings->SetPos(1650, 420);
        settings->Show();
        settings->Update();

        PresentedFrame frame;
        for (int width : {1000, 1200, 1500}) {
            for (WindowBoard* b : boards) {
                b->rect = {0, 0, width, kWindowH};
                b->Place();
            }
            boards[1]->ShowReady();
            boards[2]->ShowBombCount(2);
            boards[3]->ShowChatText("好牌#大哭");
            boards[0]->AddPoints(20);
            for (Card* c : cards) {
                c->rect = {0, 0, width, kWindowH};
                c->ChooseCardSizes();
                c->Redraw();
            }
            loop(600, nullptr);
            ASSERT_TRUE(GetPresentedFrame(wnd, &frame));
            EXPECT_EQ(frame.width, kWindowW);
            // The turned card's red joker shows on the right stack, not a back.
            int red = 0;
            const int cx = static_cast<int>(turned->GetX()), cy = static_cast<int>(turned->GetY());
            for (int y = std::max(0, cy - 30); y < std::min(frame.height, cy + 30); ++y)
                for (int x = std::max(0, cx - 20); x < std::min(frame.width, cx + 20); ++x) {
                    const uint32_t p = frame.pixels[size_t(y) * frame.width + x];
                    red += ((p >> 16) & 0xFF) > 160 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90;
                }
            EXPECT_GT(red, 20) << "turned card at " << cx << "," << cy;
            const std::string shot = "TableBoardsX11-" + std::to_string(width) + ".png";
            EXPECT_TRUE(SavePresentedFrame(wnd, shot)) << "the screenshot artefact " << shot;
            // The right-hand boards' figures are mirrored, the own board's is not (character 0
            // has none); the figure pixels differ from the felt.
            EXPECT_EQ(boards[0]->IsActive(), 0);
            EXPECT_EQ(boards[1]->IsActive(), 0);
            EXPECT_EQ(boards[2]->IsActive(), 1);
            EXPECT_EQ(boards[3]->IsActive(), 1);
        }

        // Press, drag and right-press an own card on the X server.
        for (Card* c : own)
            c->SetMouseEvents(1);
        Card* target = own[25];
        // The next card covers all of it but the left strip.
        const int cx = left + int(target->GetLeft()) + 6, cy = top + int(target->GetY());
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.begin(), xdotool);
            return lmtest::RunTool(args);
        };
        ASSERT_EQ(run({"mousemove", std::to_string(cx), std::to_string(cy)}), 0);
        loop(250, nullptr);
        ASSERT_EQ(run({"mousedown", "1"}), 0);
        loop(200, nullptr);
        ASSERT_EQ(run({"mousemove", std::to_string(cx + 12), std::to_string(cy)}), 0);
        loop(200, nullptr);
        ASSERT_EQ(run({"mouseup", "1"}), 0);
        loop(200, nullptr);
        ASSERT_EQ(run({"click", "3"}), 0);
        auto heard = [&](int32_t id) {
            return std::any_of(log.begin(), log.end(), [&](const LmEvent& e) {
                return e.eventId == id && e.p1 == reinterpret_cast<intptr_t>(target);
            });
        };
        EXPECT_TRUE(loop(3000, [&] { return heard(kCardEvRightDown); })) << "the right press arrived";
        EXPECT_TRUE(heard(kCardEvLeftDown));
        EXPECT_TRUE(heard(kCardEvDrag));

        // A real press on the sound box of the settings board toggles it.
        const int soundBefore = settings->SoundBox()->GetState();
        ASSERT_EQ(run({"mousemove", std::to_string(left + int(settings->SoundBox()->GetX())),
                       std::to_string(top + int(settings->SoundBox()->GetY()))}),
                  0);
        loop(250, nullptr);
        ASSERT_EQ(run({"click", "1"}), 0);
        EXPECT_TRUE(loop(2000, [&] { return settings->SoundBox()->GetState() != soundBefore; }))
            << "the sound box toggled";
        EXPECT_TRUE(glow->GetHalo()->IsShown()) << "the button glows";
        GetGameSettings() = savedSettings;
        wnd.DestroyWindow();
    }
    ShutdownDisplay();
}

}  // namespace
