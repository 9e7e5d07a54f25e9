// The chain CServerTableBase -> CCardLogic -> CGameLogic: what each layer's constructor leaves,
// that virtual calls made while a layer is built or destroyed stay in that layer, the slots each
// layer answers through a base reference, the process-wide card functions and the blocks that
// destruction frees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/GameLogic.h"
#include "tests/rules/ServerTableTestUtil.h"

namespace {

std::vector<std::string> g_trace;

CCardLogic* NewCardLogic(CardFn valueFn = &CardValueCallback)
{
    return new CCardLogic(-1, -1, 1, 4, 0, 0, 3, kCardIdCount, kPackCount, kMaxHandCards, 0, 16, 13, 0,
                          nullptr, 30, 4, 2, 400, 0, 100, valueFn, &CardSuitCallback, &CardFaceCallback,
                          &CardScoreCallback, &CardIdWeightCallback, &CardWeightCallback);
}

class TracedCardLogic : public CCardLogic {
public:
    TracedCardLogic()
        : CCardLogic(-1, -1, 1, 4, 0, 0, 3, kCardIdCount, kPackCount, kMaxHandCards, 0, 16, 13, 0, nullptr,
                     30, 4, 2, 400, 0, 100, &CardValueCallback, &CardSuitCallback, &CardFaceCallback,
                     &CardScoreCallback, &CardIdWeightCallback, &CardWeightCallback)
    {
        g_trace.push_back("card layer built");
    }
    ~TracedCardLogic() override { g_trace.push_back("card layer destroyed"); }
    void Initialize() override { g_trace.push_back("traced Initialize"); }
    void ResetRound(int full) override
    {
        g_trace.push_back("traced ResetRound");
        CCardLogic::ResetRound(full);
    }
};

class TracedGameLogic : public CGameLogic {
public:
    TracedGameLogic() { g_trace.push_back("game layer built"); }
    ~TracedGameLogic() override { g_trace.push_back("game layer destroyed"); }
    void Initialize() override { g_trace.push_back("traced Initialize"); }
    void ResetRound(int full) override
    {
        g_trace.push_back("traced ResetRound");
        CGameLogic::ResetRound(full);
    }
    int GetLevelValue() override
    {
        g_trace.push_back("traced GetLevelValue");
        return CGameLogic::GetLevelValue();
    }
};

int CustomValue(int /*id*/)
{
    return 7;
}

TEST(ClassChain, VirtualCallsDuringConstructionAndDestructionStayInTheirLayer)
{
    for (int layer = 0; layer < 2; ++layer) {
        g_trace.clear();
        CServerTableBase* table = nullptr;
        if (layer == 0)
            table = new TracedCardLogic;
        else
            table = new TracedGameLogic;
        // The base's Initialize and ResetRound, and each layer's own reset, reached no override
        // of the derived class that was not built yet.
        const std::string built = layer == 0 ? "card layer built" : "game layer built";
        ASSERT_EQ(g_trace, std::vector<std::string>{built}) << layer;
        // Once built, a call through the base reaches the override.
        table->ResetAll();
        EXPECT_EQ(g_trace.back(), "traced ResetRound");
        g_trace.clear();
        delete table;
        // The layers below reset on their way out without reaching the override.
        const std::string gone = layer == 0 ? "card layer destroyed" : "game layer destroyed";
        EXPECT_EQ(g_trace, std::vector<std::string>{gone}) << layer;
    }
}

TEST(ClassChain, EachConstructorLeavesItsLayersState)
{
    CGameLogic logic;
    // Base: four chairs, no users, not playing, no current seat.
    EXPECT_EQ(logic.TableNo(), -1);
    EXPECT_EQ(logic.ChairCount(), 4);
    EXPECT_EQ(logic.State(), 0u);
    EXPECT_EQ(logic.GetCurrentSeat(), -1);
    // Card logic: the game's words and the round reset (current bid := default bid).
    EXPECT_EQ(logic.CardIdCount(), 162);
    EXPECT_EQ(logic.PackCount(), 3);
    EXPECT_EQ(logic.HandLimit(), 41);
    EXPECT_EQ(logic.TurnSeconds(), 30);
    EXPECT_EQ(logic.CurrentBid(), 100);
    EXPECT_EQ(logic.BidCount(), 0);
    // Game logic: its full reset on a fresh status.
    const TableSnapshot& status = *logic.GetStatus();
    EXPECT_EQ(status.tableSeat, -1);
    EXPECT_EQ(status.levelValue, 1);
    EXPECT_EQ(status.head.handIds[0], -1);
    EXPECT_EQ(status.trickIds[35], -1);
    for (const SeatRecord& seat : status.seats)
        EXPECT_EQ(seat.throwSeconds, 15);
    EXPECT_EQ(logic.RoundNumber(), 1);
    EXPECT_TRUE(logic.NewRoundFlag());
    EXPECT_TRUE(logic.BetweenRounds());
    EXPECT_EQ(logic.Seat750(), -1);
    EXPECT_EQ(logic.TurnedCard(), -1);
    EXPECT_EQ(logic.NextFirstSeat(), -1);
    EXPECT_EQ(logic.DealtHands(), nullptr);
    EXPECT_TRUE(logic.IsIdle());
    EXPECT_FALSE(logic.IsPlaying(0, 0));
}

TEST(ClassChain, SlotsAnswerForTheirLayerThroughABaseReference)
{
    std::unique_ptr<CCardLogic> card(NewCardLogic());
    std::unique_ptr<CCardLogic> game(new CGameLogic);
    CServerTableBase& cardBase = *card;
    CServerTableBase& gameBase = *game;
    EXPECT_EQ(cardBase.GetTableInfoSize(), 1096);
    EXPECT_EQ(gameBase.GetTableInfoSize(), 1096);
    EXPECT_EQ(cardBase.GetGameResultSize(), 456);
    EXPECT_EQ(gameBase.GetGameResultSize(), 2136);
    EXPECT_EQ(cardBase.GetTableSnapshotSize(), 0);
    EXPECT_EQ(gameBase.GetTableSnapshotSize(), 7448);
    EXPECT_EQ(cardBase.GetStartInfoSize(), 0);
    EXPECT_EQ(gameBase.GetStartInfoSize(), 544);

    EXPECT_EQ(card->GetLevelValue(), 0);
    EXPECT_EQ(game->GetLevelValue(), 1);
    game->SetLevelValue(6);
    EXPECT_EQ(static_cast<CGameLogic&>(*game).GetStatus()->levelValue, 6);
    EXPECT_FALSE(card->IsGameMessage(19840342));
    EXPECT_TRUE(game->IsGameMessage(19840342));
    EXPECT_EQ(card->SeatWithPlace(1), -1);
    EXPECT_EQ(card->FindCardEntry(5), nullptr);
    EXPECT_EQ(card->DealCardTo(0), 0);
    EXPECT_TRUE(card->MoveCard(0, 1, 5));

    // The card logic's playing step and stamp.
    EXPECT_EQ(card->SetPlaying() & 0x101u, 0x101u);
    EXPECT_EQ(card->StampState(), 0u);
    EXPECT_EQ(card->AwaitThrow(), 0x101u);
    EXPECT_EQ(card->ChooseFirstSeatFrom(nullptr, 0), card->FirstSeat());

    // Its snapshot and start information are cleared records (the head is the game's).
    std::vector<uint8_t> record(64, 0xEE);
    EXPECT_EQ(card->BuildTableSnapshot(record.data(), 64, 0, 0), 1);
    EXPECT_EQ(record, std::vector<uint8_t>(64, 0));
}

TEST(ClassChain, TheLastConstructedInstanceInstallsTheCardFunctions)
{
    {
        std::unique_ptr<CCardLogic> custom(NewCardLogic(&CustomValue));
        EXPECT_EQ(CallCardValue(0), 7);
        CGameLogic game;  // every game instance installs the game's six
        EXPECT_EQ(CallCardValue(0), 1);
        std::unique_ptr<CCardLogic> again(NewCardLogic(&CustomValue));
        EXPECT_EQ(CallCardValue(0), 7);
        EXPECT_EQ(game.CountCards(std::vector<int32_t>{0, 1}.data(), 2), 2);
    }
    // Destruction leaves the last installed ones in place.
    EXPECT_EQ(CallCardValue(0), 7);
    CGameLogic restore;
    EXPECT_EQ(CallCardValue(0), 1);
}

TEST(ClassChain, DestructionDeletesTheUsersAndTheDealtHandsOnce)
{
    using tabletest::CountedUser;
    CountedUser::live = 0;
    {
        CGameLogic neverDealt;
        EXPECT_EQ(neverDealt.DealtHands(), nullptr);
    }
    {
        auto* logic = new CGameLogic;
        for (int seat = 0; seat < 4; ++seat)
            logic->AddSeatedUser(new CountedUser(100 + seat, seat));
        int outSeat = -1;
        ASSERT_EQ(logic->CheckStartConditions(&outSeat, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, INT32_MIN, INT32_MAX,
                                              INT32_MAX, INT32_MAX, 0, 0, 0),
                  kStartOk);
        ASSERT_NE(logic->DealtHands(), nullptr);
        const int32_t* block = logic->DealtHands();
        logic->ResetRound(0);
        ASSERT_EQ(logic->CheckStartConditions(&outSeat, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, INT32_MIN, INT32_MAX,
                                              INT32_MAX, INT32_MAX, 0, 0, 0),
                  kStartOk);
        EXPECT_EQ(logic->DealtHands(), block);  // made once, reused by later deals
        EXPECT_EQ(CountedUser::live, 4);
        CServerTableBase* base = logic;
        delete base;  // through the base: the virtual destructor runs every layer
    }
    EXPECT_EQ(CountedUser::live, 0);
}

}  // namespace
