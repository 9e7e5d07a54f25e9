// The server's request handling from a client's bytes. The input is a list of requests, each
// [id index][wanted][length, 2 bytes][body], sent after a greeting, an enter and a start press
// (robots fill the table at once, so the game's requests meet a running game); an input whose
// first byte is odd is instead fed raw after the greeting, for the frame reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "server/GameServer.h"
#include "server/RequestEncoder.h"
#include "server/ServerIds.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"

namespace {

using namespace serverids;

// Runs one in-memory client against a CGameServer built afresh for each input. The setup requests
// and the listed requests go through the same CRequestEncoder, so fuzz bytes arrive as framed
// bodies and get past the frame reader to the handlers. An input byte picks the id from this
// table, and FeedMemoryClient delivers the encoded bytes; feeding it nothing gives the server
// another turn to act. The greeting has to come first, then the enter, then the start press.
constexpr int32_t kIds[] = {kCheckVersion,
                            kSendKeepAlive,
                            kEnterGame,
                            kQuerySafeBox,
                            kTransferFromSafeBox,
                            kTransferToSafeBox,
                            kQuerySafeBoxProtection,
                            kSendLeave,
                            kRequestLeave,
                            kQueryGameInProgress,
                            kRequestTableStatus,
                            kSendReady,
                            kReportFailedNotification,
                            kCheckSilverCarryForStart,
                            kCallPlayer,
                            kSendChat,
                            kSendChatText,
                            kRequestQuit,
                            kAnswerQuit,
                            kLoginMatch,
                            kChangeTable,
                            kCheckSilverCarry,
                            kClaimSilverReward,
                            kClaimSubsidy,
                            kClaimSubsidyEx,
                            kRequestSubsidyConfig,
                            kThrowCards,
                            kPass,
                            kSendGameMessageRequest,
                            kSetLookOnPermission,
                            kRequestExchangeTickets,
                            123456,
                            kAskToViewCards,
                            kCountdownOver};

// The bytes follow from the index alone, so each run has the same table: 11, 48, 85 and so on,
// wrapped at 256 (index 7 gives 270, stored as 14).
std::vector<uint8_t> KeyTable()
{
    std::vector<uint8_t> table(kKeyTableSize);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint8_t>(i * 37 + 11);
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static's initialiser runs once per process, however many inputs follow. The comma drops
    // the result of KvxLogInit and leaves true as the value.
    static bool logQuiet = (KvxLogInit(nullptr, kKvxLogCrLf), true);
    (void)logQuiet;
    ServerConfig config;
    config.tables = 2;
    // Zero waits let the robots act during the feeds instead of after real time, and the fixed
    // seed helps an input replay the same way.
    config.robotWaitMs = 0;
    config.robotThinkMs = 0;
    config.seed = 5;
    config.keyTable = KeyTable();
    CGameServer server(config);
    const int client = server.AddMemoryClient();
    CRequestEncoder encoder(config.keyTable.data() + 2 * kKeyBlockSize);
    std::vector<uint8_t> bytes;
    CRequestEncoder::AppendGreeting(&bytes);
    // The low bit chooses the mode: 3 feeds the rest raw in one piece, 2 reads it as a request
    // list. An empty input takes the list path and sends just the setup.
    if (size > 0 && (data[0] & 1)) {
        bytes.insert(bytes.end(), data + 1, data + size);
        server.FeedMemoryClient(client, bytes.data(), bytes.size());
        return 0;
    }
    uint8_t enter[108] = {};
    KvxWriteInt32(enter, 5);
    KvxWriteInt32(enter + 12, 1);
    encoder.AppendRequest(kEnterGame, 1, enter, sizeof enter, &bytes);
    uint8_t head[32] = {};
    KvxWriteInt32(head, 5);
    KvxWriteInt32(head + 4, 1);
    encoder.AppendRequest(kSendReady, 0, head, sizeof head, &bytes);
    server.FeedMemoryClient(client, bytes.data(), bytes.size());
    // Let the robots take their seats and play to the client's turn.
    for (int i = 0; i < 200 && server.ClientOpen(client); ++i)
        server.FeedMemoryClient(client, nullptr, 0);

    size_t at = size > 0 ? 1 : 0;
    // A request needs its four header bytes. The server may close the client at a request, and
    // then the rest of the input is dropped.
    while (at + 4 <= size && server.ClientOpen(client)) {
        // The byte is taken modulo the table's 34 entries, so 60 gives index 26, kThrowCards.
        // Adding or moving an entry changes what existing inputs mean.
        const int32_t id = kIds[data[at] % (sizeof kIds / sizeof kIds[0])];
        const int32_t wanted = data[at + 1] & 1;
        // The low byte comes first: 0x2C, 0x01 is 300. The length is then cut to what is left, so
        // a last request with 5 bytes remaining is sent with a body of 5.
        size_t length = static_cast<size_t>(data[at + 2]) | (static_cast<size_t>(data[at + 3]) << 8);
        at += 4;
        length = std::min(length, size - at);
        bytes.clear();
        encoder.AppendRequest(id, wanted, data + at, static_cast<int>(length), &bytes);
        at += length;
        server.FeedMemoryClient(client, bytes.data(), bytes.size());
        // The empty feed gives the server a turn without new bytes before the next request is
        // encoded.
        server.FeedMemoryClient(client, nullptr, 0);
    }
    return 0;
}
