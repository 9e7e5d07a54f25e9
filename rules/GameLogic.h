#pragma once
// CGameLogic: the game's rules engine on top of the card logic. It keeps the table status of a
// deal (a TableSnapshot record), deals the three packs, checks and applies throws and passes,
// moves the turn, gives each trick's points to its winner, records the finishing order,
// settles a deal, ends a round at 750 carried points per team and computes the score changes.
// It also holds the game's card functions over id lists, its beat and pick rules and the
// game's combination search: one classifier and one finder per type family, the group and
// joker type tables, the double bomb's component lister and 510K picker.
//
// Index: construction | base slots overridden | card-logic slots overridden | added |
//        driver's setters and accessors | id lists | search | classifiers | finders |
//        double-bomb helpers | fields
//
// The search is non-virtual. Finders read the record they are given as the lower bound and
// overwrite it only when they find a reading; their cards come from a private copy of the
// selection (its valid ids, at most 64), so the selection itself is never changed.
//
// "The next seat" is GetPrevSeat: play and dealing go from a seat to the one numbered lower.

#include <cstdint>
#include <memory>
#include <string>

#include "rules/CardLogic.h"
#include "rules/GameTableRecords.h"

struct GameSelection;

// The 56-byte pass request; AfterPass writes the outcome into it.
struct PassRequest {
    int32_t userId;       // 0
    int32_t roomId;       // 4
    int32_t chair;        // 8: the passing seat
    int32_t tableNo;      // 12
    int32_t leadSeat;     // 16: the table's seat in a request; after the pass, the seat to act
    int32_t trickWon;     // 20: 1 when the pass ended the trick
    int32_t winner;       // 24: the seat that took the trick
    int32_t points;       // 28: the trick's points
    int32_t nextSeconds;  // 32: in a notice, the seconds on the next seat's clock
    int32_t reserved[5];
};
static_assert(sizeof(PassRequest) == 56, "PassRequest is 56 bytes");

constexpr int kRoundEndPoints = 750;
constexpr int kThrowRequestHead = 64;  // bytes before the ids of a throw request
constexpr char kScoreSumError[] = "错误的记分错误，记分总和不为0!";

class CGameLogic : public CCardLogic {
public:
    static constexpr int kMaxSelection = kMaxCombinationCards;  // ids a search looks at
    static constexpr int kMaxBombParts = 16;
    static constexpr int kBombPassCount = 3;
    static constexpr int kUsed510KSlots = 6;

    // ---- construction ----------------------------------------------------------------------
    CGameLogic(int tableNo, int roomValue, int levelScale, int chairCount, uint32_t options,
               int extraArgument, int seventhArgument, int cardIdCount, int packCount, int handLimit,
               int further1, int further2, int further3, int further4, const int32_t* table16,
               int turnSeconds, int further5, int further6, int highestBid, int lowestBid, int defaultBid,
               CardFn valueFn, CardFn suitFn, CardFn faceFn, CardFn scoreFn, CardIdWeightFn idWeightFn,
               CardWeightFn weightFn);
    // The game's instance: 4 chairs, 3 packs of 54, hands of up to 41 cards, the game's six
    // card functions.
    CGameLogic();
    ~CGameLogic() override;

    // ---- base slots overridden, in slot order ---------------------------------------------
    void ResetRound(int full) override;
    // The table reset: the base's, then history, totals and round block cleared, round 1.
    void ResetGameState() override;
    void DealCards() override;
    // The status hook of the start (empty in the base): the table status exists from here on.
    void OnStartPrepare() override;
    int GetTableInfo(void* out, int size) override;
    int GetTableSnapshotSize() override;  // 7448
    // size at least 7448; the status as the viewer may see it. Returns the size written.
    int BuildTableSnapshot(void* out, int size, int viewer, int lookerOn) override;
    int GetStartInfoSize() override;  // 544
    // size at least 544; the number of cards listed (or given), -1 for a bad record or seat.
    int BuildStartInfo(void* out, int size, int seat, int given) override;
    int GetGameResultSize() override;  // 2136
    // result: a GameResult of context (at least 2136) bytes. 0 when the scores could not be
    // settled (no first place, a sum that is not 0, a cancelled balance) or for a bad record.
    int SettleGame(GameResultBase* result, int context, int seat) override;
    int IsIdle() override;
    int ChooseFirstSeat() override;
    int ChooseFirstSeatFrom(const void* record, int length) override;
    int ComputeScores(GameResultBase* result, int context, int seat, int32_t* out) override;
    void StoreStakeValue(GameResultBase* result, int context, int word) override;
    // The result application, then the history of a round that has just finished.
    void ApplyResultToUsers(GameResultBase* result, int context) override;
    // The score factors: change x base silver, and x stake into the silver changes.
    int ComputeChanges(GameResultBase* result, int context, int32_t* scoreChanges,
                       int32_t* silverChanges) override;
    int IsPlaying(int word1, int word2) override;
    int GetSeatToAct(int seat, int seconds) override;

    // ---- card-logic slots overridden, in slot order ---------------------------------------
    bool IsGameMessage(int id) override;
    void FillRecordHead(void* record, int size) override;
    int DealCardTo(int seat) override;
    bool MoveCard(int from, int to, int id) override;
    void AddCardPoints(int id) override;
    int AwardPot(int seat) override;
    bool SetCardState(int id, int holder, int state) override;
    void MarkSeatCardsPlayed(int seat) override;
    void MarkAllCardsPlayed() override;
    int HighestCardOf(int seat) override;
    CardEntry* FindCardEntry(int id) override;
    int ListHand(int seat, int32_t* out, int max) override;
    bool OwnsCards(int seat, const int32_t* ids, int n) override;
    // The pass request's chair (third word) is the current seat while a throw is awaited.
    bool IsTurnRequest(const void* request, int length) override;
    // The padded 320-byte request: count 1..41, the thrower's turn, its own distinct cards,
    // a reading of the claimed type and value that beats the table.
    bool ValidateThrow(const ThrowRequest* request) override;
    int ApplyThrow(ThrowRequest* request) override;
    int RestartSeatClock(int seat) override;
    void OnThrowBonus(const ThrowRequest* request) override;
    int AfterThrow(ThrowRequest* record) override;
    int AfterPass(void* record, int length) override;
    void SetLevelValue(int level) override;
    int GetLevelValue() override;
    // Entries that are valid ids (0..161), wherever they stand.
    int CountCards(const int32_t* ids, int n) override;
    bool BeatsCombination(const CardCombination& table, const CardCombination& candidate) override;
    int PickBeatingCandidate(const CardCombination& target, CombinationList& list) override;
    int SeatWithPlace(int place) override;

    // ---- added -----------------------------------------------------------------------------
    // Every one of the 54 cards occurs exactly packs times among the 162 entries.
    virtual bool CheckDeck();

    // The table status, created (and initialised) when missing.
    TableSnapshot* GetStatus();
    // A throw request as it arrives (64 + 4 x count bytes) padded to the 320-byte record with
    // -1 ids; false for a short or overlong request or a count outside 1..41.
    static bool PadThrowRequest(const void* data, int length, ThrowRequest& out);
    // The server settings file: "PxJtSvr.ini" in the program's folder.
    static std::string GetSettingsPath();
    // Chair 0's rights word holds 0x8.
    bool IsFinishingOrderMode();

    // ---- driver's setters and accessors ----------------------------------------------------
    // Seat record word 0: the seconds handed to the turn start when the turn moves on.
    void SetSeatTurnSeconds(int seat, int seconds);
    // The round block (at most 60 words) that records carry.
    void SetRoundBlock(const int32_t* words, int count);
    // The same with the number of entries the records carry (the games of the round) apart
    // from the words copied.
    void SetRoundBlock(const int32_t* words, int count, int entries);
    int RoundNumber() const { return m_roundNumber; }
    bool NewRoundFlag() const { return m_newRound != 0; }
    bool RoundFinished() const { return m_roundFinished != 0; }
    bool BetweenRounds() const { return m_betweenRounds != 0; }
    int SavedCarried(int seat) const;
    int Seat750() const { return m_seat750; }
    int TurnedCard() const { return m_turnedCard; }
    int TurnedCardSeat() const { return m_turnedCardSeat; }
    int DealFirstSeat() const { return m_dealFirstSeat; }
    int NextFirstSeat() const { return m_nextFirstSeat; }
    int Offtime() const { return m_offtime; }
    int ThrowSeconds() const { return m_throwSeconds; }
    int32_t History(int seat, int column) const;
    int32_t HistoryTotal(int seat) const;
    // The hands as dealt (4 x 41 ids), null before the first deal.
    const int32_t* DealtHands() const { return m_dealtHands.get(); }
    int32_t LastRequestWord(int seat) const;

    // The card logic's own reading hidden by the game's finders of the same names.
    using CCardLogic::FindPairAbove;
    using CCardLogic::FindPairRunAbove;
    using CCardLogic::FindSingleAbove;
    using CCardLogic::FindStraightAbove;

    // ---- id lists --------------------------------------------------------------------------
    // Adds one to buckets[weight] (weight with the current level value) for every valid id;
    // the caller clears the kWeightBuckets buckets. Returns the number counted.
    int CountByOrderValue(const int32_t* ids, int n, int32_t* buckets);
    // Moves n ids of the weight from src into dst from its first kNoCard slot, src slots
    // becoming kNoCard, then sorts the moved block by id. With fewer such ids in src (or too
    // little room in dst) it moves what it can and leaves them in source order. Returns the
    // number moved.
    int ExtractCardsOfWeight(int32_t* dst, int dstLen, int32_t* src, int srcLen, int weight, int n);
    // Moves the first src entry equal to a valid id into dst's first slot holding no valid id.
    bool MoveCardId(int32_t* dst, int dstLen, int32_t* src, int srcLen, int id);

    // ---- search ----------------------------------------------------------------------------
    // Every reading of the selection (at most 5) of the types in mask, into list (whose count
    // is set here). table is the combination on the table (type 0 when empty): only the double
    // bomb starts from it. seat is not used.
    bool FindCombinations(int seat, const int32_t* ids, int n, CombinationList& list, CardCombination table,
                          uint32_t mask);

    static uint32_t GroupTypeBits(int size, bool wantMask);
    static uint32_t JokerGroupTypeBits(int jokers, bool wantMask);

    // ---- classifiers -----------------------------------------------------------------------
    // (ids, n, valid ids in the selection, list): each records at most one reading.
    bool MatchSingle(const int32_t* ids, int n, int count, CombinationList& list);
    bool MatchPair(const int32_t* ids, int n, int count, CombinationList& list);
    bool MatchStraight(const int32_t* ids, int n, int count, CombinationList& list, int len);
    bool MatchPairRun(const int32_t* ids, int n, int count, CombinationList& list, int pairs);
    bool MatchSameRankGroup(const int32_t* ids, int n, int count, CombinationList& list, int size);
    bool Match510K(const int32_t* ids, int n, int count, CombinationList& list);
    bool MatchJokerGroup(const int32_t* ids, int n, int count, CombinationList& list, int jokers);
    bool MatchDoubleBomb(const int32_t* ids, int n, int count, CombinationList& list,
                         const CardCombination& table);

    // ---- finders ---------------------------------------------------------------------------
    // (ids, n, weight buckets from CountByOrderValue, their number, record in/out).
    bool FindSingleAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                         CardCombination& record);
    bool FindPairAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                       CardCombination& record);
    bool FindStraightAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                           CardCombination& record, int len);
    bool FindPairRunAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                          CardCombination& record, int pairs);
    bool FindSameRankGroupAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                CardCombination& record, int size);
    // The first 5-10-K triple (5s, 10s, Ks walked in selection order) above the bound, not
    // the weakest.
    bool Find510KAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                       CardCombination& record);
    bool FindJokerGroupAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                             CardCombination& record, int jokers);
    // Two bomb parts; never while the record's type is 0, so a double bomb cannot lead.
    bool FindDoubleBombAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                             CardCombination& record);

    // ---- double-bomb helpers ---------------------------------------------------------------
    // The component values of pass 0, 1 or 2 (at most max written); returns their number.
    int ListBombParts(const int32_t* ids, int n, uint32_t* out, int max, int pass);
    // The best 510K value whose ids are not in used (kUsed510KSlots slots, kNoCard when free),
    // 0 when none; its ids go into used's free slots.
    uint32_t FindBest510K(const int32_t* ids, int n, int32_t* used);

protected:
    static constexpr int kSeats = kRecordSeats;
    static constexpr int kDealtHandWords = kRecordSeats * kRecordHandCards;

    // All zero, then the table seat -1, level value 1, the status's hand and trick ids -1 and
    // every seat's seconds to throw 15.
    void InitTableStatus(TableSnapshot& status);
    // Reads offtime and throwwait from the settings file.
    void ReadSettings();
    // The seat's carried plus captured points and its partner's.
    int TeamPoints(int seat);
    // Moves the turn to seat with the seconds of its seat record.
    void MoveTurnTo(int seat);
    // The cards of the low part of a double bomb's value (the gap in the throw's positions).
    static int LowPartCards(uint32_t value);
    // Whether the claimed value of a double bomb is one the found reading offers.
    bool OffersSplit(const CardCombination& reading, const ThrowRequest& request);

    std::unique_ptr<TableSnapshot> m_status;
    std::unique_ptr<int32_t[]> m_dealtHands;
    int16_t m_entryOfId[kRecordCards];  // status entry of each id, -1 when not in the deck
    int32_t m_lastRequestWord[kSeats];
    int32_t m_seatWordsA[kSeats][2];  // -1 from the constructor; kept for the table's host
    int32_t m_seatWordsB[kSeats][2];  // 0 likewise
    int32_t m_modeWord;               // dormant
    int32_t m_savedCarried[kSeats];
    int32_t m_offtime;
    int32_t m_throwSeconds;
    int32_t m_roundNumber;
    int32_t m_newRound;
    int32_t m_roundFinished;
    int32_t m_restartMarks[kSeats];
    int32_t m_history[kTableMaxChairs][kHistoryRounds];
    int32_t m_historyTotals[kTableMaxChairs];
    int32_t m_roundBlock[kRoundBlockWords];
    int32_t m_roundBlockCount;
    int32_t m_dealFirstSeat;
    int32_t m_turnedCardSeat;
    int32_t m_turnedCard;
    int32_t m_nextFirstSeat;
    int32_t m_seat750;
    uint32_t m_roundStartTick;
    int32_t m_betweenRounds;
    uint8_t m_ownBlock[128];  // cleared by the constructor, not read here
    int32_t m_scoresSettled;  // ComputeScores' answer for SettleGame

private:
    // The card table at the current level (rebuilt when the level or the card functions change).
    const CardFacts& Facts()
    {
        m_facts.Refresh(GetLevelValue());
        return m_facts;
    }

    CardFacts m_facts;

    // The cards of a double bomb read back from its two parts out of the search's copy of the
    // selection; false when a part is missing.
    bool ReadBackDoubleBomb(GameSelection& selection, uint32_t low, uint32_t high, CardCombination& out);
};
