#pragma once
// CReplayPanel: the replay player's board (play, stop, previous, next and open-file buttons, a
// seek bar and a time text) and the replay buffer with its stepping. The two recorders derive
// from it, one per header (ReplayRecorder172.h, ReplayRecorder108.h); they write and restore the
// table and player blocks, the rest is shared through their ReplayFormat.
//
// Index: events - play loop and stepping - recording - loading - controls - members.
//
// Playback hands every record to the application's notification sink as if the server had sent
// it. Only the ids a recording can hold are handed on.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/LmByteBuffer.h"
#include "engine/core/LmEvent.h"
#include "engine/objects/LmWidget.h"
#include "frame/core/ReplayFile.h"
#include "host/Thread.h"

class CGameFrameApp;
class CLmButton;
class CLmCanvas;
class CLmProgressBar;

// The panel's events (the buttons' clicks, the play loop's delay, the tooltip).
constexpr int32_t kReplayEvPlay = 80000001;
constexpr int32_t kReplayEvNextRecord = 80000002;
constexpr int32_t kReplayEvStop = 80000003;
constexpr int32_t kReplayEvStepBack = 80000004;
constexpr int32_t kReplayEvStepForward = 80000005;
constexpr int32_t kReplayEvOpenFile = 80000006;
constexpr int32_t kReplayEvShowTip = 80000007;
constexpr int32_t kReplayEvHideTip = 80000008;

// Whether a recording may hold the notification (the player hands only these to the sink).
bool IsRecordableNotification(int32_t id);

class CReplayPanel : public CLmWidget {
public:
    static constexpr uint32_t kDefaultMaxPause = 10000;

    explicit CReplayPanel(const ReplayFormat& format);
    ~CReplayPanel() override = default;

    // Builds the board, the buttons and the seek bar from the skin's pictures.
    void OnCreate() override;
    int OnEvent(LmEvent* event) override;

    // ---- play loop and stepping --------------------------------------------------------------
    virtual void TogglePlay();
    virtual void OnStepBackClicked();
    virtual void OnStepForwardClicked();
    // Reads and loads the file; false when it cannot be read, is refused, or the client is in
    // a live session (loading rewrites the own seat and the table records).
    virtual bool LoadReplayFile(const std::string& path);
    // The chooser (host's file-open hook) in the program folder's replays folder.
    virtual void ChooseReplayFile();
    // Stops, restores the table and plays the first record.
    virtual void ResetReplay();
    // Plays records until the next one lies later, then waits for it (at most the longest pause).
    virtual void ScheduleNextRecord();
    virtual void SetMaxPause(uint32_t ms) { maxPause_ = ms; }
    uint32_t GetMaxPause() const { return maxPause_; }

    // ---- recording (the recorders write their own blocks) ----------------------------------------
    virtual void BeginRecording() = 0;
    // The table block, then WritePlayerBlock for each chair it names.
    virtual void WriteTableBlock() = 0;
    virtual void WritePlayerBlock(int chair) = 0;
    // False, with nothing appended, when not recording or when the recording reached its limit
    // (it stops there with a log line).
    virtual bool AppendRecord(int32_t id, const void* data, int32_t length);
    // A complete record (head included) whose offset the header keeps as the marked one.
    virtual bool AppendMarkedRecord(const void* record, int32_t length);
    // Ends the recording; with write, the file (header, zlib of the rest) at BuildReplayPath.
    // The path, "" when it could not be written.
    virtual std::string SaveReplay(int write);
    // Checks the whole image first; a refused one leaves the buffer empty with a table message
    // and a log line.
    virtual bool LoadReplay(const uint8_t* image, uint32_t length);
    virtual void RestoreTableState() = 0;

    uint8_t* GetHeader() { return buffer_.At(0); }
    // Both kinds place their blocks by their format table: null while the buffer is too short.
    virtual uint8_t* GetTableBlock();
    // Null for a chair not below the table block's chair count.
    virtual uint8_t* GetPlayerBlock(int chair);
    // "<root>replays/<uid>/<game>/<title>_<date>.qzrep"; creates the folder, writes user.text
    // and the game icon beside it.
    virtual std::string BuildReplayPath();
    // Null without a marked record.
    virtual uint8_t* GetMarkedRecord();
    virtual int32_t GetFirstRecordOffset();

    // Back to the first record when n is behind, then forward until n records were played.
    virtual void SeekToIndex(int32_t n);
    virtual void SeekToTime(uint32_t ms);
    // Plays the record at the cursor. True with the time of the record after it; false when
    // nothing was played or the one played was the last.
    virtual bool StepReplay(uint32_t* nextTime);
    virtual void StepBack();
    virtual uint32_t GetCurrentTime() { return currentTime_; }
    virtual void UpdateButtons();
    virtual void DrawTimeText();
    virtual void ShowButtonTip(int32_t buttonId);
    // The recordable ids go to the sink's Deliver; others are skipped with a log line.
    virtual void DispatchRecord(int32_t id, const uint8_t* data, int32_t length);
    virtual int IsRecording() { return recording_; }
    // Clear flag: the previous-step button stays disabled (the table recorder keeps to it).
    virtual void EnableStepBack(int enable);

    // ---- state, for the table area and tests --------------------------------------------------
    const ReplayFormat& GetFormat() const { return format_; }
    CLmByteBuffer& Buffer() { return buffer_; }
    int32_t GetNextIndex() const { return nextIndex_; }
    int IsPlaying() const { return playing_; }
    int32_t GetRecordCount();
    uint32_t GetLastTime();
    CLmButton* GetButton(int32_t clickEvent);
    CLmProgressBar* GetProgressBar();
    CLmCanvas* GetBoard();
    CLmCanvas* GetTipCanvas();

protected:
    int32_t HeaderWord(int32_t at);
    void SetHeaderWord(int32_t at, int32_t value);
    // Fills the shared header fields of a new recording (the magic, code, versions, counts,
    // marked offset, own user and chair, begin date); the recorder adds its own.
    void BeginHeader(std::vector<uint8_t>& header);
    // The user chose a place on the seek bar (0..1).
    void SeekChosen(double value);
    void ShowRefusal(const char* text, const std::string& why);
    bool StepBackLocked() const { return stepBackLock_ != 0; }
    CGameFrameApp* App();
    // After a restore: the cursor at the first record, nothing played.
    void Rewind();

    std::vector<host::ThreadHandlePtr> uploads_;  // saved replays on their way to the server

private:
    // The time of the record at the cursor; false at the end.
    bool PeekTime(uint32_t* time);
    void SkipMarkedRecord();
    void StopPlayLoop();
    // Schedules the play loop's next run for the record of time next.
    void WaitFor(uint32_t next);
    void SetPlayPicture(const char* name);
    CLmButton* MakeButton(const char* picture, int32_t clickEvent);
    void EnableButton(int32_t clickEvent, bool enable);

    const ReplayFormat& format_;
    uint32_t maxPause_ = kDefaultMaxPause;
    int32_t buttonIds_[5] = {};  // play, stop, previous, next, open file
    uint64_t pending_ = 0;       // the play loop's delayed event
    uint32_t loopTime_ = 0;      // the time of the record the play loop stands at
    int32_t progressId_ = 0;
    int32_t tipId_ = 0;
    CLmByteBuffer buffer_;
    int32_t nextIndex_ = 0;
    uint32_t startTick_ = 0;
    uint32_t currentTime_ = 0;
    int playing_ = 0;
    int recording_ = 0;
    int stepBackLock_ = 0;
    bool full_ = false;
    uint32_t loopSerial_ = 0;  // tells a stale delayed event from the pending one
};

// The recorder the table area adds as its child: the match recorder in match mode, else the
// table recorder; null unless the application records or plays replays. The caller registers
// it, gives it the top layer and depth 10000 and SetMaxPause(5000), and shows it in replay mode.
CReplayPanel* NewReplayRecorder(CGameFrameApp* app);
