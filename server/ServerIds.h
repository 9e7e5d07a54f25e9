/*
 * Gives names to the numbers that travel between client and server, so both ends of an exchange
 * can refer to the same value. Requests, notifications, game messages and result codes are
 * separate sets, and one number may stand in two of them: 201210 is both the chat request and the
 * chat notification. A number is therefore clear only together with its direction and the field it
 * stands in. Game messages sit one level deeper, inside a 229510 request or a 229500 notification.
 * Changing a value on one side alone breaks the exchange.
 */
#pragma once
// The message ids and result codes that the game server shares with the client: requests
// (named after the client operation that sends them), notifications (named after the client
// handler that takes them) and the result codes the server answers with.

#include <cstdint>

namespace serverids {

// ---- requests --------------------------------------------------------------------------------
constexpr int32_t kCheckVersion = 201001;
// Constexpr constants at namespace scope have internal linkage, so many source files can include
// them without a clash at link time, and they can serve as case labels.
constexpr int32_t kSendKeepAlive = 201020;
constexpr int32_t kEnterGame = 200110;
constexpr int32_t kQuerySafeBox = 200040;
constexpr int32_t kTransferFromSafeBox = 200041;
constexpr int32_t kTransferToSafeBox = 200042;
constexpr int32_t kQuerySafeBoxProtection = 200043;
constexpr int32_t kSendLeave = 201120;
constexpr int32_t kRequestLeave = 201125;
constexpr int32_t kQueryGameInProgress = 201130;
constexpr int32_t kRequestTableStatus = 201140;
// The same number comes back as kOnPlayerStarted, so requests and notifications need separate
// dispatch.
constexpr int32_t kSendReady = 201160;
constexpr int32_t kSendMatchRoundAck = 201161;
constexpr int32_t kReportFailedNotification = 201162;
constexpr int32_t kCheckSilverCarryForStart = 201165;
// One letter apart from kSendTableValues, which is 221070; a mix-up of the two compiles without
// complaint.
constexpr int32_t kSendTableValue = 201180;
constexpr int32_t kCallPlayer = 201200;
constexpr int32_t kSendChat = 201210;
constexpr int32_t kSendChatText = 201211;
constexpr int32_t kRequestQuit = 201212;
constexpr int32_t kAnswerQuit = 201213;
constexpr int32_t kLoginMatch = 201220;
constexpr int32_t kSendMatchCheckIn = 201221;
constexpr int32_t kRequestPlayerInfo = 201230;
constexpr int32_t kSignUpMatch = 201231;
constexpr int32_t kWithdrawMatch = 201232;
constexpr int32_t kChangeTable = 201300;
constexpr int32_t kCheckSilverCarry = 201302;
constexpr int32_t kClaimSilverReward = 201303;
// The Ex form has a number of its own, 214001, so a case for this one does not cover it.
constexpr int32_t kClaimSubsidy = 214000;
constexpr int32_t kClaimSubsidyEx = 214001;
constexpr int32_t kRequestSubsidyConfig = 214010;
constexpr int32_t kSendLotteryRequest = 214102;
constexpr int32_t kSendLotteryRequestEx = 214104;
constexpr int32_t kClaimTaskAward = 214110;
constexpr int32_t kSendTableValues = 221070;
constexpr int32_t kThrowCards = 221080;
constexpr int32_t kPass = 223000;
// Carries one of the kMsg numbers below, so a handler must read the inner number to know what is
// asked. The notification that carries them is 229500, not this number.
constexpr int32_t kSendGameMessageRequest = 229510;
// This number is shared with kOnViewCardsAsked, whereas the look-on permission goes out as 229560
// and is notified as 229570.
constexpr int32_t kAskToViewCards = 229550;
constexpr int32_t kSetLookOnPermission = 229560;
constexpr int32_t kRequestExchangeTickets = 400003;
// Sent through the request path itself when the start countdown ran out; wants no reply.
constexpr int32_t kCountdownOver = 19840341;

// ---- notifications ---------------------------------------------------------------------------
constexpr int32_t kOnServerText = 60031;
// The five notifications from here to kOnPlayerStarted repeat the numbers of kCallPlayer,
// kSendChat, kRequestQuit, kAnswerQuit and kSendReady.
constexpr int32_t kOnPlayerCalled = 201200;
constexpr int32_t kOnChatMessage = 201210;
constexpr int32_t kOnQuitRequest = 201212;
constexpr int32_t kOnQuitAnswer = 201213;
constexpr int32_t kOnPlayerStarted = 201160;
constexpr int32_t kOnGameEndedByLeave = 211000;
constexpr int32_t kOnPlayerLeftSeat = 211010;
constexpr int32_t kOnPlayerSeated = 211011;
constexpr int32_t kOnRoundStart = 211040;
constexpr int32_t kOnGameResult = 211080;
constexpr int32_t kOnTableSnapshot = 211160;
constexpr int32_t kOnTableChat = 211200;
constexpr int32_t kOnSeatSilver = 211600;
// 211600's kinds, as the side bar's safe-box notice words them.
constexpr int32_t kSilverTaken = 1;
// 1 and 2 are values carried by 211600, not message ids, and must not be dispatched like the ids
// around them.
constexpr int32_t kSilverDeposited = 2;
constexpr int32_t kOnPlayerOffline = 211240;
constexpr int32_t kOnMatchChairs = 211150;
constexpr int32_t kOnMatchRankList = 211170;
constexpr int32_t kOnMatchEnded = 211190;
constexpr int32_t kOnMatchResult = 211191;
constexpr int32_t kOnMatchBegun = 211199;
constexpr int32_t kOnMatchTablesLeft = 211220;
constexpr int32_t kOnMatchOver = 211410;
constexpr int32_t kOnMatchCancelled = 211201;
// Success and failure have separate ids, and the two operations interleave: 211203 and 211205
// belong to signing up, 211204 and 211206 to withdrawing.
constexpr int32_t kOnSignUpSucceeded = 211203;
constexpr int32_t kOnWithdrawn = 211204;
constexpr int32_t kOnSignUpFailed = 211205;
constexpr int32_t kOnWithdrawFailed = 211206;
constexpr int32_t kOnMatchSignUpCount = 211242;
constexpr int32_t kOnCardsThrown = 221170;
constexpr int32_t kOnPlayerPassed = 223100;
constexpr int32_t kOnGameMessage = 229500;
constexpr int32_t kOnViewCardsAsked = 229550;
constexpr int32_t kOnLookOnPermission = 229570;
constexpr int32_t kOnSeatCards = 229580;
constexpr int32_t kOnExchangeTickets = 400001;
constexpr int32_t kOnExchangeAward = 400002;
constexpr int32_t kOnSignInClaimed = 19840343;
constexpr int32_t kOnSignInState = 19840344;

// ---- game messages (inside 229510 and 229500) ------------------------------------------------
constexpr int32_t kMsgSeatBack = 19840324;       // data: chair
constexpr int32_t kMsgStillHere = 19840325;      // no data
constexpr int32_t kMsgAutoPlayOn = 19840329;     // data: chair
constexpr int32_t kMsgAutoPlayOff = 19840330;    // data: chair
constexpr int32_t kMsgShowSeatCards = 19840337;  // data: {int, chair, count, ids}
// Equal to kOnSignInClaimed; one is the inner number of a game message, the other a notification
// id of its own.
constexpr int32_t kMsgSignInClaim = 19840343;    // data: chair

// ---- result codes ----------------------------------------------------------------------------
constexpr int32_t kCodeDone = 10;
constexpr int32_t kCodeNoObject = 1000;
constexpr int32_t kCodeNoProtection = 60000;  // the protection query: no password set
constexpr int32_t kCodeFailed = 1010;
constexpr int32_t kCodeBadArgument = 1011;
constexpr int32_t kCodeWrongPassword = 1020;
constexpr int32_t kCodeUnsupported = 10000;
// Equal to kOnServerText, so the same number can arrive as a reply's code or as a notification.
constexpr int32_t kCodeServerText = 60031;
constexpr int32_t kCodeSafeBoxShort = 60005;
constexpr int32_t kCodeProtectionLocked = 60029;
constexpr int32_t kCodeDailyLimit = 60086;
constexpr int32_t kCodeGiftGamesLeft = 60070;
constexpr int32_t kCodeGiftKeep = 60092;
constexpr int32_t kCodeMonthlyLimit = 60095;
constexpr int32_t kCodeSilverRoomLimit = 229604;
constexpr int32_t kCodeSilverRoomMinimum = 229603;
constexpr int32_t kCodeTransferReady = 229600;
constexpr int32_t kCodeTransferPlaying = 229601;
constexpr int32_t kCodeOnlookNotReady = 210010;
constexpr int32_t kCodeGameInProgress = 210030;
constexpr int32_t kCodeLeaveRandomWait = 210085;
constexpr int32_t kCodeLeaveRefused = 210086;
constexpr int32_t kCodeResultPending = 210087;
constexpr int32_t kCodeEntered = 210200;
constexpr int32_t kCodeReentered = 210210;
constexpr int32_t kCodeOnlooking = 210220;
constexpr int32_t kCodeMatchEntered = 210500;
// 210521 lies outside the range 210531 to 210540 that LoadServerConfig accepts for match login
// replies, so the ini cannot ask for it. The next two codes, 210536 and 210540, lie inside.
constexpr int32_t kCodeMatchNotSignedUp = 210521;
constexpr int32_t kCodeMatchCancelled = 210536;
constexpr int32_t kCodeMatchLate = 210540;
// One past the end of that range, so an ini entry with this code is dropped as well.
constexpr int32_t kCodeCarryTooLittle = 210541;
constexpr int32_t kCodeCarryTooMuch = 210542;
constexpr int32_t kCodeChangeTooOften = 210550;
constexpr int32_t kCodeRewardFailed = 10100;

}  // namespace serverids
