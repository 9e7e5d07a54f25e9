// The loop, the connections and the requests that do not play cards. The tables and the game
// flow are in GameServerTables.cpp.
//
// Index: helpers | life | loop | connections | requests | accounts and services

#include "server/GameServer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/Clock.h"
#include "host/Socket.h"
#include "host/SocketPoll.h"
#include "server/ServerIds.h"
#include "server/ServerText.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"
#include "util/KvxNetUtil.h"
#include "util/KvxProtectionDigest.h"

using namespace serverids;

// ---- helpers ---------------------------------------------------------------------------------
namespace {

// The size of ReadClient's stack buffer, so the most one recv call can take. ReadClient goes on
// calling until the socket is drained, so a longer burst takes more rounds but loses nothing.
constexpr int kRecvChunk = 65536;
// The cap on one wait in Run. It bounds how late an idle loop notices m_stop, and how late it gets
// to the match start and match script, whose times NextTimerWait does not look at.
constexpr uint32_t kLoopWaitMs = 50;
// Three wrong digests within ten minutes lock the take until the ten minutes are over.
constexpr int32_t kProtectionTries = 3;
constexpr uint32_t kProtectionLockMs = 10 * 60 * 1000;

// Reads the 32-bit word at a byte offset, or 0 when the body ends before the word does. In a body
// of 32 bytes the last whole word is at 28; offset 29 gives 0. A missing word thus looks like a
// zero one, which is why the handlers test the body's size first.
int32_t Word(const std::vector<uint8_t>& body, size_t offset)
{
    return offset + 4 <= body.size() ? KvxReadInt32(body.data() + offset) : 0;
}

// Packs the values one after another as the body of an answer, 4 bytes each: two values give 8
// bytes, the first at 0 and the second at 4.
std::vector<uint8_t> Words(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> out(values.size() * 4);
    size_t at = 0;
    for (int32_t v : values) {
        KvxWriteInt32(out.data() + at, v);
        at += 4;
    }
    return out;
}

bool Due(uint32_t now, uint32_t when)
{
    // The signed difference keeps the test right when the 32-bit tick count wraps. With when =
    // 0xFFFFFFF0 and now = 0x00000010 the difference is 32, so the time is due, though now is the
    // smaller number. It holds while the two lie less than 2^31 ms apart, about 24 days.
    return static_cast<int32_t>(now - when) >= 0;
}

}  // namespace

// ---- life ------------------------------------------------------------------------------------
CGameServer::CGameServer(ServerConfig config) : m_config(std::move(config))
{
    // Each client's stream is built from a pointer at a fixed offset into this table, so its size
    // must be right before the first client is added. A table of another size is replaced whole,
    // not padded or cut.
    if (m_config.keyTable.size() != static_cast<size_t>(kKeyTableSize))
        m_config.keyTable.assign(kKeyTableSize, 0);
    m_tables.resize(static_cast<size_t>(m_config.tables));
    m_signedUp = m_config.matchUsers;
    // The match start is kept as a tick, counted from construction. A negative setting counts as 0
    // and is due at once.
    m_matchStartTick =
        host::GetTickCount() + static_cast<uint32_t>(std::max(0, m_config.matchStartSeconds)) * 1000u;
    for (size_t i = 0; i < m_tables.size(); ++i) {
        Table& table = m_tables[i];
        table.number = static_cast<int>(i);
        table.logic = std::make_unique<CGameLogic>();
        // A seed other than 0 makes the tables repeatable and still different from each other:
        // seed 100 gives tables 0, 1 and 2 the seeds 100, 101 and 102. Seed 0 draws a new one for
        // each table.
        table.logic->SeedTableGenerator(m_config.seed != 0 ? m_config.seed + static_cast<uint32_t>(i)
                                                           : std::random_device{}());
    }
}

CGameServer::~CGameServer()
{
    // Memory clients have no socket, so only the accepted connections are closed here.
    for (auto& entry : m_clients)
        if (entry.second.socket != host::INVALID_SOCKET)
            host::closesocket(entry.second.socket);
    if (m_listener != host::INVALID_SOCKET)
        host::closesocket(m_listener);
}

int CGameServer::Listen()
{
    // Binds the listener and returns the port it really got, or 0 on failure. It has to succeed
    // before Run, which polls m_listener as its first entry.
    host::Ipv4SocketAddress address;
    if (!KvxResolveAddress(m_config.bind.c_str(), m_config.port, address.get())) {
        KvxLog("cannot resolve the bind address %s", m_config.bind.c_str());
        return 0;
    }
    const host::SOCKET s = host::CreateTcpSocket();
    host::Ipv4SocketAddress bound;
    // The steps run in order and stop at the first that fails. getsockname must follow bind, since
    // with a configured port of 0 the system chooses the port. The listener must not block,
    // because AcceptAll accepts until there is nothing left.
    if (s == host::INVALID_SOCKET || host::bind(s, address) != 0 || host::listen(s, 64) != 0 ||
        host::getsockname(s, &bound) != 0 || !host::SetSocketNonBlocking(s, true)) {
        // The error is read before closesocket, which could replace it.
        KvxLog("cannot listen on %s:%d (error %d)", m_config.bind.c_str(), m_config.port,
               host::WSAGetLastError());
        if (s != host::INVALID_SOCKET)
            host::closesocket(s);
        return 0;
    }
    // Swaps the two bytes back from network order. On a little-endian host port 8080, 0x1F90,
    // reads as 0x901F here and becomes 0x1F90 again.
    const uint16_t p = bound.PortNetworkOrder();
    m_port = (p >> 8) | ((p & 0xFF) << 8);
    // Set only after every step has succeeded, so a failed Listen leaves the member as it was.
    m_listener = s;
    KvxLog("listening on %s:%d", m_config.bind.c_str(), m_port);
    return m_port;
}

// ---- loop ------------------------------------------------------------------------------------
void CGameServer::Run()
{
    // One thread does everything: each pass polls, accepts, reads and handles requests, runs the
    // timers, flushes output and last erases the clients that ended. Handlers only queue bytes and
    // mark clients, so a client stays in the map until the end of the pass.
    std::vector<host::SocketPollEntry> entries;
    std::vector<int> ids;
    while (!m_stop.load()) {
        entries.clear();
        ids.clear();
        // The listener is entry 0, with the placeholder id 0, so that entries and ids keep the
        // same index. Both lists are built anew on each pass because clients come and go.
        entries.push_back({m_listener, host::kSocketReadable, 0});
        ids.push_back(0);
        for (auto& entry : m_clients) {
            Client& c = entry.second;
            if (c.socket == host::INVALID_SOCKET)
                continue;
            // A closing client is not read any more; it is polled only for output that is still
            // waiting.
            int wanted = c.closing ? 0 : host::kSocketReadable;
            // Writability is asked for only when bytes are waiting. An idle socket is nearly
            // always writable, and asking for it would end each poll at once and make the loop
            // spin.
            if (c.outSent < c.out.size())
                wanted |= host::kSocketWritable;
            entries.push_back({c.socket, wanted, 0});
            ids.push_back(c.id);
        }
        // The tables' times are on the steady clock, which a time scale makes faster than the wait.
        const auto wait = static_cast<uint32_t>(
            std::min<uint64_t>(kLoopWaitMs, host::RealWaitFor(NextTimerWait(host::GetTickCount()))));
        if (host::PollSockets(entries.data(), entries.size(), wait) > 0) {
            if (entries[0].ready)
                AcceptAll();
            // Clients accepted just above have no entry yet; they are read from the next pass on.
            for (size_t i = 1; i < entries.size(); ++i) {
                Client* c = FindClient(ids[i]);
                if (!c || !entries[i].ready)
                    continue;
                // An error is also passed to the read, so that recv reports it and ReadClient
                // closes the client with a reason.
                if (entries[i].ready & (host::kSocketReadable | host::kSocketError))
                    ReadClient(*c);
                // Looked up again because reading runs request handlers, which may have changed or
                // closed this client.
                c = FindClient(ids[i]);
                if (c && (entries[i].ready & host::kSocketWritable))
                    WriteClient(*c);
            }
        }
        // The timers run after the input, so the tables already reflect the requests of this pass,
        // and what the timers queue is still flushed below.
        RunTimers();
        // Flush what the handlers and timers queued, then drop the connections that ended.
        std::vector<int> gone;
        for (auto& entry : m_clients) {
            Client& c = entry.second;
            if (c.socket != host::INVALID_SOCKET && c.outSent < c.out.size())
                WriteClient(c);
            // A closing client waits here until its output is sent; one without a socket has
            // nowhere to send and goes at once. The ids are collected first, as erasing inside the
            // loop would invalidate its iterator.
            if (c.closing && (c.outSent >= c.out.size() || c.socket == host::INVALID_SOCKET))
                gone.push_back(c.id);
        }
        for (int id : gone) {
            auto it = m_clients.find(id);
            if (it == m_clients.end())
                continue;
            if (it->second.socket != host::INVALID_SOCKET)
                host::closesocket(it->second.socket);
            m_clients.erase(it);
        }
    }
}

// Returns how long the loop may sleep before a table or a delayed reply needs it, at most
// kLoopWaitMs. With a robot due in 30 ms and a reply in 10 the result is 10; anything overdue
// makes it 0.
uint32_t CGameServer::NextTimerWait(uint32_t now) const
{
    uint32_t wait = kLoopWaitMs;
    auto consider = [&](uint32_t when) {
        // Signed, as in Due, so that a time already past is negative rather than a huge wait.
        const int32_t left = static_cast<int32_t>(when - now);
        wait = std::min(wait, left <= 0 ? 0u : static_cast<uint32_t>(left));
    };
    for (const Table& t : m_tables) {
        // A robotDue of 0 means that no robot is awaited; the other two times count only while
        // their flag is set.
        if (t.robotDue)
            consider(t.robotDue);
        if (t.actionPending)
            consider(t.actionDue);
        if (t.turnRunning)
            consider(t.turnDeadline);
    }
    for (const DelayedReply& d : m_delayed)
        consider(d.due);
    return wait;
}

void CGameServer::RunTimers()
{
    // One reading of the clock serves the whole run. A time that a handler sets ahead of it is
    // therefore not due again in the same run.
    const uint32_t now = host::GetTickCount();
    // The list is scanned in full because it is in order of request, not of due time: each request
    // id can have its own delay.
    for (auto it = m_delayed.begin(); it != m_delayed.end();) {
        if (!Due(now, it->due)) {
            ++it;
            continue;
        }
        // Taken out before the client is looked up, so the reply of a client that has gone is
        // dropped. Ids come from a counter that only goes up, so a late reply does not reach a
        // newer connection.
        DelayedReply d = std::move(*it);
        it = m_delayed.erase(it);
        if (Client* c = FindClient(d.clientId); c && !c->closing) {
            std::vector<uint8_t> bytes;
            // Encoded at the moment its bytes are queued, not when it was delayed, so the stream
            // encodes messages in the order in which they are sent.
            if (c->stream->EncodeResponse(d.serial, d.code, d.body.data(), static_cast<int>(d.body.size()),
                                          &bytes))
                c->out.insert(c->out.end(), bytes.begin(), bytes.end());
        }
    }
    RunMatchStart(now);
    RunMatchScript(now);
    for (Table& table : m_tables) {
        if (table.robotDue && Due(now, table.robotDue)) {
            // Cleared before the call, so that a new time set by SeatRobots is kept. The two flags
            // below are cleared first for the same reason.
            table.robotDue = 0;
            SeatRobots(table);
        }
        // An action planned for the current seat. If the game ended in the meantime, only the flag
        // is cleared and nothing is played.
        if (table.actionPending && Due(now, table.actionDue)) {
            table.actionPending = false;
            if (table.playing)
                PlayForSeat(table, table.logic->GetCurrentSeat());
        }
        // Tested after the action above, which may have moved the turn on. The deadline is read
        // here, so a clock restarted with a later time is not taken for run out.
        if (table.turnRunning && Due(now, table.turnDeadline)) {
            table.turnRunning = false;
            if (table.playing) {
                const int seat = table.logic->GetCurrentSeat();
                KvxLog("table %d: the clock of seat %d ran out", table.number, seat);
                PlayForSeat(table, seat);
            }
        }
    }
}

// ---- connections -----------------------------------------------------------------------------
CGameServer::Client* CGameServer::FindClient(int clientId)
{
    // A plain lookup: an unknown id gives null and adds nothing to the map. A client marked as
    // closing is still found, so callers that must not use one test the flag as well.
    auto it = m_clients.find(clientId);
    return it == m_clients.end() ? nullptr : &it->second;
}

const CGameServer::Client* CGameServer::FindClient(int clientId) const
{
    auto it = m_clients.find(clientId);
    return it == m_clients.end() ? nullptr : &it->second;
}

void CGameServer::AcceptAll()
{
    // One readiness can stand for several waiting connections, so the loop goes on until accept
    // has no more to give. Any failure of accept ends it, and the next poll reports the listener
    // again if need be.
    for (;;) {
        host::Ipv4SocketAddress peer;
        const host::SOCKET s = host::accept(m_listener, &peer);
        if (s == host::INVALID_SOCKET)
            return;
        // A connection over the limit is accepted and closed at once. Left in the queue, it would
        // keep the listener ready and the poll would return without waiting. Memory clients count
        // towards the limit too.
        if (m_clients.size() >= kMaxClients) {
            KvxLog("a connection refused: %zu clients already", m_clients.size());
            host::closesocket(s);
            continue;
        }
        // ReadClient calls recv until it would block, so a blocking socket would stop the loop for
        // everybody. Without delay, short replies go out at once instead of waiting to be joined
        // with others.
        host::SetSocketNonBlocking(s, true);
        host::SetSocketNoDelay(s, true);
        Client c;
        c.id = m_nextClientId++;
        c.socket = s;
        c.name = "#" + std::to_string(c.id);
        c.stream = std::make_unique<CServerStream>(m_config.keyTable.data() + 2 * kKeyBlockSize, 0x100);
        KvxLog("client %s connected", c.name.c_str());
        m_clients.emplace(c.id, std::move(c));
    }
}

int CGameServer::AddMemoryClient()
{
    // Makes a client without a socket. Its stream is set up as for an accepted connection, so what
    // FeedMemoryClient passes in takes the same way through decoding and HandleRequest, while its
    // output is queued but not sent.
    Client c;
    c.id = m_nextClientId++;
    c.name = "#" + std::to_string(c.id);
    c.stream = std::make_unique<CServerStream>(m_config.keyTable.data() + 2 * kKeyBlockSize, 0x100);
    const int id = c.id;
    m_clients.emplace(id, std::move(c));
    return id;
}

void CGameServer::FeedMemoryClient(int clientId, const uint8_t* data, size_t size)
{
    // Does for a memory client what ReadClient does for a socket, with the caller supplying the
    // bytes. Data for an unknown or closing client is ignored.
    Client* c = FindClient(clientId);
    if (!c || c->closing)
        return;
    std::vector<ServerRequest> requests;
    const bool ok = c->stream->Feed(data, size, &requests);
    // Requests decoded before a fault are still handled; the fault closes the client afterwards.
    // The client is looked up for each one because an earlier request may have closed it.
    for (const ServerRequest& r : requests) {
        c = FindClient(clientId);
        if (!c || c->closing)
            return;
        HandleRequest(*c, r);
    }
    if (!ok)
        CloseClient(clientId,
                    FindClient(clientId) ? FindClient(clientId)->stream->Fault().c_str() : "stream fault");
    // Run here as well, so that delayed replies and table times move on with each feed, without
    // Run.
    RunTimers();
    // Memory clients keep only the size of what they were sent.
    for (auto& entry : m_clients)
        if (entry.second.socket == host::INVALID_SOCKET && entry.second.out.size() > kSendCap) {
            // For a memory client outSent counts the bytes thrown away, not a position in out. If
            // 300 bytes are dropped and 20 are queued later, PendingBytes gives 320.
            entry.second.outSent += entry.second.out.size();
            entry.second.out.clear();
        }
}

size_t CGameServer::PendingBytes(int clientId) const
{
    const Client* c = FindClient(clientId);
    // For a memory client this is all that was queued for it, dropped or kept. CloseClient sets
    // both parts back to 0.
    return c ? c->outSent + c->out.size() : 0;
}

bool CGameServer::ClientOpen(int clientId) const
{
    const Client* c = FindClient(clientId);
    return c && !c->closing;
}

void CGameServer::ReadClient(Client& client)
{
    uint8_t buffer[kRecvChunk];
    // The id is kept because handlers run inside the loop; each round finds the client again by
    // it.
    const int clientId = client.id;
    for (;;) {
        Client* c = FindClient(clientId);
        if (!c || c->closing)
            return;
        const int n = host::recv(c->socket, buffer, sizeof buffer);
        // Zero bytes mean that the other side has ended the connection in order; a negative result
        // is the end of the data for now or a real error.
        if (n == 0) {
            CloseClient(clientId, "closed by the client");
            return;
        }
        if (n < 0) {
            if (host::WSAGetLastError() != host::WSAEWOULDBLOCK)
                CloseClient(clientId, "receive error");
            return;
        }
        std::vector<ServerRequest> requests;
        // The bytes of one recv need not match the requests: they may complete none, one or
        // several. On a fault Feed returns false, and the requests it had already decoded are
        // handled before the client is closed.
        const bool ok = c->stream->Feed(buffer, static_cast<size_t>(n), &requests);
        for (const ServerRequest& r : requests) {
            c = FindClient(clientId);
            if (!c || c->closing)
                return;
            HandleRequest(*c, r);
        }
        if (!ok) {
            c = FindClient(clientId);
            // A copy of the text, so that it does not depend on the stream while CloseClient takes
            // the client from its table.
            const std::string fault = c ? c->stream->Fault() : "stream fault";
            CloseClient(clientId, fault.c_str());
            return;
        }
    }
}

void CGameServer::WriteClient(Client& client)
{
    // Sends from outSent on until all is gone or the socket is full. A send takes at most 1 MiB,
    // which also keeps the length within an int.
    while (client.outSent < client.out.size()) {
        const size_t left = client.out.size() - client.outSent;
        const int n = host::send(client.socket, client.out.data() + client.outSent,
                                 static_cast<int>(std::min<size_t>(left, 1u << 20)));
        if (n <= 0) {
            // A full socket is no failure: the rest stays queued, and Run asks for writability as
            // long as it does.
            if (n < 0 && host::WSAGetLastError() == host::WSAEWOULDBLOCK)
                break;
            CloseClient(client.id, "send failed");
            // CloseClient has emptied the queue, so the bookkeeping below has nothing left to do.
            return;
        }
        client.outSent += static_cast<size_t>(n);
    }
    if (client.outSent >= client.out.size()) {
        client.out.clear();
        // The sent part is cut off only once it is over 1 MiB, because erasing moves all the bytes
        // behind it. With 3 MiB queued and 2 sent, the last one moves to the front and outSent
        // returns to 0.
        client.outSent = 0;
    } else if (client.outSent > (1u << 20)) {
        client.out.erase(client.out.begin(), client.out.begin() + static_cast<long>(client.outSent));
        client.outSent = 0;
    }
}

void CGameServer::CloseClient(int clientId, const char* why)
{
    // Takes the client from its table and marks it as closing; Run closes the socket and erases it
    // later. References held by callers further up therefore stay usable. A second call for the
    // same client does nothing.
    Client* c = FindClient(clientId);
    if (!c || c->closing)
        return;
    KvxLog("client %s closed: %s", c->name.c_str(), why);
    // Leaving comes before the mark, so notices can still be queued to this client meanwhile;
    // clearing out below discards them.
    Leave(*c, false);
    c = FindClient(clientId);
    if (!c)
        return;
    // From here on the client gets no reads, notices or delayed replies. With its queue empty it
    // meets Run's condition for removal.
    c->closing = true;
    // Nothing more goes to a connection that failed.
    c->out.clear();
    c->outSent = 0;
}

// ---- requests --------------------------------------------------------------------------------
void CGameServer::HandleRequest(Client& client, const ServerRequest& request)
{
    if (m_config.logRequests) {
        int32_t w[6] = {};
        for (size_t i = 0; i < 6; ++i)
            w[i] = Word(request.body, 4 * i);
        KvxLog("request %d from %s: %zu bytes, reply wanted %d, words %d %d %d %d %d %d", request.id,
               client.name.c_str(), request.body.size(), request.wanted, w[0], w[1], w[2], w[3], w[4], w[5]);
    }
    // A silent id is logged and dropped before Dispatch: it changes nothing and gets no answer,
    // even if one was wanted.
    if (m_config.silentIds.count(request.id)) {
        KvxLog("request %d from %s: silent", request.id, client.name.c_str());
        return;
    }
    const int clientId = client.id;
    // While the handler runs, Notify stores notices for this client in m_held instead of queueing
    // them. An undelayed reply thus goes ahead of the notices its own request caused. Other
    // clients get theirs at once.
    m_holdClient = clientId;
    Answer answer = Dispatch(client, request);
    // Must be reset before the held notices go to Notify below, which would otherwise store them
    // again.
    m_holdClient = 0;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> held;
    // The swap empties m_held even if the client has closed, so nothing is left over for the next
    // request.
    held.swap(m_held);
    Client* c = FindClient(clientId);
    if (!c || c->closing)
        return;
    SendAnswer(*c, request, std::move(answer));
    for (const auto& notice : held)
        Notify(clientId, notice.first, notice.second.data(), static_cast<int>(notice.second.size()));
}

void CGameServer::SendAnswer(Client& client, const ServerRequest& request, Answer answer)
{
    Client* c = &client;
    const int clientId = client.id;
    if (!request.wanted) {
        KvxLog("request %d from %s: no reply", request.id, c->name.c_str());
        return;
    }
    // An answer marked none is still sent when a reply is wanted, with the code for an unsupported
    // request.
    if (answer.none)
        answer.code = kCodeUnsupported;
    // The delay is looked up by request id. The reply is stored with the client's id, not a
    // pointer, since the client may be gone when it is due. Held notices do not wait for it.
    auto delay = m_config.replyDelayMs.find(request.id);
    if (delay != m_config.replyDelayMs.end() && delay->second > 0) {
        DelayedReply d;
        d.due = host::GetTickCount() + static_cast<uint32_t>(delay->second);
        d.clientId = clientId;
        d.serial = request.serial;
        d.code = answer.code;
        d.body = std::move(answer.body);
        m_delayed.push_back(std::move(d));
        return;
    }
    Reply(*c, request.serial, answer.code, answer.body);
}

void CGameServer::Reply(Client& client, int32_t serial, int32_t code, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> bytes;
    // A reply that cannot be encoded is logged and left out, and the queue stays untouched.
    // Otherwise its bytes are only appended; Run does the sending.
    if (!client.stream->EncodeResponse(serial, code, body.data(), static_cast<int>(body.size()), &bytes)) {
        KvxLog("cannot encode the reply %d to %s", code, client.name.c_str());
        return;
    }
    client.out.insert(client.out.end(), bytes.begin(), bytes.end());
}

void CGameServer::Notify(int clientId, int32_t id, const void* body, int length)
{
    Client* c = FindClient(clientId);
    if (!c || c->closing)
        return;
    if (clientId == m_holdClient) {
        const auto* p = static_cast<const uint8_t*>(body);
        // The body is copied because the caller's buffer, often a local one, is gone by the time
        // the notice is released. A length of 0 or less gives an empty body.
        m_held.emplace_back(id, std::vector<uint8_t>(p, p + (length > 0 ? length : 0)));
        return;
    }
    std::vector<uint8_t> bytes;
    if (!c->stream->EncodeNotification(id, body, length, &bytes))
        return;
    // What is unsent plus the new notice may not exceed kSendCap; a client over it is closed, so
    // that one slow reader cannot make the queue grow without end. Memory clients are left out, as
    // their outSent is no position in out.
    if (c->out.size() - c->outSent + bytes.size() > kSendCap && c->socket != host::INVALID_SOCKET) {
        CloseClient(clientId, "reads too slowly");
        return;
    }
    c->out.insert(c->out.end(), bytes.begin(), bytes.end());
}

void CGameServer::NotifyTable(Table& table, int32_t id, const void* body, int length, int exceptClient)
{
    // Seats without a client id are skipped. An exceptClient of 0 leaves nobody out.
    for (const Seat& seat : table.seats)
        if (seat.clientId && seat.clientId != exceptClient)
            Notify(seat.clientId, id, body, length);
    // A copy, because Notify can close a slow client, and its leaving may change the table's list
    // during the loop.
    const std::vector<int> onlookers = table.onlookers;
    for (int clientId : onlookers)
        if (clientId != exceptClient)
            Notify(clientId, id, body, length);
}

CGameServer::Answer CGameServer::Dispatch(Client& client, const ServerRequest& request)
{
    // Each case checks the body's size, then the state, and returns a code, a body and the none
    // flag; HandleRequest does the sending. Refusals through bad are logged and counted at the
    // seat, while a plain code is an ordinary answer.
    const std::vector<uint8_t>& body = request.body;
    auto bad = [&](const char* why) { return Refuse(client, request.id, kCodeBadArgument, why); };
    switch (request.id) {
    case kCheckVersion: {
        std::vector<uint8_t> version = Words({m_config.versionMajor, m_config.versionMinor});
        // The reply is cut or filled with zeros to the configured length: 4 bytes leave only the
        // major version, 16 give both words and 8 zeros.
        version.resize(static_cast<size_t>(m_config.versionReplyBytes));
        return {kCodeDone, std::move(version), false};
    }
    case kEnterGame:
        return EnterGame(client, body);
    case kQueryGameInProgress: {
        if (body.size() < 32)
            return bad("short body");
        const Table* table = TableOf(client);
        const bool playing = table && table->playing;
        return {playing ? kCodeGameInProgress : kCodeDone, Words({static_cast<int32_t>(m_config.roomFlags)}),
                false};
    }
    case kRequestTableStatus: {
        if (body.size() < 32)
            return bad("short body");
        Table* table = TableOf(client);
        if (!table)
            return {kCodeNoObject, {}, false};
        // The snapshot is built for the asker: its chair and whether it looks on are passed along.
        std::vector<uint8_t> snapshot(sizeof(TableSnapshot));
        table->logic->BuildTableSnapshot(snapshot.data(), static_cast<int>(snapshot.size()), client.chair,
                                         client.onlooker ? 1 : 0);
        return {kCodeDone, std::move(snapshot), false};
    }
    case kSendReady:
        return Ready(client, body);
    case kSendLeave: {
        if (body.size() < 96)
            return bad("short body");
        // The body must name the client's own user. A client that has no user yet is refused too,
        // even if it writes 0.
        if (Word(body, 0) != client.userId || client.userId == 0)
            return bad("leave for another user");
        Leave(client, true);
        return {kCodeDone, {}, false};
    }
    case kRequestLeave: {
        if (body.size() < 96)
            return bad("short body");
        const Table* table = TableOf(client);
        // This request only asks whether leaving is allowed and changes nothing; kSendLeave does
        // the leaving. A player in a running game is refused, an onlooker is not.
        if (table && table->playing && !client.onlooker)
            return {kCodeLeaveRefused, {}, false};
        if (table && !client.onlooker && client.chair >= 0 && (m_config.roomOptions & 0x8) &&
            m_config.randomSeatStaySeconds > 0) {
            const uint32_t stayMs = static_cast<uint32_t>(m_config.randomSeatStaySeconds) * 1000u;
            const uint32_t sat = host::GetTickCount() - table->seats[client.chair].seatedTick;
            // The rest of the stay is rounded up to whole seconds: with 10 s to stay and 7500 ms
            // sat, (2500 + 999) / 1000 gives 3. The client is thus never told to wait 0 seconds.
            if (sat < stayMs)
                return {kCodeLeaveRandomWait, Words({static_cast<int32_t>((stayMs - sat + 999) / 1000)}),
                        false};
        }
        return {kCodeDone, {}, false};
    }
    case kCheckSilverCarryForStart:
    case kCheckSilverCarry: {
        if (body.size() < 32)
            return bad("short body");
        if (client.userId == 0)
            return {kCodeNoObject, {}, false};
        const Account& a = AccountOf(client.userId);
        // Both limits belong to the allowed range, and the answer carries the one that was missed.
        // A carryMax of 0 or less means no upper limit.
        if (a.silver < m_config.carryMin)
            return {kCodeCarryTooLittle, Words({m_config.carryMin}), false};
        if (m_config.carryMax > 0 && a.silver > m_config.carryMax)
            return {kCodeCarryTooMuch, Words({m_config.carryMax}), false};
        return {kCodeDone, {}, false};
    }
    case kChangeTable:
        if (body.size() < 32)
            return bad("short body");
        return ChangeTable(client);
    case kClaimSilverReward: {
        if (body.size() < 192)
            return bad("short body");
        if (client.userId == 0)
            return {kCodeNoObject, {}, false};
        const int32_t amount = Word(body, 20);
        if (amount < 0)
            return bad("negative amount");
        Account& a = AccountOf(client.userId);
        // Added in 64 bits, as two 32-bit amounts could overflow. A claim over the limit is
        // refused whole: with 900 silver and a limit of 1000, claiming 150 leaves 900.
        if (static_cast<int64_t>(a.silver) + amount > m_config.roomMaxSilver)
            return {kCodeSilverRoomLimit, Words({m_config.roomMaxSilver}), false};
        a.silver += amount;
        return {kCodeDone, {}, false};
    }
    case kQuerySafeBox:
    case kTransferFromSafeBox:
    case kTransferToSafeBox:
    case kQuerySafeBoxProtection:
        return SafeBoxRequest(client, request.id, body);
    case kClaimSubsidy:
    case kClaimSubsidyEx:
    case kRequestSubsidyConfig:
        return SubsidyRequest(client, request.id, body);
    case kLoginMatch:
        return MatchLogin(client, body);
    case kSignUpMatch:
    case kWithdrawMatch:
        return SignUp(client, request.id == kSignUpMatch, body);
    case kSendChatText:
        return ChatText(client, body);
    case kCallPlayer:
        return Relay(client, request.id, kOnPlayerCalled, body, 40);
    case kSendChat:
        return Relay(client, request.id, kOnChatMessage, body, 128);
    case kRequestQuit:
        return Relay(client, request.id, kOnQuitRequest, body, 84);
    case kAnswerQuit:
        return Relay(client, request.id, kOnQuitAnswer, body, 40);
    case kSendGameMessageRequest:
        return GameMessage(client, body);
    case kThrowCards:
        return ThrowCards(client, body);
    case kPass:
        return PassTurn(client, body);
    case kSetLookOnPermission:
        return SetLookOnPermission(client, body);
    case kAskToViewCards:
        return AskToViewCards(client, body);
    case kCountdownOver:
        // The client's start countdown ran out; the table's course does not depend on it.
        KvxLog("request %d from %s: the start countdown of table %d chair %d ran out", request.id,
               client.name.c_str(), Word(body, 4), Word(body, 12));
        return {kCodeDone, {}, false};
    case kReportFailedNotification:
        if (body.size() >= 32)
            KvxLog("client %s failed on notification %d (%d bytes)", client.name.c_str(), Word(body, 20),
                   Word(body, 28));
        return {kCodeDone, {}, false};
    // These requests are answered as done and have no effect on the server.
    case kSendKeepAlive:
    case kSendMatchRoundAck:
    case kSendTableValue:
    case kSendMatchCheckIn:
    case kRequestPlayerInfo:
    case kSendLotteryRequest:
    case kSendLotteryRequestEx:
    case kClaimTaskAward:
    case kSendTableValues:
        return {kCodeDone, {}, false};
    case kRequestExchangeTickets:
        return ExchangeTickets(client, body);
    default:
        KvxLog("request %d from %s: unknown id", request.id, client.name.c_str());
        return {kCodeUnsupported, {}, true};
    }
}

CGameServer::Account& CGameServer::AccountOf(int32_t userId)
{
    // An account is made from the configured start values when its user is first asked for, and
    // found again later. It belongs to the user, not the connection, so it outlasts a reconnect.
    // The handlers here rule out user id 0 before they call this.
    auto it = m_accounts.find(userId);
    if (it != m_accounts.end())
        return it->second;
    Account a;
    a.userId = userId;
    a.silver = m_config.silver;
    a.score = m_config.score;
    a.safeBox = m_config.safeBox;
    a.giftGamesLeft = m_config.giftGames;
    a.subsidyLeft = m_config.subsidyPerDay;
    a.signInClaimed = m_config.signInClaimed;
    a.signInLastDay = m_config.signInLastDay;
    return m_accounts.emplace(userId, a).first->second;
}

CGameServer::Answer CGameServer::ChatText(Client& client, const std::vector<uint8_t>& body)
{
    if (body.size() < 128) {
        return Refuse(client, kSendChatText, kCodeBadArgument, "short body");
    }
    Table* table = TableOf(client);
    if (!table)
        return {kCodeNoObject, {}, false};
    // The text field is the 80 bytes from 48, which is why 128 bytes are required. User and chair
    // come from the client's own state, not from the body.
    SayAtTable(*table, client.userId, client.chair, body.data() + 48, 80);
    return {kCodeDone, {}, false};
}

void CGameServer::SayAtTable(Table& table, int32_t userId, int chair, const uint8_t* text, size_t maxBytes)
{
    // The echo: user id at 0, kind 8 (a player's line) at 8, the text at 36.
    std::vector<uint8_t> echo(128, 0);
    KvxWriteInt32(echo.data(), userId);
    KvxWriteInt32(echo.data() + 4, chair);
    KvxWriteInt32(echo.data() + 8, 8);
    KvxWriteInt32(echo.data() + 12, table.number);
    // The line ends in "\r\n": the client appends echoes as they come, without a break of its own.
    char* line = reinterpret_cast<char*>(echo.data() + 36);
    // The text gets 60 of the 92 bytes behind 36, which leaves room for the line break and its
    // terminator. The echo goes to the whole table, the speaker included.
    CopyTextField(line, 60, text, maxBytes);
    std::strcat(line, "\r\n");
    NotifyTable(table, kOnTableChat, echo.data(), static_cast<int>(echo.size()), 0);
}

void CGameServer::RobotChat(Table& table, int seat)
{
    Seat& s = table.seats[seat];
    // Besides leaving people out, this keeps the two remainders below from dividing by zero.
    if (!s.robot || m_config.robotChatTurns <= 0 || m_config.robotChatLines.empty())
        return;
    // Turns are counted for each seat: with robotChatTurns at 3 the robot speaks on its 3rd, 6th
    // and 9th counted turn.
    if (++s.robotTurns % m_config.robotChatTurns != 0)
        return;
    // The position in the list is shared by the robots of all tables, so they take the lines in
    // rotation.
    const std::string& line = m_config.robotChatLines[m_robotChatNext++ % m_config.robotChatLines.size()];
    // The record's value at 20 picks the voice the clients speak the line in.
    KvxLog("table %d game %d seat %d user %d says \"%s\" (voice %d)", table.number, table.games, seat,
           s.userId, line.c_str(), s.info.valueA);
    SayAtTable(table, s.userId, seat, reinterpret_cast<const uint8_t*>(line.data()), line.size());
}

CGameServer::Answer CGameServer::Relay(Client& client, int32_t id, int32_t asId,
                                       const std::vector<uint8_t>& body, size_t minimum)
{
    // The minimum must cover the user id written below: 4 bytes, or 8 for a game message.
    if (body.size() < minimum) {
        return Refuse(client, id, kCodeBadArgument, "short body");
    }
    Table* table = TableOf(client);
    if (!table)
        return {kCodeNoObject, {}, false};
    // The sender cannot speak for another: its own user id replaces the one it wrote (a game
    // message names its sender at 4, the other requests at 0).
    std::vector<uint8_t> copy = body;
    KvxWriteInt32(copy.data() + (id == kSendGameMessageRequest ? 4 : 0), client.userId);
    // The whole body is passed on under the notification id asId, to everyone at the table but the
    // sender.
    NotifyTable(*table, asId, copy.data(), static_cast<int>(copy.size()), client.id);
    return {kCodeDone, {}, false};
}

CGameServer::Answer CGameServer::Refuse(Client& client, int32_t id, int32_t code, const char* why)
{
    KvxLog("request %d from %s refused: %s", id, client.name.c_str(), why);
    // The refusal is counted only if the chair is in range and the seat really holds this client,
    // so onlookers and clients without a seat do not add to a player's count.
    if (Table* table = TableOf(client); table && !client.onlooker && client.chair >= 0 &&
                                        client.chair < kSeats &&
                                        table->seats[client.chair].clientId == client.id)
        ++table->seats[client.chair].refused;
    return {code, {}, false};
}

// ---- accounts and services -------------------------------------------------------------------
bool CGameServer::DigestMatches(int32_t digest, int32_t number) const
{
    // The configured password must be digits; a text one never matches.
    if (!IsProtectionPassword(m_config.protectionAnswer))
        return false;
    // The digest is worked out again from the configured password and the number, so it matches
    // only for the number the client was last given.
    return digest == ComputeProtectionDigest(m_config.protectionAnswer, number);
}

CGameServer::Answer CGameServer::SafeBoxRequest(Client& client, int32_t id, const std::vector<uint8_t>& body)
{
    // Transfers need 112 bytes, which covers the furthest word read below, at 84. The queries read
    // only the user id, but must still have their full 76.
    const size_t need = (id == kQuerySafeBox || id == kQuerySafeBoxProtection) ? 76 : 112;
    if (body.size() < need) {
        return Refuse(client, id, kCodeBadArgument, "short body");
    }
    if (client.userId == 0 || Word(body, 0) != client.userId)
        return {kCodeNoObject, {}, false};
    if (m_config.logRequests && (id == kTransferFromSafeBox || id == kTransferToSafeBox)) {
        // The layout of a transfer, never the digest at +24 itself.
        const bool padZero =
            std::all_of(body.begin() + 28, body.begin() + 48, [](uint8_t b) { return b == 0; });
        char machine[33];
        CopyTextField(machine, sizeof machine, body.data() + 48, 32);
        KvxLog("transfer %d from %s: %zu bytes, amount %d, digest %s, pad %s, machine %s, silver %d, kind %d",
               id, client.name.c_str(), body.size(), Word(body, 20), Word(body, 24) != 0 ? "set" : "none",
               padZero ? "zero" : "dirty", machine, Word(body, 80), Word(body, 84));
    }
    Account& a = AccountOf(client.userId);
    if (id == kQuerySafeBox) {
        std::vector<uint8_t> out(32, 0);
        // The first word is the low half of the balance, the second the clamped one. A balance of
        // 3000000000 gives -1294967296 in the first and 2147483647 in the second.
        KvxWriteInt32(out.data(), static_cast<int32_t>(a.safeBox));
        // The client shows the second word: the balance, clamped to 32 bits.
        KvxWriteInt32(out.data() + 4,
                      static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(a.safeBox, 0), INT32_MAX)));
        KvxWriteInt32(out.data() + 8, a.silver);
        return {kCodeDone, std::move(out), false};
    }
    if (id == kQuerySafeBoxProtection) {
        if (m_config.protectionAnswer.empty())
            return {kCodeNoProtection, {}, false};
        // A fresh number for each query; the take must answer the latest one.
        client.protectionNumber = static_cast<int32_t>(m_protectionRandom());
        client.protectionNumberSet = true;
        std::vector<uint8_t> out(24, 0);
        KvxWriteInt32(out.data(), 1);
        KvxWriteInt32(out.data() + 4, client.protectionNumber);
        // Clamped to 24, so the reply can only be shortened, never extended.
        out.resize(static_cast<size_t>(std::clamp(m_config.protectionReplyBytes, 0, 24)));
        return {kCodeDone, std::move(out), false};
    }
    const Table* table = TableOf(client);
    // Silver does not move while a game is on or once the seat is ready, so it stays the same from
    // being ready to the end of the game.
    if (table && table->playing)
        return {kCodeTransferPlaying, {}, false};
    if (table && client.chair >= 0 && table->seats[client.chair].ready)
        return {kCodeTransferReady, {}, false};
    const int32_t amount = Word(body, 20);
    // The amount must be positive, as a negative one would turn the transfer round and pass the
    // upper limits below.
    if (amount <= 0)
        return {kCodeBadArgument, {}, false};
    if (id == kTransferFromSafeBox) {
        if (!m_config.protectionAnswer.empty()) {
            const uint32_t now = host::GetTickCount();
            // The ten minutes run from the first failure, not the last: with failures at minutes
            // 1, 4 and 6 the lock ends at minute 11. The count belongs to the account, so a new
            // connection does not clear it.
            if (a.protectionFailures > 0 && now - a.firstProtectionFailure >= kProtectionLockMs)
                a.protectionFailures = 0;
            if (a.protectionFailures >= kProtectionTries)
                return {kCodeProtectionLocked, {}, false};
            // The number serves this one take, whatever its outcome.
            const bool haveNumber = client.protectionNumberSet;
            const int32_t number = client.protectionNumber;
            // Cleared before the check, so another try needs a new query whether this one is right
            // or wrong. A locked account returns earlier and keeps its number.
            client.protectionNumberSet = false;
            client.protectionNumber = 0;
            if (!haveNumber || !DigestMatches(Word(body, 24), number)) {
                // The count is tested before it goes up, so only the first failure of a series
                // sets the start time.
                if (a.protectionFailures++ == 0)
                    a.firstProtectionFailure = now;
                return Refuse(client, id, kCodeBadArgument, "wrong protection digest");
            }
            // A right digest clears the failures even if one of the limits below then refuses the
            // take.
            a.protectionFailures = 0;
        }
        if (amount > a.safeBox)
            return {kCodeSafeBoxShort, {}, false};
        // The sum is taken in 64 bits. The answer carries what has been moved and the limit, so
        // the client can work out the rest.
        if (static_cast<int64_t>(a.movedToday) + amount > m_config.dailyLimit)
            return {kCodeDailyLimit, Words({a.movedToday, m_config.dailyLimit}), false};
        if (a.movedMonth + amount > m_config.monthlyLimit) {
            // Both values are 64 bits wide and go out low word first: a limit of 5000000000
            // becomes 705032704 and 1.
            std::vector<uint8_t> out(16);
            KvxWriteInt32(out.data(), static_cast<int32_t>(a.movedMonth));
            KvxWriteInt32(out.data() + 4, static_cast<int32_t>(a.movedMonth >> 32));
            KvxWriteInt32(out.data() + 8, static_cast<int32_t>(m_config.monthlyLimit));
            KvxWriteInt32(out.data() + 12, static_cast<int32_t>(m_config.monthlyLimit >> 32));
            return {kCodeMonthlyLimit, std::move(out), false};
        }
        if (static_cast<int64_t>(a.silver) + amount > m_config.roomMaxSilver)
            return {kCodeSilverRoomLimit, Words({m_config.roomMaxSilver}), false};
        // Nothing is changed until all checks have passed, so a refused take leaves balances and
        // counters as they were.
        a.safeBox -= amount;
        a.silver += amount;
        a.movedToday += amount;
        a.movedMonth += amount;
        NotifySeatSilver(client, a.silver, kSilverTaken, amount);
        return {kCodeDone, {}, false};
    }
    // To the safe box.
    if (amount > a.silver)
        return {kCodeSafeBoxShort, {}, false};
    if (a.giftGamesLeft > 0)
        return {kCodeGiftGamesLeft, Words({a.giftGamesLeft}), false};
    if (m_config.giftKeep > 0)
        return {kCodeGiftKeep, Words({m_config.giftSilver, m_config.giftKeep}), false};
    // The limit is on what stays behind: with 1000 silver and a minimum of 300, 700 may go and 701
    // is refused.
    if (static_cast<int64_t>(a.silver) - amount < m_config.roomMinSilver)
        return {kCodeSilverRoomMinimum, Words({m_config.roomMinSilver}), false};
    // Deposits do not count towards the daily and monthly amounts, which only a take raises.
    a.silver -= amount;
    a.safeBox += amount;
    NotifySeatSilver(client, a.silver, kSilverDeposited, amount);
    return {kCodeDone, {}, false};
}

void CGameServer::NotifySeatSilver(Client& client, int32_t silver, int32_t kind, int32_t amount)
{
    // The table sees the seat's new silver: {+0 user, +4 chair, +8 kind (never 0: the seat's
    // silver is set), +12 amount moved, +16 value}. The side bar's notice reads kind and amount.
    Table* table = TableOf(client);
    if (!table || client.chair < 0)
        return;
    uint8_t body[24] = {};
    KvxWriteInt32(body, client.userId);
    KvxWriteInt32(body + 4, client.chair);
    KvxWriteInt32(body + 8, kind);
    KvxWriteInt32(body + 12, amount);
    KvxWriteInt32(body + 16, silver);
    // The mover is told as well. Its own notice is held back while its request is being handled.
    NotifyTable(*table, kOnSeatSilver, body, sizeof body, 0);
}

CGameServer::Answer CGameServer::SubsidyRequest(Client& client, int32_t id, const std::vector<uint8_t>& body)
{
    const size_t need = id == kRequestSubsidyConfig ? 320 : id == kClaimSubsidy ? 104 : 136;
    if (body.size() < need) {
        return Refuse(client, id, kCodeBadArgument, "short body");
    }
    if (client.userId == 0)
        return {kCodeNoObject, {}, false};
    Account& a = AccountOf(client.userId);
    if (id == kRequestSubsidyConfig) {
        std::vector<uint8_t> out(124, 0);
        KvxWriteInt32(out.data(), m_config.subsidyAmount);
        KvxWriteInt32(out.data() + 4, m_config.subsidyPerDay);
        KvxWriteInt32(out.data() + 8, a.subsidyLeft);
        KvxWriteInt32(out.data() + 12, m_config.subsidyBelow);
        return {kCodeDone, std::move(out), false};
    }
    const int32_t kind = Word(body, 56);
    if (kind != 0 && kind != 1)
        return {kCodeBadArgument, {}, false};
    // Both conditions must hold. With subsidyBelow 2000 and an amount of 1000, a player with 500
    // gets to 1500 and then 2500; the third claim fails even if claims are left for the day.
    if (a.subsidyLeft <= 0 || a.silver >= m_config.subsidyBelow)
        return {kCodeFailed, {}, false};
    --a.subsidyLeft;
    a.silver += m_config.subsidyAmount;
    return {kCodeDone, Words({m_config.subsidyAmount}), false};
}
