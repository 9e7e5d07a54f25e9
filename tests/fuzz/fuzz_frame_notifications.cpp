// Fuzzes the frame's notification handlers: any frame id (or any id at all) with any body
// reaches Deliver, with a scene, a side bar and a table area that check what they are given.
// Nothing may be read or written past the records, every text handed on stays bounded, and the
// table's counts stay within their ranges.
//
// Input: [id selector][int32 raw id][state bits][body...]
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/objects/LmArea.h"
#include "engine/objects/LmObject.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameDataBase.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameFrameWnd.h"
#include "frame/core/GameNotifySink.h"
#include "frame/core/MainGameBase.h"
#include "host/MessageBox.h"

namespace {

// Each input drives one shared app: its state is set for a table with two seated players, one
// notification goes to the sink's Deliver, and the outcome is checked. Handlers reach the scene,
// side bar and table area through the app's getters, and the scene and side bar abort on an
// unbounded text or a seat out of range. The app lives as long as the process, so the fields that
// steer a run are set again before Deliver. The rank list and room notice are not reset here, so
// what one input leaves can meet the next.
constexpr std::size_t kMaxText = 4096;

const int32_t kFrameIds[] = {60031,  201200, 201210, 201212, 201213, 210530, 211000, 211010, 211011, 211020,
                             211025, 211028, 211030, 211110, 211120, 211130, 211132, 211134, 211136, 211137,
                             211138, 211150, 211170, 211190, 211191, 211199, 211200, 211201, 211202, 211203,
                             211204, 211205, 211206, 211210, 211220, 211230, 211241, 211242, 211243, 211400,
                             211410, 211430, 211440, 211510, 211600, 211601, 211700, 211800, 211900, 211910,
                             211920, 211930, 211931, 214100, 214101, 214102, 214103, 214110};
// The selector below takes its index modulo a literal 58. A longer table would leave its last ids
// unreached and a shorter one would be read past its end, so a change of length must stop the
// build.
static_assert(sizeof(kFrameIds) / sizeof(kFrameIds[0]) == 58, "the frame's 58 ids");

void CheckText(const char* text)
{
    // Null is refused too, so handlers must pass an empty string for an absent text. The scan
    // stops after 4097 bytes: a text of 4096 passes, and one without a terminator aborts instead
    // of being read on.
    if (!text || strnlen(text, kMaxText + 1) > kMaxText)
        std::abort();
}

// The side bar: frees the room notice's block, checks the chat lines.
class FuzzSide : public CLmArea {
public:
    int OnEvent(LmEvent* event) override
    {
        if (event->eventId == kFrEvAddChatText)
            CheckText(reinterpret_cast<const char*>(event->p1));
        if (event->eventId == kFrEvRoomNoticeUrl) {
            CheckText(reinterpret_cast<const char*>(event->p1));
            // The block is this receiver's to free, and the text lies inside it, so the check has
            // to come first. The chat text above is only read.
            LmFreeEventBlock(reinterpret_cast<void*>(event->p1));
        }
        return 1;
    }
};

class FuzzTable : public CMainGameBase {
public:
    int OnEvent(LmEvent*) override { return 1; }
};

class FuzzScene : public CFrameSceneBase {
public:
    CLmObject* FindObjectByName(const char* name) override
    {
        if (std::strcmp(name, "SubSystem") == 0)
            return withSide ? &side : nullptr;
        if (std::strcmp(name, "MainGame") == 0)
            return &table;
        return nullptr;
    }
    void ShowTableNotice(const char* text, int, int, const char* picture) override
    {
        CheckText(text);
        CheckText(picture);
    }
    void ShowTableNoticeEx(const char* text, const char* link, int, int, int, const char* picture,
                           const char* ok, const char* cancel) override
    {
        CheckText(text);
        CheckText(link);
        CheckText(picture);
        CheckText(ok);
        CheckText(cancel);
    }
    void ShowSystemBoardText(const char* text, uint32_t, int) override { CheckText(text); }
    void NotifyUserEntered(GamePlayerRecord* record) override { CheckSeat(record); }
    void NotifyUserLeft(GamePlayerRecord* record) override { CheckSeat(record); }
    int PlaySound(const char*, int32_t, const LmEvent*) override { return 1; }
    // Serves both entering and leaving, so a leaving player's record must still hold a chair in
    // range when the scene is told.
    void CheckSeat(GamePlayerRecord* record)
    {
        if (!record || record->chair < 0 || record->chair >= kMaxSeats)
            std::abort();
    }

    FuzzSide side;
    FuzzTable table;
    bool withSide = true;
};

class FuzzConnection : public CGameConnection {
public:
    void Disconnect() override {}
};

// The game's per-table data is not what is fuzzed here (the test support's double lies in a
// folder fuzz targets may not include).
class FuzzData : public CGameDataBase {
public:
    int IsGameInProgress() override { return 0; }
    int GetSnapshotValueA() override { return 0; }
    int IsChairReady(int) override { return 0; }
    int GetStateWord() override { return 0; }
    void SetStateWord(int) override {}
    int GetGameNumber() override { return 0; }
    int GetBaseSilver() override { return 0; }
    int GetBaseScore() override { return 0; }
    int GetCurrentSeat() override { return 0; }
    int GetFirstSeat() override { return 0; }
    void ResetSnapshot() override {}
    void SetCurrentSeat(int) override {}
    void SetChairReady(const void*) override {}
};

class FuzzApp : public CGameFrameApp {
public:
    FuzzApp() : CGameFrameApp("pxjt", 21561, 3, 2) {}
    int GetChairCount() override { return 4; }
    CFrameSceneBase* GetFrameScene() override { return &scene; }
    CGameConnection* GetConnection() override { return &connection; }
    CGameNotifySink* GetNotifySink() override { return &sink; }
    CGameDataBase* GetGameData() override { return &data; }
    int IsMatch() override { return match; }

    FuzzScene scene;
    FuzzConnection connection;
    FuzzData data;
    CGameFrameWnd window;
    CGameNotifySink sink;
    int match = 0;
};

// Built on the first call and kept for good. The hook is installed with it and answers every
// message box with IDOK, so no handler waits for a user while its text is still checked.
FuzzApp& App()
{
    static FuzzApp* app = [] {
        auto* a = new FuzzApp();
        host::SetMessageBoxHook([](host::HWND, const std::string& text, const std::string&, host::UINT) {
            CheckText(text.c_str());
            return host::IDOK;
        });
        return a;
    }();
    return *app;
}

void Seat(FuzzApp& app, int chair, int userId)
{
    GamePlayerRecord* p = app.GetSeatRecord(chair);
    // Cleared first because handlers of an earlier input may have written to this record. The
    // chair then matches the record's index, and the table number matches the one set in the table
    // record.
    std::memset(p, 0, sizeof(*p));
    p->userId = userId;
    p->chair = chair;
    p->tableNo = 3;
    std::strcpy(p->nickname, "<a>#");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    FuzzApp& app = App();
    int32_t raw;
    std::memcpy(&raw, data + 1, 4);
    // With the top bit set the raw id is used as it is; otherwise the byte picks from the table,
    // so 5 gives 210530 and 58 wraps round to 60031.
    const int32_t id = (data[0] & 0x80) ? raw : kFrameIds[data[0] % 58];
    const uint8_t bits = data[5];

    // Each bit switches one condition on its own: bits 0x22, for example, give a present window,
    // no side bar and a running game, with look-on, room option and match off.
    app.SetMainWindow((bits & 1) ? nullptr : &app.window);
    app.scene.withSide = (bits & 2) == 0;
    app.StartFields().userId = 1001;
    app.StartFields().chair = 1;
    app.StartFields().lookOn = (bits & 4) ? 1 : 0;
    app.StartFields().hallWindow = 0;
    app.RoomRecord().roomOptions = (bits & 8) ? 0x1000 : 0;
    app.match = (bits & 16) ? 1 : 0;
    if (bits & 32)
        app.SetGameRunning();
    else
        app.ClearGameRunning();
    app.window.SetLiveAtTable(1);
    app.TableRecord().tableNo = 3;
    Seat(app, 1, 1001);
    Seat(app, 2, 2002);
    app.SetTablePlayerCount(2);
    app.ChairHead().chairCount = 2;
    // Chair records are filled from index 0, while seat records are indexed by chair: user 1001
    // has chair record 0 but seat 1.
    app.GetChairRecord(0)->userId = 1001;
    app.GetChairRecord(1)->userId = 2002;

    app.sink.Deliver(id, data + 6, static_cast<int>(size - 6));
    // The sink must note id and length for every notification, even one with an unknown id or an
    // empty body.
    if (app.sink.GetLastId() != id || app.sink.GetLastLength() != static_cast<int>(size - 6))
        std::abort();
    if (app.GetTablePlayerCount() < 0 || app.GetTablePlayerCount() > kMaxSeats)
        std::abort();
    if (strnlen(app.RoomNotice(), 256) > 255)
        std::abort();
    if (app.Ranks().head.count < 0 || app.Ranks().head.count > kMaxRankEntries) {
        // Only a list that was taken sets the count.
        std::abort();
    }
    return 0;
}
