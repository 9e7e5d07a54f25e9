#pragma once
// The fixture of the game table's tests: the real CTableView ("MainGame", made by the engine with
// all its widgets) on the headless control fixture with the generated skin's eight packages, the
// fake clock and the recording music module (sounds), beside a game application whose side bar
// keeps the chat lines, whose scene answers "MainGame" and whose connection records every request
// (id, body, want-reply) and answers a chosen code. Hands are set through the view's own card
// sprites. The view type may be a test subclass that records the slots other parts fill.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/core/FrameRecords.h"
#include "game/CardSprite.h"
#include "game/TableView.h"
#include "game/base/CardGameChannel.h"
#include "game/base/CardGameIds.h"
#include "game/base/GameSettings.h"
#include "rules/Card.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/game/base/GameBaseTestSupport.h"
#include "tests/support/ControlTestSupport.h"

namespace tabletest {

struct SentRequest {
    int32_t id;
    std::vector<uint8_t> body;
    int wantReply;
};

// The request log: every request the view sends, answered with `answer` (10 = done).
class RecordingChannel : public CCardGameChannel {
public:
    bool SendRequest(std::string&, int32_t requestId, int& length, const void* body, int& resultCode,
                     uint8_t*& reply, int wantReply) override
    {
        const auto* b = static_cast<const uint8_t*>(body);
        sent.push_back({requestId,
                        b && length > 0 ? std::vector<uint8_t>(b, b + length) : std::vector<uint8_t>{},
                        wantReply});
        resultCode = answer;
        reply = nullptr;
        length = 0;
        return answer == kCardGameReplyDone;
    }
    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> out;
        for (const SentRequest& s : sent)
            out.push_back(s.id);
        return out;
    }
    // The int32 at byte offset `at` of request `index`'s body.
    int32_t Word(size_t index, size_t at) const { return gametest::Word(sent.at(index).body, at); }
    // The game messages (229510) sent, by their message id (the body's word at 8).
    std::vector<int32_t> GameMessages() const
    {
        std::vector<int32_t> out;
        for (const SentRequest& s : sent)
            if (s.id == kReqGameMessage && s.body.size() >= 12)
                out.push_back(gametest::Word(s.body, 8));
        return out;
    }
    std::vector<SentRequest> sent;
    int answer = kCardGameReplyDone;
};

class TableApp : public CGameApp {
public:
    CMainGameBase* GetMainGame() override { return view; }
    CLmObject* GetSubSystem() override { return side; }
    CFrameSceneBase* GetFrameScene() override { return scene; }
    CGameConnection* GetConnection() override { return &channel; }
    int IsMatch() override { return match; }

    CMainGameBase* view = nullptr;
    gametest::RecordingSideBar* side = nullptr;
    frametest::RecordingScene* scene = nullptr;
    RecordingChannel channel;
    int match = 0;
};

template <class View>
class BasicTableViewFixture : public lmtest::ControlFixture {
public:
    // The table area the view is laid out in unless a test picks another.
    static constexpr host::RECT kTable{10, 20, 1010, 720};
    static constexpr int kOwnUserId = 1001;

    BasicTableViewFixture() : BasicTableViewFixture(true) {}
    // create false: the test sets the application up (chair, onlooker, a game in progress) and
    // calls Create itself.
    explicit BasicTableViewFixture(bool create)
    {
        for (const char* package :
             {"frame.zvr", "common.zvr", "peiyin.zvr", "checkin.zvr", "聊天框资源包.zvr",
              "zvface_pippolin.zvr", "zvfaces_pippolin.zvr", "exchact.zvr"})
            loaded += resources->LoadPackageFile(std::string(LM_SKIN_DATA_DIR) + "/skins/" + package) > 0;
        InstallCardFunctions(GameCardFunctions());
        CTableView::SetKeptArrangementMode(CTableView::kFirstArrangementMode);
        app.side = &side;
        app.scene = &scene;
        app.StartFields().userId = kOwnUserId;
        app.StartFields().chair = 0;
        app.RoomRecord().roomId = 61;
        app.TableRecord().tableNo = 7;
        const char* names[4] = {"me", "west", "north", "east"};
        for (int chair = 0; chair < 4; ++chair)
            *app.GetSeatRecord(chair) = frametest::Player(kOwnUserId + chair, chair, names[chair]);
        if (create)
            Create();
    }
    ~BasicTableViewFixture() override
    {
        CTableView::SetKeptArrangementMode(CTableView::kFirstArrangementMode);
    }

    // The view, made by the engine as the scene makes it, then laid out in kTable.
    void Create()
    {
        view = new View;
        view->SetName("MainGame");
        app.view = view;
        scene.named["MainGame"] = view;
        Add(view);
        Layout(kTable);
    }
    void Layout(const host::RECT& table) { view->SetRect(&table); }
    void Layout(int width, int height = 700) { Layout(host::RECT{10, 20, 10 + width, 20 + height}); }
    void SetOwnChair(int chair)
    {
        app.StartFields().chair = chair;
        for (int c = 0; c < 4; ++c)
            app.GetSeatRecord(c)->userId = kOwnUserId + ((c - chair + 4) % 4);
    }

    // Delivers one event to the view as the engine would; 1 when handled.
    int Send(int32_t id, intptr_t p1 = 0, intptr_t p2 = 0)
    {
        LmEvent e{};
        return view->OnEvent(&MakeEvent(e, view->GetId(), id, p1, p2));
    }

    // Gives the chair these cards in hand, in this order, through the view's sprites (the own
    // seat's face up); the sprites used so far are not reused.
    std::vector<CCardSprite*> SetHand(int chair, const std::vector<int>& ids)
    {
        std::vector<CCardSprite*> out;
        const int viewPosition = view->GetViewIndex(chair);
        for (int id : ids) {
            if (nextSprite_ >= CTableView::kCardCount)
                break;
            auto* card = static_cast<CCardSprite*>(view->cardSprites[nextSprite_++]);
            card->Reset();
            card->ownerChair = chair;
            card->state = kCardInHand;
            card->cardId = id;
            card->position = int(out.size());
            card->viewPosition = viewPosition;
            card->selected = 0;
            card->revealed = viewPosition == 0 ? 1 : 0;
            card->SetMouseEvents(viewPosition == 0 ? 1 : 0);
            out.push_back(card);
        }
        view->LayoutSeatCards(chair);
        return out;
    }
    std::vector<int> Selected()
    {
        int ids[CCardTableView::kMaxHand];
        const int n = view->GetSelectedCards(ids, CCardTableView::kMaxHand);
        return std::vector<int>(ids, ids + n);
    }

    // What the player saw and heard.
    const std::vector<std::string>& ChatLines() const { return side.chat; }
    const std::vector<std::string>& Sounds() const { return music->played; }
    const std::vector<SentRequest>& Requests() const { return app.channel.sent; }
    RecordingChannel& Channel() { return app.channel; }

    gametest::RecordingSideBar side;
    frametest::RecordingScene scene;
    TableApp app;
    View* view = nullptr;
    int loaded = 0;  // packages that loaded

private:
    int nextSprite_ = 0;
};

using TableViewFixture = BasicTableViewFixture<CTableView>;

}  // namespace tabletest
