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

#include "engine/core/LmEvent.h"
#include "frame/core/FrameSceneBase.h"

class CLmButton;
class CLmCanvas;
class CLmEventQueue;
class CLmObject;
class CMainGame;
class CSubSystem;
class CSplitterBar;
class CQuitReasonBox;

class CGameFrameScene : public CFrameSceneBase {
public:
    CGameFrameScene();
    ~CGameFrameScene() override;

    // ---- frame, layout and window (GameFrameScene.cpp) -----------------------------------------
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

    // ---- player details and table messages (GameFrameSceneDetails.cpp) ------------------------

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

protected:
    // Sends event `id` (target 0, p1 = arg) to "MainGame", then "SubSystem"; with refreshUsers
    // the side bar then gets 80000019 too.
    void FanOut(int32_t id, intptr_t arg, bool refreshUsers);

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
    int detailsUserId_ = -1;
    int detailsClothesId_ = -1;
    int detailsPinned_ = 0;
    CLmCanvas* detailsPanel_ = nullptr;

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
    int autoCloseSeconds_ = 15;
};

// The rectangle of "MainGame" / "SubSystem" of the main window's scene, or the scene's own
// rectangle when the child is missing.
void GetMainGameRect(host::RECT* out);
void GetSubSystemRect(host::RECT* out);
