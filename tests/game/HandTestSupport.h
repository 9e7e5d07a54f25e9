/*
 * Builds a table view that can be dealt hands, clicked and inspected without a running game. The
 * fixture's constructor wires the application, view, card sprites and buttons together; a test
 * then calls Deal, and if needed Select or SetTrick, before it calls the view. Results are read
 * back from the sprites through Row, RowIds and SelectedIds, and from the channel's list of sent
 * requests. Requests get a canned answer until ConnectServer succeeds, after which the same
 * channel passes them to the server.
 */
#pragma once
// The game's table view with the own hand in real card sprites: the control fixture (headless
// display, fake clock, recorded sounds) with the generated skin, the game's application with
// its store and a request channel that records every body (and, once connected, sends it to
// the real game server in this process), the turn and sort buttons from the skin.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "game/CardSprite.h"
#include "game/TableView.h"
#include "game/base/GameRequestChannel.h"
#include "rules/Card.h"
#include "rules/GameLogic.h"
#include "server/ServerConfig.h"
#include "tests/frame/core/ConnectionTestSupport.h"
#include "tests/game/base/CardTestSupport.h"
#include "tests/game/base/GameBaseTestSupport.h"
#include "tests/support/ControlTestSupport.h"

namespace handtest {

constexpr int kOwnChair = 1;
constexpr int kOwnUser = 1001;
constexpr int kRoomId = 1;  // the test server's room
constexpr int kTableNo = 7;

// The id of a card: value 1 (the 2) .. 13, suit 0..3, pack 0..2; value 14, 15: the jokers.
inline int Card(int value, int suit = 0, int pack = 0)
{
    // Jokers ignore the suit. Other cards are numbered from 0 within a pack, 13 to a suit: value 5
    // of suit 2 in pack 0 gives 0 + 26 + 4 = 30.
    if (value >= kSmallJokerValue)
        return pack * kCardsPerPack + (value == kSmallJokerValue ? kSmallJokerCard : kBigJokerCard);
    return pack * kCardsPerPack + suit * 13 + value - 1;
}

// One request as it was sent; code is filled in once the outcome is known.
struct SentRequest {
    int32_t id;
    std::vector<uint8_t> body;
    int code;
};

// Records each request; sends it on when connected, else answers the code given.
class RecordingChannel : public CGameRequestChannel {
public:
    bool SendRequest(std::string& text, int32_t requestId, int& length, const void* body, int& resultCode,
                     uint8_t*& reply, int wantReply) override
    {
        const auto* b = static_cast<const uint8_t*>(body);
        // The body is copied before anything else happens, because length is also an output and is
        // overwritten below. A null body is recorded as empty.
        sent.push_back({requestId, b ? std::vector<uint8_t>(b, b + length) : std::vector<uint8_t>{}, 0});
        if (connected) {
            const bool ok =
                CGameRequestChannel::SendRequest(text, requestId, length, body, resultCode, reply, wantReply);
            // The code goes to the last entry, which is this request as long as no other is sent
            // during the call.
            sent.back().code = resultCode;
            return ok;
        }
        // Without a connection the call still returns true with no reply data; a refusal is
        // simulated through answer, which arrives as the result code and its text.
        resultCode = answer;
        sent.back().code = answer;
        reply = nullptr;
        length = 0;
        GetResultText(text, answer);
        return true;
    }
    std::vector<SentRequest> Of(int32_t id) const
    {
        std::vector<SentRequest> out;
        for (const SentRequest& s : sent)
            if (s.id == id)
                out.push_back(s);
        return out;
    }
    std::vector<SentRequest> sent;
    bool connected = false;
    int answer = 10;
};

// Hands out the recording channel as the application's connection, so code that asks the
// application for it is recorded.
class HandApp : public gametest::TestGameApp {
public:
    CGameConnection* GetConnection() override { return &channel; }
    RecordingChannel channel;
};

// The game's view with the other owners' slots it calls recorded.
class HandView : public CTableView {
public:
    // Only the call is noted; the base view's handling does not run.
    void OnTurnStarted() override { calls.push_back("OnTurnStarted"); }
    void ToggleAutoPlay() override
    {
        calls.push_back("ToggleAutoPlay");
        // The flag is still flipped, so a second toggle sees the changed state, but nothing else
        // of the base's handling runs.
        SetAutoPlay(!GetAutoPlay());
    }
    std::vector<std::string> calls;
};

class HandFixture : public lmtest::ControlFixture {
public:
    HandFixture()
    {
        loaded = resources->LoadPackageFile(std::string(LM_SKIN_DATA_DIR) + "/skins/common.zvr");
        loaded += resources->LoadPackageFile(std::string(LM_SKIN_DATA_DIR) + "/skins/frame.zvr");
        InstallCardFunctions(GameCardFunctions());
        app.side = &side;
        app.scene = &scene;
        app.StartFields().userId = kOwnUser;
        app.StartFields().chair = kOwnChair;
        app.RoomRecord().roomId = kRoomId;
        app.TableRecord().tableNo = kTableNo;
        *app.GetSeatRecord(kOwnChair) = frametest::Player(kOwnUser, kOwnChair, "me");
        // The kept mode is static and outlives a view, and a new view starts with it. It is
        // therefore reset before the view is created, or one test's sorting would leak into the
        // next.
        CTableView::SetKeptArrangementMode(CTableView::kFirstArrangementMode);
        view = Add(new HandView);
        view->SetName("MainGame");
        // Every slot gets a sprite, since Deal walks all of them whatever the hand's size.
        for (int i = 0; i < CTableView::kCardCount; ++i) {
            auto* card = Add(new cardtest::TableCard<CCardSprite>);
            card->ChooseCardSizes();
            card->Reset();
            view->cardSprites[i] = card;
        }
        // The buttons come after the view because Button creates them through it and addresses
        // their click events to its id.
        view->throwButton = Button("btnThrow", 80000126);
        view->passButton = Button("btnPass", 80000127);
        view->hintButton = Button("btnRemaind", 80000128);
        view->arrangeButton = Button("理牌", 80000159);
        view->restoreButton = Button("恢复", 80000160);
        view->sortButtons[CCardTableView::kSortBigButton] = Button("btn_SortBig", 80000137);
        view->throwButton->SetPos(500, 450);
        SetTrick(-1, {});
        view->lastPickButton = 0;
    }
    ~HandFixture() override
    {
        // The client disconnects while the server is still alive: server is declared after app, so
        // it is destroyed before the channel. The pending notices are collected afterwards.
        if (app.channel.connected) {
            app.channel.Disconnect();
            lmtest::CollectNotices(0, 0);
        }
    }

    CLmButton* Button(const char* picture, int32_t event)
    {
        LmEvent click{};
        CLmButton* button =
            view->CreateButton(picture, &MakeEvent(click, view->GetId(), event, 0, 0), nullptr, 0, 0, 0);
        // A picture that cannot be made is reported as a failure, yet the null pointer is still
        // returned.
        EXPECT_NE(button, nullptr) << picture;
        return button;
    }
    // The own hand, left to right, in the first sprites; the rest stay in the stacks.
    std::vector<CCardSprite*> Deal(const std::vector<int>& ids)
    {
        // The returned vector keeps the dealing order even after the view sorts: hand[2] remains
        // the same sprite while its position changes. Use Row for the current order. The ids must
        // not outnumber the sprites.
        std::vector<CCardSprite*> hand;
        for (int i = 0; i < CTableView::kCardCount; ++i) {
            auto* card = static_cast<CCardSprite*>(view->cardSprites[i]);
            card->Reset();
            // The loop goes on past the last id so that sprites left from a larger earlier hand
            // are reset too.
            if (i >= static_cast<int>(ids.size()))
                continue;
            card->ownerChair = kOwnChair;
            card->state = kCardInHand;
            card->viewPosition = 0;
            card->revealed = 1;
            card->cardId = ids[static_cast<size_t>(i)];
            card->position = i;
            card->rowSize = static_cast<int>(ids.size());
            hand.push_back(card);
        }
        return hand;
    }
    // The trick on the table: thrown by seat (-1: open) as its strongest reading.
    void SetTrick(int seat, const std::vector<int>& ids)
    {
        TableSnapshot* snapshot = app.Store().GetSnapshot();
        snapshot->tableSeat = seat;
        // Clearing first means an empty list leaves no combination behind from an earlier trick.
        ClearCombination(snapshot->tableCombination);
        if (ids.empty())
            return;
        CombinationList list;
        // The ids must form at least one valid combination; otherwise the failure ends this helper
        // with the combination still cleared.
        ASSERT_TRUE(GetGameLogic().FindCombinations(0, ids.data(), static_cast<int>(ids.size()), list,
                                                    EmptyCombination(), kGameAllTypes));
        // The strongest reading is moved to the front of the list, which is why the first record
        // is taken next.
        GetGameLogic().PickStrongestCandidate(list);
        snapshot->tableCombination = list.records[0];
    }
    void Select(const std::vector<CCardSprite*>& hand, const std::vector<int>& positions)
    {
        // Positions index the vector given, which matches the row only until the hand is sorted.
        // Earlier selections stay, and the view is not told, so its buttons are not refreshed
        // here.
        for (int p : positions)
            hand[static_cast<size_t>(p)]->selected = 1;
    }
    // Own selected ids, left to right.
    std::vector<int> SelectedIds(const std::vector<CCardSprite*>& hand)
    {
        std::vector<CCardSprite*> row = Row(hand);
        std::vector<int> out;
        for (CCardSprite* c : row)
            if (c->selected)
                out.push_back(c->cardId);
        return out;
    }
    // The hand's cards by position.
    static std::vector<CCardSprite*> Row(std::vector<CCardSprite*> hand)
    {
        // Cards no longer in the hand are left out, so the row can be shorter than the vector that
        // Deal returned.
        std::vector<CCardSprite*> row;
        for (CCardSprite* c : hand)
            if (c->state == kCardInHand)
                row.push_back(c);
        std::sort(row.begin(), row.end(),
                  [](CCardSprite* a, CCardSprite* b) { return a->position < b->position; });
        return row;
    }
    static std::vector<int> RowIds(const std::vector<CCardSprite*>& hand)
    {
        std::vector<int> out;
        for (CCardSprite* c : Row(hand))
            out.push_back(c->cardId);
        return out;
    }
    // Whether the button shows the named picture.
    bool Shows(CLmButton* button, const std::string& name)
    {
        LmFrameInfo shown{};
        if (button == nullptr || button->GetAnimation() == nullptr)
            return false;
        button->GetAnimation()->GetFrameInfo(&shown);
        const LmFrameInfo want = Frame(name);
        // Pictures are compared by image pointer, not by content. A name that yields no image
        // never matches, even if the button has none either.
        return want.image != nullptr && shown.image == want.image;
    }
    int Send(int32_t id, intptr_t p1 = 0, intptr_t p2 = 0)
    {
        LmEvent e{};
        // The event goes straight to the view's handler, so its effect and return value are
        // available at once.
        return view->OnEvent(&MakeEvent(e, view->GetId(), id, p1, p2));
    }
    // Connects the channel to a real game server that logs every request.
    bool ConnectServer()
    {
        // This thread is named below as the one to notify, so its message queue has to exist
        // before the channel connects.
        host::EnsureMessageQueue();
        ServerConfig config = lmtest::TestServerConfig();
        config.logRequests = true;
        server = std::make_unique<lmtest::InProcessServer>(std::move(config));
        frametest::WriteTestKeyTable();
        if (!app.channel.InitCodec())
            return false;
        app.channel.SetNotifyThread(host::GetCurrentThreadId());
        int failure = 0;
        // Setting the flag switches SendRequest from canned answers to the server and makes the
        // destructor disconnect. It stays false if the codec or the connection fails.
        app.channel.connected = app.channel.ConnectServer("", "127.0.0.1", server->Port(), &failure) != 0;
        return app.channel.connected;
    }

    HandApp app;
    gametest::RecordingSideBar side;
    frametest::RecordingScene scene;
    HandView* view = nullptr;
    std::unique_ptr<lmtest::InProcessServer> server;
    int loaded = 0;
};

}  // namespace handtest
