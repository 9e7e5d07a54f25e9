#pragma once
// CGameFrameScene: the main window's root object "GameFrame". It draws the window's own frame
// (caption, borders, caption buttons), drags, fits and minimises the window, paints the table,
// lays out "MainGame" and "SubSystem" with the splitter between them, and hosts the popups that
// belong to the whole window. The game derives its scene from it.
//
// The operations live in several sources, one job each: GameFrameScene.cpp (frame, layout,
// window moves, events), GameFrameSceneDetails.cpp (player details, table messages),
// GameFrameSceneLeaving.cpp (closing during a game, quit requests), GameFrameSceneMatch.cpp
// (match mode).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/LmEvent.h"
#include "frame/core/FrameSceneBase.h"
#include "host/Win32Types.h"

class CLmAnimation;
class CLmBitmapText;
class CLmButton;
class CLmCanvas;
class CLmEventQueue;
class CLmObject;
class CLmNumber;
class CLmRichText;
class CMainGame;
class CSubSystem;
class CSplitterBar;
class CQuitReasonBox;
class CSystemInfoBox;
struct MatchPlayerRecord;

class CGameFrameScene : public CFrameSceneBase {
public:
    CGameFrameScene();
    ~CGameFrameScene() override;

    // ---- frame, layout and window (GameFrameScene.cpp) -----------------------------------------
    // Events the scene takes (target: the scene); 80000090 and 80000091 are kFrEvForceQuit and
    // kFrEvCloseWindow of frame/core/FrameIds.h.
    static constexpr int32_t kEvOpenSettings = 80000086;  // "btnSet2"
    static constexpr int32_t kEvOpenHelp = 80000087;      // "btnHelp2"
    static constexpr int32_t kEvOpenShop = 80000088;      // "btnShop2"
    static constexpr int32_t kEvCloseButton = 80000089;   // "btnFrameClose"
    static constexpr int32_t kEvToggleFit = 80000094;     // "btnFrameFit", caption double click
    static constexpr int32_t kEvMinimise = 80000095;      // "btnFrameMin"
    static constexpr int32_t kEvDragStep = 80000096;      // caption dragged
    static constexpr int32_t kEvDragBegin = 80000097;     // left button down on the caption
    static constexpr int32_t kEvDragEnd = 80000098;       // left button up, focus lost
    static constexpr int32_t kEvBuyCharacter = 80000041;
    static constexpr int32_t kEvDetailsAction = 80000042;
    static constexpr int32_t kEvBoardPressed = 80000047;       // p1 the seat's user id
    static constexpr int32_t kEvBoardRightPressed = 80000048;  // p1 user id, p2 the input state
    static constexpr int32_t kEvOpenSettingsBoard = 80000084;  // to "MainGame"
    static constexpr int kCaptionStrip = 25;  // the caption strip, whatever the picture's height
    static constexpr int kEdge = 4;           // the children keep this far from the view's edges

    void OnCreate() override;
    int OnEvent(LmEvent* event) override;
    void Layout() override;
    void StartSession() override;

    virtual void InitMetrics();
    virtual void LoadResources() {}
    virtual void CreateTableDecoration();
    virtual void DrawCaptionBar();
    virtual void DrawLeftBorder();
    virtual void DrawRightBorder();
    virtual void DrawBottomBorder();
    virtual void LayoutSplitter();
    virtual void CreateFrame();
    virtual void CreateChildren() {}
    virtual void AddMainGame(CMainGame* object);
    virtual void AddSubSystem(CSubSystem* object);
    virtual int GetSideBarWidth();
    virtual void OpenShopForClothes(int clothesId);
    virtual void OnDetailsAction(int /*userId*/) {}
    virtual void ToggleFitToWorkArea();
    virtual void MinimiseWindow();
    virtual void DragWindow();
    virtual void BeginWindowDrag(int x, int y);
    virtual void EndWindowDrag();
    virtual void OpenSettings();
    virtual void OpenHelp() {}
    virtual void OpenShop();
    int GetMinWindowWidth() override;
    int GetMinWindowHeight() override;

    int IsFitToWorkArea();
    int IsMaximised() override { return maximisedFlag_; }
    CMainGame* GetMainGameObject() { return mainGame_; }
    CSubSystem* GetSubSystemObject() { return subSystem_; }
    CSplitterBar* GetSplitter() { return splitter_; }
    // The width the side bar takes from the view (0 while folded); the splitter sets it.
    int GetSideBarShownWidth() const { return sideBarShownWidth_; }
    void SetSideBarShownWidth(int width) { sideBarShownWidth_ = width; }
    int GetSideBarRectWidth() const { return sideBarWidth_; }
    int GetRestoreX() const { return restoreX_; }
    int GetRestoreY() const { return restoreY_; }
    CLmCanvas* GetCaptionBar() { return captionBar_; }
    CLmCanvas* GetLeftBorder() { return leftBorder_; }
    CLmCanvas* GetRightBorder() { return rightBorder_; }
    CLmCanvas* GetBottomBorder() { return bottomBorder_; }
    CLmCanvas* GetTitleCanvas() { return titleCanvas_; }
    CLmButton* GetFitButton() { return fitButton_; }

    // Fan-outs to "MainGame" and "SubSystem" after the records changed.
    void NotifyRandomTable() override;
    void NotifyUserEntered(GamePlayerRecord* record) override;
    void NotifyUserLeft(GamePlayerRecord* record) override;
    void NotifyUserEnteredLookOn(GamePlayerRecord* record) override;
    void NotifyUserLeftLookOn(GamePlayerRecord* record) override;
    void NotifyTableChanged() override;
    void NotifySeatSilver(const void* data) override;
    void NotifyWealthChange(const void* data) override;
    void NotifySeatNames(const void* data) override;
    void NotifyMatchPanel() override;

    // ---- player details and table messages (GameFrameSceneDetails.cpp) ------------------------
    // A player board pressed: the details of that user (match mode: from his chair record). In a
    // random-seat room a seated player sees only his own.
    virtual void ShowUserDetails(int userId);
    // Fades the panel out when it shows that user.
    virtual void HideUserDetails(int userId);
    // Offline: the player record's panel near the pointer; online: the hall shows the details
    // (37128), the panel hidden first when hideFirst is set.
    virtual void ShowPlayerDetailsFor(int userId, int hideFirst);
    void ShowPlayerDetails(const GamePlayerRecord* record) override;
    virtual void ShowMatchPlayerDetails(const MatchPlayerRecord* record);
    void ShowMatchDetailsBesideList(const void* body) override;
    void RefreshPlayerDetails() override;
    // Asks the server for the shown user's details again (while the panel is shown).
    virtual void RefreshShownDetails();
    // Opens the panel beside (x, y) of the view, towards the table area's centre, never closer
    // to the area's edges than a small player board's height.
    void PlaceDetailsNearPoint(int userId, int x, int y) override;
    virtual void PlaceDetailsBesideUserList(int userId, int pinned);
    int GetDetailsUserId() override { return detailsUserId_; }
    int IsDetailsVisible() override;
    CLmCanvas* GetDetailsPanel() { return detailsPanel_; }
    int IsDetailsPinned() const { return detailsPinned_; }
    // The resource name of the character's picture of that size (1: 32 x 32, 2: 48 x 48, other:
    // 135 x 270), added from its file on first use; character 0's when the character has none,
    // "" when neither has one or the scene is not running.
    virtual std::string GetCharacterImage(int characterId, int size);
    // Table messages: a new system box centred in the view, each above the last.
    void ShowTableMessage(const char* text, const LmEvent* ok, const LmEvent* cancel, int count, int style,
                          const char* picture) override;
    // The same with OK = leave the table (80000090) and cancel = close the client (80000091).
    void ShowTableNotice(const char* text, int count, int style, const char* picture) override;
    void ShowTableNoticeEx(const char* text, const char* link, int sign, int count, int style,
                           const char* picture, const char* okPicture, const char* cancelPicture) override;
    // Slides a box up into the view's bottom-right corner; nothing for null.
    virtual void ShowPopupBox(CLmObject* box);
    virtual void ShowAutoPlayAnimation(int on);
    virtual void ShowMatchWelcome();

    // ---- leaving during a game (GameFrameSceneLeaving.cpp) ------------------------------------
    // The close handler's questions for a running game; an onlooker, or a table without a
    // running game, leaves at once.
    virtual void OnCloseDuringGame();
    // Asks the server to leave (201125); refused: its text in a table message, the client stays;
    // accepted: the hall hears the state, the thread stops and the main window closes.
    void ForceQuit() override;
    void ShowQuitConfirm() override;
    void ShowQuitReasonBox() override;
    void ShowQuitRequest(const void* body) override;
    int IsMatchQuitConfirmed() override { return matchQuitConfirmed_; }
    int IsLeaveAccepted() override { return leaveAccepted_; }
    // The open quit-reason box (null when none) and the match-mode board.
    CQuitReasonBox* GetQuitReasonBox();
    CLmCanvas* GetQuitConfirmBoard() { return quitConfirmBoard_; }

    // ---- match mode (GameFrameSceneMatch.cpp) -------------------------------------------------
    static constexpr int32_t kEvSignUp = 80000039;
    static constexpr int32_t kEvGiveUp = 80000040;
    static constexpr int32_t kEvCountdownTick = 80000045;
    static constexpr int32_t kEvMatchBeginFaded = 80000006;
    static constexpr int32_t kEvWashoutDelay = 80000024;
    static constexpr int32_t kEvMatchEndQueued = 80000027;
    static constexpr int32_t kEvMatchResultQueued = 80000029;
    static constexpr int32_t kEvOpenAward = 80000099;
    static constexpr int32_t kEvOpenExchange = 80000100;
    static constexpr int kMatchResultKept = 172;

    void OnEnteredTable(const void* reply, int length) override;
    void OnEnteredDuringGame(const void* reply, int length) override;
    void OnEnteredDuringGameAlt(const void* reply, int length) override;
    void OnMatchLoggedIn(const void* reply, int length) override;
    void ShowNotSignedUp(const void* reply, int length) override;
    void ShowWashedOut(const void* reply, int length) override;
    void ShowMatchEnded(const void* reply, int length) override;
    void ShowMatchLate(const void* reply, int length) override;
    void ShowMatchStarted(const void* reply, int length) override;
    void ShowSystemCancelled(const void* reply, int length) override;
    void ShowSelfCancelled(const void* reply, int length) override;
    void ShowWaitSignUpCheck(const void* reply, int length) override;
    void ShowSystemRejected(const void* reply, int length) override;
    void ShowSignUpSucceeded() override;
    void ShowWithdrawn() override;
    void ShowWashoutRound() override;
    void OnMatchBegin(const void* body) override;
    void QueueMatchEnd(const void* body) override;
    void QueueMatchResult(const void* body) override;
    void ShowTablesLeft(const void* body) override;
    void ShowSystemBoardText(const char* text, uint32_t colour, int size) override;
    virtual void OnSignUpClicked();
    virtual void OnGiveUpClicked();
    virtual void PlayMatchEnd(const void* body);
    // The result record (at least 172 bytes); a second one while the dialog is shown is only kept.
    virtual void ShowMatchResult(const void* record);
    virtual void HideMatchResult();
    virtual void HideMatchWaitWidgets();
    virtual void HideSignUpWidgets();
    virtual void StartMatchCountdown();
    virtual void TickMatchCountdown();
    virtual void StopMatchCountdown();
    virtual void ShowCentreAnimation(const char* picture);
    virtual void HideCentreAnimation();
    virtual void OnWashoutDelayElapsed();
    virtual void OpenAwardPage();
    virtual void OpenExchangePage();
    // The queue of match ends and results; null outside match mode.
    CLmEventQueue* GetMatchEventQueue();
    CLmAnimation* GetWaitAnimation() { return waitAnimation_; }
    CLmAnimation* GetCentreAnimation() { return centreAnimation_; }
    CLmBitmapText* GetCountdownText() { return countdownText_; }
    CLmBitmapText* GetFeeText() { return feeText_; }
    CLmBitmapText* GetWashoutText() { return washoutText_; }
    CLmBitmapText* GetTablesLeftText() { return tablesLeftText_; }
    CLmButton* GetSignUpButton() { return signUpButton_; }
    CLmButton* GetGiveUpButton() { return giveUpButton_; }
    CLmButton* GetResultCloseButton() { return resultClose_; }
    CLmButton* GetAwardButton() { return awardButton_; }
    CLmButton* GetExchangeButton() { return exchangeButton_; }
    CLmCanvas* GetResultDialog() { return resultDialog_; }
    CLmCanvas* GetDimLayer() { return dimLayer_; }
    CLmCanvas* GetSystemBoard() { return systemBoard_; }
    uint64_t GetMatchBeginGroup() const { return matchBeginGroup_; }
    const uint8_t* GetLastMatchResult() const { return lastMatchResult_; }

protected:
    // Sends event `id` (target 0, p1 = arg) to "MainGame", then "SubSystem"; with refreshUsers
    // the side bar then gets 80000019 too.
    void FanOut(int32_t id, intptr_t arg, bool refreshUsers);
    // The four corner pictures, each at its own size in its corner of r.
    void DrawTableCorners(const host::RECT& r);
    // The main window (the engine's), 0 before the scene is registered.
    host::HWND MainWindow();
    // The desktop's work area.
    static host::RECT WorkArea();
    // Makes canvas (created when null) w x h with the frame background: the transparent key
    // when the picture is there, else the solid green.
    CLmCanvas* FramePiece(CLmCanvas* canvas, int w, int h, bool pictureThere);
    void FoldSplitterForSmallWorkArea();
    // A side border: the picture stretched over the view's height, at the left or right edge.
    void DrawSideBorder(CLmCanvas* border, const char* picture, bool right);
    CLmButton* MakeCaptionButton(const char* picture, int32_t eventId);
    // The shop's address: the game ini's [FRAME] Shop, empty when not set.
    std::string GetShopAddress();
    // Layout's hook for the advert bar, whose page window stays hidden while the view is laid
    // out: whether it was hidden, and showing it again.
    virtual bool BeginAdvertLayout();
    virtual void EndAdvertLayout(bool wasHidden);

    // ---- frame, layout and window ----
    CLmEventQueue* eventQueue_ = nullptr;
    int maximisedFlag_ = 1;
    int restoreX_ = 100;
    int restoreY_ = 100;
    int dragAnchorX_ = -1;
    int dragAnchorY_ = -1;
    int fitToWorkArea_ = 1;
    int sideBarWidth_ = 0;
    int sideBarShownWidth_ = 0;
    CMainGame* mainGame_ = nullptr;
    CSubSystem* subSystem_ = nullptr;
    CLmCanvas* captionBar_ = nullptr;
    CLmCanvas* leftBorder_ = nullptr;
    CLmCanvas* rightBorder_ = nullptr;
    CLmCanvas* bottomBorder_ = nullptr;
    CLmCanvas* titleCanvas_ = nullptr;
    int captionHeightDefault_ = 25;
    int borderWidthDefault_ = 3;
    int bottomHeightDefault_ = 3;
    CLmButton* closeButton_ = nullptr;
    CLmButton* fitButton_ = nullptr;
    CLmButton* minimiseButton_ = nullptr;
    CLmButton* settingsButton_ = nullptr;
    CLmButton* helpButton_ = nullptr;
    CLmButton* shopButton_ = nullptr;
    CSplitterBar* splitter_ = nullptr;

    // ---- player details and table messages ----
    // The details panel's events (80000041, 80000049 to 80000051): 1 when handled.
    int OnDetailsEvent(LmEvent* event);
    // The box of a table message; tests give their own.
    virtual CSystemInfoBox* NewInfoBox();
    // A new box registered with the scene, shown centred above the boxes before it; null when
    // it could not be made.
    CSystemInfoBox* OpenTableBox(const char* text, const LmEvent* ok, const LmEvent* cancel, int count,
                                 int style, const char* picture, const char* okPicture,
                                 const char* cancelPicture);
    // Property 50012 + 1, stored back; it starts again at 1 when no box of ours is open.
    int NextPopupCounter(CLmObject* box);
    // The panel built on first use (buttons placed for the match panel or the ordinary one),
    // cleared and redrawn with its picture.
    void PrepareDetailsPanel(bool match);

    int detailsUserId_ = -1;
    int detailsClothesId_ = -1;
    int detailsPinned_ = 0;
    CLmCanvas* detailsPanel_ = nullptr;
    CLmAnimation* autoPlayAnimation_ = nullptr;
    std::vector<int32_t> openBoxIds_;

    // ---- leaving during a game ----
    // The scene's leaving events (80000008, 80000009, 80000010, 80000090, 80000091): 1 when
    // handled. OnEvent calls it first.
    int OnLeavingEvent(LmEvent* event);
    // Posts WM_CLOSE to the main window.
    void CloseMainWindow();

    CQuitReasonBox* quitReasonBox_ = nullptr;
    CLmCanvas* quitConfirmBoard_ = nullptr;
    int32_t quitReasonBoxId_ = 0;  // the box deletes itself: the pointer is trusted only with its id
    int matchQuitConfirmed_ = 0;
    int leaveAccepted_ = 0;

    // ---- match mode ----
    // The match widgets (match mode only; the countdown and fee texts only before the begin).
    void CreateMatchWidgets();
    // Places the match widgets over the table area r.
    void LayoutMatchWidgets(const host::RECT& r);
    // The scene's match events: 1 when handled.
    int OnMatchEvent(LmEvent* event);
    // The bitmap texts of the match widgets; tests give their own.
    virtual CLmBitmapText* NewMatchText();
    CLmBitmapText* MakeMatchText(const char* glyphs, const char* glyphPicture);
    CLmButton* MakeMatchButton(const char* picture, int32_t eventId);
    void ShowBanner(const char* picture, bool autoClose);
    // The sign-up button below the waiting animation, the fee text gap pixels right of it.
    void OfferSignUp(int gap);
    void ClickMatchButton(CLmButton* button, int32_t eventId, bool signUp);
    void BuildResultDialog();

    CLmAnimation* waitAnimation_ = nullptr;
    CLmAnimation* centreAnimation_ = nullptr;
    CLmBitmapText* countdownText_ = nullptr;
    CLmBitmapText* feeText_ = nullptr;
    CLmBitmapText* washoutText_ = nullptr;
    CLmBitmapText* tablesLeftText_ = nullptr;
    CLmButton* signUpButton_ = nullptr;
    CLmButton* giveUpButton_ = nullptr;
    CLmButton* resultClose_ = nullptr;
    CLmButton* awardButton_ = nullptr;
    CLmButton* exchangeButton_ = nullptr;
    CLmCanvas* systemBoard_ = nullptr;
    CLmCanvas* resultDialog_ = nullptr;
    CLmCanvas* dimLayer_ = nullptr;
    CLmNumber* rankNumber_ = nullptr;
    CLmRichText* resultText_ = nullptr;
    uint64_t matchBeginGroup_ = 0;
    uint64_t countdownTimer_ = 0;
    uint8_t lastMatchResult_[kMatchResultKept] = {};
    int autoCloseSeconds_ = 15;
};

// The rectangle of "MainGame" / "SubSystem" of the main window's scene, or the scene's own
// rectangle when the child is missing.
void GetMainGameRect(host::RECT* out);
void GetSubSystemRect(host::RECT* out);
