// Fuzzes the frame's handling of what the game server sends back: any result code and reply
// body reach the enter, leave, version, login, safe-box and subsidy handling, and any id and
// body reach the notification sink. Nothing may be written past the game's blocks, and every
// text stays bounded.
//
// Input: [op][int32 code][room bits][reply or notification body...]
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/core/FrameRecords.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameNotifySink.h"

namespace {

// Each input becomes one scripted server answer: its code and body are loaded into the connection
// double, then one of twelve operations runs. SendRequest gives that same answer to each request
// that wants a reply, however many the operation makes. The app is shared by all runs, and its
// settings and status blocks end in guard bytes that are checked after each operation, together
// with the length of the result text.
constexpr uint8_t kGuard = 0xA5;

class FuzzConnection : public CGameConnection {
public:
    bool SendRequest(std::string& text, int32_t, int& length, const void*, int& code, uint8_t*& reply,
                     int wantReply) override
    {
        // The reply is allocated with new[] and passes to the caller. An empty body leaves it null
        // with length 0 although the request succeeds, so callers must check the length before
        // they read.
        reply = nullptr;
        if (!wantReply) {
            length = 0;
            return true;
        }
        code = replyCode;
        length = static_cast<int>(replyBody.size());
        if (length > 0) {
            reply = new uint8_t[replyBody.size()];
            std::memcpy(reply, replyBody.data(), replyBody.size());
        }
        GetResultText(text, code);
        return true;
    }
    int32_t replyCode = 0;
    std::vector<uint8_t> replyBody;
};

class FuzzApp : public CGameFrameApp {
public:
    FuzzApp() : CGameFrameApp("pxjt", 21561, 3, 2) {}
    int GetChairCount() override { return 4; }
    CGameConnection* GetConnection() override { return &connection; }
    CGameNotifySink* GetNotifySink() override { return &sink; }
    void* GetGameSettingsBlock() override { return settings.data(); }
    void* GetTableStatusBlock() override { return status.data(); }

    FuzzConnection connection;
    CGameNotifySink sink;
    // The 16 extra bytes lie inside the vector's own allocation, where ASan sees no overrun. A
    // write past the block's nominal size shows only as a changed guard byte.
    std::vector<uint8_t> settings = std::vector<uint8_t>(kGameSettingsBlockSize + 16, kGuard);
    std::vector<uint8_t> status = std::vector<uint8_t>(kTableStatusBlockSize + 16, kGuard);
};

FuzzApp& App()
{
    static FuzzApp* app = new FuzzApp();
    return *app;
}

void CheckGuards(const FuzzApp& app)
{
    for (size_t i = kGameSettingsBlockSize; i < app.settings.size(); ++i)
        if (app.settings[i] != kGuard)
            std::abort();
    for (size_t i = kTableStatusBlockSize; i < app.status.size(); ++i)
        if (app.status[i] != kGuard)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    FuzzApp& app = App();
    const uint8_t op = data[0];
    int32_t code;
    std::memcpy(&code, data + 1, 4);
    const uint8_t bits = data[5];
    app.connection.replyCode = code;
    // Code and body must be in place before the switch, since SendRequest reads them during the
    // call. An input of exactly 6 bytes gives an empty body.
    app.connection.replyBody.assign(data + 6, data + size);

    app.StartFields().userId = 1001;
    app.StartFields().chair = 1;
    app.StartFields().lookOn = (bits & 2) ? 1 : 0;
    // Two options are on in every run and the others follow the bits. Bit 3 sets quick deposit and
    // the silver flag together, so bits 9 mean random seats, quick deposit and silver.
    app.RoomRecord().roomOptions = ((bits & 1) ? kRoomOptionRandomSeats : 0) |
                                   ((bits & 4) ? kRoomOption40 : 0) |
                                   ((bits & 8) ? kRoomOptionQuickDeposit : 0) | kRoomOption02 | kRoomOption80;
    app.RoomRecord().roomFlags = (bits & 8) ? kRoomFlagSilver : 0;
    GamePlayerRecord* own = app.GetSeatRecord(1);
    std::memset(own, 0, sizeof(*own));
    own->userId = 1001;
    own->chair = 1;

    std::string text;
    int amount = 100;
    int outCode = 0;
    int result = 0;
    int major = 0, minor = 0;
    // A plain stack array, so ASan catches a reply copied past its 124 bytes by either operation
    // that fills it.
    uint8_t small[124];
    FuzzConnection& c = app.connection;
    // An op of 200 leaves 8 and asks for the subsidy configuration; a remainder of 11 falls to the
    // default.
    switch (op % 12) {
    case 0:
        c.EnterGame(text);
        break;
    case 1:
        c.CopyEnterReplyToTableStatus(c.replyBody.data(), static_cast<int>(c.replyBody.size()));
        break;
    case 2:
        c.TransferFromSafeBox(text, amount, 123456);
        break;
    case 3:
        c.TransferToSafeBox(text, amount, outCode);
        break;
    case 4:
        c.ClaimSilverReward(text, 5);
        break;
    case 5:
        c.RequestLeave(text, 1001, 1);
        break;
    case 6:
        c.CheckVersion(text, &major, &minor);
        break;
    case 7:
        c.QuerySafeBox(text, small);
        break;
    case 8:
        c.RequestSubsidyConfig(text, 1, small);
        break;
    case 9:
        c.ClaimSubsidyEx(text, 1, bits & 1, &result);
        break;
    case 10:
        c.QueryGameInProgress(text);
        break;
    default:
        // No request is made here: the code serves as the notification id and the body goes
        // straight to the sink.
        app.sink.Deliver(code, c.replyBody.data(), static_cast<int>(c.replyBody.size()));
        if (app.sink.GetLastId() != code)
            std::abort();
        break;
    }
    if (text.size() > 1024)
        std::abort();
    CheckGuards(app);
    return 0;
}
