#pragma once
// CFrameSceneBase: the frame scene as the frame core sees it, the main window's root object.
// Every operation the frame core calls on the scene is here, empty; the frame panels' scene
// overrides them. Used as it is, it is the empty scene (nothing is shown, nothing fails).

#include <cstdint>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmArea.h"

struct GamePlayerRecord;

class CFrameSceneBase : public CLmArea {
public:
    CFrameSceneBase() = default;
    ~CFrameSceneBase() override = default;

    // Starts the table once the hall's enter data arrived: here the enter or match login alone.
    void StartSession() override;
    // Enter and login replies.
    virtual void OnEnteredTable(const void* /*reply*/, int /*length*/) {}
    virtual void OnEnteredDuringGame(const void* /*reply*/, int /*length*/) {}
    virtual void OnEnteredDuringGameAlt(const void* /*reply*/, int /*length*/) {}
    virtual void OnMatchLoggedIn(const void* /*reply*/, int /*length*/) {}
    virtual void ShowNotSignedUp(const void* /*reply*/, int /*length*/) {}
    virtual void ShowWashedOut(const void* /*reply*/, int /*length*/) {}
    virtual void ShowMatchEnded(const void* /*reply*/, int /*length*/) {}
    virtual void ShowMatchLate(const void* /*reply*/, int /*length*/) {}
    virtual void ShowMatchStarted(const void* /*reply*/, int /*length*/) {}
    virtual void ShowSystemCancelled(const void* /*reply*/, int /*length*/) {}
    virtual void ShowSelfCancelled(const void* /*reply*/, int /*length*/) {}
    virtual void ShowWaitSignUpCheck(const void* /*reply*/, int /*length*/) {}
    virtual void ShowSystemRejected(const void* /*reply*/, int /*length*/) {}

    // Table messages and notices (a text box with OK and cancel events, a count, style bits and
    // a picture name).
    virtual void ShowTableMessage(const char* /*text*/, const LmEvent* /*ok*/, const LmEvent* /*cancel*/,
                                  int /*count*/, int /*style*/, const char* /*picture*/)
    {
    }
    virtual void ShowTableNotice(const char* /*text*/, int /*count*/, int /*style*/, const char* /*picture*/)
    {
    }
    virtual void ShowTableNoticeEx(const char* /*text*/, const char* /*link*/, int /*sign*/, int /*count*/,
                                   int /*style*/, const char* /*picture*/, const char* /*okPicture*/,
                                   const char* /*cancelPicture*/)
    {
    }

    // Player details.
    virtual void ShowPlayerDetails(const GamePlayerRecord* /*record*/) {}
    virtual void RefreshPlayerDetails() {}
    virtual void PlaceDetailsNearPoint(int /*userId*/, int /*x*/, int /*y*/) {}
    // The user the details panel shows (-1 none), and whether it is visible.
    virtual int GetDetailsUserId() { return -1; }
    virtual int IsDetailsVisible() { return 0; }

    // Fan-outs after the records changed.
    virtual void NotifyRandomTable() {}
    virtual void NotifyUserEntered(GamePlayerRecord* /*record*/) {}
    virtual void NotifyUserLeft(GamePlayerRecord* /*record*/) {}
    virtual void NotifyUserEnteredLookOn(GamePlayerRecord* /*record*/) {}
    virtual void NotifyUserLeftLookOn(GamePlayerRecord* /*record*/) {}
    virtual void NotifyTableChanged() {}
    virtual void NotifySeatSilver(const void* /*data*/) {}
    virtual void NotifyWealthChange(const void* /*data*/) {}
    virtual void NotifySeatNames(const void* /*data*/) {}
    virtual void NotifyMatchPanel() {}
    virtual void ShowQuitRequest(const void* /*body*/) {}

    // Match mode.
    virtual void ShowWashoutRound() {}
    virtual void OnMatchBegin(const void* /*body*/) {}
    virtual void QueueMatchEnd(const void* /*body*/) {}
    virtual void QueueMatchResult(const void* /*body*/) {}
    virtual void ShowTablesLeft(const void* /*body*/) {}
    virtual void ShowMatchDetailsBesideList(const void* /*body*/) {}
    virtual void ShowSystemBoardText(const char* /*text*/, uint32_t /*colour*/, int /*size*/) {}

    // Closing during a game: the confirmation, the reason box, and leaving at once (80000090).
    virtual void ShowQuitConfirm() {}
    virtual void ShowQuitReasonBox() {}
    virtual void ForceQuit() {}

    // Window sizing: the main window's limits and whether the scene fits the work area.
    virtual int GetMinWindowWidth() { return 800; }
    virtual int GetMinWindowHeight() { return 600; }
    virtual int IsMaximised() { return 1; }

    // Leaving (the main window's close handler): the match-mode board's OK was pressed, and
    // the scene's forced quit was accepted by the server (it told the hall and ends the window).
    virtual int IsMatchQuitConfirmed() { return 0; }
    virtual int IsLeaveAccepted() { return 0; }
};
