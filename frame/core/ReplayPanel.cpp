/*
 * Records game notifications into one buffer, saves it as a compressed file, and plays such a file
 * back through the same notification sink, with a panel of buttons, a progress bar and a time
 * text. Recording starts with BeginHeader, appends records while keeping the header's count and
 * last time current, and ends in SaveReplay. Loading puts header and decompressed rest back into
 * that buffer, so header offsets apply directly. The play loop, single steps and seeks all go
 * through StepReplay, which advances the buffer cursor and nextIndex_ together; a serial number
 * tells a current delay from a cancelled one.
 */
#include "frame/core/ReplayPanel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/LmCompress.h"
#include "engine/core/LmFiles.h"
#include "engine/core/LmIds.h"
#include "engine/core/LmMusicModule.h"
#include "engine/core/LmTextValues.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmProgressBar.h"
#include "frame/core/FrameUtil.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameNotifySink.h"
#include "frame/core/ReplayRecorder108.h"
#include "frame/core/ReplayRecorder172.h"
#include "host/Clock.h"
#include "host/FileChooser.h"
#include "host/Gbk.h"
#include "host/Paths.h"
#include "util/KvxLog.h"

namespace {

// The colour key with which the board canvas is created.
constexpr uint32_t kBoardKey = 0xFF00FF;
constexpr double kAboveBoard = 0.01;

// A row's index is also its slot in buttonIds_. OnCreate lays out the first four rows from the
// left and puts the fifth at the right end, so the order of the table matters.
struct ButtonSpec {
    const char* picture;
    int32_t event;
    const char* tip;
};
// In the order of the buttons' ids.
constexpr ButtonSpec kButtons[5] = {
    {"Rep_btnPlay", kReplayEvPlay, "播放"},
    {"Rep_btnReset", kReplayEvStop, "停止"},
    {"Rep_btnPreStep", kReplayEvStepBack, "上一步"},
    {"Rep_btnNextStep", kReplayEvStepForward, "下一步"},
    {"Rep_btnOpenFile", kReplayEvOpenFile, "选择录像"},
};

// Gives -1 for an event without a button. GetButton tests for that; MakeButton does not, so its
// event must be one from the table.
int ButtonIndex(int32_t event)
{
    for (int i = 0; i < 5; ++i)
        if (kButtons[i].event == event)
            return i;
    return -1;
}

// A name part of a replay path: separators, ':' and control characters become '_', and so does
// ".." (walked by character, so GBK trail bytes stay; a lead byte without a trail is one byte,
// so it cannot carry a '/' through).
std::string PathPart(const std::string& text)
{
    // Traced: "a/b..c" becomes "a_b__c", and "..." becomes "__." because the dots are taken in
    // pairs. An empty text becomes "_", so the path never gets an empty folder name.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (host::GbkCharLength(text, i) == 2) {
            out += text[i];
            out += text[++i];
        } else if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') {
            out += '_';
        } else if (c == '.' && i + 1 < text.size() && text[i + 1] == '.') {
            out += "__";
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out.empty() ? "_" : out;
}

}  // namespace

// The list of ids that playback may deliver: DispatchRecord asks here, so a file cannot trigger
// other handlers of the sink. An id missing from the list is logged and skipped on playback.
bool IsRecordableNotification(int32_t id)
{
    switch (id) {
    case 211028:
    case 211040:
    case 211150:
    case 211160:
    case 221170:
    case 223100:
    case 229500:
    case 211080:
        return true;
    default:
        return false;
    }
}

CReplayPanel::CReplayPanel(const ReplayFormat& format) : format_(format) {}

CGameFrameApp* CReplayPanel::App()
{
    return GetFrameApp();
}

// ---- events ----------------------------------------------------------------------------------
void CReplayPanel::OnCreate()
{
    // A missing picture leaves zero sizes; they are raised to 1 so that a canvas can still be
    // created.
    LmFrameInfo board{};
    GetResFrame(&board, "Rep_bitBoard", 0);
    const int w = std::max(board.width, 1);
    const int h = std::max(board.height, 1);
    CLmCanvas* canvas = CreateCanvas(w, h, kBoardKey);
    if (!canvas)
        return;
    SetContent(canvas, kLmControlContentMask);
    // Positions are centres, so the left edge is half a width to the left, and parts below are
    // placed by adding half their own width.
    const double left = canvas->GetX() - w / 2.0;
    const double midY = canvas->GetY();

    // x is the left edge of the next part. A button that could not be made is skipped and takes no
    // room.
    double x = left + 30;
    for (int i = 0; i < 4; ++i) {
        CLmButton* b = MakeButton(kButtons[i].picture, kButtons[i].event);
        if (!b)
            continue;
        b->SetPos(x + b->GetWidth() / 2.0, midY);
        x += b->GetWidth() + 15;
    }
    // Replaces the 15-pixel gap left after the last button by one of 10. With four buttons 20
    // wide, the last ends at 155 from the left edge and the bar starts at 165.
    x += 10 - 15;
    auto* bar = new CLmProgressBar;
    AddObject(bar);
    // An object that did not register is still ours to delete; the panel then works without a bar,
    // and GetProgressBar gives null.
    if (bar->IsRegistered()) {
        LmFrameInfo back{};
        LmFrameInfo fill{};
        LmFrameInfo marker{};
        GetResFrame(&back, "Rep_Rrogressbar", 0);
        GetResFrame(&fill, "Rep_Rrogressbar", 1);
        GetResFrame(&marker, "Rep_Rrogressbar", 2);
        if (!fill.image)
            fill = back;
        bar->Create(back, fill, 0.0);
        if (!marker.image) {
            // The skin's bar has no marker frame: a small knob of our own, kept (hidden) as a
            // child of the panel so that its picture lives as long as the bar.
            if (CLmCanvas* knob = CreateCanvas(6, std::max(back.height, 1), kLmNoColourKey)) {
                knob->SetTextColor(0xFFFFFF, 1.0);
                knob->DrawRect(0, 0, 5, std::max(back.height, 1) - 1, 1, 0);
                knob->Hide();
                AttachChild(knob, LM_CHILD_OWNED);
                knob->GetFrameInfo(&marker);
            }
        }
        if (marker.image)
            bar->SetMarker(marker, GetId());
        // There is nothing to seek in yet; LoadReplayFile turns dragging on after a successful
        // load.
        bar->SetDraggable(0);
        bar->SetPos(x + bar->GetWidth() / 2.0, midY);
        LmAttachControlPart(this, bar, canvas, kAboveBoard, kLmControlPartMask);
        // The id is kept, not the pointer, and the object is looked up again at each use.
        progressId_ = bar->GetId();
    } else {
        delete bar;
    }
    if (CLmButton* open = MakeButton(kButtons[4].picture, kButtons[4].event))
        open->SetPos(left + w - 30 - open->GetWidth() / 2.0, midY);
    UpdateButtons();
    DrawTimeText();
}

// Returns null when the button does not register. The click is addressed to this panel's own id,
// so it comes back through OnEvent; the two tip events carry the button's id in p1, from which
// ShowButtonTip finds the text.
CLmButton* CReplayPanel::MakeButton(const char* picture, int32_t clickEvent)
{
    auto* button = new CLmButton;
    AddObject(button);
    if (!button->IsRegistered()) {
        delete button;
        return nullptr;
    }
    LmFrameInfo frames{};
    GetResFrame(&frames, picture, 0);
    LmEvent click;
    MakeEvent(click, GetId(), clickEvent, 0, 0);
    button->Create(&frames, &click, 0, 0);
    LmAttachControlPart(this, button, GetContent(), kAboveBoard, kLmControlPartMask);
    if (CLmAnimation* look = button->GetAnimation()) {
        look->BindEvent(kLmEvRest, GetId(), kReplayEvShowTip, button->GetId(), 0);
        look->BindEvent(kLmEvRestEnd, GetId(), kReplayEvHideTip, button->GetId(), 0);
    }
    buttonIds_[ButtonIndex(clickEvent)] = button->GetId();
    return button;
}

// Cases that break fall through to the redraw of the time text at the end; tip events and outdated
// delays return before it. Unknown events go to the base class.
int CReplayPanel::OnEvent(LmEvent* event)
{
    switch (event->eventId) {
    case kReplayEvPlay:
        TogglePlay();
        break;
    case kReplayEvStop:
        ResetReplay();
        break;
    case kReplayEvStepBack:
        OnStepBackClicked();
        break;
    case kReplayEvStepForward:
        OnStepForwardClicked();
        break;
    case kReplayEvOpenFile:
        ChooseReplayFile();
        break;
    case kReplayEvNextRecord:
        // A delay that was cancelled may still arrive (stops are posted): only the pending one plays.
        if (!playing_ || static_cast<uint32_t>(event->p1) != loopSerial_)
            return 1;
        // This delay has fired, so there is no action left for StopPlayLoop to stop.
        pending_ = 0;
        ScheduleNextRecord();
        break;
    // The bar has already moved; redrawing the time text, which reads the bar's value, is all that
    // is needed.
    case kLmEvScrollPosition:
        break;
    case kReplayEvShowTip:
        ShowButtonTip(static_cast<int32_t>(event->p1));
        return 1;
    case kReplayEvHideTip:
        if (CLmCanvas* tip = GetTipCanvas()) {
            tip->Hide();
            tip->Update();
        }
        return 1;
    default:
        return CLmWidget::OnEvent(event);
    }
    DrawTimeText();
    return 1;
}

// ---- play loop and stepping ------------------------------------------------------------------
void CReplayPanel::StopPlayLoop()
{
    // Raising the serial makes a delay already on its way harmless: sent with 7, it arrives when
    // loopSerial_ is 8 and OnEvent drops it. StopAction alone would not be enough.
    ++loopSerial_;
    if (pending_ != 0)
        StopAction(pending_);
    pending_ = 0;
}

void CReplayPanel::SetPlayPicture(const char* name)
{
    CLmButton* play = GetButton(kReplayEvPlay);
    if (!play)
        return;
    LmFrameInfo frames{};
    GetResFrame(&frames, name, 0);
    play->SetFrames(&frames, 0);
    play->Update();
}

// Pausing keeps the position: only the pending delay is dropped, and nextIndex_ and the buffer
// cursor stay where they are.
void CReplayPanel::TogglePlay()
{
    playing_ = !playing_;
    if (!playing_) {
        StopPlayLoop();
        SetPlayPicture("Rep_btnPlay");
        return;
    }
    // Pauses are measured between record times, not by the clock, so the time spent paused does
    // not count.
    loopTime_ = GetCurrentTime();
    SetPlayPicture("Rep_btnStop");
    // The next record keeps its pause from the one played last: played at once only when it
    // is of the same time, else after that pause (capped like every other).
    uint32_t next = 0;
    if (!PeekTime(&next) || next <= loopTime_) {
        ScheduleNextRecord();
        return;
    }
    WaitFor(next);
}

// Needs next > loopTime_, which both callers test first; otherwise the unsigned difference would
// wrap to a huge pause.
void CReplayPanel::WaitFor(uint32_t next)
{
    // Must come before the event is built, since it changes the serial that the event carries.
    StopPlayLoop();
    LmEvent delay;
    MakeEvent(delay, GetId(), kReplayEvNextRecord, static_cast<intptr_t>(loopSerial_), 0);
    pending_ = DelayEvent(std::min(next - loopTime_, maxPause_), &delay);
    // Set to the record's own time even when the pause was capped. With a cap of 3000, going from
    // 1000 to 9000 waits 3000, and a following record at 9400 then waits 400.
    loopTime_ = next;
}

// Plays the record that is due and goes on until one lies in the future. Due at 500 with followers
// at 500 and 800, it plays both records of 500 at once and then waits 300.
void CReplayPanel::ScheduleNextRecord()
{
    // A loop, not a recursion: a long run of records of one millisecond plays in one call.
    for (;;) {
        uint32_t next = 0;
        if (!StepReplay(&next))
            return;  // the end; the button still shows stop until pressed
        if (next <= loopTime_) {
            loopTime_ = next;
            continue;
        }
        WaitFor(next);
        return;
    }
}

void CReplayPanel::OnStepForwardClicked()
{
    // Pausing first drops the pending delay, which would otherwise play one more record after the
    // step.
    if (playing_)
        TogglePlay();
    uint32_t next = 0;
    // The result is not needed: false also means that the last record was just played, and
    // UpdateButtons reads the position itself.
    StepReplay(&next);
    UpdateButtons();
}

void CReplayPanel::OnStepBackClicked()
{
    if (playing_)
        TogglePlay();
    StepBack();
    UpdateButtons();
}

// Besides stopping, this restores the table and plays the first record at once, so the panel shows
// an opening position. LoadReplayFile relies on it for the first picture. A buffer without a whole
// header and table block is left alone.
void CReplayPanel::ResetReplay()
{
    StopPlayLoop();
    playing_ = 0;
    SetPlayPicture("Rep_btnPlay");
    if (buffer_.GetSize() >= format_.headerSize + format_.tableBlockSize) {
        RestoreTableState();
        uint32_t next = 0;
        if (StepReplay(&next))
            loopTime_ = next;
    }
    UpdateButtons();
}

namespace {

// Mutes the sounds for a seek and gives the state back as it was found.
class MutedSounds {
public:
    explicit MutedSounds(CLmEngineObject* object) : object_(object)
    {
        // Without a music module the earlier state counts as unmuted.
        CLmMusicModule* music = object_->GetMusicModule();
        was_ = music ? music->IsMuted() : 0;
        object_->SetSoundMuted(1);
    }
    // Done in the destructor, so the early ends of a seek restore the sound too.
    ~MutedSounds() { object_->SetSoundMuted(was_); }
    // A copy would restore the state a second time.
    MutedSounds(const MutedSounds&) = delete;
    MutedSounds& operator=(const MutedSounds&) = delete;

private:
    CLmEngineObject* object_;
    int was_ = 0;
};

}  // namespace

// Records cannot be undone, so going back means replaying from the start: with nextIndex_ at 5,
// the seek to 4 rewinds and plays records 0 to 3 again, without sound.
void CReplayPanel::StepBack()
{
    if (nextIndex_ <= 0)
        return;
    MutedSounds muted(this);
    SeekToIndex(nextIndex_ - 1);
}

// Moves the reading position only; the records played afterwards rebuild what is on the table. The
// marked record may be the first in the buffer and has to be passed, since it has no index.
void CReplayPanel::Rewind()
{
    buffer_.Seek(GetFirstRecordOffset());
    nextIndex_ = 0;
    currentTime_ = 0;
    SkipMarkedRecord();
}

// Plays forward until n records are done, rewinding first when n lies behind. An n beyond the
// count ends at the last record.
void CReplayPanel::SeekToIndex(int32_t n)
{
    if (n < nextIndex_)
        Rewind();
    while (nextIndex_ < n) {
        uint32_t next = 0;
        const int32_t before = nextIndex_;
        // StepReplay returns false after the last record as well as on a broken one; the
        // comparison with before also ends the loop if a step did not advance.
        if (!StepReplay(&next) || nextIndex_ == before)
            break;
    }
}

// Plays the records earlier than ms and leaves one at exactly ms as the next. With times 0, 100,
// 250 and 400, a seek to 250 plays two records.
void CReplayPanel::SeekToTime(uint32_t ms)
{
    if (buffer_.GetSize() == 0)
        return;
    MutedSounds muted(this);
    uint32_t at = 0;
    // A next record at or after ms means the target may lie behind; at the end of the replay there
    // is no next time, so that case rewinds as well.
    if (!PeekTime(&at) || at >= ms)
        Rewind();
    while (PeekTime(&at) && at < ms) {
        uint32_t next = 0;
        const int32_t before = nextIndex_;
        if (!StepReplay(&next) || nextIndex_ == before)
            break;
    }
}

void CReplayPanel::SeekChosen(double value)
{
    // Written as a negation so that NaN is refused along with negative values.
    if (buffer_.GetSize() == 0 || !(value >= 0.0))
        return;
    // The value is a fraction of the whole length: 0.5 of 60000 ms seeks to 30000. The cap at 1.0
    // keeps the product within uint32.
    SeekToTime(static_cast<uint32_t>(std::min(value, 1.0) * GetLastTime()));
    DrawTimeText();
}

// The marked record lies between the others but is not counted in the header and is delivered out
// of turn by StepReplay. Left unskipped, it would be played as an ordinary record and shift the
// indexes. A damaged head is not skipped; the step then reports it.
void CReplayPanel::SkipMarkedRecord()
{
    const int32_t marked = HeaderWord(format_.markedAt);
    if (marked == -1 || buffer_.GetOffset() != marked || buffer_.GetRemaining() < 12)
        return;
    ReplayRecordHead head;
    std::memcpy(&head, buffer_.GetCursor(), sizeof head);
    if (head.length >= 0 && head.length <= buffer_.GetRemaining() - 12)
        buffer_.Skip(12 + head.length);
}

// Leaves the cursor in place. It expects the cursor on an ordinary record, which Rewind and
// StepReplay ensure by skipping the marked one.
bool CReplayPanel::PeekTime(uint32_t* time)
{
    if (buffer_.GetSize() == 0 || nextIndex_ >= GetRecordCount() || buffer_.GetRemaining() < 12)
        return false;
    std::memcpy(time, buffer_.GetCursor(), sizeof *time);
    return true;
}

// Delivers one record and moves on. False has two meanings, nothing playable or last record just
// played, so a caller that must tell them apart compares nextIndex_ before and after.
bool CReplayPanel::StepReplay(uint32_t* nextTime)
{
    if (buffer_.GetSize() == 0 || nextIndex_ >= GetRecordCount())
        return false;
    SkipMarkedRecord();
    // Remembered because handlers run before the cursor moves; the final Seek counts from here,
    // wherever they may have left it.
    const int32_t at = buffer_.GetOffset();
    ReplayRecordHead head;
    if (buffer_.GetRemaining() < 12) {
        KvxLog("replay: record %d at %d has no whole head", nextIndex_, at);
        return false;
    }
    std::memcpy(&head, buffer_.GetCursor(), sizeof head);
    if (head.length < 0 || head.length > buffer_.GetRemaining() - 12) {
        KvxLog("replay: record %d at %d announces %d bytes", nextIndex_, at, head.length);
        return false;
    }
    // The sink copies the body before its handlers run; a handler may change the buffer, so
    // nothing of it is read through an old pointer afterwards.
    DispatchRecord(head.id, buffer_.At(at + 12), head.length);
    currentTime_ = head.time;
    // After this notification the marked record is delivered too, whatever its place in the
    // buffer. It is looked up again here, after the handlers of the first delivery have run.
    if (head.id == 211040) {
        if (const uint8_t* marked = GetMarkedRecord()) {
            ReplayRecordHead mh;
            std::memcpy(&mh, marked, sizeof mh);
            DispatchRecord(mh.id, marked + 12, mh.length);
        }
    }
    buffer_.Seek(at + 12 + head.length);
    SkipMarkedRecord();
    const uint32_t last = GetLastTime();
    // A recording whose records all have time 0 would divide by zero. Otherwise the bar shows the
    // share played: 15000 of 60000 ms gives 0.25.
    if (last != 0) {
        if (CLmProgressBar* bar = GetProgressBar())
            bar->SetValue(static_cast<double>(head.time) / last);
    }
    // Raised after delivery, so handlers still see the index of the record being played.
    ++nextIndex_;
    if (nextIndex_ >= GetRecordCount())
        return false;
    return PeekTime(nextTime);
}

// An id that is not delivered still counts as a step, so playback goes on with the next record.
void CReplayPanel::DispatchRecord(int32_t id, const uint8_t* data, int32_t length)
{
    if (!IsRecordableNotification(id)) {
        KvxLog("replay: notification %d is not one a recording holds; skipped", id);
        return;
    }
    CGameFrameApp* app = App();
    CGameNotifySink* sink = app ? app->GetNotifySink() : nullptr;
    if (!sink) {
        KvxLog("replay: no notification sink for %d", id);
        return;
    }
    // Deliver catches and logs what a handler throws.
    sink->Deliver(id, data, length);
}

// ---- header and blocks -----------------------------------------------------------------------
int32_t CReplayPanel::HeaderWord(int32_t at)
{
    // Without a whole word to read the answer is 0, except for the marked offset: there -1 means
    // none, while 0 would pass for an offset.
    const uint8_t* h = buffer_.At(0);
    if (!h || buffer_.GetSize() < at + 4)
        return at == format_.markedAt ? -1 : 0;
    return ReplayWordAt(h, at);
}

// Does nothing when the buffer does not reach the word, so it never extends the buffer.
void CReplayPanel::SetHeaderWord(int32_t at, int32_t value)
{
    if (buffer_.GetSize() >= at + 4)
        ReplaySetWord(buffer_.At(0), at, value);
}

int32_t CReplayPanel::GetRecordCount()
{
    return HeaderWord(format_.countAt);
}

uint32_t CReplayPanel::GetLastTime()
{
    // Read as unsigned, so times beyond 2^31 ms do not turn negative.
    return static_cast<uint32_t>(HeaderWord(format_.lastTimeAt));
}

int32_t CReplayPanel::GetFirstRecordOffset()
{
    const int32_t countAt = format_.TableBlockAt() + format_.chairCountAt;
    // Too short a buffer counts as no chairs, and the clamp keeps a wrong count from giving a wild
    // offset. In the 108-byte format the count stands at 108 + 8 = 116.
    int32_t chairs = buffer_.GetSize() >= countAt + 4 ? ReplayWordAt(buffer_.At(0), countAt) : 0;
    chairs = std::clamp(chairs, 0, kReplayMaxChairs);
    return format_.FirstRecordAt(chairs);
}

uint8_t* CReplayPanel::GetMarkedRecord()
{
    const int32_t marked = HeaderWord(format_.markedAt);
    if (marked == -1 || marked < format_.headerSize || marked > buffer_.GetSize() - 12)
        return nullptr;
    uint8_t* record = buffer_.At(marked);
    const int32_t length = ReplayWordAt(record, 8);
    if (length < 0 || length > buffer_.GetSize() - marked - 12)
        return nullptr;
    return record;
}

// ---- recording -------------------------------------------------------------------------------
void CReplayPanel::BeginHeader(std::vector<uint8_t>& header)
{
    // Fills the caller's vector, not buffer_. Until the caller appends the header to the emptied
    // buffer, AppendRecord refuses records, because it requires a buffer of at least headerSize.
    recording_ = 1;
    full_ = false;
    startTick_ = host::GetTickCount();
    buffer_.Clear();
    header.assign(static_cast<size_t>(format_.headerSize), 0);
    std::memcpy(header.data(), "QzRep", 5);
    CGameFrameApp* app = App();
    if (app) {
        const std::string& code = app->GetGameCode();
        // At most codeSize - 1 bytes, so the zeroed field keeps a NUL: 10 characters in the
        // 172-byte header, 9 in the other.
        std::memcpy(header.data() + format_.codeAt, code.data(),
                    std::min(code.size(), static_cast<size_t>(format_.codeSize - 1)));
        ReplaySetWord(header.data(), format_.majorAt, app->GetVersionMajor());
        ReplaySetWord(header.data(), format_.minorAt, app->GetVersionMinor());
        ReplaySetWord(header.data(), format_.userAt, app->GetMyUserId());
        ReplaySetWord(header.data(), format_.chairAt, app->GetMyChair());
    }
    // Zero would read as an offset, so the absence of a marked record has to be written
    // explicitly.
    ReplaySetWord(header.data(), format_.markedAt, -1);
    int32_t date = 0;
    int32_t time = 0;
    ReplayDateTime(&date, &time);
    ReplaySetWord(header.data(), format_.beginDateAt, date);
    ReplaySetWord(header.data(), format_.beginDateAt + 4, time);
}

bool CReplayPanel::AppendRecord(int32_t id, const void* data, int32_t length)
{
    // A null pointer is accepted for a record without data, since some length must be given for
    // data to be required.
    if (!recording_ || full_ || length < 0 || (length > 0 && !data) || buffer_.GetSize() < format_.headerSize)
        return false;
    if (buffer_.GetSize() - format_.headerSize > kReplayMaxRemainder - 12 - length) {
        // Once full, later records are refused even if they would fit; otherwise the recording
        // would go on with a gap in it.
        full_ = true;
        KvxLog("replay: the recording reached %d bytes and stops here", kReplayMaxRemainder);
        return false;
    }
    // Unsigned subtraction stays right when the tick counter wraps: a start of 4294967000 and a
    // tick of 200 give 496.
    const uint32_t t = host::GetTickCount() - startTick_;
    SetHeaderWord(format_.countAt, GetRecordCount() + 1);
    SetHeaderWord(format_.lastTimeAt, static_cast<int32_t>(t));
    const ReplayRecordHead head{t, id, length};
    buffer_.Append(&head, sizeof head);
    buffer_.Append(data, static_cast<size_t>(length));
    return true;
}

// Takes a complete record including its 12-byte head, unlike AppendRecord, which builds the head.
// It leaves the record count alone, matching how CheckReplayImage counts.
bool CReplayPanel::AppendMarkedRecord(const void* record, int32_t length)
{
    if (!recording_ || full_ || !record || length < 12 || buffer_.GetSize() < format_.headerSize)
        return false;
    // The length word at offset 8 must cover exactly the rest: a record of 52 bytes has to say 40,
    // or the walk would lose its place after it.
    if (ReplayWordAt(static_cast<const uint8_t*>(record), 8) != length - 12) {
        KvxLog("replay: a marked record of %d bytes is not one whole record", length);
        return false;
    }
    if (buffer_.GetSize() - format_.headerSize > kReplayMaxRemainder - length) {
        full_ = true;
        KvxLog("replay: the recording reached %d bytes and stops here", kReplayMaxRemainder);
        return false;
    }
    // The header keeps one marked offset: a marked record already there becomes an ordinary
    // one and is counted, or the count would stop one record short of the end.
    if (HeaderWord(format_.markedAt) != -1)
        SetHeaderWord(format_.countAt, GetRecordCount() + 1);
    // The size before appending is the offset at which the record will begin.
    SetHeaderWord(format_.markedAt, buffer_.GetSize());
    buffer_.Append(record, static_cast<size_t>(length));
    return true;
}

// Ends the recording and empties the buffer whether or not the file could be written, so a failed
// save cannot be repeated. Returns the path, or an empty string on failure. With write 0 no replay
// file is made, but the path is still built, including its folders.
std::string CReplayPanel::SaveReplay(int write)
{
    recording_ = 0;
    if (buffer_.GetSize() < format_.headerSize) {
        KvxLog("replay: nothing recorded to save");
        return "";
    }
    std::string path = BuildReplayPath();
    int32_t date = 0;
    int32_t time = 0;
    ReplayDateTime(&date, &time);
    SetHeaderWord(format_.saveDateAt, date);
    SetHeaderWord(format_.saveDateAt + 4, time);
    const int32_t rest = buffer_.GetSize() - format_.headerSize;
    // The reader needs this length to decompress, so it must be in the header before the header is
    // copied into the file.
    SetHeaderWord(format_.remainderAt, rest);
    if (write) {
        uint32_t packed = 0;
        std::unique_ptr<uint8_t[]> z =
            CompressBuffer(packed, buffer_.At(format_.headerSize), static_cast<uint32_t>(rest));
        // The header stays uncompressed in front of the packed rest, so that game and lengths can
        // be checked before decompressing.
        std::vector<uint8_t> file(buffer_.At(0), buffer_.At(format_.headerSize));
        if (z)
            file.insert(file.end(), z.get(), z.get() + packed);
        if (!z || !WriteWholeFile(path, file.data(), static_cast<uint32_t>(file.size()))) {
            KvxLog("replay: %s could not be written", path.c_str());
            path.clear();
        }
    }
    buffer_.Clear();
    full_ = false;
    return path;
}

// More than a name: it creates the folders, writes the player's name to user.text and saves the
// game icon if it is not there yet. The result has the form
// root/replays/user/game/title_time.qzrep.
std::string CReplayPanel::BuildReplayPath()
{
    CGameFrameApp* app = App();
    const int u = app ? app->GetMyUserId() : 0;
    const std::string nick = app ? app->GetPlayerName(u) : std::string();
    const std::string game = PathPart(app ? app->GetGameName() : std::string());
    const std::string title = PathPart(app && app->IsMatch() ? app->GetMatchTitle() : game);
    std::string root = GetPlatformRootDir();
    if (root.empty())
        root = host::GetDataFolder();
    if (root.back() != '/')
        root += '/';
    host::SYSTEMTIME now;
    host::GetLocalTime(&now);
    char base[160];
    // The title is cut to 100 bytes on a whole character, which leaves room in the 160 bytes for
    // the time; otherwise snprintf could cut off the end of it.
    std::snprintf(base, sizeof base, "%s_%d年%d月%d日%d时%d分%d秒",
                  title.substr(0, host::GbkCutLength(title, 100)).c_str(), now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    const std::string userFolder = root + "replays/" + std::to_string(u) + "/";
    const std::string folder = userFolder + game + "/";
    CreateDirectoryChain(folder);
    WriteWholeFile(userFolder + "user.text", nick.data(), static_cast<uint32_t>(nick.size()));
    const std::string skins = root + "replays/skins/";
    CreateDirectoryChain(skins);
    const std::string icon = skins + "ico_" + game + ".pps";
    if (!FileExists(icon))
        SaveResFrame("GameIcon", icon.c_str());  // a missing icon is no reason to lose the replay
    return folder + base + ".qzrep";
}

// ---- loading ---------------------------------------------------------------------------------
void CReplayPanel::ShowRefusal(const char* text, const std::string& why)
{
    KvxLog("replay: refused: %s", why.c_str());
    if (CGameFrameApp* app = App())
        app->ShowTableMessage(text, nullptr, nullptr, 10, 0, "");
}

// The image is checked in full before the buffer is touched. A refusal still discards the replay
// loaded before, so the panel is then empty and stopped.
bool CReplayPanel::LoadReplay(const uint8_t* image, uint32_t length)
{
    CGameFrameApp* app = App();
    const std::string code = app ? app->GetGameCode() : std::string();
    const int major = app ? app->GetVersionMajor() : 0;
    const int minor = app ? app->GetVersionMinor() : 0;
    ReplayImage checked = CheckReplayImage(format_, image, length, code, major, minor);
    if (checked.result != ReplayCheck::kOk) {
        StopPlayLoop();
        playing_ = 0;
        SetPlayPicture("Rep_btnPlay");
        buffer_.Clear();
        nextIndex_ = 0;
        currentTime_ = 0;
        ShowRefusal(checked.result == ReplayCheck::kOtherGame ? "游戏类型不符，请选择本游戏的Replay"
                                                              : "录像文件已损坏",
                    checked.reason);
        return false;
    }
    if (checked.versionDiffers && app) {
        char text[256];
        std::snprintf(text, sizeof text, "当前游戏版本:%d,%d，录像版本:%d,%d,可能出现无法预料的观看错误!",
                      major, minor, checked.fileMajor, checked.fileMinor);
        app->ShowTableMessage(text, nullptr, nullptr, 10, 0, "");
    }
    StopPlayLoop();
    playing_ = 0;
    recording_ = 0;
    buffer_.Clear();
    // Header and decompressed rest lie one behind the other as during recording, so the marked
    // offset and the block offsets, which count from the header's start, fit without conversion.
    buffer_.Append(image, static_cast<size_t>(format_.headerSize));
    buffer_.Append(checked.remainder.get(), checked.remainderLength);
    // Done before RestoreTableState, so that user and chair are already set when the table is
    // restored.
    if (app) {
        // The table is drawn from the recording player's seat.
        app->StartFields().userId = HeaderWord(format_.userAt);
        app->SetMyChair(HeaderWord(format_.chairAt));
    }
    RestoreTableState();
    return true;
}

bool CReplayPanel::LoadReplayFile(const std::string& path)
{
    CGameFrameApp* app = App();
    // Loading replaces the user id and the chair of the application, which a live session still
    // needs.
    if (app && !app->IsOfflineMode() && !app->IsReplayMode()) {
        KvxLog("replay: %s not opened in a live session", path.c_str());
        app->ShowTableMessage("游戏进行中不能观看录像", nullptr, nullptr, 10, 0, "");
        return false;
    }
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> image = ReadWholeFile(path, length);
    if (!image)
        return false;
    if (!LoadReplay(image.get(), length)) {
        // The refused load emptied the buffer, so the play and step buttons must be disabled.
        UpdateButtons();
        return false;
    }
    if (app)
        app->SetReplayMode(1);
    // Comes after the switch to replay mode, since it already delivers the first record to the
    // handlers.
    ResetReplay();
    if (CLmProgressBar* bar = GetProgressBar())
        bar->SetDraggable(1);
    return true;
}

void CReplayPanel::ChooseReplayFile()
{
    const std::string path = host::ChooseFileToOpen("Rep file(*.qzrep)|*.qzrep||", MakeExePath("replays/"));
    if (!path.empty())
        LoadReplayFile(path);
}

// ---- controls --------------------------------------------------------------------------------
CLmButton* CReplayPanel::GetButton(int32_t clickEvent)
{
    const int i = ButtonIndex(clickEvent);
    // The index is tested first, so -1 never reaches the array; a slot of 0 means the button was
    // not made.
    return i < 0 || buttonIds_[i] == 0 ? nullptr : dynamic_cast<CLmButton*>(FindObjectById(buttonIds_[i]));
}

CLmProgressBar* CReplayPanel::GetProgressBar()
{
    return progressId_ ? dynamic_cast<CLmProgressBar*>(FindObjectById(progressId_)) : nullptr;
}

CLmCanvas* CReplayPanel::GetBoard()
{
    return dynamic_cast<CLmCanvas*>(ContentWith(0));
}

CLmCanvas* CReplayPanel::GetTipCanvas()
{
    return tipId_ ? dynamic_cast<CLmCanvas*>(FindObjectById(tipId_)) : nullptr;
}

void CReplayPanel::EnableButton(int32_t clickEvent, bool enable)
{
    if (CLmButton* b = GetButton(clickEvent)) {
        b->SetEnabled(enable ? 1 : 0);
    }
}

// The open button is left out and stays usable. Stepping depends on the position: with three
// records, nextIndex_ 1 allows both directions and 3 only the way back.
void CReplayPanel::UpdateButtons()
{
    const bool loaded = buffer_.GetSize() > 0;
    EnableButton(kReplayEvPlay, loaded);
    EnableButton(kReplayEvStop, loaded);
    EnableButton(kReplayEvStepBack, loaded && nextIndex_ != 0);
    EnableButton(kReplayEvStepForward, loaded && nextIndex_ < GetRecordCount());
}

void CReplayPanel::EnableStepBack(int enable)
{
    stepBackLock_ = !enable;
    EnableButton(kReplayEvStepBack, enable != 0);
}

// Repaints the board from its picture, which also removes the old text. Without a bar or a loaded
// buffer no time is drawn.
void CReplayPanel::DrawTimeText()
{
    CLmCanvas* board = GetBoard();
    if (!board)
        return;
    board->Clear();
    LmFrameInfo picture{};
    GetResFrame(&picture, "Rep_bitBoard", 0);
    if (picture.image)
        board->DrawFrame(&picture, 0, 0, picture.width, picture.height, 0.0, 1.0);
    CLmProgressBar* bar = GetProgressBar();
    if (buffer_.GetSize() > 0 && bar) {
        const uint32_t total = GetLastTime();
        // Taken from the bar, not from currentTime_, so the text follows the bar while it is
        // dragged.
        const auto elapsed = static_cast<uint32_t>(bar->GetValue() * total);
        const std::string text = FormatTimeSpan(elapsed) + "/" + FormatTimeSpan(total);
        const double left = board->GetX() - board->GetWidth() / 2.0;
        const double top = board->GetY() - board->GetHeight() / 2.0;
        // The board draws from its own top left corner, so the bar's lower right corner is
        // converted to that origin.
        const int right = static_cast<int>(bar->GetX() + bar->GetWidth() / 2.0 - left);
        const int below = static_cast<int>(bar->GetY() + bar->GetHeight() / 2.0 - top);
        board->SetFont(10, 400, "宋体");
        board->SetTextColor(0xFFFFFF, 1.0);
        // Moves the start left by 5 pixels for each byte, so the text ends near the bar's right
        // end: 11 bytes start 55 pixels before it.
        board->DrawText(right - 5 * static_cast<int>(text.size()), below, text.c_str());
    }
    board->Update();
}

void CReplayPanel::ShowButtonTip(int32_t buttonId)
{
    int index = -1;
    for (int i = 0; i < 5; ++i)
        if (buttonIds_[i] != 0 && buttonIds_[i] == buttonId)
            index = i;
    if (index < 0)
        return;
    CLmButton* button = GetButton(kButtons[index].event);
    CLmCanvas* tip = GetTipCanvas();
    // The tip canvas is made at the first use and then reused; only its size, text and place
    // change.
    if (!tip) {
        tip = CreateCanvas(10, 10, 0xFFFFFF);
        if (!tip)
            return;
        tip->SetDepth(GetDepth() + 0.1);
        tip->SetFont(12, 400, "宋体");
        tipId_ = tip->GetId();
    }
    const char* text = kButtons[index].tip;
    const int k = static_cast<int>(std::strlen(text));
    // Half the font size per byte and 3 pixels on either side: four bytes of text give 4 * 12 / 2
    // + 6 = 30.
    const int w = k * 12 / 2 + 6;
    tip->ResizeBuffer(w, 18);
    tip->Clear();
    tip->DrawText(3, 3, text);
    // Puts the tip's lower left corner at the button's upper right one; the 9 is half of the tip's
    // height of 18.
    if (button)
        tip->SetPos(button->GetX() + button->GetWidth() / 2.0 + w / 2.0,
                    button->GetY() - button->GetHeight() / 2.0 - 9);
    tip->Show();
    tip->Update();
}

// ---- the table area's factory ------------------------------------------------------------------
CReplayPanel* NewReplayRecorder(CGameFrameApp* app)
{
    // Null when neither recording nor replay is on, so callers must expect to have no recorder.
    // Otherwise the mode decides the class and with it the header format.
    if (!app || (!app->IsRecordingOn() && !app->IsReplayMode()))
        return nullptr;
    if (app->IsMatch())
        return new CReplayRecorder172;
    return new CReplayRecorder108;
}

// Null until the buffer holds the whole block, so a caller may use the full tableBlockSize.
uint8_t* CReplayPanel::GetTableBlock()
{
    const ReplayFormat& f = GetFormat();
    return Buffer().GetSize() >= f.headerSize + f.tableBlockSize ? Buffer().At(f.headerSize) : nullptr;
}

uint8_t* CReplayPanel::GetPlayerBlock(int chair)
{
    const uint8_t* table = GetTableBlock();
    const ReplayFormat& f = GetFormat();
    // The chair must exist in this recording and its block must lie wholly in the buffer: in the
    // 108-byte format chair 1 occupies 516 up to 708.
    if (!table || chair < 0 || chair >= ReplayWordAt(table, f.chairCountAt) ||
        Buffer().GetSize() < f.PlayerBlockAt(chair + 1))
        return nullptr;
    return Buffer().At(f.PlayerBlockAt(chair));
}
