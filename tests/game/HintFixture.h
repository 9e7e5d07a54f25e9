#pragma once
// The fixture of the hint and automatic-play tests: the game's table view, headless on the
// generated skin with the fake clock, inside the game's application (its table-state store
// holds the trick and the current seat; requests are caught at the channel). The view's
// selection, throw and layout slots belong to other parts of the table; here they are the
// plain forms those parts give them, recorded.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmNumber.h"
#include "game/TableView.h"
#include "game/base/CardGameChannel.h"
#include "game/base/CardGroupView.h"
#include "game/base/CardPlayerBoard.h"
#include "game/base/TableStateStore.h"
#include "rules/Card.h"
#include "rules/CardCombination.h"
#include "tests/game/base/CardTestSupport.h"
#include "tests/game/base/GameBaseTestSupport.h"

namespace hinttest {

// ---- cards ---------------------------------------------------------------------------------

// Faces as the table shows them: 2 .. 10, J, Q, K, A; jokers apart.
enum Face { k2 = 2, k3, k4, k5, k6, k7, k8, k9, k10, kJ, kQ, kK, kA, kSmall, kBig };

// The id of a card of the face in the suit (0..3) and pack (0..2).
inline int Card(int face, int suit = 0, int pack = 0)
{
    if (face == kSmall)
        return pack * kCardsPerPack + kSmallJokerCard;
    if (face == kBig)
        return pack * kCardsPerPack + kBigJokerCard;
    const int value = face == k2 ? 1 : face - 1;  // the 2 is value 1, the 3 value 2 ... the ace 13
    return pack * kCardsPerPack + suit * 13 + (value - 1);
}

// n cards of one face, each of another suit and pack.
inline std::vector<int> Cards(int face, int n)
{
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(face >= kSmall ? Card(face, 0, i % 3) : Card(face, i % 4, i / 4));
    return out;
}

inline std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> out;
    for (const std::vector<int>& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::vector<int> Sorted(std::vector<int> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

inline CardCombination Combo(uint32_t type, uint32_t value, int count, const std::vector<int>& ids = {})
{
    CardCombination c = EmptyCombination();
    c.type = type;
    c.beatMask = type == kGameSingle       ? kGameSingleMask
                 : type == kGamePair       ? kGamePairMask
                 : type == kGameStraight   ? kGameStraightMask
                 : type == kGamePairRun    ? kGamePairRunMask
                 : type == kGameDoubleBomb ? kGameDoubleBombMask
                 : type == kGame510K       ? kGame510KMask
                                           : type;
    c.value = value;
    c.count = count;
    for (size_t i = 0; i < ids.size() && i < size_t(kMaxCombinationCards); ++i)
        c.ids[i] = ids[i];
    return c;
}

inline std::vector<int> IdsOf(const CardCombination& c)
{
    return std::vector<int>(c.ids, c.ids + CombinationCardCount(c));
}

// ---- the application -----------------------------------------------------------------------

struct SentRequest {
    int32_t id;
    std::vector<uint8_t> body;
};

class RecordingChannel : public CCardGameChannel {
public:
    bool SendRequest(std::string&, int32_t requestId, int& length, const void* body, int& resultCode,
                     uint8_t*& reply, int) override
    {
        const auto* b = static_cast<const uint8_t*>(body);
        sent.push_back({requestId, b ? std::vector<uint8_t>(b, b + length) : std::vector<uint8_t>{}});
        resultCode = 10;
        reply = nullptr;
        length = 0;
        return true;
    }
    // The game messages sent (229510), by message id.
    std::vector<int32_t> GameMessages() const
    {
        std::vector<int32_t> out;
        for (const SentRequest& s : sent)
            if (s.id == 229510 && s.body.size() >= 12)
                out.push_back(gametest::Word(s.body, 8));
        return out;
    }
    int Count(int32_t id) const
    {
        return int(
            std::count_if(sent.begin(), sent.end(), [id](const SentRequest& s) { return s.id == id; }));
    }
    std::vector<SentRequest> sent;
};

class HintApp : public gametest::TestGameApp {
public:
    CGameConnection* GetConnection() override { return &channel; }
    RecordingChannel channel;
};

class MarkBoard : public CCardPlayerBoard {
public:
    void ShowAutoPlayMark(int flag) override { marks.push_back(flag); }
    std::vector<int> marks;
};

// ---- the view ------------------------------------------------------------------------------

class HintView : public CTableView {
public:
    // The trick as the store keeps it: the thrower's seat, then the combination.
    const int32_t* GetTableCombination() override
    {
        auto* store = dynamic_cast<CTableStateStore*>(GetGameData());
        return store ? &store->GetSnapshot()->tableSeat : nullptr;
    }
    void ClearSelection() override
    {
        for (CCardGroupView* c : cardSprites)
            if (c && c->ownerChair == GetOwnChair())
                c->selected = 0;
    }
    void UpdateThrowButton() override { ++throwButtonUpdates; }
    // The throw as the selection's part gives it: the selected cards leave the hand.
    void ThrowSelected() override
    {
        int ids[kMaxHand];
        const int n = GetSelectedCards(ids, kMaxHand);
        thrown.push_back(Sorted(std::vector<int>(ids, ids + n)));
    }
    void HideActionButtons() override
    {
        for (CLmButton* b : {throwButton, passButton, hintButton})
            if (b)
                b->Hide();
    }
    void Layout() override { ++layouts; }

    int throwButtonUpdates = 0;
    int layouts = 0;
    std::vector<std::vector<int>> thrown;
};

class HintFixture : public cardtest::CardFixture {
public:
    static constexpr int kOwn = 1;

    HintFixture()
    {
        InstallCardFunctions(GameCardFunctions());
        app.StartFields().userId = 1001;
        app.StartFields().chair = kOwn;
        app.RoomRecord().roomId = 61;
        app.TableRecord().tableNo = 7;
        view = Add(new HintView);
        for (int v = 0; v < 4; ++v)
            view->boards[v] = &boards[v];
        view->throwButton = Button("btnThrow", 80000126);
        view->passButton = Button("btnPass", 80000127);
        view->hintButton = Button("btnRemaind", 80000128);
        view->CreateClock();
        view->CCardTableView::CreateTablePictures();  // the pass hint
        Store()->SetCurrentSeat(kOwn);
        OpenTrick();
    }

    CLmButton* Button(const char* name, int32_t event)
    {
        LmEvent command{};
        MakeEvent(command, view->GetId(), event, 0, 0);
        CLmButton* b = view->CreateButton(name, &command, nullptr, 0, 0, 0);
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    CTableStateStore* Store() { return dynamic_cast<CTableStateStore*>(app.GetGameData()); }
    void OpenTrick()
    {
        Store()->GetSnapshot()->tableSeat = -1;
        Store()->GetSnapshot()->tableCombination = EmptyCombination();
    }
    void SetTrick(int seat, const CardCombination& c)
    {
        Store()->GetSnapshot()->tableSeat = seat;
        Store()->GetSnapshot()->tableCombination = c;
    }
    // The own hand in this row order; any earlier hand leaves.
    void Deal(const std::vector<int>& ids)
    {
        for (int i = 0; i < next; ++i)
            if (view->cardSprites[i] && view->cardSprites[i]->ownerChair == kOwn)
                view->cardSprites[i]->state = kCardCleared;
        int position = 0;
        for (int id : ids) {
            CCardGroupView* card = MakeCard<CCardGroupView>();
            card->ownerChair = kOwn;
            card->state = kCardInHand;
            card->cardId = id;
            card->position = position++;
            card->viewPosition = 0;
            card->selected = 0;
            card->rowSize = int(ids.size());
            view->cardSprites[next++] = card;
        }
    }
    std::vector<int> Hand()
    {
        int ids[CCardTableView::kMaxHand];
        const int n = view->GetOwnCards(ids, CCardTableView::kMaxHand);
        return std::vector<int>(ids, ids + n);
    }
    std::vector<int> Selected()
    {
        int ids[CCardTableView::kMaxHand];
        const int n = view->GetSelectedCards(ids, CCardTableView::kMaxHand);
        return Sorted(std::vector<int>(ids, ids + n));
    }
    // Shows the pass button as a turn on a trick does, so that a pass is sent.
    void TurnButtonsUp()
    {
        for (CLmButton* b : {view->throwButton, view->passButton, view->hintButton}) {
            b->Show();
            b->Enable(1);
        }
    }
    int Send(int32_t id, intptr_t p1 = 0, intptr_t p2 = 0)
    {
        LmEvent e{};
        return view->OnEvent(&MakeEvent(e, view->GetId(), id, p1, p2));
    }
    int Passes() const { return app.channel.Count(223000); }

    HintApp app;
    gametest::RecordingSideBar side;
    MarkBoard boards[4];
    HintView* view = nullptr;
    int next = 0;
};

}  // namespace hinttest
