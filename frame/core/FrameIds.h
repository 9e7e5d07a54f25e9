#pragma once
// The frame's ids, one table: server requests and notifications (six digits), reply codes,
// window and thread messages, the hall's messages and WM_COPYDATA types, and the frame's
// engine events (8000xxxx). The engine's own ids are in engine/core/LmIds.h; the card game and
// the game keep theirs in their own headers the same way.
//
// Index: requests - reply codes - notifications - window and thread messages - hall - events.

#include <cstdint>

// ---- requests (client -> game server) --------------------------------------------------------
constexpr int32_t kReqEnterGame = 200110;
constexpr int32_t kReqQuerySafeBox = 200040;
constexpr int32_t kReqTransferFromSafeBox = 200041;
constexpr int32_t kReqTransferToSafeBox = 200042;
constexpr int32_t kReqQuerySafeBoxProtection = 200043;
constexpr int32_t kReqCheckVersion = 201001;
constexpr int32_t kReqKeepAlive = 201020;
constexpr int32_t kReqLeave = 201120;
constexpr int32_t kReqRequestLeave = 201125;
constexpr int32_t kReqQueryGameInProgress = 201130;
constexpr int32_t kReqTableStatus = 201140;
constexpr int32_t kReqReady = 201160;
constexpr int32_t kReqMatchRoundAck = 201161;
constexpr int32_t kReqFailedNotification = 201162;
constexpr int32_t kReqCheckSilverCarryForStart = 201165;
constexpr int32_t kReqTableValue = 201180;
constexpr int32_t kReqCallPlayer = 201200;
constexpr int32_t kReqChat = 201210;
constexpr int32_t kReqChatText = 201211;
constexpr int32_t kReqQuit = 201212;
constexpr int32_t kReqAnswerQuit = 201213;
constexpr int32_t kReqLoginMatch = 201220;
constexpr int32_t kReqMatchCheckIn = 201221;
constexpr int32_t kReqPlayerInfo = 201230;
constexpr int32_t kReqSignUpMatch = 201231;
constexpr int32_t kReqWithdrawMatch = 201232;
constexpr int32_t kReqChangeTable = 201300;
constexpr int32_t kReqCheckSilverCarry = 201302;
constexpr int32_t kReqClaimSilverReward = 201303;
constexpr int32_t kReqClaimSubsidy = 214000;
constexpr int32_t kReqClaimSubsidyEx = 214001;
constexpr int32_t kReqSubsidyConfig = 214010;
constexpr int32_t kReqLottery = 214102;
constexpr int32_t kReqLotteryEx = 214104;
constexpr int32_t kReqTaskAward = 214110;
constexpr int32_t kReqLookOnPermission = 229560;

// ---- reply codes -----------------------------------------------------------------------------
constexpr int32_t kResultDone = 10;
constexpr int32_t kResultTimeout = 1030;
constexpr int32_t kResultDisconnected = 1031;
constexpr int32_t kResultServerText = 60031;
constexpr int32_t kReplyGameFlags = 210030;
constexpr int32_t kReplyEntered = 210200;
constexpr int32_t kReplyEnteredDuringGame = 210210;
constexpr int32_t kReplyEnteredDuringGameAlt = 210220;
constexpr int32_t kReplyLoginAccepted = 210500;
constexpr int32_t kReplyLoginNotSignedUp = 210521;
constexpr int32_t kReplyLoginRefused = 210530;
constexpr int32_t kReplyLoginWashedOut = 210531;
constexpr int32_t kReplyLoginMatchStarted = 210533;
constexpr int32_t kReplyLoginMatchEnded = 210534;
constexpr int32_t kReplyLoginSystemCancelled = 210536;
constexpr int32_t kReplyLoginSelfCancelled = 210537;
constexpr int32_t kReplyLoginAwaitingCheck = 210538;
constexpr int32_t kReplyLoginRejected = 210539;
constexpr int32_t kReplyLoginTooLate = 210540;
constexpr int32_t kReplyTooLittleSilver = 210541;
constexpr int32_t kReplyTooMuchSilver = 210542;
constexpr int32_t kReplyChangeTableRefused = 210550;
constexpr int32_t kReplyLeaveRandomWait = 210085;
constexpr int32_t kReplyLeaveRefused = 210086;
constexpr int32_t kReplyResultPending = 210087;
constexpr int32_t kReplyBadProtection = 1011;
constexpr int32_t kReplySafeBoxShort = 60005;
constexpr int32_t kReplyProtectionLockedOut = 60029;
constexpr int32_t kReplyNoSilverHere = 60042;
constexpr int32_t kReplyGiftGames = 60070;
constexpr int32_t kReplyGiftMinutes = 60071;
constexpr int32_t kReplyDailyLimit = 60086;
constexpr int32_t kReplyGiftKeepSilver = 60092;
constexpr int32_t kReplyMonthlyLimit = 60095;
constexpr int32_t kReplyRewardFailed = 10100;
constexpr int32_t kReplyTransferWhenReady = 229600;
constexpr int32_t kReplyTransferWhenPlaying = 229601;
constexpr int32_t kReplySilverBelowRoom = 229603;
constexpr int32_t kReplySilverAboveRoom = 229604;

// ---- notifications (game server -> client) ---------------------------------------------------
constexpr int32_t kNoteServerText = 60031;
constexpr int32_t kNotePlayerCalled = 201200;
constexpr int32_t kNoteChatMessage = 201210;
constexpr int32_t kNoteQuitRequest = 201212;
constexpr int32_t kNoteQuitAnswer = 201213;
constexpr int32_t kNoteServerMessageBox = 210530;
constexpr int32_t kNoteGameEndedByLeave = 211000;
constexpr int32_t kNotePlayerLeftSeat = 211010;
constexpr int32_t kNotePlayerSeated = 211011;
constexpr int32_t kNoteOnlookerLeft = 211020;
constexpr int32_t kNoteHallMessage = 211025;
constexpr int32_t kNoteTablePlayers = 211028;
constexpr int32_t kNotePlayersInfoUpdate = 211030;
constexpr int32_t kNoteGameEndedNoSilver = 211110;
constexpr int32_t kNoteGameEndedUnseated = 211120;
constexpr int32_t kNoteGameEndedNoScore = 211130;
constexpr int32_t kNoteGameEndedScoreTooHigh = 211132;
constexpr int32_t kNoteGameEndedPlayerRoundLimit = 211134;
constexpr int32_t kNoteGameEndedTableRoundLimit = 211136;
constexpr int32_t kNoteOutsideOpenHours = 211137;
constexpr int32_t kNoteGameEndedWithText = 211138;
constexpr int32_t kNoteMatchChairs = 211150;
constexpr int32_t kNoteMatchRankList = 211170;
constexpr int32_t kNoteMatchEnded = 211190;
constexpr int32_t kNoteMatchResult = 211191;
constexpr int32_t kNoteMatchBegun = 211199;
constexpr int32_t kNoteTableChat = 211200;
constexpr int32_t kNoteMatchCancelled = 211201;
constexpr int32_t kNoteMatchNotice211202 = 211202;
constexpr int32_t kNoteSignUpSucceeded = 211203;
constexpr int32_t kNoteWithdrawn = 211204;
constexpr int32_t kNoteSignUpFailed = 211205;
constexpr int32_t kNoteWithdrawFailed = 211206;
constexpr int32_t kNoteEliminationFull = 211210;
constexpr int32_t kNoteMatchTablesLeft = 211220;
constexpr int32_t kNoteRoundTimeout = 211230;
constexpr int32_t kNoteMatchPlayerDetails = 211241;
constexpr int32_t kNoteMatchListUpdate = 211242;
constexpr int32_t kNoteMatchBoardText = 211243;
constexpr int32_t kNoteRoomNotice = 211400;
constexpr int32_t kNoteMatchOver = 211410;
constexpr int32_t kNotePlayerStatus = 211430;
constexpr int32_t kNotePlayerBadge = 211440;
constexpr int32_t kNoteSeatResult = 211510;
constexpr int32_t kNoteSeatSilver = 211600;
constexpr int32_t kNoteSeatScore = 211601;
constexpr int32_t kNoteTableListUpdate = 211700;
constexpr int32_t kNoteIdleWarning = 211800;
constexpr int32_t kNoteAmuletUsed = 211900;
constexpr int32_t kNoteSeatNames = 211910;
constexpr int32_t kNoteTableViewText = 211920;
constexpr int32_t kNoteWealth = 211930;
constexpr int32_t kNoteWealthEx = 211931;
constexpr int32_t kNoteLotteryState = 214100;
constexpr int32_t kNoteLotteryStateEx = 214101;
constexpr int32_t kNoteLotteryDraw = 214102;
constexpr int32_t kNoteLotteryBroadcast = 214103;
constexpr int32_t kNoteTaskAwardFailed = 214110;

// ---- window and thread messages --------------------------------------------------------------
constexpr uint32_t kMsgServerNotify = 2025;         // WM_USER + 1001: a relayed network message
constexpr uint32_t kMsgCommSetRelayWindow = 34125;  // to the communication thread: main window
constexpr uint32_t kMsgCommQuit = 34126;            // to the communication thread: end
constexpr uint32_t kMsgCommWaitNotice = 34128;      // wParam heap text or 0, lParam seconds
constexpr uint32_t kMsgStartTable = 34225;          // the main window starts the scene
constexpr uint32_t kMsgWebLink = 34233;             // wParam a CWebLinkHandler, deleted by the receiver
constexpr uint32_t kMsgSetSkin = 34228;             // wParam heap copy of the skin ini path
constexpr uint32_t kMsgChatText = 34229;            // wParam a text for the chat panel
constexpr uint32_t kMsgNoticeFileReady = 34327;     // wParam the download record
constexpr uint32_t kMsgBrowserOpened = 34328;       // wParam the browser thread's record

// ---- hall: posted messages and WM_COPYDATA types ---------------------------------------------
constexpr uint32_t kHallMsgGameWindow = 37125;    // main window, table number
constexpr uint32_t kHallMsgNotification = 37127;  // main window, first word of 211025
constexpr uint32_t kHallMsgShowPlayer = 37128;    // main window, user id
constexpr uint32_t kHallMsgSignRequest = 37132;   // wait dialog, request token
constexpr uint32_t kHallMsgMatchWindow = 37144;   // main window, own user id
constexpr uint32_t kHallFrameMsgA = 34543;        // to "GameHallFrame"
constexpr uint32_t kHallFrameMsgB = 34544;        // to "GameHallFrame"
constexpr uint32_t kHallSendTimeoutMs = 5000;

constexpr int32_t kHallDataEnter = 1;         // hall -> main window, enciphered
constexpr int32_t kHallDataState = 2;         // client -> hall, plain HallStateReport
constexpr int32_t kHallDataOnlooker = 4;      // hall -> main window, a GamePlayerRecord
constexpr int32_t kHallDataStateLost = 5;     // client -> hall, plain, after a lost game
constexpr int32_t kHallDataPlayerLeft = 6;    // hall -> main window, HallPlayerLeft
constexpr int32_t kHallDataShowPlayer = 7;    // hall -> main window, a GamePlayerRecord
constexpr int32_t kHallDataPageRequest = 11;  // client -> hall, HallPageRequest
constexpr int32_t kHallDataIgnored = 13;      // hall -> main window, deciphered and ignored
constexpr int32_t kHallDataSignReply = 14;    // hall -> wait dialog, HallSignReply
constexpr int32_t kHallDataRoomChange = 15;   // client -> hall, HallRoomChange

// ---- frame engine events (8000xxxx) ----------------------------------------------------------
constexpr int32_t kFrEvRearrangeTable = 80000003;  // to "MainGame": arrange the table again
constexpr int32_t kFrEvUserEntered = 80000014;
constexpr int32_t kFrEvUserEnteredLookOn = 80000015;
constexpr int32_t kFrEvUserLeft = 80000016;
constexpr int32_t kFrEvUserLeftLookOn = 80000017;
constexpr int32_t kFrEvRandomTable = 80000018;
constexpr int32_t kFrEvPlayersChanged = 80000019;
constexpr int32_t kFrEvTableChanged = 80000020;
constexpr int32_t kFrEvSeatSilver = 80000021;
constexpr int32_t kFrEvRankListChanged = 80000022;  // side bar and "MainGame": match lists
constexpr int32_t kFrEvMatchListRefresh = 80000026;
constexpr int32_t kFrEvRefreshAdvertBar = 80000054;  // to "AdvertBar"
constexpr int32_t kFrEvRefreshUserList = 80000055;   // to "UserListBar"
constexpr int32_t kFrEvClearLookOnMap = 80000056;    // to "UserListBar"
constexpr int32_t kFrEvAddChatText = 80000057;       // to "SubSystem", p1 the markup text
constexpr int32_t kFrEvSeatNames = 80000062;
constexpr int32_t kFrEvTableViewText = 80000063;
constexpr int32_t kFrEvPlayerStatus = 80000064;
constexpr int32_t kFrEvLotteryState = 80000066;
constexpr int32_t kFrEvLotteryStateEx = 80000067;
constexpr int32_t kFrEvLotteryDraw = 80000068;
constexpr int32_t kFrEvLotteryBroadcast = 80000069;
constexpr int32_t kFrEvServerText = 80000070;
constexpr int32_t kFrEvTaskAwardFailed = 80000071;
constexpr int32_t kFrEvNoticeText = 80000072;    // to "SubSystem", p1 the downloaded text
constexpr int32_t kFrEvQuickDeposit = 80000082;  // to "InputBar", p1 the amount
constexpr int32_t kFrEvForceQuit = 80000090;     // to the scene
constexpr int32_t kFrEvCloseWindow = 80000091;   // to the scene
constexpr int32_t kFrEvWealthChange = 80000104;  // to "SubSystem", p1 the body
// Sent by the notification handlers.
constexpr int32_t kFrEvSignUpCount = 80000028;    // "MainGame", side bar: p1 the count (a value)
constexpr int32_t kFrEvPlayerChat = 80000058;     // side bar: p1 the 201210 body
constexpr int32_t kFrEvChatEcho = 80000059;       // side bar: p1 the 211200 body
constexpr int32_t kFrEvRoomNoticeUrl = 80000060;  // side bar: p1 a LmAllocEventBlock text it frees
constexpr int32_t kFrEvAmuletUsed = 80000061;     // side bar, "MainGame": p1 the body
constexpr int32_t kFrEvPlayerBadge = 80000065;    // "MainGame", side bar: p1 the body
