#pragma once
// The game server for tests and benchmarks: a settings folder (tableserver.ini and a key table
// written by the test), the server running in this process on its own thread, and robot clients
// that play through CKvxSocket as a real client does.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rules/GameTableRecords.h"
#include "server/GameServer.h"
#include "server/ServerConfig.h"
#include "util/KvxSocket.h"

namespace lmtest {

// 512 bytes of key table, the same on every call (block 2 is the game channel's key).
std::vector<uint8_t> TestKeyTable();
// Writes tableserver.ini (the [Server] Port 0 and the lines given, "Section.Key=value") and
// GameKeyTable.bin into folder; returns the ini's path.
std::string WriteServerFolder(const std::string& folder, const std::vector<std::string>& settings);
// A settings record for an in-process server: port 0, no robot think time, the test key table.
ServerConfig TestServerConfig();

// Little-endian words from the start of a zeroed body of size bytes (at least the words').
std::vector<uint8_t> WordBody(std::initializer_list<int32_t> words, size_t size);
// The word at offset, INT32_MIN past the end.
int32_t WordOf(const std::vector<uint8_t>& body, size_t offset);

// A request through the client's socket; ok is Request's result, code the reply's.
struct ServerReply {
    int ok = 0;
    int timedOut = 0;
    int32_t code = 0;
    std::vector<uint8_t> body;
};
ServerReply SendServerRequest(CKvxSocket& socket, int32_t id, const void* body, int length, bool wanted,
                              int timeoutMs = 10000);
// Connects a client's socket (the test key, notifications to the calling thread).
bool ConnectTestClient(CKvxSocket& socket, int port);
// A client socket with the test key.
std::unique_ptr<CKvxSocket> MakeTestClientSocket();
// A client socket keyed by block 2 of a key table of 512 bytes, which must outlive the socket.
std::unique_ptr<CKvxSocket> MakeClientSocket(const std::vector<uint8_t>& keyTable);

struct ServerNotice {
    int32_t socket = -1;  // the receiving client's socket
    int32_t id = 0;
    std::vector<uint8_t> body;
};
// The calling thread's notifications until one with the id came (included) or timeoutMs passed.
std::vector<ServerNotice> CollectNotices(int32_t untilId, int timeoutMs);

class InProcessServer {
public:
    explicit InProcessServer(ServerConfig config);
    ~InProcessServer();
    int Port() const { return m_port; }
    CGameServer& Server() { return *m_server; }

private:
    std::unique_ptr<CGameServer> m_server;
    std::thread m_thread;
    int m_port = 0;
};

// One seat played by a client of the wire: it enters its chair, presses start, and on its turn
// plays as the robots do, following the table from the notifications alone.
class RobotClient {
public:
    struct Action {
        int32_t id;    // 221170 or 223100
        int32_t seat;  // thrower or passer
        int32_t count;
        int32_t firstCard;
        bool operator==(const Action& o) const
        {
            return id == o.id && seat == o.seat && count == o.count && firstCard == o.firstCard;
        }
    };

    // Plays games games, or fewer when stopAtRoundEnd and a game ends the round.
    RobotClient(int32_t userId, int table, int chair, int games, bool stopAtRoundEnd = false);
    ~RobotClient();
    RobotClient(const RobotClient&) = delete;
    RobotClient& operator=(const RobotClient&) = delete;

    // What crossed the robot's connection: its requests and the notices it received.
    struct LogEntry {
        bool sent;  // a request of the robot's, else a notice
        int32_t id;
        std::vector<uint8_t> body;
    };

    void Start(int port);
    // Before Start: the robot stays in its chair after its games (or with none) until destroyed.
    void KeepSeat() { m_keepSeat = true; }
    // Before Start: other players' quit requests are answered, 1 agree, 0 refuse (-1: not at all).
    void SetQuitAnswer(int agree) { m_quitAnswer = agree; }
    // Asks the table to let the robot quit, with the reason (at most 63 bytes are sent).
    void AskToQuit(const std::string& reason);
    // Sends a request of its own (no reply wanted) from the robot's thread, as soon as it can.
    void QueueRequest(int32_t id, std::vector<uint8_t> body);
    std::vector<LogEntry> Log() const;
    // Waits until the log holds an entry of id, sent or received as asked; false on time-out.
    bool WaitForLog(bool sent, int32_t id, int timeoutMs) const;
    // The same for count entries of id.
    bool WaitForLogCount(bool sent, int32_t id, size_t count, int timeoutMs) const;
    // The bodies of the notices of id received so far, in order.
    std::vector<std::vector<uint8_t>> Received(int32_t id) const;
    void SetEnterDelay(int ms) { m_enterDelayMs = ms; }
    // Before Start: the key table of a server that does not use the test's (512 bytes).
    void SetKeyTable(std::vector<uint8_t> keyTable) { m_keyTable = std::move(keyTable); }
    // Waits until the games are played or the client failed; false on time-out.
    bool Wait(int timeoutMs);
    bool Done() const { return m_done.load(); }

    // Valid once Done.
    const std::string& Error() const { return m_error; }
    int EnterCode() const { return m_enterCode; }
    const std::vector<std::vector<int32_t>>& Dealt() const { return m_dealt; }
    const std::vector<GameResult>& Results() const { return m_results; }
    const std::vector<Action>& Actions() const { return m_actions; }
    int Refused() const { return m_refused; }

private:
    void Run(int port);
    // After a refused play: drains the queued notices; true when one ended the game.
    bool EndedBeforeTheAnswer();
    void AddToLog(bool sent, int32_t id, const void* body, size_t length);

    int32_t m_userId;
    int m_table;
    int m_chair;
    int m_games;
    bool m_stopAtRoundEnd;
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_stop{false};
    std::string m_error;
    int m_enterCode = 0;
    std::vector<std::vector<int32_t>> m_dealt;
    std::vector<GameResult> m_results;
    std::vector<Action> m_actions;
    int m_refused = 0;
    int m_enterDelayMs = 0;
    std::vector<uint8_t> m_keyTable;  // empty: the test key table
    bool m_keepSeat = false;
    int m_quitAnswer = -1;
    mutable std::mutex m_mutex;  // guards the log and the reasons not yet sent
    std::vector<LogEntry> m_log;
    std::vector<std::string> m_quitReasons;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> m_queued;
};

}  // namespace lmtest
