// Fuzzes the hall's enter data: any bytes, plain and deciphered, through the game and the match
// parsers; the records stay within their bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/core/GameFrameApp.h"
#include "frame/core/HallRecords.h"

namespace {

class FuzzApp : public CGameFrameApp {
public:
    FuzzApp() : CGameFrameApp("pxjt", 21561, 3, 2) {}
    int GetChairCount() override { return 4; }
};

void Check(FuzzApp& app)
{
    if (app.GetTablePlayerCount() > kMaxSeats ||
        app.GetLadder().size() > static_cast<std::size_t>(kMaxLadderEntries))
        std::abort();
    for (int c = 0; c < kMaxSeats; ++c) {
        if (app.GetSeatNickname(c).size() > 32 || app.GetSeatFullName(c).size() > 64)
            std::abort();
    }
    for (int level = 0; level < 61; ++level) {
        if (app.LookupTitle(level).size() > 15)
            std::abort();
    }
    if (app.GetRoomName().size() > 79 || app.GetMatchTitle().size() > 127)
        std::abort();
    app.FindAdjacentRoom(0);
    app.FindAdjacentRoom(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static FuzzApp app;
    if (size < 2)
        return 0;
    // The first two bytes pick the own chair and onlooker flag the command line would give.
    app.StartFields().chair = data[0] % 10 - 1;
    app.StartFields().lookOn = data[1] & 1;
    app.StartFields().userId = 1001;
    const uint8_t* body = data + 2;
    const int length = static_cast<int>(size - 2);
    app.SetGameEnterData(body, length);
    Check(app);
    app.SetMatchEnterData(body, length);
    Check(app);
    const std::vector<uint8_t> plain = HallDecipher(body, size - 2);
    app.SetGameEnterData(plain.data(), static_cast<int>(plain.size()));
    Check(app);
    return 0;
}
