/*
 * Runs a game server on its own thread in the test process and plays it with clients that talk to
 * it over sockets. A test builds an InProcessServer, passes its port to RobotClient::Start, waits
 * for the robots and then reads what they recorded. Notices arrive as messages to the thread that
 * connected, so the same thread must connect and read them. A robot's log and outgoing queues are
 * shared with the test under m_mutex; its results are written without a lock and may be read once
 * m_done is set.
 */
#include "tests/support/ServerFixture.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "host/Clock.h"
#include "host/Paths.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "rules/GameLogic.h"
#include "rules/ThrowRequest.h"
#include "server/RobotPolicy.h"
#include "server/ServerIds.h"
#include "util/KvxMessage.h"
#include "util/KvxSocket.h"

namespace lmtest {

namespace {

// Sent with sizeof, so the closing zero goes along: 20 characters make 21 bytes.
constexpr char kGreeting[] = "Hello! Game Channel.";

}  // namespace

// Blocks until Request returns. The response starts zeroed, so a request that fails without
// filling it gives code 0 and an empty body; check ok before trusting code.
ServerReply SendServerRequest(CKvxSocket& socket, int32_t id, const void* body, int length, bool wanted,
                              int timeoutMs)
{
    KvxMessage request{};
    request.header.messageId = id;
    request.bodyLength = length;
    // The message's body pointer is not const, hence the cast; the caller's bytes must stay valid
    // until Request returns.
    request.body = const_cast<uint8_t*>(static_cast<const uint8_t*>(body));
    KvxRequestInfo info{socket.GetSocket(), 0, wanted ? 1 : 0};
    KvxMessage response{};
    ServerReply r;
    r.ok = socket.Request(&info, &request, &response, &r.timedOut, timeoutMs, 0, 0, 1, nullptr, 0);
    r.code = response.header.messageId;
    if (response.body && response.bodyLength > 0)
        r.body.assign(response.body, response.body + response.bodyLength);
    // Comes after the copy into r.body, because the reply's own buffer is released here.
    KvxFreeMessage(&response);
    return r;
}

namespace {
ServerReply Request(CKvxSocket& socket, int32_t id, const void* body, int length, bool wanted)
{
    return SendServerRequest(socket, id, body, length, wanted);
}
}  // namespace

std::unique_ptr<CKvxSocket> MakeTestClientSocket()
{
    // Static because the table must outlive each socket made from it. It is built once, also when
    // several robot threads arrive here together.
    static const std::vector<uint8_t> keys = TestKeyTable();
    return MakeClientSocket(keys);
}

std::unique_ptr<CKvxSocket> MakeClientSocket(const std::vector<uint8_t>& keyTable)
{
    return std::make_unique<CKvxSocket>(keyTable.data() + 2 * kKeyBlockSize, 128, 0x100, 0, 1, 4000);
}

bool ConnectTestClient(CKvxSocket& socket, int port)
{
    // The queue must exist before this thread's id is given to Connect as the place notices are
    // posted to.
    host::EnsureMessageQueue();
    return socket.Connect("127.0.0.1", port, 5, 0, host::GetCurrentThreadId(), 0, kGreeting, sizeof kGreeting,
                          10000, 0) != 0;
}

// Call it on the thread that connected. Time is checked only when the queue is empty, so a timeout
// of 0 still returns what is already queued. On time-out the notices gathered so far come back, so
// look at the last id to tell the two endings apart. A thread with several sockets gets their
// notices mixed, told apart by the socket field.
std::vector<ServerNotice> CollectNotices(int32_t untilId, int timeoutMs)
{
    std::vector<ServerNotice> out;
    const uint64_t end = host::RealMilliseconds() + static_cast<uint64_t>(timeoutMs);
    for (;;) {
        host::MSG msg;
        if (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE)) {
            if (msg.message != WM_KVX_NOTIFY)
                continue;
            auto* envelope = reinterpret_cast<KvxEnvelope*>(msg.wParam);
            auto* message = reinterpret_cast<KvxMessage*>(msg.lParam);
            ServerNotice notice;
            notice.socket = envelope->socket;
            notice.id = message->header.messageId;
            if (message->body && message->bodyLength > 0)
                notice.body.assign(message->body, message->body + message->bodyLength);
            // The receiver owns both posted objects; everything needed was copied into notice
            // before they go.
            KvxFreePosted(envelope, message);
            out.push_back(std::move(notice));
            if (out.back().id == untilId)
                return out;
            continue;
        }
        const uint64_t now = host::RealMilliseconds();
        if (now >= end)
            return out;
        // Sleeps until a message comes, at most 50 ms a time and never past the end: with 120 ms
        // left and no messages, about 50, 50 and 20.
        host::MsgWaitForMultipleObjects(0, nullptr, host::FALSE,
                                        static_cast<host::DWORD>(std::min<uint64_t>(end - now, 50)),
                                        host::QS_ALLINPUT);
    }
}

std::vector<uint8_t> TestKeyTable()
{
    std::vector<uint8_t> table(kKeyTableSize);
    // The cast keeps the low byte: index 0 gives 11, index 1 gives 48, and index 7 gives 270,
    // stored as 14.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint8_t>(i * 37 + 11);
    return table;
}

// Each line is split at its first dot, so "Server.KeyFile=GameKeyTable.bin" becomes
// "KeyFile=GameKeyTable.bin" under [Server]. A line without a dot is dropped. Sections come out in
// alphabetical order, the lines in one section in the order given. GameKeyTable.bin is written
// even if the caller names another key file.
std::string WriteServerFolder(const std::string& folder, const std::vector<std::string>& settings)
{
    // The caller's lines, grouped by section; Port and KeyFile unless the caller gives them.
    std::vector<std::string> lines = settings;
    // The equals sign is part of the match, so a longer key that merely begins with "Server.Port"
    // does not suppress the default.
    auto given = [&](const std::string& key) {
        for (const std::string& line : settings)
            if (line.rfind(key + "=", 0) == 0)
                return true;
        return false;
    };
    if (!given("Server.Port"))
        lines.push_back("Server.Port=0");
    if (!given("Server.KeyFile"))
        lines.push_back("Server.KeyFile=GameKeyTable.bin");
    std::map<std::string, std::string> sections;
    for (const std::string& line : lines) {
        const auto dot = line.find('.');
        if (dot != std::string::npos)
            sections[line.substr(0, dot)] += line.substr(dot + 1) + "\n";
    }
    std::string ini;
    for (const auto& section : sections)
        ini += "[" + section.first + "]\n" + section.second;
    const std::string iniPath = host::JoinPath(folder, "tableserver.ini");
    host::WriteWholeFile(iniPath, ini);
    host::WriteWholeFile(host::JoinPath(folder, "GameKeyTable.bin"), TestKeyTable());
    return iniPath;
}

std::vector<uint8_t> WordBody(std::initializer_list<int32_t> words, size_t size)
{
    // The words win over a smaller size: three words with size 8 give 12 bytes, two words with
    // size 108 give 8 bytes and 100 zeros.
    std::vector<uint8_t> out(std::max(size, words.size() * 4), 0);
    size_t at = 0;
    for (int32_t w : words) {
        KvxWriteInt32(out.data() + at, w);
        at += 4;
    }
    return out;
}

// The offset counts bytes, not words: in a 12-byte body 8 is the last offset that reads a word,
// and 9 gives INT32_MIN.
int32_t WordOf(const std::vector<uint8_t>& body, size_t offset)
{
    return offset + 4 <= body.size() ? KvxReadInt32(body.data() + offset) : INT32_MIN;
}

ServerConfig TestServerConfig()
{
    ServerConfig config;
    config.port = 0;
    config.tables = 4;
    config.robotThinkMs = 0;
    config.robotWaitMs = 60000;  // four clients take their seats first
    config.seed = 7;
    config.keyTable = TestKeyTable();
    return config;
}

InProcessServer::InProcessServer(ServerConfig config)
    : m_server(std::make_unique<CGameServer>(std::move(config)))
{
    // Listening happens here rather than on the thread, so Port() is final when the constructor
    // returns. If it fails the port stays 0 and no thread starts.
    m_port = m_server->Listen();
    if (m_port != 0)
        m_thread = std::thread([this] { m_server->Run(); });
}

InProcessServer::~InProcessServer()
{
    // Stop comes first, since the join waits for Run to return. The join must precede the members'
    // destruction: the thread uses m_server, and destroying a joinable std::thread ends the
    // program.
    m_server->Stop();
    if (m_thread.joinable())
        m_thread.join();
}

RobotClient::RobotClient(int32_t userId, int table, int chair, int games, bool stopAtRoundEnd)
    : m_userId(userId), m_table(table), m_chair(chair), m_games(games), m_stopAtRoundEnd(stopAtRoundEnd)
{
}

RobotClient::~RobotClient()
{
    // Run looks at m_stop once per pass of its loop, so the join may have to wait for a request in
    // progress or an idle wait of up to 50 ms.
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

// Call once, after the setters marked for use before it. m_done is set only after Run has
// returned, which makes the unlocked result fields complete for whoever sees it true.
void RobotClient::Start(int port)
{
    m_thread = std::thread([this, port] {
        Run(port);
        m_done.store(true);
    });
}

// After false the robot is still running and Wait may be called again. A robot told to keep its
// seat normally stays in its loop until destroyed, so wait for its log entries instead.
bool RobotClient::Wait(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_done.load()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

// Only queues the reason; the robot's own thread sends it on its next loop pass, once it has
// entered its chair.
void RobotClient::AskToQuit(const std::string& reason)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quitReasons.push_back(reason);
}

void RobotClient::QueueRequest(int32_t id, std::vector<uint8_t> body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queued.emplace_back(id, std::move(body));
}

std::vector<RobotClient::LogEntry> RobotClient::Log() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

bool RobotClient::WaitForLog(bool sent, int32_t id, int timeoutMs) const
{
    return WaitForLogCount(sent, id, 1, timeoutMs);
}

std::vector<std::vector<uint8_t>> RobotClient::Received(int32_t id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::vector<uint8_t>> bodies;
    for (const LogEntry& e : m_log)
        if (!e.sent && e.id == id)
            bodies.push_back(e.body);
    return bodies;
}

// Counts from the start of the log, entries older than the call included: to wait for one more
// after two were seen, ask for three.
bool RobotClient::WaitForLogCount(bool sent, int32_t id, size_t count, int timeoutMs) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            // The lock ends with this block, so the robot can add entries during the sleep below.
            std::lock_guard<std::mutex> lock(m_mutex);
            size_t n = 0;
            for (const LogEntry& e : m_log)
                n += e.sent == sent && e.id == id ? 1 : 0;
            if (n >= count)
                return true;
        }
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void RobotClient::AddToLog(bool sent, int32_t id, const void* body, size_t length)
{
    LogEntry e{sent, id, {}};
    if (body && length > 0)
        e.body.assign(static_cast<const uint8_t*>(body), static_cast<const uint8_t*>(body) + length);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.push_back(std::move(e));
}

// Empties the whole queue even after finding the ending, so the log stays complete. Hand, table
// and turn are not updated from these notices, so it suits only a game that will not be continued.
bool RobotClient::EndedBeforeTheAnswer()
{
    bool ended = false;
    host::MSG msg;
    while (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE)) {
        if (msg.message != WM_KVX_NOTIFY)
            continue;
        auto* envelope = reinterpret_cast<KvxEnvelope*>(msg.wParam);
        auto* message = reinterpret_cast<KvxMessage*>(msg.lParam);
        AddToLog(false, message->header.messageId, message->body,
                 message->bodyLength > 0 ? static_cast<size_t>(message->bodyLength) : 0);
        ended = ended || message->header.messageId == serverids::kOnGameEndedByLeave;
        KvxFreePosted(envelope, message);
    }
    return ended;
}

// Connects, enters the chair, reports ready, then loops over the notices until the games are done,
// an error occurs or a stop is asked for. All use of the socket stays on this thread.
void RobotClient::Run(int port)
{
    using namespace serverids;
    host::EnsureMessageQueue();
    // A table of any other length than kKeyTableSize, the empty default included, selects the test
    // key. m_keyTable is a member and so outlives the socket.
    std::unique_ptr<CKvxSocket> owned = m_keyTable.size() == static_cast<size_t>(kKeyTableSize)
                                            ? MakeClientSocket(m_keyTable)
                                            : MakeTestClientSocket();
    CKvxSocket& socket = *owned;
    // Logs before sending, so a notice caused by a request never stands ahead of it in the log.
    auto ask = [&](int32_t id, const void* body, int length, bool wanted) {
        AddToLog(true, id, body, static_cast<size_t>(length));
        return Request(socket, id, body, length, wanted);
    };
    if (!ConnectTestClient(socket, port)) {
        m_error = "no connection";
        return;
    }
    if (m_enterDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_enterDelayMs));
    // Table and chair sit at bytes 16 and 20 here, not at 8 and 12 as in head below; the bytes not
    // written stay zero.
    uint8_t enter[108] = {};
    KvxWriteInt32(enter, m_userId);
    KvxWriteInt32(enter + 12, 1);
    KvxWriteInt32(enter + 16, m_table);
    KvxWriteInt32(enter + 20, m_chair);
    const ServerReply entered = ask(kEnterGame, enter, sizeof enter, true);
    // Stored before the check, so a test can read the code of a refused entry too.
    m_enterCode = entered.code;
    if (!entered.ok || entered.code != kCodeEntered) {
        m_error = "enter answered " + std::to_string(entered.code);
        socket.Close();
        return;
    }
    // Sent whole for each ready; its first 16 bytes also open the quit request and the quit
    // answer.
    uint8_t head[32] = {};
    KvxWriteInt32(head, m_userId);
    KvxWriteInt32(head + 4, 1);
    KvxWriteInt32(head + 8, m_table);
    KvxWriteInt32(head + 12, m_chair);
    ask(kSendReady, head, sizeof head, false);

    CGameLogic searcher;
    std::vector<int32_t> hand;
    CardCombination onTable = EmptyCombination();
    int turn = -1;
    bool playing = false;
    bool awaitingOwn = false;  // a play of ours was taken; its notice has not come yet
    // Ten minutes for all the games together. It is checked only while games remain, so a robot
    // keeping its seat afterwards is not cut off.
    const uint64_t deadline = host::RealMilliseconds() + 600000;

    // Makes at most one play per call, as each path in the loop returns. With a throw found it
    // throws; with none and cards on the table it passes; with none and an empty table it goes
    // straight to the failure steps. awaitingOwn stops a second play while turn still names this
    // chair.
    auto act = [&]() {
        while (playing && !awaitingOwn && turn == m_chair && !hand.empty()) {
            CardCombination chosen;
            if (ChooseRobotThrow(searcher, hand.data(), static_cast<int>(hand.size()), onTable, &chosen)) {
                ThrowRequest request;
                // The struct goes out as raw bytes, so its padding and unset fields are cleared as
                // well.
                std::memset(&request, 0, sizeof request);
                request.userId = m_userId;
                request.roomId = 1;
                request.tableNo = m_table;
                request.seat = m_chair;
                // The turn moves to the next lower chair: 2 hands on to 1, and 0 to 3. Adding 3
                // avoids the negative value that subtracting 1 would give for chair 0.
                request.nextSeat = (m_chair + 3) % 4;
                request.combination = chosen;
                const ServerReply r =
                    ask(kThrowCards, &request, static_cast<int>(ThrowRequestWireSize(request)), true);
                if (r.ok && r.code == kCodeDone) {
                    awaitingOwn = true;
                    return;
                }
            } else if (onTable.type != 0) {
                // Chair comes before table here, the reverse of head.
                uint8_t pass[56] = {};
                KvxWriteInt32(pass, m_userId);
                KvxWriteInt32(pass + 4, 1);
                KvxWriteInt32(pass + 8, m_chair);
                KvxWriteInt32(pass + 12, m_table);
                const ServerReply r = ask(kPass, pass, sizeof pass, true);
                if (r.ok && r.code == kCodeDone) {
                    awaitingOwn = true;
                    return;
                }
            }
            // Whatever the server sent before its answer is queued by now: a game that ended
            // meanwhile (someone left) explains the refusal; nothing else does.
            playing = false;
            if (EndedBeforeTheAnswer()) {
                m_error = "a player left the game";
                return;
            }
            // Counts failures that no leaving player explains, a request without an answer among
            // them.
            ++m_refused;
            m_error = "the server refused the play of chair " + std::to_string(m_chair);
            return;
        }
    };

    while (!m_stop.load() && (m_keepSeat || static_cast<int>(m_results.size()) < m_games)) {
        std::vector<std::string> reasons;
        std::vector<std::pair<int32_t, std::vector<uint8_t>>> queued;
        {
            // The lists are taken out under the lock and sent after it: ask locks the same mutex
            // to log, and locking it twice on one thread would deadlock.
            std::lock_guard<std::mutex> lock(m_mutex);
            reasons.swap(m_quitReasons);
            queued.swap(m_queued);
        }
        for (const auto& q : queued)
            ask(q.first, q.second.data(), static_cast<int>(q.second.size()), false);
        for (const std::string& reason : reasons) {
            uint8_t quit[84] = {};
            std::memcpy(quit, head, 16);
            // The reason starts at byte 20 and is cut to 63 bytes, so a longer one fills bytes 20
            // to 82 and byte 83 stays zero as its end.
            std::memcpy(quit + 20, reason.data(), std::min<size_t>(reason.size(), 63));
            ask(kRequestQuit, quit, sizeof quit, false);
        }
        if (static_cast<int>(m_results.size()) < m_games && host::RealMilliseconds() > deadline) {
            m_error = "the games did not end";
            break;
        }
        host::MSG msg;
        if (!host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE)) {
            // The short limit lets the loop notice a stop or newly queued requests even when no
            // message comes.
            host::MsgWaitForMultipleObjects(0, nullptr, host::FALSE, 50, host::QS_ALLINPUT);
            continue;
        }
        if (msg.message != WM_KVX_NOTIFY)
            continue;
        auto* envelope = reinterpret_cast<KvxEnvelope*>(msg.wParam);
        auto* message = reinterpret_cast<KvxMessage*>(msg.lParam);
        const int32_t id = message->header.messageId;
        std::vector<uint8_t> body;
        if (message->body && message->bodyLength > 0)
            body.assign(message->body, message->body + message->bodyLength);
        KvxFreePosted(envelope, message);
        // Logged before it is handled, so a test that sees the notice in the log cannot assume the
        // robot has acted on it yet.
        AddToLog(false, id, body.data(), body.size());
        if (id == kKvxEventClosed || id == kKvxEventError) {
            m_error = "the connection ended";
            break;
        }
        if (id == kOnGameEndedByLeave) {
            m_error = "a player left the game";
            break;
        }
        if (id == kOnQuitRequest) {
            // Another player's request (the server relays ours to the others only).
            if (m_quitAnswer >= 0 && body.size() >= 4 && KvxReadInt32(body.data()) != m_userId) {
                uint8_t answer[40] = {};
                std::memcpy(answer, head, 16);
                KvxWriteInt32(answer + 16, KvxReadInt32(body.data()));
                KvxWriteInt32(answer + 20, m_quitAnswer);
                ask(kAnswerQuit, answer, sizeof answer, false);
            }
        } else if (id == kOnRoundStart && body.size() >= sizeof(StartInfo)) {
            StartInfo info;
            std::memcpy(&info, body.data(), sizeof info);
            hand.clear();
            // Slots without a valid card id are skipped, so the hand may be shorter than handIds.
            for (int32_t card : info.handIds)
                if (IsValidCardId(card))
                    hand.push_back(card);
            // A copy of the hand as dealt, before throws take cards from it.
            m_dealt.push_back(hand);
            onTable = EmptyCombination();
            turn = info.currentSeat;
            playing = true;
        } else if (id == kOnCardsThrown && body.size() >= sizeof(ThrowRequest)) {
            ThrowRequest thrown;
            std::memcpy(&thrown, body.data(), sizeof thrown);
            const int n = CombinationCardCount(thrown.combination);
            m_actions.push_back({id, thrown.seat, n, n > 0 ? thrown.combination.ids[0] : -1});
            // The robot's own cards leave the hand here, on the notice, not when the server
            // accepts the throw.
            if (thrown.seat == m_chair)
                for (int i = 0; i < n; ++i)
                    hand.erase(std::remove(hand.begin(), hand.end(), thrown.combination.ids[i]), hand.end());
            onTable = thrown.combination;
            turn = thrown.nextSeat;
            if (thrown.seat == m_chair)
                awaitingOwn = false;
            // Without this, act would try to play on if the notice named this chair as next.
            if (thrown.dealOver)
                playing = false;  // the result follows
        } else if (id == kOnPlayerPassed && body.size() >= sizeof(PassRequest)) {
            PassRequest pass;
            std::memcpy(&pass, body.data(), sizeof pass);
            m_actions.push_back({id, pass.chair, 0, -1});
            // A won trick clears the table, so the next player leads freely; otherwise the
            // combination to beat stays.
            if (pass.trickWon)
                onTable = EmptyCombination();
            turn = pass.leadSeat;
            if (pass.chair == m_chair)
                awaitingOwn = false;
        } else if (id == kOnGameResult && body.size() >= sizeof(GameResult)) {
            GameResult result;
            std::memcpy(&result, body.data(), sizeof result);
            m_results.push_back(result);
            playing = false;
            awaitingOwn = false;
            // Ends the robot even if games remain or it was told to keep its seat.
            if (m_stopAtRoundEnd && result.roundOver)
                break;
            // Ready is sent only while games remain, so a robot that keeps its seat does not ask
            // for another deal.
            if (static_cast<int>(m_results.size()) < m_games)
                ask(kSendReady, head, sizeof head, false);
            continue;
        }
        // Runs after every notice that reaches this point and does nothing unless it is this
        // chair's turn; failures come back through m_error.
        act();
        if (!m_error.empty())
            break;
    }
    socket.Close();
}

}  // namespace lmtest
