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

#include "engine/core/LmEvent.h"
#include "frame/core/FrameSceneBase.h"
#include "host/Win32Types.h"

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
    virtual void ShowUserDetails(int userId);
    virtual void HideUserDetails(int userId);

    // ---- leaving during a game (GameFrameSceneLeaving.cpp) ------------------------------------

    // ---- match mode (GameFrameSceneMatch.cpp) -------------------------------------------------

protected:
    // Sends event `id` (target 0, p1 = arg) to "MainGame", then "SubSystem"; with refreshUsers
    // the side bar then gets 80000019 too.
    void FanOut(int32_t id, intptr_t arg, bool refreshUsers);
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
    virtual bool BeginAdvertLayout() { return false; }
    virtual void EndAdvertLayout(bool /*wasHidden*/) {}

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
    CQuitReasonBox* quitReasonBox_ = nullptr;
    CLmCanvas* quitConfirmBoard_ = nullptr;

    // ---- match mode ----
    int autoCloseSeconds_ = 15;
};

// The rectangle of "MainGame" / "SubSystem" of the main window's scene, or the scene's own
// rectangle when the child is missing.
void GetMainGameRect(host::RECT* out);
void GetSubSystemRect(host::RECT* out);
