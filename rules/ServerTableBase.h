#pragma once
// CServerTableBase: the table logic of the game server. One object models one table of up to
// eight chairs: its users (seated and looking on), teams, the turn clock, the game's state, the
// start checks, the settlement with its fees, the escape settlement, the robots and the records
// that describe the table and the result of a game. CCardLogic derives from it.
//
// Index: construction | virtual operations (in slot order) | non-virtual operations |
//        driver's setters | accessors | fields
//
// Results follow the table logic's rule: 1 or 0, -1 when no user or seat was found; the start
// checks answer 1 or a negative code. Seat arguments are checked (IsValidChair) wherever an
// array is indexed by them; a bad seat answers 0, -1 or null and changes nothing.
//
// Clock: "now" is the table's tick source (host::GetTickCount unless a test injects one),
// 32-bit milliseconds compared with unsigned differences so the wrap after 49.7 days is safe.
//
// Randomness: every draw the table makes (first seats, robots, and the shuffle of the derived
// rules engine) comes from the table's own generator (std::mt19937, seeded once from a random
// device, or by SeedTableGenerator). The member RandomBelow hides the free function of the
// same name inside the class chain on purpose.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/OrderedMap.h"
#include "host/Sync.h"
#include "rules/TableRecords.h"
#include "rules/TableUser.h"
#include "rules/TableUtil.h"

// Table option bits (constructor argument 5).
constexpr uint32_t kTableOptSkipSilverCheck = 0x400000;
constexpr uint32_t kTableOptRightsOrOption = 0x1000000;
constexpr uint32_t kTableOptBigWin = 0x2000000;
constexpr uint32_t kTableOptCapLossAtOwnSilver = 0x4000000;

// State bits.
constexpr uint32_t kTableStatePlaying = 0x1;
constexpr uint32_t kTableStateWaiting = 0x2;
constexpr uint32_t kTableStateBit12 = 0x1000;

// Seat status bits.
constexpr uint32_t kSeatInGame = 0x1;
constexpr uint32_t kSeatReady = 0x2;
constexpr uint32_t kSeatTimedOut8 = 0x8;
constexpr uint32_t kSeatStatus10 = 0x10;
constexpr uint32_t kSeatTimedOut20 = 0x20;

// Start check results.
constexpr int kStartOk = 1;
constexpr int kStartSeatMissing = -10010;
constexpr int kStartSilverLow = -10001;
constexpr int kStartScoreLow = -10100;
constexpr int kStartScoreHigh = -10200;
constexpr int kStartGamesCounter = -10300;
constexpr int kStartTableGames = -10400;

constexpr int kDefaultKickTime = 120;

// The server settings file of the kick time: "<first four bytes of the executable's name>svr.ini"
// in the executable's folder (the host data folder); empty when no name is known.
std::string GetSvrIniPath();

class CServerTableBase {
public:
    using UserMap = host::OrderedMap<uint32_t, TableUser*>;
    using TickSource = std::function<uint32_t()>;

    // The fourteen game parameters stored by the start checks.
    struct GameParameters {
        int32_t stakeBase;
        int32_t minimumSilver;
        int32_t feePer100;
        int32_t escapePenaltyCap;
        int32_t escapeFeePercent;
        int32_t bigWinThreshold;
        int32_t settleMode;
        int32_t fixedFee;
        int32_t stakeCap;
        int32_t playedTimeCap;
        int32_t minimumScore;
        int32_t maximumScore;
        int32_t feeRate;
        int32_t feeThreshold;
    };

    // ---- construction ----------------------------------------------------------------------
    // Table number, room value, level scale, chair count (1..8; other counts are taken as 1 or
    // 8), table options, extra argument, and a seventh word that this class ignores.
    CServerTableBase(int tableNo, int roomValue, int levelScale, int chairCount, uint32_t options,
                     int extraArgument, int seventhArgument);
    CServerTableBase(const CServerTableBase&) = delete;
    CServerTableBase& operator=(const CServerTableBase&) = delete;

    // ---- virtual operations, in slot order ------------------------------------------------
    virtual ~CServerTableBase();
    virtual void SetTableSettings(const TableSettings* settings);
    virtual void ClearTableSettings();
    virtual int HasTableSettings();
    virtual void Initialize();
    virtual void ResetRound(int full);
    virtual void ClearSeat(int seat);
    virtual void ResetGameState();
    virtual void ResetAll();
    // Count of users, or -1 when the table is full or the user's seat is taken (or invalid).
    virtual int AddSeatedUser(TableUser* user);
    virtual int RemoveSeatedUser(uint32_t userId, int destroy);
    virtual void RemoveLookerOn(uint32_t userId, int chair);
    virtual void RemoveUser(uint32_t userId, int destroy);
    virtual int IsSeatedUser(uint32_t userId);
    virtual int IsLookerOn(uint32_t userId);
    virtual int IsTableFull();
    virtual int IsTableEmpty();
    virtual int IsFullAndEnabled();
    virtual int IsValidChair(int seat);
    virtual int GetUserCount();
    virtual TableUser* FindSeatedUser(uint32_t userId);
    virtual TableUser* FindLookerOn(uint32_t userId);
    virtual void DealCards();
    virtual int AfterDealCards();
    virtual void OnStartPrepare();
    virtual void OnStartPrepareSeats();
    virtual int CheckStartConditions(int* outSeat, int stakeBase, int minimumSilver, int feePer100,
                                     int escapePenaltyCap, int escapeFeePercent, int bigWinThreshold,
                                     int settleMode, int fixedFee, int stakeCap, int playedTimeCap,
                                     int baseSilverArgument, int minimumScore, int maximumScore,
                                     int gamesCounterLimit, int tableGamesLimit, int readyMinimum,
                                     int feeRate, int feeThreshold);
    // record: the driver's state record of length bytes (words read only when present).
    virtual int ResumeGame(const void* record, int length);
    virtual int GetTableInfoSize();
    // Zero-fills size bytes of out and writes the base table information; 0 (nothing written)
    // when out is null or size is below the base's 88 bytes.
    virtual int GetTableInfo(void* out, int size);
    virtual int GetTableSnapshotSize();
    virtual int BuildTableSnapshot(void* out, int size, int viewer, int lookerOn);
    virtual int GetStartInfoSize();
    virtual int BuildStartInfo(void* out, int size, int seat, int given);
    virtual int GetGameResultSize();
    // context: the result's byte size as the driver passes it; the base does not read it.
    virtual int SettleGame(GameResultBase* result, int context, int seat);
    virtual int GetResultFlags(GameResultBase* result, int context);
    virtual int GetExtraResultFlags(GameResultBase* result, int context);
    virtual int IsIdle();
    virtual int CountTeams();
    virtual int GetTeamSize(int team);
    virtual int CountSeatsOutsideTeam(int team);
    virtual int FindPrevSeatInTeam(int seat, int team);
    virtual int FindPrevSeatOutsideTeam(int seat, int team);
    virtual void ResetTeams();
    virtual int OnResume(const void* record, int length);
    virtual int IsSameSeat(int a, int b);
    virtual int LatchFirstGame();
    virtual int GetFirstGameLatch(const void* record, int length);
    virtual int GetCurrentSeat();
    virtual int StartTurn(int seat, int seconds);
    virtual int SetCurrentSeat(int seat);
    virtual uint32_t TouchActivity();
    virtual int GetPrevSeat(int seat);
    virtual int GetNextSeat(int seat);
    virtual int BeginTurns();
    virtual int ChooseFirstSeat();
    virtual int ChooseFirstSeatFrom(const void* record, int length);
    virtual int32_t GetStateWord0(const void* record, int length);
    virtual int32_t GetStateWord1(const void* record, int length);
    virtual uint32_t AddStateBits(uint32_t bits);
    virtual uint32_t RemoveStateBits(uint32_t bits);
    virtual uint32_t SetStateBits(uint32_t bits);
    virtual uint32_t SetPlaying();
    virtual uint32_t StampState();
    virtual uint32_t SetStateBit12();
    virtual uint32_t ClearStateBit12();
    // out: the result's per-chair words at 56.
    virtual int ComputeScores(GameResultBase* result, int context, int seat, int32_t* out);
    virtual int IsFirstSeatSide(GameResultBase* result, int context, int seat);
    virtual int CheckHookA();
    virtual int CheckHookB();
    virtual int SetEndCode(int word, int flag);
    virtual int SetEndCodeFixed(int word);
    virtual int GetSettingsWord();
    virtual int32_t ComputeBaseSilver(int32_t value);
    virtual int32_t ComputeStake(int32_t base);
    virtual int GetLevel(int32_t value, int32_t scale);
    virtual int UpdateLevels(const int32_t* scores, const int32_t* changes, int32_t* levels);
    virtual int32_t BaseSilverFromScores(const int32_t* scores, int32_t roomValue);
    virtual int32_t StakeFactor(const int32_t* silvers, int32_t roomValue);
    virtual void FillLevelTitles(GameResultBase* result, int context, const LevelNameMap* names);
    virtual void StoreStakeValue(GameResultBase* result, int context, int word);
    virtual int32_t SumSeats(const int32_t* values);
    virtual int32_t CapLosses(const int32_t* silvers, int32_t* changes);
    virtual int32_t CollectFee(int32_t* changes, int32_t* fees);
    virtual int32_t CollectFeeFromSilver(const int32_t* silvers, int32_t* after, int32_t* changes,
                                         int32_t* fees);
    virtual int GetFeeCapPer100();
    virtual int CheckBalance(int32_t* changes, int32_t* fees, int32_t collected);
    virtual void ApplyResultToUsers(GameResultBase* result, int context);
    virtual void DiscardResultChanges(GameResultBase* result, int context);
    // Rows for the chairs with a user, in chair order; returns their number.
    virtual int BuildResultRows(GameResultBase* result, int context, PlayerResultRow* rows);
    virtual int GetPlayedTime(int32_t* seconds, int32_t* minutes);
    virtual int ComputeChanges(GameResultBase* result, int context, int32_t* scoreChanges,
                               int32_t* silverChanges);
    virtual int ApplyRobotCushion(GameResultBase* result, int context, int32_t* scoreChanges,
                                  int32_t* silverChanges);
    virtual void CopySeatValues(GameResultBase* result, int context);
    virtual int IsPlaying(int word1, int word2);
    virtual int IsRecentlySeated(int seat, int seconds);
    virtual int GetSeatToAct(int seat, int seconds);
    virtual int CompareSeats(int a, int b, int value);
    virtual int Negate(int value);
    virtual int32_t ComputeEscapePenalty(int seat, int32_t units, int32_t* fee);
    virtual int32_t ShareOfPayment(int payee, int payer, int32_t total);
    virtual int AllOthersExcused(int seat);
    virtual int BuildSeatList(SeatList* out, const LevelNameMap* names);
    virtual int TestRightsOrOption();
    virtual int TestRightsNotAll4();
    virtual int IsBigWin(GameResultBase* result, int context);
    virtual int TestRightsAny400();
    virtual int TestRightsAny80000();
    virtual int TestRightsAny200();
    virtual int IsWaiting();
    virtual int IsStateStale();
    virtual int TestOptionsAny1();
    virtual int HasUsers();
    virtual int IsTurnOver();
    virtual int IsStalled();
    virtual int TestSeatStatus28(int seat);
    virtual int TestSeatStatus10(int seat);
    virtual int IsSeatTimedOut(int seat);
    virtual int CountSeatTimeout(int seat);
    virtual int TestOptionsAny1B();
    virtual int HasNoGamesPlayed();
    virtual int CheckHookC();
    virtual int FinishGame(GameResultBase* result, int context, int seat, int discard,
                           const LevelNameMap* names);
    // rows: room for the chair count's rows.
    virtual int BuildGameRecord(GameResultBase* result, int context, int ignored, int recordValue,
                                GameRecordHeader* header, PlayerResultRow* rows);
    virtual int AddPlayedMinutes(const PlayerResultRow* rows);
    virtual int ApplyPendingResult(const GameRecord* record, const LevelNameMap* names);
    virtual int32_t GetUserExtraWord(uint32_t userId);
    virtual int IsGameYoungerThan(int seconds);
    virtual int SetSeatReady(int seat);
    virtual int IsCountdownEnabled();
    virtual int IsCountdownRunning();
    virtual int StartCountdown(int start, int seconds);
    virtual int GetCountdownSeconds();
    virtual int CountSeatedUsers();
    virtual int GetCountdownRemaining(uint32_t now);
    virtual int ResetCountdown();
    virtual int MarkAwayUsers();
    virtual int GetEscapePenalty(int seat, int32_t* word, int32_t* scoreChange, int32_t* silverChange);
    virtual int SettleEscape(EscapeRecord* record, int word, int seat, int discard,
                             const LevelNameMap* names);
    virtual int BuildEscapeRecord(const EscapeRecord* escape, int ignored1, int ignored2, int seat,
                                  int recordValue, GameRecordHeader* header, PlayerResultRow* row);
    virtual int AddEscapeMinutes(const PlayerResultRow* row);
    // As BuildGameRecord / BuildResultRows over the active users only.
    virtual int BuildActiveGameRecord(GameResultBase* result, int context, int ignored, int recordValue,
                                      GameRecordHeader* header, PlayerResultRow* rows);
    virtual int BuildActiveResultRows(GameResultBase* result, int context, PlayerResultRow* rows);
    virtual void MarkAbsentSeats(GameResultBase* result, int context);
    virtual int CapLoss(int32_t silver, int32_t* change);
    virtual int32_t CollectFeeOne(int32_t silver, int32_t* change, int32_t* fee);
    virtual int32_t CollectFeeFromSilverOne(int32_t silver, int32_t* after, int32_t ignored, int32_t* fee);
    virtual int CheckBalanceOne(int32_t* change, int32_t* fee);
    virtual int TestOptionsAny40();
    virtual int TestOptionsAny2();
    virtual int TestOptionsAny1000();
    virtual int CheckHookD();
    virtual void SnapshotSeats(int includeAway);
    virtual void SnapshotSeat(int includeAway, int seat);
    virtual int IsRobotCushionEnabled();
    virtual int CushionRobotLosses(GameResultBase* result, int context, int32_t* scoreChanges);
    virtual int32_t CushionRobotLoss(int32_t loss);
    virtual void GetRobotCushionTable(int32_t* chance, int32_t* weights, int32_t* reductions, int count);
    virtual int ListRobotCushions(uint32_t* userIds, int32_t* amounts);
    virtual void FillRobots(int viewer, TableUserBlock* block);
    virtual int MakeRobot(int viewer, TableUserInfo* info);
    virtual void MakeRobotFor(int viewer, TableUserInfo* info);
    virtual void RememberRobots(int viewer, const TableUserBlock* block);
    virtual void RememberRobotNames(const TableUserBlock* block);
    virtual int ReadKickTime();
    virtual std::string GetSeatName(int seat);
    virtual int32_t GetGuardedWord();
    virtual int CountActiveUsers();
    virtual int IsSeatActive(int seat);

    // ---- non-virtual operations ------------------------------------------------------------
    void SetGuardedWord(int32_t value);
    void HandOverOwner(TableUser* user, int destroy);

    // The table's generator (the derived shuffle draws from it) and its draw below n.
    std::mt19937& TableGenerator() { return m_generator; }
    void SeedTableGenerator(uint32_t seed) { m_generator.seed(seed); }
    int RandomBelow(int n);

    // The tick count the table reads as "now".
    uint32_t Now() const;
    // Replaces the tick source (tests); an empty function restores host::GetTickCount.
    void SetTickSource(TickSource source) { m_tickSource = std::move(source); }

    // ---- driver's setters (the program that drives the table owns these words) -----------
    void SetRightsWord(int seat, uint32_t bits);
    void SetOptionWord(int seat, uint32_t bits);
    void SetSeatTick(int seat, uint32_t tick);
    void SetExcused(int seat, int32_t value);
    void SetAnswer(int seat, int other, int32_t value);
    void SetSeatStatus(int seat, uint32_t bits);
    void SetRecentSeatWatch(int32_t value) { m_recentSeatWatch = value; }
    void SetRecordFlag(int32_t value) { m_recordFlag = value; }
    // A GameResultBase-compatible copy of data (size bytes, at least 432) and the value for
    // StoreStakeValue; false (nothing held) for a smaller or null buffer.
    bool SetPendingResult(const void* data, int size, int32_t value);
    // Enters a looker-on: the user map (looker-on flag set) and the chair's looker-on map.
    bool AddLookerOn(TableUser* user, int chair);

    // ---- accessors -------------------------------------------------------------------------
    int TableNo() const { return m_tableNo; }
    int RoomValue() const { return m_roomValue; }
    int LevelScale() const { return m_levelScale; }
    int ChairCount() const { return m_chairCount; }
    uint32_t TableOptions() const { return m_tableOptions; }
    uint32_t State() const { return m_state; }
    int GamesPlayed() const { return m_gamesPlayed; }
    int FirstSeat() const { return m_firstSeat; }
    int32_t BaseSilver() const { return m_baseSilver; }
    int32_t Stake() const { return m_stake; }
    int EndCode() const { return m_endCode; }
    int Team(int seat) const;
    uint32_t SeatStatus(int seat) const;
    uint32_t RightsWord(int seat) const;
    uint32_t OptionWord(int seat) const;
    TableUser* SeatUser(int seat) const;
    const char* GameId() const { return m_gameId; }
    const GameParameters& Parameters() const { return m_params; }
    uint32_t OwnerId() const { return m_ownerId; }
    bool OwnerChanged() const { return m_ownerChanged != 0; }
    uint32_t TurnTimeout() const { return m_turnTimeout; }
    uint32_t TurnTimeUsed(int seat) const;
    uint32_t ResetTick() const { return m_resetTick; }
    int32_t GameStartTime() const { return m_gameStartTime; }
    const SeatSnapshot& Snapshot(int seat) const { return m_seatSnapshots[ClampSeat(seat)]; }
    int32_t RobotCushion(int seat) const { return m_robotCushions[ClampSeat(seat)]; }
    int NotReadyCount(int seat) const { return m_notReadyCounts[ClampSeat(seat)]; }
    const UserMap& Users() const { return m_users; }
    const UserMap& LookersOn(int chair) const { return m_lookersOn[ClampSeat(chair)]; }
    bool HasPendingResult() const { return !m_pendingResult.empty(); }
    const GameResultBase* PendingResult() const;
    const RobotAttributes* RobotAttributeTable() const;
    const RobotName* RobotNameTable() const;
    int AllRights2() const { return m_allRights2; }
    int AllRights4() const { return m_allRights4; }
    int AllRights4000() const { return m_allRights4000; }

protected:
    static int ClampSeat(int seat) { return seat >= 0 && seat < kTableMaxChairs ? seat : 0; }
    // A deposit game with a stake: the only kind that moves silver.
    bool MovesSilver() const { return m_allRights4 != 0 && m_stake != 0; }
    // The fee of one winner in settle mode 6.
    int32_t Mode6Fee(int32_t win);
    // The smallest silver above 0 among the first chair-count entries (0 when none).
    int32_t SmallestPositive(const int32_t* silvers) const;
    // The turn clock's accounting of the seat leaving its turn.
    void AccountTurnTime(uint32_t now);
    // Game record header common to the builders.
    void FillRecordHeader(GameRecordHeader* header, int rowCount, int recordValue);
    // A row of the chair's values; the record value is the caller's.
    void FillResultRow(GameResultBase* result, int seat, PlayerResultRow* row);
    void ZeroRobotTables();
    void FreePendingResult();
    // Removes every entry of the user map and deletes its object, in iteration order.
    void DeleteAllUsers();

    // ---- fields, in the order of the table's data -----------------------------------------
    int m_tableNo;
    TableSettings m_settings;
    host::CriticalSection m_secondLock;  // never taken by this class
    int m_roomValue;
    int m_levelScale;
    int m_chairCount;
    uint32_t m_tableOptions;
    int m_extraArgument;
    UserMap m_users;
    UserMap m_lookersOn[kTableMaxChairs];
    TableUser* m_seatUsers[kTableMaxChairs];
    uint32_t m_rightsWords[kTableMaxChairs];
    uint32_t m_optionWords[kTableMaxChairs];
    int32_t m_allRights2;
    int32_t m_allRights4;
    int32_t m_allRights4000;
    int32_t m_recentSeatWatch;
    GameParameters m_params;
    int32_t m_robotCushions[kTableMaxChairs];
    int32_t m_firstGameLatch;
    int32_t m_gamesPlayed;
    int32_t m_firstSeat;
    int32_t m_teams[kTableMaxChairs];
    int32_t m_resumeWord;
    uint32_t m_seatTicks[kTableMaxChairs];
    char m_gameId[kGameIdBytes];
    uint32_t m_state;
    uint32_t m_stateTick;
    int32_t m_currentSeat;
    uint32_t m_activityTick;
    uint32_t m_turnTick;
    uint32_t m_gameStartTick;
    uint32_t m_turnTimeUsed[kTableMaxChairs];
    int32_t m_excused[kTableMaxChairs];
    uint32_t m_turnStartTicks[kTableMaxChairs];
    int32_t m_timeoutCounts[kTableMaxChairs];
    uint32_t m_seatStatus[kTableMaxChairs];
    int32_t m_answers[kTableMaxChairs][kTableMaxChairs];
    int32_t m_baseSilver;
    int32_t m_stake;
    int32_t m_endCode;
    uint32_t m_turnTimeout;
    uint32_t m_resetTick;
    uint32_t m_countdownTick;
    int32_t m_countdownSeconds;
    int32_t m_recordFlag;
    int32_t m_notReadyCounts[kTableMaxChairs];
    SeatSnapshot m_seatSnapshots[kTableMaxChairs];
    std::vector<uint8_t> m_pendingResult;  // empty when none
    int32_t m_pendingValue;
    std::vector<RobotAttributes> m_robotAttributes;  // chair count x chair count once used
    std::vector<RobotName> m_robotNames;             // chair count once used
    int32_t m_gameStartTime;
    host::CriticalSection m_tableLock;  // the guarded word and the active-user scans
    int32_t m_guardedWord;
    uint32_t m_ownerId;
    uint8_t m_ownerChanged;
    std::string m_string;  // kept for the driver; not read here

    TickSource m_tickSource;
    std::mt19937 m_generator;
};
