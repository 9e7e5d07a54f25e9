/*
 * Writes a match game's replay blocks, restores them, and sends a saved replay to the configured
 * server. The match chair head and the chair records are the source when recording and the target
 * when restoring, so the two field lists must stay mirror images. Restoring also brings the room,
 * table and seat records into line, because those hold copies of the same data. The upload is an
 * extra step after the panel's save, and its outcome does not change the path returned.
 */
#include "frame/core/ReplayRecorder172.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/LmFiles.h"
#include "engine/core/LmIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/core/GameFrameApp.h"
#include "host/Profile.h"
#include "util/KvxFtp.h"
#include "util/KvxLog.h"

namespace {

// Where the block's seven words and two texts stand in the chair head.
constexpr size_t kHeadWordsAt = 116;
// Seven 4-byte words from offset 116 take 28 bytes, so the first text begins right behind them at
// 144.
constexpr size_t kHeadText144 = 144;
constexpr size_t kHeadText160 = 160;
// The head ends 84 bytes after its second text begins; the block's 192 bytes keep the rest 0.
constexpr size_t kHeadText160Size = sizeof(MatchChairHead) - kHeadText160;
// 160 + 84 makes a head of 244 bytes. A change in the head's size stops the build here instead of
// silently shifting what the raw copies read and write.
static_assert(kHeadText160Size == 84, "the chair head holds 84 bytes of its second text");

}  // namespace

CReplayRecorder172::CReplayRecorder172() : CReplayPanel(kReplayFormat172) {}

int CReplayRecorder172::OnEvent(LmEvent* event)
{
    if (event->eventId == kLmEvValueChosen) {
        // The chosen value arrives by address; a null p1 is swallowed without seeking.
        if (event->p1)
            SeekChosen(*reinterpret_cast<const double*>(event->p1));
        return 1;
    }
    return CReplayPanel::OnEvent(event);
}

void CReplayRecorder172::BeginRecording()
{
    std::vector<uint8_t> bytes;
    BeginHeader(bytes);
    ReplayHeader172 h;
    std::memcpy(&h, bytes.data(), sizeof h);
    if (CGameFrameApp* app = App()) {
        // The title is kept in a local so that the pointer from c_str() stays valid during the
        // copy.
        const std::string title = app->GetMatchTitle();
        ReplayCopyText(h.matchTitle, sizeof h.matchTitle, title.c_str(), title.size());
        h.matchNo = app->GetMatchNumber();
    }
    Buffer().Append(&h, sizeof h);
}

void CReplayRecorder172::WriteTableBlock()
{
    CGameFrameApp* app = App();
    if (!app)
        return;
    const MatchChairHead& head = app->ChairHead();
    // The words and texts are reached by byte offset from the start of the head, not by member
    // name, so they depend on the head's exact layout.
    const auto* raw = reinterpret_cast<const uint8_t*>(&head);
    ReplayTableBlock172 b;
    std::memset(&b, 0, sizeof b);
    b.roomId = head.roomId;
    b.matchNo = head.matchNo;
    b.tableNo = head.tableNo;
    b.chairCount = std::clamp(head.chairCount, 0, kReplayMaxChairs);
    std::memcpy(b.headWords, raw + kHeadWordsAt, sizeof b.headWords);
    std::memcpy(b.text144, raw + kHeadText144, sizeof b.text144);
    std::memcpy(b.text160, raw + kHeadText160, kHeadText160Size);
    Buffer().Append(&b, sizeof b);
    // The bound is the clamped count already written, so a reader finds as many player blocks as
    // the table block announces.
    for (int i = 0; i < b.chairCount; ++i)
        WritePlayerBlock(i);
}

void CReplayRecorder172::WritePlayerBlock(int chair)
{
    CGameFrameApp* app = App();
    const GameChairRecord* c = app ? app->GetChairRecord(chair) : nullptr;
    ReplayPlayerBlock172 b;
    std::memset(&b, 0, sizeof b);
    // A chair without a record leaves the block zero, but it is still appended to keep block i
    // belonging to chair i.
    if (c) {
        b.userId = c->userId;
        b.flags = c->flags;
        b.serverValueA = c->serverValueA;
        b.serverValueB = c->serverValueB;
        b.characterNo = c->characterNo;
        ReplayCopyText(b.nickname, sizeof b.nickname, c->nickname, sizeof c->nickname);
        ReplayCopyText(b.secondName, sizeof b.secondName, c->secondName, sizeof c->secondName);
        b.matchValue = c->matchValue;
        // The four bytes are moved raw, without conversion; the restore does the reverse copy and
        // gets the same bytes back.
        std::memcpy(&b.chairWord100, c->carried100, 4);
        b.chairWord264 = c->loginWord;
        b.rank = c->rank;
        b.score = c->score;
        b.silver = c->silver;
        b.won = c->won;
        b.lost = c->lost;
        b.drawn = c->drawn;
        b.played = c->played;
        b.disconnectCount = c->disconnectCount;
    }
    Buffer().Append(&b, sizeof b);
}

std::string CReplayRecorder172::SaveReplay(int write)
{
    const std::string path = CReplayPanel::SaveReplay(write);
    CGameFrameApp* app = App();
    // The upload needs a real save: write must be set and the panel must have returned a path.
    // Otherwise the panel's result goes back unchanged.
    if (!app || !app->IsReplayUploadOn() || !write || path.empty())
        return path;
    const std::string server = host::GetProfileText(app->GetGameIniPath(), "REPLAY", "FtpServer", "");
    if (server.empty()) {
        KvxLog("replay: no replay server set; %s stays here", path.c_str());
        return path;
    }
    const std::string remote = GetFileNameLowerExt(path);
    host::ThreadHandlePtr upload =
        StartFtpUpload(path.c_str(), server.c_str(), "", remote.c_str(), "", "", 0, 0);
    // Keeping the handle in uploads_ lets it outlive this call. A failed start is only logged,
    // since the local file is already there.
    if (upload)
        uploads_.push_back(upload);
    else
        KvxLog("replay: the upload of %s could not start", path.c_str());
    return path;
}

void CReplayRecorder172::RestoreTableState()
{
    CGameFrameApp* app = App();
    const uint8_t* table = GetTableBlock();
    if (!app || !table)
        return;
    ReplayTableBlock172 b;
    std::memcpy(&b, table, sizeof b);
    // The count comes from the replay data, so it is clamped before it bounds the loop or reaches
    // the app.
    const int n = std::clamp(b.chairCount, 0, kReplayMaxChairs);
    // This is a reference to the app's own head, so the assignments and raw copies below change
    // the live state directly.
    MatchChairHead& head = app->ChairHead();
    auto* raw = reinterpret_cast<uint8_t*>(&head);
    head.roomId = b.roomId;
    head.matchNo = b.matchNo;
    head.tableNo = b.tableNo;
    head.chairCount = n;
    std::memcpy(raw + kHeadWordsAt, b.headWords, sizeof b.headWords);
    std::memcpy(raw + kHeadText144, b.text144, sizeof b.text144);
    std::memcpy(raw + kHeadText160, b.text160, kHeadText160Size);
    // The room and table records keep their own ids and must agree with the restored head.
    app->RoomRecord().roomId = head.roomId;
    app->TableRecord().tableNo = head.tableNo;
    app->SetTablePlayerCount(n);

    // The loop covers all seats, not just the n recorded ones, to remove players left from before.
    // With n = 3, seats 0 to 2 are filled and those from 3 upwards are zeroed.
    for (int i = 0; i < kReplayMaxChairs; ++i) {
        GamePlayerRecord* seat = app->GetSeatRecord(i);
        const uint8_t* block = i < n ? GetPlayerBlock(i) : nullptr;
        GameChairRecord* c = app->GetChairRecord(i);
        if (!block || !c) {
            if (seat)
                std::memset(seat, 0, sizeof *seat);
            continue;
        }
        ReplayPlayerBlock172 p;
        std::memcpy(&p, block, sizeof p);
        c->userId = p.userId;
        c->flags = p.flags;
        c->serverValueA = p.serverValueA;
        c->serverValueB = p.serverValueB;
        c->characterNo = p.characterNo;
        ReplayCopyText(c->nickname, sizeof c->nickname, p.nickname, sizeof p.nickname);
        ReplayCopyText(c->secondName, sizeof c->secondName, p.secondName, sizeof p.secondName);
        c->matchValue = p.matchValue;
        std::memcpy(c->carried100, &p.chairWord100, 4);
        c->loginWord = p.chairWord264;
        c->rank = p.rank;
        c->score = p.score;
        c->silver = p.silver;
        c->won = p.won;
        c->lost = p.lost;
        c->drawn = p.drawn;
        c->played = p.played;
        c->disconnectCount = p.disconnectCount;
        // The seat is built from the chair record, so this must follow the assignments above; the
        // table number comes from the head restored earlier.
        app->FillPlayerFromChair(seat, c, i, head.tableNo);
    }
    if (CFrameSceneBase* scene = app->GetFrameScene())
        scene->ShowWashoutRound();
    // Rewinding comes last, once the head, chairs and seats hold the recorded state.
    Rewind();
}
