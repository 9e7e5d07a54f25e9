#pragma once
// The game's table records: the table snapshot (the rules engine's table status has the same
// layout), the start information of a deal, the game result and the table information. They
// are notification bodies, byte for byte as on the wire: little-endian 32-bit words.
//
// Index: constants | card entry and seat record | record head (start information) |
//        table snapshot | game result | table information

#include <cstddef>
#include <cstdint>

#include "rules/CardCombination.h"
#include "rules/TableRecords.h"

// ---- constants -----------------------------------------------------------------------------

constexpr int kRecordSeats = 4;
constexpr int kRecordHandCards = 41;
constexpr int kRecordCards = 162;
constexpr int kRoundBlockWords = 60;
// The round block holds two teams' points of at most this many games.
constexpr int kRoundGames = kRoundBlockWords / 2;
constexpr int kHistoryRounds = 30;
constexpr int kTrickIdSlots = 36;

// Card entry states.
constexpr int32_t kCardNotDealt = 0;
constexpr int32_t kCardInHand = 1;
constexpr int32_t kCardOnTable = 2;
constexpr int32_t kCardPlayed = 3;

// ---- card entry and seat record ------------------------------------------------------------

struct CardEntry {
    int32_t id;  // -1 when hidden from the viewer
    int32_t value;
    int32_t suit;
    int32_t face;
    int32_t state;     // kCardNotDealt .. kCardPlayed
    int32_t holder;    // -1 before the deal; the thrower of a thrown card
    int32_t position;  // entry index after the shuffle, 0 once dealt, place in its throw
    int32_t count;     // cards of its throw; in a snapshot, the holder's hand size
};
static_assert(sizeof(CardEntry) == 32, "CardEntry is 32 bytes");

struct SeatRecord {
    int32_t turnSeconds;         // handed to the turn start when the turn moves on
    int32_t throwSeconds;        // seconds to throw
    int32_t accumulatedSeconds;  // turn seconds so far
    int32_t handSize;            // refreshed whenever a snapshot is built
    int32_t timedOutThrows;      // throws made while timed out or away
    int32_t word5;               // cleared at every deal, copied into the result
    int32_t captured;            // points captured in this deal
    int32_t carried;             // carried points of the round
    int32_t reserved[4];
};
static_assert(sizeof(SeatRecord) == 48, "SeatRecord is 48 bytes");

// ---- record head (start information) -------------------------------------------------------

// The first 544 bytes of the table snapshot; as a record of its own, the start information.
struct TableRecordHead {
    char gameId[kGameIdBytes];
    int32_t gamesPlayed;
    int32_t stake;
    int32_t baseSilver;
    int32_t depositGame;    // every seat's rights word has 4
    int32_t allRights4000;  // every seat's rights word has 0x4000
    int32_t firstSeat;
    int32_t currentSeat;
    int32_t state;
    int32_t throwSeconds;  // throwwait, default 15
    int32_t word68;        // 90
    int32_t word72;        // 3
    int32_t handCards;     // 0 in a snapshot, 41 in the start information
    int32_t roundNumber;   // from 1
    int32_t newRound;
    int32_t handIds[kRecordHandCards];  // the start information's hand; -1 in the status
    int32_t turnedCard;
    int32_t turnedCardSeat;
    int32_t dealFirstSeat;
    int32_t carried[kRecordSeats];
    int32_t roundBlockCount;
    int32_t roundBlock[kRoundBlockWords];
    int32_t offtime;      // seconds, default 30
    int32_t turnElapsed;  // whole seconds of the current turn, at most throwSeconds - 5
    int32_t reserved532[3];
};
static_assert(sizeof(TableRecordHead) == 544, "TableRecordHead is 544 bytes");
static_assert(offsetof(TableRecordHead, gamesPlayed) == 32, "");
static_assert(offsetof(TableRecordHead, firstSeat) == 52, "");
static_assert(offsetof(TableRecordHead, throwSeconds) == 64, "");
static_assert(offsetof(TableRecordHead, handCards) == 76, "");
static_assert(offsetof(TableRecordHead, roundNumber) == 80, "");
static_assert(offsetof(TableRecordHead, handIds) == 88, "");
static_assert(offsetof(TableRecordHead, turnedCard) == 252, "");
static_assert(offsetof(TableRecordHead, dealFirstSeat) == 260, "");
static_assert(offsetof(TableRecordHead, carried) == 264, "");
static_assert(offsetof(TableRecordHead, roundBlockCount) == 280, "");
static_assert(offsetof(TableRecordHead, roundBlock) == 284, "");
static_assert(offsetof(TableRecordHead, offtime) == 524, "");
static_assert(offsetof(TableRecordHead, turnElapsed) == 528, "");

using StartInfo = TableRecordHead;

// ---- table snapshot ------------------------------------------------------------------------

struct TableSnapshot {
    TableRecordHead head;
    int32_t tableSeat;  // thrower of the combination on the table, -1 when empty
    CardCombination tableCombination;
    int32_t cardsDealt;
    int32_t levelValue;  // 1 by default
    int32_t seatStatus[kTableMaxChairs];
    CardEntry cards[kRecordCards];  // in dealing order
    int32_t finished[kRecordSeats];
    int32_t place[kRecordSeats];      // 0 = not yet, 1..4
    int32_t trickIds[kTrickIdSlots];  // -1 when empty
    int32_t word6220;
    int32_t tablePoints;  // points of the cards thrown in the current trick
    int32_t bonus;
    // Rows of seats 0 to 3 (rows 4 to 7 are 0); round r fills column (r - 1) % 30.
    int32_t history[kTableMaxChairs][kHistoryRounds];
    int32_t historyTotals[kTableMaxChairs];  // words 4 to 7 are 0
    int32_t reserved7224[4];
    SeatRecord seats[kRecordSeats];
    int32_t reserved7432[4];
};
static_assert(sizeof(TableSnapshot) == 7448, "TableSnapshot is 7448 bytes");
static_assert(offsetof(TableSnapshot, tableSeat) == 544, "");
static_assert(offsetof(TableSnapshot, tableCombination) == 548, "");
static_assert(offsetof(TableSnapshot, cardsDealt) == 820, "");
static_assert(offsetof(TableSnapshot, levelValue) == 824, "");
static_assert(offsetof(TableSnapshot, seatStatus) == 828, "");
static_assert(offsetof(TableSnapshot, cards) == 860, "");
static_assert(offsetof(TableSnapshot, finished) == 6044, "");
static_assert(offsetof(TableSnapshot, place) == 6060, "");
static_assert(offsetof(TableSnapshot, trickIds) == 6076, "");
static_assert(offsetof(TableSnapshot, word6220) == 6220, "");
static_assert(offsetof(TableSnapshot, tablePoints) == 6224, "");
static_assert(offsetof(TableSnapshot, bonus) == 6228, "");
static_assert(offsetof(TableSnapshot, history) == 6232, "");
static_assert(offsetof(TableSnapshot, historyTotals) == 7192, "");
static_assert(offsetof(TableSnapshot, seats) == 7240, "");

// An empty table: all zero, then the table seat -1, level value 1, the hand and trick ids -1
// and every seat's seconds to throw 15. The rules engine and the client's store share it.
void InitTableStatus(TableSnapshot& status);

// ---- game result ---------------------------------------------------------------------------

struct GameResult {
    GameResultBase base;  // score changes (the game's) at 56, silver changes at 192 ...
    int32_t reserved432;
    int32_t cardsLeft[kRecordSeats][kRecordHandCards];  // -1 filled
    int32_t cardsLeftCount[kRecordSeats];
    int32_t seatWord5[kRecordSeats];
    int32_t word1124;
    int32_t roundOver;  // 1 when this deal ended the round
    int32_t timedOut[kRecordSeats];
    int32_t place[kRecordSeats];
    int32_t captured[kRecordSeats];
    int32_t carried[kRecordSeats];
    int32_t nextStepSeconds;  // 10 while the round goes on, 0 when it ended
    int32_t baseScore;        // the next base score (StoreStakeValue)
    int32_t dealtHands[kRecordSeats][kRecordHandCards];
    int32_t reserved1860[4];
    int32_t roundBlockCount;
    int32_t roundBlock[kRoundBlockWords];
    int32_t reserved2120[4];
};
static_assert(sizeof(GameResult) == 2136, "GameResult is 2136 bytes");
static_assert(offsetof(GameResult, cardsLeft) == 436, "");
static_assert(offsetof(GameResult, cardsLeftCount) == 1092, "");
static_assert(offsetof(GameResult, seatWord5) == 1108, "");
static_assert(offsetof(GameResult, word1124) == 1124, "");
static_assert(offsetof(GameResult, roundOver) == 1128, "");
static_assert(offsetof(GameResult, timedOut) == 1132, "");
static_assert(offsetof(GameResult, place) == 1148, "");
static_assert(offsetof(GameResult, captured) == 1164, "");
static_assert(offsetof(GameResult, carried) == 1180, "");
static_assert(offsetof(GameResult, nextStepSeconds) == 1196, "");
static_assert(offsetof(GameResult, baseScore) == 1200, "");
static_assert(offsetof(GameResult, dealtHands) == 1204, "");
static_assert(offsetof(GameResult, roundBlockCount) == 1876, "");
static_assert(offsetof(GameResult, roundBlock) == 1880, "");

// The game result of a base-class pointer that the settlement was handed; valid only for a
// result that is a GameResult (its base is its first member).
inline GameResult* AsGameResult(GameResultBase* base)
{
    return reinterpret_cast<GameResult*>(base);
}

// ---- table information ---------------------------------------------------------------------

struct TableInfo {
    TableInfoBase base;                                // base.gamesPlayed holds the round number - 1
    int32_t history[kTableMaxChairs][kHistoryRounds];  // as in the table snapshot
    int32_t historyTotals[kTableMaxChairs];
    int32_t reserved1080[4];
};
static_assert(sizeof(TableInfo) == 1096, "TableInfo is 1096 bytes");
static_assert(offsetof(TableInfo, history) == 88, "");
static_assert(offsetof(TableInfo, historyTotals) == 1048, "");
