#pragma once
// CCardTableView: the table area of the card games ("MainGame"). It owns the card sprites and
// the seat boards, routes the table's events, runs the turn clock and does the work on the
// hand (selection, order, seat arithmetic) and the seat notifications that every card game
// shares. The game's view builds the widgets and replaces the play itself.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frame/panels/MainGame.h"
#include "host/Display.h"
#include "host/Win32Types.h"

class CCardGroupView;
class CCardPlayerBoard;
class CLmAnimation;
class CLmButton;
class CLmCanvas;
class CLmNumber;
class CLmToolTip;
struct GamePlayerRecord;
struct SeatRecord;

// Table events the view routes.
constexpr int32_t kTvEvArrangeTable = 80000002;
constexpr int32_t kTvEvRearrangeTable = 80000003;
constexpr int32_t kTvEvStartGame = 80000004;
constexpr int32_t kTvEvLookOnAnswer = 80000007;
// --ask-look-on's retry until a game runs.
constexpr int32_t kTvEvScriptedLookOnAsk = 80000199;
constexpr int32_t kTvEvRedrawOwnBoard = 80000052;
constexpr int32_t kTvEvStopTurnTimer = 80000053;
constexpr int32_t kTvEvClockTick = 80000108;
constexpr int32_t kTvEvMoveResultPanel = 80000109;
constexpr int32_t kTvEvResetAfterGame = 80000110;
constexpr int32_t kTvEvShowResultCharacter = 80000112;
constexpr int32_t kTvEvHideResultCharacter = 80000113;
constexpr int32_t kTvEvToggleResultPanel = 80000131;
constexpr int32_t kTvEvTablePress = 80000111;
constexpr int32_t kTvEvTableRightPress = 80000120;
constexpr int32_t kTvEvAutoPass = 80000150;
constexpr int32_t kTvEvSnapshot = 80000190;
constexpr int32_t kTvEvFirstButton = 80000126;
constexpr int32_t kTvEvLastButton = 80000147;
constexpr int32_t kTvEvPickSingles = 80000134;
constexpr int32_t kTvEvPickTriples = 80000136;

// Game messages the base view handles.
constexpr int32_t kGmPlayerBack = 19840324;
constexpr int32_t kGmStillHere = 19840325;
constexpr int32_t kGmAutoPlayOn = 19840329;
constexpr int32_t kGmAutoPlayOff = 19840330;
constexpr int32_t kGmShowSeatCards = 19840337;

// ShowSeatStatus's one status: the seat passed.
constexpr int kSeatStatusPassed = 0x20000000;

class CCardTableView : public CMainGame {
public:
    static constexpr int kMaxSprites = 216;
    static constexpr int kMaxBoards = 8;
    static constexpr int kMaxHand = 64;
    static constexpr uint32_t kHoverDelayMs = 300;

    CCardTableView() = default;
    ~CCardTableView() override = default;

    // Routes the table's events; unlisted ones go to CMainGame. 1 when handled.
    int OnEvent(LmEvent* event) override;

    // ---- what the view asks of the application (tests answer their own) ----------------------
    virtual int GetOwnChair();
    virtual int GetChairs();
    virtual int IsOnlooker();
    virtual int GetLevel();

    // ---- structure and timers ----------------------------------------------------------------
    virtual int GetCardSpriteCount() { return kMaxSprites; }
    virtual void StartTurnTimer();
    virtual void StopTurnTimer();
    // The auto-play button shows "btn_CancelAutoPlay" while on, "btn_AutoPlay" while off.
    virtual void SetAutoPlay(int flag);
    // An image button of the view from the resource's frames: the table's two sounds, depth
    // 10000, the user data and, with a text, a tool tip. Null when it cannot be made.
    virtual CLmButton* CreateButton(const char* resource, const LmEvent* command, const char* tip,
                                    uint32_t userData, uint32_t flags, int layer);
    virtual CLmToolTip* AddToolTip(CLmObject* target, const char* text);
    // A plain object made the input module's listener: any press on the table reaches the view
    // (a right press as 80000120 and 80000111, a left press as 80000111).
    virtual void CreateInputCatcher();
    // The table's area in the input module's coordinates (the view's bounds).
    virtual void GetTableArea(host::RECT* out);
    virtual void CreateClock();
    virtual void CreateTablePictures();
    // Plays the pass hint's frames once, then hides it.
    virtual void ShowPassHint();
    virtual int IsBoardActive(int index);
    int GetAutoPlay() const { return autoPlay_; }
    uint64_t GetClockRepeat() const { return clockRepeat_; }

    // ---- slots the game's view fills -----------------------------------------------------------
    virtual void RedrawOwnBoard();
    virtual void OnClockTick() {}
    virtual void ToggleAutoPlay() {}
    virtual void ThrowSelected() {}
    virtual void ToggleDragRange() {}
    virtual void ClearSelection() {}
    virtual void UpdateThrowButton() {}
    virtual void SortOwnHand(int /*mode*/) {}
    virtual void OnButtonCommand(LmEvent* event);
    virtual void OnAutoPlayStarted(int /*chair*/) {}
    virtual void OnAutoPlayStopped(int /*chair*/) {}
    virtual void StartSeatClock(int /*chair*/, int /*seconds*/) {}
    virtual void OnTurnStarted() {}

    // ---- the hand, selection and seats ---------------------------------------------------------
    // The card sprites' mouse events (p1 = the sprite); 1 when handled.
    virtual int OnCardSpriteEvent(LmEvent* event);
    virtual void PickSingles(int command) { PickByButton(command, 1); }
    virtual void PickPairs(int command) { PickByButton(command, 2); }
    virtual void PickTriples(int command) { PickByButton(command, 3); }
    virtual void ToggleAlternateSort();
    virtual void LayoutSeatCards(int chair);
    virtual void UpdateSeatCardCount(int chair, int count);
    virtual void OrderSeatCards(int chair);
    virtual int SelectValue(int value);
    // Own cards matched by exact id.
    virtual void MarkCardsSelected(const int* ids, int count);
    virtual void PickCardsOfCount(int count);
    virtual void SetSeatCards(int chair, const int* ids, int count);
    virtual CCardGroupView* FindCardSprite(int chair, int cardId);
    virtual int CountSprites(int chair, int state);
    virtual int IsPartnerSeat(int chair);
    // Ids by descending position, at most capacity (and 64); the count.
    virtual int GetSelectedCards(int* ids, int capacity);
    virtual int GetOwnCards(int* ids, int capacity);
    virtual int CountOwnCardsByValue(int* buckets, int size);
    // Valid ids first, then by weight x 1000 + id descending; the number of valid ids.
    virtual int SortCardIdsByWeight(int* ids, int count);
    // -1 for a chair outside 0..chairs-1.
    virtual int GetViewIndex(int chair);
    virtual int SeatBefore(int chair);
    virtual int SeatAfter(int chair);

    // ---- notifications and seats ---------------------------------------------------------------
    virtual void OnPlayerOffline(int userId);
    virtual void OnSeatGameMessage(int32_t id, const uint8_t* data, int length);
    virtual void OnCardGameMessage(int32_t id, const uint8_t* data, int length);
    // {int, chair, count, ids...}: at most 64 ids and never past length.
    virtual void ShowSeatCards(const uint8_t* record, int length);
    // An onlooker's watched hand that came while its cards were still being dealt: shown now.
    void ShowPendingSeatCards();
    virtual void OnLookOnPermission(const uint8_t* record);
    virtual int IsOwnHandRevealed();
    virtual void ShowSeatStatus(int chair, int status);
    // chair -1: every seat.
    virtual void ClearSeatPlays(int chair);
    virtual int SendGameMessage(int32_t id, int length, const void* data, int wantReply);

    // The dispatchers' slots.
    virtual void OnPlayerStarted(int /*chair*/) {}
    virtual void OnRoundStart(const uint8_t* /*startInfo*/) {}
    virtual void OnGameMessage(const uint8_t* /*envelope*/) {}
    // The 320-byte throw record: ids the body did not cover are -1.
    virtual void OnCardsThrown(const uint8_t* /*record*/) {}
    virtual void OnPlayerPassed(const uint8_t* /*record*/) {}
    // The dispatcher's copy is at least 12 + 64 x 4 bytes.
    virtual void OnShowSeatCards(const uint8_t* record) { ShowSeatCards(record, 12 + 4 * kMaxHand); }
    // 221165 {int, chair}: the clock of the seat before that chair.
    virtual void OnSeatClockNotice(const uint8_t* body);
    virtual void OnTurnClockNotice(const uint8_t* body);
    virtual void ResetRound() {}
    virtual void ShowGameResult(const uint8_t* /*result*/) {}
    // To the match or the table recorder; nothing without a recorder.
    virtual void RecordNotification(int32_t id, const uint8_t* body, int length);
    // The game's own notifications (phrases, sign-in, exchange tickets).
    virtual void OnChatPhrase(const uint8_t* /*chat*/) {}
    virtual void OnQuickPhrase(const uint8_t* /*record*/) {}
    virtual void OnSignInClaimed(const uint8_t* /*record*/) {}
    virtual void ShowSignInState(const uint8_t* /*record*/) {}
    virtual void SetExchangeActivity(const uint8_t* /*record*/) {}
    virtual void ShowTicketAward(const uint8_t* /*record*/) {}

    // ---- boards, start and look-on (CardTableViewSeats.cpp) ------------------------------------
    void ArrangeTable() override;
    void RearrangeTable() override { ArrangeTable(); }
    virtual void ArrangeSeats();
    virtual void ArrangeOccupiedSeats();
    virtual void RefreshOwnBoard();
    virtual void RefreshBoards();
    virtual void OnPlayersChanged();
    virtual void RefreshPlayerBoard(const GamePlayerRecord* player);
    virtual void ResetBoards();
    virtual void OnStartGame();
    virtual void OnContinueCommand();
    virtual void ChangeTable();
    virtual void ResetAfterGame();
    virtual void ShowStartButton();
    virtual void PlaceStartButton();
    virtual void ShowWaitAnimation();
    virtual void HideWaitAnimation();
    virtual void PlaceWaitAnimation();
    // 223000 with the 56-byte body; nothing for an onlooker or while the pass button is off.
    virtual void Pass();
    virtual void AskToViewCards();
    // 80000064 with the player-status body: the chair at +4 gets its plate (and, between games,
    // its character) redrawn.
    void RefreshPlayerStatus(const void* data) override;
    virtual void AnswerLookOnRequest(int onlooker, int permission);
    // 229550 {asker}: the request box, one per asker; repeats while it is open are dropped.
    virtual void OnViewCardsRequest(const uint8_t* body);
    // The open request box of the asker, or null.
    CLmObject* FindLookOnBox(int asker);
    // Started with --ask-look-on as an onlooker: asks once a game runs (retried every 500 ms).
    void ScheduleScriptedLookOnAsk();
    void OnScriptedLookOnAsk();
    // The seat of the trick on the table (the first int of the game's record), -1 for none.
    virtual const int32_t* GetTableCombination() { return nullptr; }
    virtual void HideActionButtons() {}

    // ---- members the game's view fills ----------------------------------------------------------
    CCardGroupView* cardSprites[kMaxSprites] = {};
    CCardPlayerBoard* boards[kMaxBoards] = {};
    int boardCount = 0;
    int dragAnchor = -1;
    int lastPickButton = 0;
    int sortMode = 0;
    int previousSortMode = 0;
    int autoPlayStopTime = 0;
    int autoPlayDelay = 2;
    CLmButton* autoPlayButton = nullptr;
    CLmButton* askButton = nullptr;
    CLmButton* startButton = nullptr;
    CLmButton* passButton = nullptr;
    CLmAnimation* waitAnimation = nullptr;
    int startPending = 0;
    CLmNumber* clock = nullptr;
    CLmAnimation* backgroundPattern = nullptr;
    CLmAnimation* passHint = nullptr;

    // ---- slots the game's table overrides: one block per part of the game's table -------------
    // [h33table] construction, widgets and commands
    virtual void CreateBoards(int /*count*/) {}
    virtual void CreateCardSprites() {}
    // The table's buttons.
    virtual void CreateButtons() {}
    // The engine's card and board size properties for a table of width x height.
    virtual void SetCardBackSizes(int /*width*/, int /*height*/) {}
    // Result box buttons (80000132): back to the start button.
    virtual void OnStartCommand() {}
    // Set while the pointer is over an own card, and when it leaves.
    host::HCURSOR handCursor = 0;
    host::HCURSOR arrowCursor = 0;

    // [h33throw] selection, throwing and hand arrangement
    // Checks and sends a throw of the ids: the request's result code, 10100 when they form no
    // combination (or none that beats the trick), 0 when a choice panel was shown instead.
    virtual int CheckAndThrow(const int* /*ids*/, int /*count*/) { return 10100; }
    virtual void PickBombs() {}
    virtual void ToggleSortByCount() {}
    virtual void ToggleSortBigSmall() {}
    // The turn buttons and the sort buttons ("btn_Sort1", "btn_Sort2", "btn_Sort3",
    // "btn_SortBomb", "btn_SortBig", "btn_SortType" in that order); the game's view makes them.
    static constexpr int kSortButtons = 6;
    static constexpr int kSortBigButton = 4;
    CLmButton* throwButton = nullptr;
    CLmButton* hintButton = nullptr;
    CLmButton* sortButtons[kSortButtons] = {};
    int selectedCount = 0;  // cards in the selection the throw button was last judged on

    // [h33base] the base's own additions
    // The result panel is the game's result box: the game's view creates it and its button
    // and stores them here; the base moves, toggles and decorates it.
    CLmObject* resultPanel = nullptr;
    CLmButton* resultPanelButton = nullptr;
    CLmCanvas* characterPicture = nullptr;
    // Hidden when shown; else shown with its button enabled only between games.
    virtual void ToggleResultPanel();
    // The character's large picture above the result panel (nothing before a panel exists).
    virtual void ShowResultCharacter(int characterId);
    virtual void HideResultCharacter();
    // The rank list's scores on the boards (own board only unless the leading flag is set).
    virtual void ShowMatchScores();
    virtual void RecordToTableReplay(int32_t id, const uint8_t* body, int length);
    virtual void RecordToMatchReplay(int32_t id, const uint8_t* body, int length);
    virtual void OnReplaySaved() {}
    virtual void OnPlayerBoardHookA(const void* /*player*/) {}
    virtual void OnPlayerBoardHookB(const void* /*player*/) {}
    // Whether the press of --press-start was made.
    bool IsStartPressed() const { return startPressed_; }

    // [h34hints] hints, turn start and automatic play
    virtual void ShowHint() {}
    // The automatic-play pace: called each second of the own turn while automatic play is on.
    virtual void OnAutoPlayTick() {}

    // [h34course] course of a game
    virtual void OnDealStart() {}
    // Each 80000107 of the deal.
    virtual void DealWithTurnedCard() {}
    virtual void OnPlayStart() {}
    // The seat's record in the table snapshot; null outside the seats.
    virtual SeatRecord* GetSeatPlayRecord(int /*chair*/) { return nullptr; }
    virtual void ShowActionButtons(int /*on*/) {}
    virtual void ShowGameInfoBox() {}
    virtual void ShowMatchInfoBox() {}
    virtual void ApplySoundSetting() {}
    // Stops a running deal: a snapshot, a reset or the end of the table wins over it.
    virtual void StopDeal() {}

    // [h34result] result, countdown, restore and reset
    // A player left a chair (the record's chair at +144).
    virtual void ClearPlayerBoard(const GamePlayerRecord* /*player*/) {}

    // [hsnap] snapshots of the shown table (--snapshot-dir)
    // Writes the window's next presented frame as <snapshot dir>/name once per run; nothing
    // without a snapshot folder. The name is a plain file name.
    void RequestSnapshot(const char* name);
    // The pending snapshot's event: writes it once a frame newer than the request was shown.
    void OnSnapshotEvent(int slot);

protected:
    // The picture button made by CreateButton and its glowing kin: the view's child on the
    // resource's frames, with the button sounds and depth; null (the button deleted) without
    // the picture.
    CLmButton* SetUpButton(CLmButton* button, const char* resource, const LmEvent* command, const char* tip,
                           uint32_t userData, uint32_t flags, int layer);
    // The catcher's record (p2, the input state): the press hit no other object and lies on
    // the table.
    bool IsPressOnTable(const LmEvent* event);
    // Sprites of the chair in state 1; the count.
    int HandOf(int chair, CCardGroupView** out);
    // Sprites of the chair showing their face.
    int CountSeatFaces(int chair);
    void PickByButton(int command, int count);
    // Each chair the game data marks as started shows its ready mark.
    void ShowReadyMarks();
    // Logs the shown start button's centre in screen coordinates.
    void LogStartButton();
    int autoPlay_ = 0;
    std::map<int, int32_t> lookOnBoxes_;  // asker -> the box's object id
    uint64_t clockRepeat_ = 0;
    bool startPressed_ = false;
    struct PendingSnapshot {
        std::string name;
        uint32_t serial = 0;  // the presented frame's serial at the request
        int tries = 0;
        bool done = false;
    };
    std::vector<PendingSnapshot> snapshots_;
    // --ask-look-on: 1 once the retry is under way, 2 once the ask went out.
    int scriptedAsk_ = 0;
    // The watched hand's ids kept until the deal has laid out every card.
    int pendingSeatIds_[kMaxHand] = {};
    int pendingSeatCount_ = 0;
};
