#pragma once
// CGameSubSystem: the game's side bar "SubSystem". It is the frame's side bar with one more
// panel, the score board "ScoreBar": a strip of 170 pixels between the advert bar and the user
// list that shows the games of the current round, refreshed whenever the table's people change.
// Its advert bar titles the score history by round, its input bar has a wider phrase menu with
// the game's own phrases, and its user list shows fewer rows. In rooms that count single games
// there is no score board and the bar is laid out as the frame's.

#include <cstdint>

#include "frame/panels/SubSystem.h"

class CScoreBoard;

class CGameSubSystem : public CSubSystem {
public:
    static constexpr int kScoreBarHeight = 170;

    CGameSubSystem() = default;
    ~CGameSubSystem() override = default;

    // The frame's panels, then the score board unless the room counts single games.
    void OnCreate() override;
    // 80000012 (entered a running game) refreshes the score board when there is one.
    int OnEvent(LmEvent* event) override;
    void LayoutPanels() override;
    // After an emoticon went into the input bar, every card of the table is drawn again.
    void OnEmoticonPicked(const char* code, intptr_t value, int intoInput) override;
    void CreateAdvertBar() override;
    int GetUserListBarHeight() override;
    int GetChatPanelHeight() override;
    void AddDefaultPhrases() override;
    void OnSeatNames(const void* data) override;
    // The score board first, then the frame's notice.
    void OnUserEntered(GamePlayerRecord* player) override;
    void OnUserLeft(GamePlayerRecord* player) override;
    void OnRandomTable() override;

    virtual void CreateScoreBoard();
    virtual int GetScoreBarHeight() { return kScoreBarHeight; }

    // The user-list rows: 2 while the main window is not fitted to the work area or is at most
    // 600 pixels high, else one per chair.
    int GetUserRowCount();

protected:
    CInputBar* MakeInputBar() override;
    CScoreBoard* GetScoreBoard();
    // Refreshes the score board; false when there is none.
    bool RefreshScoreBoard();
    bool IsSingleGameRoom();
    // The panel above the score board: the match list in match mode, else the advert bar.
    int GetTopPanelHeight();

private:
    void RedrawTableCards();
};
