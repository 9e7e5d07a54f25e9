// Fuzzes the game's notification dispatch: any id of the game, the card-game layer or the
// frame, with any body, reaches the handlers through Deliver. The table view reads every byte
// of what it is handed (the throw record, the seats' cards, a game message's data), so a record
// shorter than it claims, a seat or card id out of range or a count past the body shows up.
//
// Input: [id selector][flags][body...]
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/base/CardGameIds.h"
#include "game/base/CardTableView.h"
#include "game/base/GameApp.h"

namespace {

// Each input picks one id from this table, sets the user, the running state and the look-on
// setting, and passes its remaining bytes to Deliver. The app returns the view as its main game,
// so handlers call the view's overrides with the records they let through. Those overrides read
// fixed offsets and lengths without knowing the body's size, so the handlers must have checked it
// before; a short record shows as a read past the input.
const int32_t kIds[] = {
    201160, 211040, 211080, 211160, 211240,   211300,   221165,   221168, 221170, 223100, 229500, 229550,
    229570, 229580, 400001, 400002, 19840342, 19840343, 19840344, 211000, 211200, 211028, 211020, 211011,
};

// Volatile, so that the sums count as used and the compiler cannot drop the reads in Touch, which
// are there for the sanitizers to see.
volatile uint32_t sink;

void Touch(const uint8_t* bytes, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += bytes[i];
    sink = sink + sum;
}

int32_t WordAt(const uint8_t* body, size_t at)
{
    int32_t v;
    // Copied rather than cast, because the body starts at any address and need not be aligned for
    // an int32.
    std::memcpy(&v, body + at, 4);
    return v;
}

void CheckSeat(int32_t seat)
{
    if (seat < 0 || seat >= kCardGameSeats)
        std::abort();
}

void CheckIds(const uint8_t* ids, int32_t count)
{
    if (count < 0 || count > kThrowMaxCards)
        std::abort();
    // Every slot is read, whatever the count, so a record must hold all of them. With a count of
    // 2, slots 0 and 1 may hold -1 or a card id, and from slot 2 on only -1 passes.
    for (int i = 0; i < kThrowMaxCards; ++i) {
        const int32_t id = WordAt(ids, 4 * static_cast<size_t>(i));
        if (id < -1 || id >= kCardIds || (i >= count && id != -1))
            std::abort();
    }
}

class FuzzView : public CCardTableView {
public:
    void OnPlayerStarted(int chair) override { CheckSeat(chair); }
    void OnRoundStart(const uint8_t* b) override { Touch(b, 544); }
    void OnLookOnPermission(const uint8_t* b) override { CheckSeat(WordAt(b, 12)); }
    void OnViewCardsRequest(const uint8_t* b) override { Touch(b, 4); }
    void OnGameMessage(const uint8_t* b) override
    {
        const int32_t n = WordAt(b, 16);
        // A negative length would turn into a huge size in the cast below, so it is refused first.
        // A length of 8 makes Touch read 28 bytes.
        if (n < 0)
            std::abort();
        Touch(b, 20 + static_cast<size_t>(n));
        const int32_t message = WordAt(b, 8);
        if (message == kMsgPlayerBack || message == kMsgAutoPlayOn || message == kMsgAutoPlayOff)
            CheckSeat(WordAt(b, 20));
        // The message's data is itself a seat-cards record, so its seat lies at byte 24 of the
        // whole, its count at 28 and its ids from 32.
        if (message == kMsgSeatCards)
            OnShowSeatCards(b + 20);
    }
    void OnCardsThrown(const uint8_t* b) override
    {
        CheckSeat(WordAt(b, 12));
        CheckIds(b + 64, WordAt(b, 60));
    }
    void OnPlayerPassed(const uint8_t* b) override { CheckSeat(WordAt(b, 8)); }
    void OnShowSeatCards(const uint8_t* b) override
    {
        CheckSeat(WordAt(b, 4));
        CheckIds(b + 12, WordAt(b, 8));
    }
    void OnSeatClockNotice(const uint8_t* b) override { CheckSeat(WordAt(b, 4)); }
    void ShowGameResult(const uint8_t* b) override { Touch(b, 2136); }
    void OnChatPhrase(const uint8_t* b) override { Touch(b, 1); }
    void OnQuickPhrase(const uint8_t* b) override
    {
        CheckSeat(WordAt(b, 0));
        if (WordAt(b, 4) < 0 || WordAt(b, 4) > 10)
            std::abort();
    }
    void OnSignInClaimed(const uint8_t* b) override { Touch(b, 52); }
    void ShowSignInState(const uint8_t* b) override { Touch(b, 52); }
    void SetExchangeActivity(const uint8_t* b) override { Touch(b, 20); }
    void ShowTicketAward(const uint8_t* b) override { Touch(b, 20); }
};

class FuzzApp : public CGameApp {
public:
    CMainGameBase* GetMainGame() override { return &view; }
    FuzzView view;
};

FuzzApp& App()
{
    static FuzzApp* app = new FuzzApp();
    return *app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    FuzzApp& app = App();
    // The divisor comes from the table's own size, so ids can be added freely. With 24 ids, a
    // first byte of 30 picks index 6, which is 221165.
    const int32_t id = kIds[data[0] % (sizeof(kIds) / sizeof(kIds[0]))];
    const uint8_t flags = data[1];
    app.StartFields().userId = 1001;
    if (flags & 1)
        app.SetGameRunning();
    else
        app.ClearGameRunning();
    GetGameSettings().rejectLookOn = (flags & 2) ? 1 : 0;
    // An input of two bytes delivers a null body with length 0, so handlers must check the length
    // before they touch the pointer.
    app.Handler().Deliver(id, size > 2 ? data + 2 : nullptr, static_cast<int>(size - 2));
    return 0;
}
