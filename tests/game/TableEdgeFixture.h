/*
 * Puts a complete table together by hand, so that tests can feed it messages and look at what
 * comes out. The application's getters lead to one view, one side bar and one channel; the
 * constructor links them, fills the start fields and four seat records, and only then sets the
 * view's area and fills its slots with boards, cards, start button, slogan and points number. A
 * test then sends a message body through the application's handler or an event to the view. The
 * results show in the view's lists and counters, the channel's requests and the side bar's chat.
 */
#pragma once
// The real game table view at the edges of a game, headless on the generated skin with a fake
// clock: four game boards, 162 cards, the start button and slogan, the application's own store
// and handler, a channel that records every request, and the chat lines the side bar got. The
// view routes the commands of the result section as the table's command handler does.

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmNumber.h"
#include "game/CardSprite.h"
#include "game/GlowSprite.h"
#include "game/PlayerBoard.h"
#include "game/TableView.h"
#include "rules/GameTableRecords.h"
#include "tests/game/base/CardTestSupport.h"
#include "tests/game/base/GameBaseTestSupport.h"
#include "tests/game/base/RecordingChannel.h"

namespace edgetest {

using cardtest::RecordingChannel;
using cardtest::SentRequest;

class EdgeApp : public CGameApp {
public:
    CMainGameBase* GetMainGame() override { return view; }
    CLmObject* GetSubSystem() override { return side; }
    CGameConnection* GetConnection() override { return &channel; }
    int IsMatch() override { return match; }

    // Both pointers are null until the fixture's constructor sets them, so nothing may ask the
    // application for its view or side bar earlier.
    CMainGameBase* view = nullptr;
    gametest::RecordingSideBar* side = nullptr;
    RecordingChannel channel;
    int match = 0;
};

class EdgeView : public CTableView {
public:
    int OnEvent(LmEvent* event) override
    {
        switch (event->eventId) {
        case kEvSettlementDrag:
            MoveSettlementBox(event);
            return 1;
        case kEvSettlementContinue:
            ContinueAfterSettlement();
            return 1;
        case kEvCountdownStep:
            OnCountdownStep();
            return 1;
        case kEvCountdownOver:
            OnCountdownOver();
            return 1;
        case 80000132:
            OnStartCommand();
            return 1;
        default:
            return CTableView::OnEvent(event);
        }
    }
    // This and the next three overrides record the call and do not run the base version, so
    // buttons, seat clocks and the deal itself are left untouched by them.
    void ShowActionButtons(int on) override { actionButtons.push_back(on); }
    void OnTurnStarted() override { ++turnStarts; }
    void StartSeatClock(int chair, int seconds) override { seatClocks.push_back({chair, seconds}); }
    void StopDeal() override { ++dealStops; }

    std::vector<int> actionButtons;
    std::vector<std::pair<int, int>> seatClocks;
    int turnStarts = 0;
    int dealStops = 0;
};

class EdgeBoard : public cardtest::TableCard<CPlayerBoard> {
public:
    int IsOnlooker() override { return onlooker; }
    int onlooker = 0;
};

class TableEdgeFixture : public cardtest::CardFixture {
public:
    // Chair 1 goes with user id 1001, the id that the seat records below give to the player of
    // chair 1, so the start fields and the seat agree.
    static constexpr int kOwnChair = 1;

    TableEdgeFixture()
    {
        app.view = view;
        app.side = &side;
        app.StartFields().userId = 1000 + kOwnChair;
        app.StartFields().chair = kOwnChair;
        app.RoomRecord().roomId = 61;
        app.TableRecord().tableNo = 7;
        const char* names[4] = {"东家", "南家长", "西", "北家北家"};
        for (int c = 0; c < 4; ++c)
            *app.GetSeatRecord(c) = frametest::Player(1000 + c, c, names[c]);
        const host::RECT area{0, 0, 1000, 700};
        view->SetRect(&area);
        // The base places the start button by the object's own bounds.
        view->SetSize(1000, 700);
        view->SetPos(500, 350);
        view->CreateTablePictures();
        // Boards are slotted by view position but players by chair. The loop after this one goes
        // through GetViewIndex to find the board for chair c, so the boards must exist by then.
        for (int v = 0; v < 4; ++v) {
            boards[v] = Add(new EdgeBoard);
            boards[v]->Create(v);
            view->boards[v] = boards[v];
        }
        for (int c = 0; c < 4; ++c)
            boards[view->GetViewIndex(c)]->SetSeat(c);
        for (int i = 0; i < CTableView::kCardCount; ++i) {
            auto* card = MakeCard<CCardSprite>();
            card->Reset();
            view->cardSprites[i] = card;
        }
        // The start button as the table makes it: a glowing picture button of the view.
        auto* start = new CGlowSprite;
        view->AddObject(start);
        LmFrameInfo frames = Frame("btn_StartGame");
        LmEvent click{};
        // The button needs the view's id because a click sends kTvEvStartGame to the view itself.
        // It stays hidden until the tested code shows it.
        start->Create(&frames, &MakeEvent(click, view->GetId(), kTvEvStartGame, 0, 0), 0, 0);
        start->SetLayer(0);
        start->SetDepth(10000);
        start->SetGlowEnabled(1);
        start->Hide();
        view->startButton = start;
        LmFrameInfo slogan = Frame("slogan");
        view->slogan = objects->CreateAnimation(&slogan, view);
        view->slogan->Hide();
        view->tablePoints = Add(new CLmNumber);
    }

    // Hands a message body straight to the application's handler, with no connection in between,
    // and returns the handler's answer.
    bool Deliver(int32_t id, const void* body, size_t size)
    {
        return app.Handler().Deliver(id, static_cast<const uint8_t*>(body), static_cast<int>(size));
    }
    std::string Chat() const
    {
        std::string all;
        for (const std::string& line : side.chat)
            all += line;
        return all;
    }
    // The search goes on one byte after each hit, so overlapping hits count as well: "aa" is found
    // twice in "aaa".
    int CountChat(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : side.chat)
            for (size_t at = line.find(text); at != std::string::npos; at = line.find(text, at + 1))
                ++n;
        return n;
    }
    TableSnapshot& Snapshot() { return *app.Store().GetSnapshot(); }

    EdgeApp app;
    gametest::RecordingSideBar side;
    EdgeView* view = Add(new EdgeView);
    EdgeBoard* boards[4] = {};
};

}  // namespace edgetest
