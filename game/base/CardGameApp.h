#pragma once
// CCardGameApp: the card games' layer of the application object, between the frame's
// application and the game's. It adds replay files named on the command line, the desktop's
// association of the replay file type, and the settings the card-game layer asks the game for.

#include <string>

#include "frame/core/GameFrameApp.h"

class CCardGameApp : public CGameFrameApp {
public:
    CCardGameApp(const char* gameCode, int defaultPort, int versionMajor, int versionMinor);
    ~CCardGameApp() override;

    // RegisterReplayFileType, then the frame's start-up.
    host::BOOL InitInstance() override;
    int ExitInstance() override;
    int IsRecordingOn() override { return 0; }
    // The program's sound resource of the id, played from memory without the default sound.
    void PlayGameSound(int soundId, int flags) override;

    // Stores the path of an existing file named after the program path on the full command
    // line; one ending in "qzrep" switches replay mode on.
    virtual void ParseReplayCommandLine();
    // Unless offline: ends the table's session, restores it, restarts on exit and says why.
    virtual void OnNetworkFailure();
    virtual int IsLookOnAskRejected() { return 0; }
    virtual int GetTurnSeconds() { return 20; }
    virtual int GetLevelValue() { return 0; }
    virtual int GetMaxCards() { return 64; }
    // --press-start: the table presses its start button the first time it shows.
    void SetPressStart(int on) { pressStart_ = on; }
    int IsPressStart() const { return pressStart_; }
    // --snapshot-dir: the folder the table writes its snapshots to; empty for none.
    void SetSnapshotDir(const std::string& dir) { snapshotDir_ = dir; }
    const std::string& GetSnapshotDir() const { return snapshotDir_; }
    // --ask-look-on: an onlooker asks once to see the watched hand when a game runs.
    void SetAskLookOn(int on) { askLookOn_ = on; }
    int IsAskLookOn() const { return askLookOn_; }
    // --look-on-answer allow|forbid: a seated player answers every look-on ask so (1, 0); -1 asks.
    void SetLookOnAnswer(int answer) { lookOnAnswer_ = answer; }
    int GetLookOnAnswer() const { return lookOnAnswer_; }

    // The ".qzrep" association, its icon and the platform's replay player.
    void RegisterReplayFileType();
    // Writes the desktop's MIME glob and application entry (under $XDG_DATA_HOME) for files of
    // the extension, opened by the platform's replay player. Each file is written only when
    // its text would change; nothing at all when the player is missing (a log line). False
    // when something was not written.
    bool RegisterFileType(const char* extension, const char* className, const char* description,
                          const char* iconPath);

    const std::string& GetReplayFilePath() const { return ReplayFilePath; }
    // The program's own path, at most 260 bytes.
    static std::string GetModuleFileName();
    // As Windows gives it: the quoted program path, a blank, then the arguments.
    std::string GetFullCommandLine() const;

protected:
    std::string ReplayFilePath;

private:
    int pressStart_ = 0;
    std::string snapshotDir_;
    int askLookOn_ = 0;
    int lookOnAnswer_ = -1;
};

// The platform's replay player, beside the launcher.
std::string GetReplayPlayerPath();
// The folder the desktop's data files go to: $XDG_DATA_HOME, else $HOME/.local/share.
std::string GetXdgDataHome();
