#pragma once
// Notification and request ids of the card-game layer and the game.

#include <cstdint>

// ---- notifications ---------------------------------------------------------------------------
constexpr int32_t kNotePlayerStarted = 201160;
constexpr int32_t kNoteRoundStart = 211040;
constexpr int32_t kNoteGameResult = 211080;
constexpr int32_t kNoteTableSnapshot = 211160;
constexpr int32_t kNotePlayerOffline = 211240;
constexpr int32_t kNoteBoardsReset = 211300;
constexpr int32_t kNoteSeatClock = 221165;
constexpr int32_t kNoteTurnClock = 221168;
constexpr int32_t kNoteCardsThrown = 221170;
constexpr int32_t kNotePlayerPassed = 223100;
constexpr int32_t kNoteGameMessage = 229500;
constexpr int32_t kNoteViewCardsAsked = 229550;
constexpr int32_t kNoteLookOnPermission = 229570;
constexpr int32_t kNoteSeatCards = 229580;
constexpr int32_t kNoteExchangeTickets = 400001;
constexpr int32_t kNoteExchangeAward = 400002;
constexpr int32_t kNoteQuickPhrase = 19840342;
constexpr int32_t kNoteSignInClaimed = 19840343;
constexpr int32_t kNoteSignInState = 19840344;

// ---- game messages inside 229500 ---------------------------------------------------------------
constexpr int32_t kMsgPlayerBack = 19840324;
constexpr int32_t kMsgAutoPlayOn = 19840329;
constexpr int32_t kMsgAutoPlayOff = 19840330;
constexpr int32_t kMsgSeatCards = 19840337;

// ---- requests ----------------------------------------------------------------------------------
constexpr int32_t kReqTableValues = 221070;
constexpr int32_t kReqThrowCards = 221080;
constexpr int32_t kReqPass = 223000;
constexpr int32_t kReqGameMessage = 229510;
constexpr int32_t kReqAskToViewCards = 229550;
constexpr int32_t kReqExchangeTickets = 400003;
// Ids above this are the card games' (their own time-out and success rule).
constexpr int32_t kCardGameRequestFloor = 220000;

// The answer of a card-game request that was not sent or not answered.
constexpr int kCardGameNoAnswer = 10100;
constexpr int kCardGameReplyDone = 10;

// ---- records -----------------------------------------------------------------------------------
constexpr int kThrowRecordSize = 320;
constexpr int kThrowRecordHead = 64;
constexpr int kThrowMaxCards = 64;
constexpr int kSeatCardsHead = 12;
constexpr int kSeatCardsRecordSize = kSeatCardsHead + 4 * kThrowMaxCards;
constexpr int kGameMessageHead = 20;
constexpr int kCardIds = 162;
constexpr int kCardGameSeats = 4;
