/*
 * Sends requests as framed segments over one TCP connection and brings back the answers, while a
 * network thread with a hidden window takes in what the peer sends. Bytes go through ReceiveAll,
 * TakeUnits and DispatchSegment, which collect messages and answers per peer; OnMessage posts a
 * message to the owner, OnResponse stores an answer for the waiting Request. Either the network
 * thread or a requester reads, whichever holds receiveMutex_, while socketLock_ guards the events,
 * the key schedule and the peer map. Open must run before any request, and Close stops the waits
 * and the thread before it closes the socket.
 */
#include "util/KvxSocket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "host/AsyncSelect.h"
#include "host/Clock.h"
#include "host/PumpingWait.h"
#include "host/Socket.h"
#include "host/Window.h"
#include "util/KvxCodec.h"
#include "util/KvxFraming.h"
#include "util/KvxLockGuard.h"
#include "util/KvxLog.h"
#include "util/KvxNetUtil.h"
#include "util/KvxSocketWindow.h"

// Index: connection ids and keys - construction - opening and closing - peers - the network
// thread - receiving - dispatch - sending - requests.

namespace {

// One counter for the whole process, so two sockets do not share an id until the 32-bit count
// wraps.
std::atomic<int32_t> g_connectionCounter{0};

// The serial whose requester is reading on this thread (0: none).
thread_local int32_t t_readingFor = 0;

// Reassembly grows geometrically: a buffer that grows by the kilobyte would copy a large
// message once per segment.
void ReserveFor(CKvxBuffer* buffer, unsigned more)
{
    const unsigned needed = buffer->GetSize() + more;
    const unsigned capacity = static_cast<unsigned>(buffer->GetCapacity());
    // With capacity 4096, a need of 5000 reserves 8192 and a need of 10000 reserves 10000; a need
    // that fits reserves nothing.
    if (needed > capacity)
        buffer->Reserve(needed > capacity * 2 ? needed : capacity * 2);
}

constexpr int kRecvChunk = 4096;
// The share of one read event; with full 4096-byte chunks that is 16 reads.
constexpr int kDrainBytes = 64 * 1024;
// Together with the 100 ms below, the network thread gets about five seconds to accept its first
// message.
constexpr int kReadyProbes = 50;
constexpr host::DWORD kProbeIntervalMs = 100;
// The longest single wait for a full socket to take bytes again; when it passes without room, the
// send ends short.
constexpr host::DWORD kSendRetryMs = 1000;
// Times 100 ms: Close gives running requests about three seconds to leave.
constexpr int kBusyWaits = 30;

}  // namespace

// ---- connection ids and keys ---------------------------------------------------------------
int KvxNewConnectionId()
{
    // fetch_add returns the old value, so the first id is 1; 0 is what Close sets for a socket
    // without a connection.
    return g_connectionCounter.fetch_add(1) + 1;
}

// Host a and port 80 give a:80. The text counts as it stands, so a name and its dotted address are
// two different keys.
std::string KvxPeerKey(const char* host, int port)
{
    std::string key = host ? host : "";
    key += ':';
    key += std::to_string(port);
    return key;
}

KvxPeerContext::~KvxPeerContext()
{
    // An answer that no request fetched still owns its body, which goes when the last holder lets
    // go of the peer.
    KvxFreeMessage(&storedResponse);
}

// ---- construction --------------------------------------------------------------------------
CKvxSocket::CKvxSocket(const void* key, int keyBits, int cipherFlags, int compressionFlags, int crcFlag,
                       int maxPiece)
    : key_(key),
      keyBits_(keyBits),
      cipherFlags_(cipherFlags),
      compressionFlags_(compressionFlags),
      crcFlag_(crcFlag),
      maxPiece_(maxPiece > 0 && maxPiece <= kKvxMaxPiece ? maxPiece : kKvxMaxPiece)
{
}

CKvxSocket::~CKvxSocket()
{
    // The call names the class because the derived part is already destroyed here: an override of
    // Close in a derived class does not run, so such a class must close in its own destructor.
    if (thread_ || socket_.load() != host::INVALID_SOCKET)
        CKvxSocket::Close();
}

host::SOCKET CKvxSocket::GetSocket()
{
    return socket_.load();
}
int CKvxSocket::GetConnectionId()
{
    return connectionId_.load();
}
// Returns the id that was replaced.
int CKvxSocket::SetConnectionId(int id)
{
    return connectionId_.exchange(id);
}
int CKvxSocket::IsConnected()
{
    return KvxIsSocketConnected(socket_.load());
}

// The key is held as a pointer, not as a copy of its bytes, so the caller must keep them valid
// while this socket still expands or uses them.
int CKvxSocket::SetCodec(const void* key, int keyBits, int cipherFlags, int compressionFlags)
{
    key_ = key;
    keyBits_ = keyBits;
    cipherFlags_ = cipherFlags;
    compressionFlags_ = compressionFlags;
    // An existing schedule belongs to the old key and must be replaced. Without one nothing is
    // expanded here; codecs get the key itself through their constructor, and the next Open
    // expands it.
    if (HasKeySchedule())
        ExpandKeySchedule();
    return 1;
}

void CKvxSocket::ExpandKeySchedule()
{
    // A new object is filled and then swapped in, never the current one changed: a codec in
    // another thread may be working with the old schedule through its own shared pointer.
    std::shared_ptr<CKvxAes> schedule;
    if (key_) {
        schedule = std::make_shared<CKvxAes>();
        // A key that is refused leaves no schedule at all, just as a null key does.
        if (!schedule->SetKey(key_, keyBits_))
            schedule.reset();
    }
    // The expansion is done by now, so the lock covers no more than the exchange of the pointer.
    host::CriticalSectionLock hold(socketLock_);
    keySchedule_ = std::move(schedule);
}

bool CKvxSocket::HasKeySchedule()
{
    host::CriticalSectionLock hold(socketLock_);
    return keySchedule_ != nullptr;
}

void CKvxSocket::SetUpCodec(CKvxCodec* codec)
{
    std::shared_ptr<const CKvxAes> schedule;
    {
        // The copied pointer keeps the round keys alive for this codec even when Close or SetCodec
        // drops them during its work.
        host::CriticalSectionLock hold(socketLock_);
        schedule = keySchedule_;
    }
    codec->SetKeySchedule(std::move(schedule));
    codec->SetInflateLimit(inflateLimit_.load());
}

// ---- opening and closing -------------------------------------------------------------------
namespace {

// Connect and Attach differ only in where the socket comes from and whether it is connected.
KvxConnectParams MakeConnectParams(host::SOCKET socket, host::HWND notifyWindow, host::DWORD notifyThread,
                                   int firstRead, const void* greeting, int greetingLength,
                                   int firstReadWaitMs, const char* host, int port, int connectTimeoutS,
                                   int alreadyConnected)
{
    KvxConnectParams p;
    p.socket = socket;
    p.notifyWindow = notifyWindow;
    p.notifyThread = notifyThread;
    p.firstRead = firstRead;
    p.greeting = greeting;
    p.greetingLength = greetingLength;
    p.firstReadWaitMs = firstReadWaitMs;
    p.host = host;
    p.port = port;
    p.connectTimeoutS = connectTimeoutS;
    p.alreadyConnected = alreadyConnected;
    return p;
}

}  // namespace

int CKvxSocket::Connect(const char* host, int port, int connectTimeoutS, host::HWND notifyWindow,
                        host::DWORD notifyThread, int firstRead, const void* greeting, int greetingLength,
                        int firstReadWaitMs, int reserved)
{
    const host::SOCKET socket = CreateTcpSocket(reserved);
    if (socket == host::INVALID_SOCKET)
        return 0;
    // Open takes the socket over and closes it when connecting or starting the thread fails, so
    // nothing is released here.
    return Open(MakeConnectParams(socket, notifyWindow, notifyThread, firstRead, greeting, greetingLength,
                                  firstReadWaitMs, host, port, connectTimeoutS, 0));
}

int CKvxSocket::Attach(host::SOCKET socket, host::HWND notifyWindow, host::DWORD notifyThread, int firstRead,
                       const void* greeting, int greetingLength, int firstReadWaitMs, const char* host,
                       int port, int connectTimeoutS)
{
    // The final 1 makes ConnectWithTimeout return at once: the time-out plays no part, and host
    // and port merely name the peer.
    return Open(MakeConnectParams(socket, notifyWindow, notifyThread, firstRead, greeting, greetingLength,
                                  firstReadWaitMs, host, port, connectTimeoutS, 1));
}

int CKvxSocket::Open(const KvxConnectParams& params)
{
    if (params.socket == host::INVALID_SOCKET)
        return 0;
    // No network thread runs yet, so these fields need no lock; the thread started below finds
    // them set.
    notifyWindow_ = params.notifyWindow;
    notifyThread_ = params.notifyThread;
    firstRead_ = params.firstRead;
    {
        host::CriticalSectionLock hold(socketLock_);
        // New events for this opening: a thread that still holds those of an earlier one can
        // neither stop nor wake this one.
        stopEvent_ = std::make_shared<host::Event>(true);
        writableEvent_ = std::make_shared<host::Event>(false);
        readyEvent_ = std::make_shared<host::Event>(true);
    }
    // Stored before the first step that can fail, because Close finds the socket to close in this
    // member.
    socket_.store(params.socket);
    SetConnectionId(KvxNewConnectionId());
    ExpandKeySchedule();  // the key stays while connected: expanded once, not per message

    if (!ConnectWithTimeout(params.host, params.port, params.connectTimeoutS, params.alreadyConnected)) {
        Close();
        return 0;
    }
    KvxNoteConnected(params.socket);
    host::SetSocketNoDelay(params.socket, true);  // a request's last segment must not wait for an ack
    // The peer must exist before the thread starts: ReceiveAll drops the bytes it has read when it
    // finds no peer to give them to.
    if (!AddPeer(params.host, params.port)) {
        Close();
        return 0;
    }
    // The greeting leaves before the network thread runs, so it precedes every segment.
    if (!firstRead_ && !SendGreeting(params.greeting, params.greetingLength, params.host, params.port)) {
        Close();
        return 0;
    }
    thread_ = host::StartThread([this] { return static_cast<host::DWORD>(SocketThread()); });
    if (!thread_) {
        Close();
        return 0;
    }
    // Close needs this id to post WM_QUIT and to tell whether it runs on the network thread
    // itself.
    threadId_ = thread_->GetThreadId();
    if (!WaitThreadReady(threadId_)) {
        Close();
        return 0;
    }
    if (!firstRead_)
        return 1;
    // A 0 from here means that no data came in time; the connection and its thread stand until
    // Close is called.
    return WaitFirstData(params.firstReadWaitMs, params.host, params.port);
}

int CKvxSocket::WaitThreadReady(host::DWORD threadId)
{
    std::shared_ptr<host::Event> stop, ready;
    {
        host::CriticalSectionLock hold(socketLock_);
        stop = stopEvent_;
        ready = readyEvent_;
    }
    if (!stop || !ready)
        return 0;
    // A post fails as long as the thread has no message queue, hence the repeated tries. The pause
    // between them is a wait on the stop event, so Close cuts it short; the first try has no
    // pause.
    for (int counter = 0;; ++counter) {
        if (stop->Wait(counter == 0 ? 0 : kProbeIntervalMs) == host::WAIT_OBJECT_0)
            return 0;
        if (thread_ && thread_->HasEnded())
            return 0;  // the thread could not set up its window or selection
        if (host::PostThreadMessage(threadId, WM_KVX_READY, 0, 0)) {
            // The accepted post already proves the queue. The answer is awaited for one interval
            // at most, and a thread that is slow but alive counts as started.
            ready->Wait(kProbeIntervalMs);
            return thread_ && thread_->HasEnded() ? 0 : 1;
        }
        if (counter >= kReadyProbes)
            return 0;
    }
}

void CKvxSocket::Close()
{
    std::shared_ptr<host::Event> stop;
    {
        host::CriticalSectionLock hold(socketLock_);
        stop = stopEvent_;
    }
    // Marks first: nothing new starts, and every wait ends at once.
    if (stop)
        stop->Set();
    MarkPeersClosing();

    if (thread_) {
        // The quit message ends the loop in SocketThread, which then drops the selection and
        // destroys its window on its own thread.
        host::PostThreadMessage(threadId_, host::WM_QUIT, 0, 0);
        // When Close is called from the network thread, waiting for that thread would never end.
        if (host::GetCurrentThreadId() != threadId_)
            thread_->Wait(host::INFINITE);  // the network thread never blocks on the network
        thread_.reset();
        threadId_ = 0;
    }
    threadRunning_.store(false);

    const host::SOCKET s = socket_.load();
    if (s != host::INVALID_SOCKET)
        host::ShutdownSocket(s);  // a send blocked in another thread returns
    // Each request counts itself in busyCount_ and leaves soon after the stop event. Waiting for
    // that keeps the handle from being closed, and its number reused, while a request still works
    // with it.
    for (int i = 0; i < kBusyWaits && busyCount_.load() > 0; ++i)
        host::Sleep(100);

    if (s != host::INVALID_SOCKET) {
        // The member turns invalid before the handle is closed, so a later load cannot fetch a
        // number the system may already have given to another socket.
        socket_.store(host::INVALID_SOCKET);
        host::closesocket(s);
    }
    SetConnectionId(0);
    {
        // Whoever copied one of these pointers keeps the object alive; whoever comes later finds
        // null, on which Request, for example, returns 0.
        host::CriticalSectionLock hold(socketLock_);
        writableEvent_.reset();
        stopEvent_.reset();
        readyEvent_.reset();
        keySchedule_.reset();  // the last user wipes the round keys
    }
    hiddenWindow_ = 0;
    bytesReceived_.store(0);
    // Back to 0 so that the first read event of the next opening is recognised as the first again
    // (OnReadable compares with 1).
    readEvents_.store(0);
    DeletePeers();
    busyCount_.store(0);
}

// The argument plays no part here.
host::SOCKET CKvxSocket::CreateTcpSocket(int)
{
    return host::CreateTcpSocket();
}

int CKvxSocket::ConnectWithTimeout(const char* host, int port, int timeoutS, int alreadyConnected)
{
    // An attached socket is connected already, so its host name is not even resolved.
    if (alreadyConnected)
        return 1;
    host::Ipv4SocketAddress address;
    if (!KvxResolveAddress(host, port, address.get()))
        return 0;
    // A time-out of 30 gives 30000 ms; 0 and negative values both give 0.
    const host::DWORD timeoutMs = timeoutS > 0 ? static_cast<host::DWORD>(timeoutS) * 1000u : 0u;
    return host::ConnectWithTimeout(socket_.load(), address, timeoutMs) ? 1 : 0;
}

// Works on the stored socket, so one must have been set before; the result is 0 when the name does
// not resolve or the bind fails.
int CKvxSocket::BindAddress(const char* host, int port)
{
    host::Ipv4SocketAddress address;
    if (!KvxResolveAddress(host, port, address.get()))
        return 0;
    return host::bind(socket_.load(), address) == 0 ? 1 : 0;
}

// ---- peers ---------------------------------------------------------------------------------
void CKvxSocket::MarkPeersClosing()
{
    // The peers stay in the map, so a request under way can still find its own, while Request and
    // SendSegments refuse a peer whose count is above 0.
    host::CriticalSectionLock hold(socketLock_);
    for (auto& entry : peers_)
        entry.second->closing.fetch_add(1);
}

void CKvxSocket::DeletePeers()
{
    host::CriticalSectionLock hold(socketLock_);
    // A request still holding a peer keeps it alive; its stored response is freed with it.
    peers_.clear();
}

int CKvxSocket::AddPeer(const char* host, int port)
{
    auto peer = std::make_shared<KvxPeerContext>();
    peer->peerEvent = std::make_shared<host::Event>(true);
    // Answers and first data are announced through this event, so without a valid one the opening
    // fails instead of leaving waits that nothing can end.
    if (!peer->peerEvent->IsValid())
        return 0;
    SetPeer(host, port, peer);
    return 1;
}

KvxPeerPtr CKvxSocket::FindPeer(const char* host, int port, std::string* key)
{
    const std::string k = KvxPeerKey(host, port);
    host::CriticalSectionLock hold(socketLock_);
    auto it = peers_.find(k);
    if (it == peers_.end())
        return nullptr;
    // Written on a hit alone; after a miss the caller's string is unchanged and can go on to
    // FirstPeer.
    if (key)
        *key = k;
    // The shared pointer keeps the peer usable after Close has emptied the map.
    return it->second;
}

// The fallback when host and port match no key. Open adds a single peer, and a TCP read names no
// sender, so received bytes normally find their peer this way.
KvxPeerPtr CKvxSocket::FirstPeer(std::string* key)
{
    host::CriticalSectionLock hold(socketLock_);
    if (peers_.empty())
        return nullptr;
    if (key)
        *key = peers_.begin()->first;
    return peers_.begin()->second;
}

// A peer under the same key is replaced; a request that holds the old one keeps it, but answers
// read from then on go to the new one.
void CKvxSocket::SetPeer(const char* host, int port, const KvxPeerPtr& peer)
{
    host::CriticalSectionLock hold(socketLock_);
    peers_[KvxPeerKey(host, port)] = peer;
}

// ---- the network thread --------------------------------------------------------------------
host::HWND CKvxSocket::CreateSocketWindow()
{
    host::WNDCLASS info;
    if (!host::GetClassInfo(kKvxSocketWindowClass, &info))
        KvxRegisterSocketWindow();  // the frame registers it at start; tests and tools may not
    // The window has no size and is not made visible: it exists to receive messages.
    return host::CreateWindowEx(0, kKvxSocketWindowClass, "", host::WS_POPUP, 0, 0, 0, 0, 0);
}

int CKvxSocket::SocketThread()
{
    // Made on this thread because window messages go to the queue of the thread that created the
    // window.
    const host::HWND window = CreateSocketWindow();
    if (!window)
        return 0;
    hiddenWindow_ = window;
    // The selection also makes the socket non-blocking, which the receive and send loops rely on:
    // they take WSAEWOULDBLOCK as the sign to stop or to wait.
    if (host::WSAAsyncSelect(socket_.load(), window, WM_KVX_SOCKET,
                             host::FD_READ | host::FD_WRITE | host::FD_CLOSE) != 0) {
        // Returning ends the thread, and WaitThreadReady sees that as the failed start.
        host::DestroyWindow(window);
        return 0;
    }
    // From here on SendAll waits for the writable event instead of polling, and a request may read
    // its own answer.
    threadRunning_.store(true);
    std::shared_ptr<host::Event> ready;
    {
        host::CriticalSectionLock hold(socketLock_);
        ready = readyEvent_;
    }
    host::MSG msg;
    while (host::GetMessageWithSockets(&msg)) {
        if (msg.message == WM_KVX_READY && ready)
            ready->Set();
        if (msg.message == WM_KVX_SOCKET) {
            // Handled in the loop and not dispatched, so these notifications do not pass through
            // the window procedure.
            HandleSocketEvent(msg.lParam);
            continue;
        }
        host::DispatchMessage(&msg);
    }
    // The selection ends before the window does, so no notification is aimed at a window that is
    // gone.
    host::WSAAsyncSelect(socket_.load(), 0, 0, 0);
    threadRunning_.store(false);
    host::DestroyWindow(window);
    return 0;
}

void CKvxSocket::HandleSocketEvent(host::LPARAM lParam)
{
    if (host::WSAGETSELECTEVENT(lParam) == host::FD_READ && host::WSAGETSELECTERROR(lParam) == 0) {
        // A requester reading its answer now takes these bytes too: it reads again when it
        // sees the mark. Marked before the attempt, so one of the two always reads.
        readWanted_.store(true);
        std::unique_lock<std::mutex> reader(receiveMutex_, std::try_to_lock);
        if (!reader.owns_lock())
            return;
        // This thread does the read itself, so the mark is taken back; left set, it could send a
        // requester round for one more read.
        readWanted_.store(false);
        RunSocketEvent(lParam);
        return;
    }
    // Writable, close and error events leave no mark for the other reader, so they wait for the
    // mutex instead of being skipped. A requester holds it for one bounded read at a time.
    std::lock_guard<std::mutex> reader(receiveMutex_);
    RunSocketEvent(lParam);
}

void CKvxSocket::RunSocketEvent(host::LPARAM lParam)
{
    try {
        const host::WORD event = host::WSAGETSELECTEVENT(lParam);
        // The error code is tested before the event type, so a close that carries an error is
        // reported as an error, not as an ordinary close.
        if (host::WSAGETSELECTERROR(lParam) != 0)
            OnSocketError();
        else if (event == host::FD_READ) {
            if (!OnReadable())
                OnSocketError();
        } else if (event == host::FD_WRITE)
            OnWritable();
        else if (event == host::FD_CLOSE)
            OnSocketClosed();
    } catch (const std::exception& e) {
        // An exception would end the process from here: drop what was being received instead.
        KvxLog("socket %d: receive failed (%s); the partial data is dropped",
               static_cast<int>(socket_.load()), e.what());
        host::CriticalSectionLock hold(socketLock_);
        for (auto& entry : peers_) {
            KvxPeerContext& peer = *entry.second;
            peer.receiveBuffer.Clear();
            peer.messageBuffer.Clear();
            // With serial 0 no message is in progress, so DispatchSegment passes over the rest of
            // the broken one until a segment with index 1 arrives.
            peer.messageSerial = 0;
            peer.messageSegment = 0;
        }
        discardingFirstRead_ = false;
        // The report allocates memory too and may throw again when memory is short; that second
        // exception must not leave the handler.
        try {
            PostConnectionEvent(kKvxEventError);
        } catch (const std::exception&) {
        }
    }
}

// Returns -1 when the network thread holds the reading, 0 when the connection ended or the read
// failed, and 1 when a read was done, whether or not it brought the awaited answer.
int CKvxSocket::ReadAsRequester(int32_t serial)
{
    // The destructor clears the serial on every way out, exceptions included. A leftover value
    // would make OnResponse skip the wake-up for a requester that is really waiting.
    struct Reading {
        explicit Reading(int32_t s) { t_readingFor = s; }
        ~Reading() { t_readingFor = 0; }
    } reading(serial);
    for (;;) {
        std::unique_lock<std::mutex> reader(receiveMutex_, std::try_to_lock);
        if (!reader.owns_lock())
            return -1;  // the network thread is reading: it sets the event for an answer
        readWanted_.store(false);
        // A made-up read event without error takes the same path as a real one, so OnResponse can
        // store the answer on this very thread.
        RunSocketEvent(host::WSAMAKESELECTREPLY(host::FD_READ, 0));
        // The flag belongs to whoever holds receiveMutex_, so it is copied before the unlock.
        const bool ended = receiveEnded_;
        reader.unlock();
        if (ended)
            return 0;
        // A set mark means the network thread was turned away meanwhile. Its event is served by
        // another round here; otherwise those bytes could lie unread with nobody told of them.
        if (!readWanted_.load())
            return 1;
    }
}

void CKvxSocket::PostToOwner(KvxEnvelope* envelope, KvxMessage* message)
{
    const auto wParam = reinterpret_cast<host::WPARAM>(envelope);
    const auto lParam = reinterpret_cast<host::LPARAM>(message);
    host::BOOL posted = host::FALSE;
    // One receiver per record: the window when set, else the thread.
    if (notifyWindow_)
        posted = host::PostMessage(notifyWindow_, WM_KVX_NOTIFY, wParam, lParam, KvxFreeNotifyPost);
    else if (notifyThread_)
        posted = host::PostThreadMessage(notifyThread_, WM_KVX_NOTIFY, wParam, lParam, KvxFreeNotifyPost);
    // posted also stays FALSE when neither a window nor a thread is set, so both records are freed
    // here. After a successful post they belong to the receiver.
    if (!posted)
        KvxFreePosted(envelope, message);
}

int CKvxSocket::PostConnectionEvent(int32_t type)
{
    // With nobody to tell, nothing is allocated.
    if (!notifyWindow_ && !notifyThread_)
        return 1;
    // Serial 0 and no answer wanted: messages from the peer have a serial above 0, so the two
    // cannot be confused.
    auto* envelope = new KvxEnvelope{socket_.load(), 0, 0, connectionId_.load(), 0, 0};
    auto* message = new KvxMessage{};
    message->header.messageId = type;
    PostToOwner(envelope, message);
    return 1;
}

int CKvxSocket::OnSocketError()
{
    return PostConnectionEvent(kKvxEventError);
}
int CKvxSocket::OnSocketClosed()
{
    return PostConnectionEvent(kKvxEventClosed);
}

int CKvxSocket::OnWritable()
{
    // Wakes a SendAll that found the socket full.
    if (writableEvent_)
        writableEvent_->Set();
    return 1;
}

// ---- receiving -----------------------------------------------------------------------------
int CKvxSocket::RecvChunkSize()
{
    return kRecvChunk;
}

// 0 passes the bytes on to the unit buffer; any other result makes ReceiveAll skip them as already
// used.
int CKvxSocket::RawReceiveHook(KvxPeerContext*, const uint8_t*, int)
{
    return 0;
}

int CKvxSocket::RecvRaw(host::SOCKET socket, void* buffer, int size, std::string* senderHost, int* senderPort)
{
    // A stream read has no sender of its own. The cleared values match no peer added with a host
    // name, so ReceiveAll falls back to the first peer.
    if (senderHost)
        senderHost->clear();
    if (senderPort)
        *senderPort = 0;
    return host::recv(socket, buffer, size);
}

int CKvxSocket::ReceiveAll(std::map<std::string, KvxPeerPtr>* touched)
{
    int total = 0;
    // A size of 0 or less is replaced, since a read of no bytes returns 0 and would look like a
    // closed connection.
    const int chunkSize = RecvChunkSize() > 0 ? RecvChunkSize() : kRecvChunk;
    // One buffer serves all reads and only grows; receiveMutex_ keeps two readers from using it at
    // once.
    std::vector<uint8_t>& chunk = receiveChunk_;
    if (chunk.size() < static_cast<size_t>(chunkSize))
        chunk.resize(static_cast<size_t>(chunkSize));
    std::shared_ptr<host::Event> stop;
    {
        host::CriticalSectionLock hold(socketLock_);
        stop = stopEvent_;
    }
    // One event takes a bounded share: under a flood the thread must come back to its queue
    // (Close waits there), and what is left in the socket reports FD_READ again.
    for (int taken = 0; taken < kDrainBytes;) {
        // Once Close has set the event, the rest stays unread and the thread gets to its quit
        // message.
        if (stop && stop->IsSet())
            break;
        std::string senderHost;
        int senderPort = 0;
        const int n = RecvRaw(socket_.load(), chunk.data(), chunkSize, &senderHost, &senderPort);
        if (n <= 0) {
            // A count of 0 is the peer's orderly end, and WSAEWOULDBLOCK is just an empty socket;
            // any other error counts as the end too. ReadAsRequester reports it, so the requester
            // stops watching the socket.
            receiveEnded_ = n == 0 || host::WSAGetLastError() != host::WSAEWOULDBLOCK;
            break;
        }
        receiveEnded_ = false;
        total += n;
        taken += n;
        std::string key;
        KvxPeerPtr peer = FindPeer(senderHost.c_str(), senderPort, &key);
        if (!peer)
            peer = FirstPeer(&key);
        if (!peer)
            continue;
        (*touched)[key] = peer;
        // During the first read of a first-read opening the bytes are counted and the peer is
        // noted in touched, but nothing is kept.
        if (discardingFirstRead_ || RawReceiveHook(peer.get(), chunk.data(), n))
            continue;
        // Units leave the buffer as they complete, so it never holds more than a chunk and
        // one partial unit.
        peer->receiveBuffer.Append(chunk.data(), static_cast<unsigned>(n));
        // 0 means the framing is lost, so this event reads no further.
        if (!TakeUnits(peer.get()))
            break;
        if (n < chunkSize)
            break;  // drained for now: a read that would block costs a call, and FD_READ re-arms
    }
    return total;
}

int CKvxSocket::TakeUnits(KvxPeerContext* peer)
{
    CKvxBuffer& buffer = peer->receiveBuffer;
    // An offset moves over the finished units, and they are discarded together at the end: the
    // frame pointers handed to the dispatch stay valid until then.
    unsigned at = 0;
    int ok = 1;
    while (buffer.GetSize() - at > 4) {
        const int32_t length = KvxReadInt32(buffer.GetAt(at));
        // A length word that cannot start a unit leaves nothing to re-sync on.
        if (length <= 0 || length > maxPiece_ + kKvxFrameOverhead) {
            at = buffer.GetSize();
            ok = 0;
            break;
        }
        // A length word of 100 needs 104 bytes in the buffer. With 60 there the loop ends, the
        // bytes stay, and the next read completes the unit.
        if (buffer.GetSize() - at < static_cast<unsigned>(length) + 4)
            break;
        const uint8_t* frame = buffer.GetAt(at + 4);
        at += static_cast<unsigned>(length) + 4;
        // A unit of exactly this length is passed over, neither checked nor dispatched.
        if (length == kKvxTinyFrame)
            continue;
        // A well-framed unit that fails costs only its own bytes.
        if (!ValidateFrame(frame, length, peer) || !DispatchSegment(frame, length, peer))
            PostConnectionEvent(kKvxEventError);
    }
    if (at > 0)
        buffer.Discard(at);
    if (!ok)
        PostConnectionEvent(kKvxEventError);
    return ok;
}

int CKvxSocket::OnReadable()
{
    // fetch_add returns the old count, so the first event after an opening yields 1.
    const int events = readEvents_.fetch_add(1) + 1;
    std::map<std::string, KvxPeerPtr> touched;
    // The first data of a first-read opening answers the connect and is not a unit.
    discardingFirstRead_ = events == 1 && firstRead_;
    bytesReceived_.fetch_add(ReceiveAll(&touched));
    if (discardingFirstRead_) {
        discardingFirstRead_ = false;
        // touched stays empty when nothing was read; then no first data is signalled and
        // WaitFirstData keeps waiting.
        for (auto& entry : touched)
            if (SignalFirstData(entry.second.get()))
                entry.second->receiveBuffer.Clear();
    }
    return 1;
}

// ---- dispatch ------------------------------------------------------------------------------
int CKvxSocket::ValidateFrame(const uint8_t* frame, int32_t length, KvxPeerContext*)
{
    // The length is checked first because the CRC check works over as many bytes as it states.
    if (!KvxFrameLengthValid(length, maxPiece_))
        return 0;
    // Steps back to the length word, which TakeUnits guarantees to lie just before the frame.
    return KvxFrameCrcValid(frame - 4, length) ? 1 : 0;
}

int CKvxSocket::DispatchSegment(const uint8_t* frame, int32_t length, KvxPeerContext* peer)
{
    if (length < kKvxFrameOverhead + 1)
        return 0;
    KvxSegmentHeader header;
    // Copied out, since a frame can start at any byte and the header may need alignment.
    std::memcpy(&header, frame, sizeof header);
    const int32_t n = KvxReadInt32(frame + kKvxSegmentHeaderSize);
    // The inner count must agree with the outer length: a unit 40 bytes longer than the fixed
    // overhead must state 40. AppendSegment copies by this count and relies on the check.
    if (n != length - kKvxFrameOverhead)
        return 0;
    if (header.type != kKvxSegmentMessage && header.type != kKvxSegmentResponse)
        return 0;
    // Serials and indexes count from 1; 0 is kept for "nothing in progress" and "nothing
    // expected".
    if (header.requestSerial <= 0 || header.segmentIndex <= 0)
        return 0;

    if (header.type == kKvxSegmentMessage) {
        if (peer->messageSerial == 0) {
            // The middle of a message whose start was not collected is ignored without an error.
            if (header.segmentIndex != 1)
                return 1;
            peer->messageSerial = header.requestSerial;
            peer->messageSegment = 1;
        } else if (header.requestSerial != peer->messageSerial ||
                   header.segmentIndex != peer->messageSegment + 1) {
            // After segments 1 and 2 of serial 7, a segment 4 of it or one of another serial ends
            // the collection. The segment itself is dropped too, but counts as handled, so no
            // error is posted.
            peer->messageSerial = 0;
            peer->messageSegment = 0;
            peer->messageBuffer.Clear();
            return 1;
        } else {
            peer->messageSegment = header.segmentIndex;
        }
        // A first segment needs no test: AppendSegment clears the buffer for it, and one piece
        // cannot exceed maxPiece_. The cap stops a message whose last segment never comes from
        // growing without end.
        if (header.segmentIndex > 1 &&
            peer->messageBuffer.GetSize() + static_cast<unsigned>(n) + 4 > kKvxReassemblyCap) {
            peer->messageSerial = 0;
            peer->messageSegment = 0;
            peer->messageBuffer.Clear();
            return 0;
        }
        ReserveFor(&peer->messageBuffer, static_cast<unsigned>(n) + 4);
        AppendSegment(&peer->messageBuffer, frame, &header);
        if (header.lastFlag) {
            // The pointer leads into messageBuffer, so decoding has to finish before the buffer is
            // cleared.
            OnMessage(peer->messageBuffer.GetAt(0), peer->messageBuffer.GetSize(), peer);
            peer->messageSerial = 0;
            peer->messageSegment = 0;
            peer->messageBuffer.Clear();
        }
        return 1;
    }

    int32_t expected = 0;
    int32_t last = 0;
    GetExpectedResponse(&expected, &last, peer);
    if (expected == 0)
        return 0;
    if (header.requestSerial < expected)
        return 1;  // a late answer to an abandoned request
    if (header.requestSerial > expected) {
        // An answer to a serial that was not asked for ends the collection, and with 0 expected
        // the segments after it are refused as well.
        SetExpectedResponse(0, peer);
        return 0;
    }
    // With last at 2, index 1 or 2 is a repeat and ignored, 3 is taken, and 4 leaves a gap that
    // ends the collection.
    if (header.segmentIndex < last + 1)
        return 1;
    if (header.segmentIndex > last + 1) {
        SetExpectedResponse(0, peer);
        return 0;
    }
    // The complete message is taken out under the lock and decoded outside it.
    CKvxBuffer whole;
    {
        host::CriticalSectionLock hold(peer->reassemblyLock);
        // The requester may have moved on to a newer serial since the check above: this
        // segment is then a late answer and must not land in the new request's buffer.
        if (peer->expectedSerial != header.requestSerial || peer->responseSegment != last)
            return 1;
        if (header.segmentIndex > 1 &&
            peer->responseBuffer.GetSize() + static_cast<unsigned>(n) + 4 > kKvxReassemblyCap) {
            peer->responseBuffer.Clear();
            peer->expectedSerial = 0;
            peer->responseSegment = 0;
            return 0;
        }
        peer->responseSegment = header.segmentIndex;
        ReserveFor(&peer->responseBuffer, static_cast<unsigned>(n) + 4);
        AppendSegment(&peer->responseBuffer, frame, &header);
        // The swap takes the bytes without copying and leaves the collecting buffer empty.
        // expectedSerial stays set until OnResponse has stored the answer.
        if (header.lastFlag)
            whole.Swap(peer->responseBuffer);
    }
    // Still empty when more segments are to come.
    if (whole.GetSize() > 0)
        OnResponse(whole.GetAt(0), whole.GetSize(), peer);
    return 1;
}

void CKvxSocket::AppendSegment(CKvxBuffer* buffer, const uint8_t* frame, const KvxSegmentHeader* header)
{
    // The first segment opens the buffer with an envelope, built from this side's socket and
    // connection id and the header's serial and answer wish.
    if (header->segmentIndex == 1) {
        buffer->Clear();
        const KvxEnvelope envelope{
            socket_.load(), header->requestSerial, header->responseWanted, connectionId_.load(), 0, 0};
        buffer->Append(&envelope, sizeof envelope);
    }
    const int32_t n = KvxReadInt32(frame + kKvxSegmentHeaderSize);
    // Copying starts at the count word, so a piece of 40 bytes adds 44. After the envelope the
    // buffer is a run of counts and pieces, the same form that SendSegments walks through.
    buffer->Append(frame + kKvxSegmentHeaderSize, static_cast<unsigned>(n) + 4);
}

int CKvxSocket::OnMessage(const uint8_t* data, unsigned size, KvxPeerContext*)
{
    KvxEnvelope* envelope = nullptr;
    KvxMessage* message = nullptr;
    // Each message gets a codec of its own, as the network thread and requesters may be coding at
    // the same time.
    CKvxCodec codec(key_, keyBits_, cipherFlags_, compressionFlags_);
    SetUpCodec(&codec);
    if (!KvxDecodeMessage(data, size, &envelope, &message, &codec, maxPiece_))
        return 0;
    PostToOwner(envelope, message);
    return 1;
}

int CKvxSocket::OnResponse(const uint8_t* data, unsigned size, KvxPeerContext* peer)
{
    KvxEnvelope* envelope = nullptr;
    KvxMessage* message = nullptr;
    CKvxCodec codec(key_, keyBits_, cipherFlags_, compressionFlags_);
    SetUpCodec(&codec);
    if (!KvxDecodeMessage(data, size, &envelope, &message, &codec, maxPiece_))
        return 0;
    const int32_t serial = envelope->requestSerial;
    delete envelope;
    {
        // responseLock is taken before reassemblyLock. DispatchSegment has released the second by
        // the time it calls here; another order elsewhere could lock two threads against each
        // other.
        host::CriticalSectionLock hold(peer->responseLock);
        // An earlier answer that nobody fetched is freed before its place is used again.
        KvxFreeMessage(&peer->storedResponse);
        peer->storedResponse = *message;  // the body moves
        // Otherwise both records would own the same body, and the KvxFreePosted below would free
        // it under the stored answer.
        message->body = nullptr;
        message->bodyLength = 0;
        peer->storedSerial = serial;
        {
            // Only the wait this answer belongs to ends: a requester that registered a newer
            // serial meanwhile keeps it (the lock is recursive).
            host::CriticalSectionLock reassembly(peer->reassemblyLock);
            if (peer->expectedSerial == serial)
                SetExpectedResponse(0, peer);
        }
    }
    // After the unlock, so the woken requester does not block on the lock. A requester that
    // looked before the store resets the event under the lock first; this set then wakes it.
    // The requester that read its own answer needs no wake-up.
    if (t_readingFor != serial)
        peer->peerEvent->Set();
    KvxFreePosted(nullptr, message);
    return 1;
}

void CKvxSocket::SetExpectedResponse(int32_t serial, KvxPeerContext* peer)
{
    // Setting a serial also throws away a partly collected answer, so segments of two answers
    // cannot mix; 0 means that none is expected.
    host::CriticalSectionLock hold(peer->reassemblyLock);
    peer->responseBuffer.Clear();
    peer->expectedSerial = serial;
    peer->responseSegment = 0;
}

void CKvxSocket::GetExpectedResponse(int32_t* serial, int32_t* lastIndex, KvxPeerContext* peer)
{
    // Both values are read under one hold so that they belong together. They may be outdated right
    // after, which is why DispatchSegment compares again before it writes.
    host::CriticalSectionLock hold(peer->reassemblyLock);
    *serial = peer->expectedSerial;
    *lastIndex = peer->responseSegment;
}

int CKvxSocket::WaitFirstData(int waitMs, const char* host, int port)
{
    KvxPeerPtr peer = FindPeer(host, port, nullptr);
    if (!peer)
        return 0;
    // A negative wait becomes 0, a mere look at the event.
    if (peer->peerEvent->Wait(waitMs < 0 ? 0u : static_cast<host::DWORD>(waitMs)) != host::WAIT_OBJECT_0)
        return 0;
    // The same event later announces answers, so the first-data signal is taken back.
    peer->peerEvent->Reset();
    return 1;
}

int CKvxSocket::SignalFirstData(KvxPeerContext* peer)
{
    if (!firstRead_)
        return 0;
    peer->peerEvent->Set();
    return 1;
}

int CKvxSocket::SplitPacket(CKvxBuffer* source, CKvxBuffer* pieces, int maxPiece)
{
    return KvxSplitPacket(source, pieces, maxPiece);
}

int CKvxSocket::JoinPacket(CKvxBuffer* pieces, CKvxBuffer* destination, int limit)
{
    return KvxJoinPacket(pieces, destination, limit);
}

// ---- sending -------------------------------------------------------------------------------
int CKvxSocket::SendRaw(host::SOCKET socket, const void* data, int size, const char*, int)
{
    return host::send(socket, data, size);
}

// Returns the number of bytes that left and removes them from the buffer, so callers compare the
// total with the full unit. If 600 of 1000 bytes go out, 400 stay at the front for the next round.
int CKvxSocket::SendAll(CKvxBuffer* buffer, const char* host, int port)
{
    std::shared_ptr<host::Event> stop, writable;
    {
        host::CriticalSectionLock hold(socketLock_);
        stop = stopEvent_;
        writable = writableEvent_;
    }
    int total = 0;
    while (buffer->GetSize() > 0) {
        const host::SOCKET s = socket_.load();
        const int n = SendRaw(s, buffer->GetAt(0), static_cast<int>(buffer->GetSize()), host, port);
        if (n > 0) {
            buffer->Discard(static_cast<unsigned>(n));
            total += n;
            continue;
        }
        // Only a full socket is worth a wait; any other error, or 0, ends the sending with a short
        // total.
        if (n == 0 || host::WSAGetLastError() != host::WSAEWOULDBLOCK)
            break;
        if (!threadRunning_.load()) {
            // Before the network thread selects the socket nobody sets the writable event (an
            // attached proxy socket is already non-blocking): poll the socket itself.
            if (stop && stop->IsSet())
                break;
            if (!(host::WaitSocket(s, host::kSocketWritable, kSendRetryMs) & host::kSocketWritable))
                break;
            continue;
        }
        if (!stop || !writable)
            break;
        // Only the second event, writable, leads to another try. Close, or a second without room,
        // ends the loop.
        if (host::WaitForMultipleEvents({stop.get(), writable.get()}, kSendRetryMs) !=
            host::WAIT_OBJECT_0 + 1)
            break;
    }
    return total;
}

int CKvxSocket::SendGreeting(const void* data, int length, const char* host, int port)
{
    const host::SOCKET s = socket_.load();
    if (s == host::INVALID_SOCKET || !IsConnected() || length < 0 || (length > 0 && !data))
        return 0;
    CKvxBuffer unit;
    uint8_t word[4];
    // The greeting is just a length word and its data, without segment header or serial: 10 bytes
    // go out as 14, and an empty greeting as the word alone.
    KvxWriteInt32(word, length);
    unit.Append(word, 4);
    if (length > 0)
        unit.Append(data, static_cast<unsigned>(length));
    return SendAll(&unit, host, port) == length + 4 ? 1 : 0;
}

int CKvxSocket::SendFrame(const uint8_t* piece, int n, const KvxSegmentHeader* header, int forceCrc,
                          const char* host, int port)
{
    const host::SOCKET s = socket_.load();
    // The connection was checked once for the whole message (SendSegments); a send on a
    // broken one fails by itself.
    if (s == host::INVALID_SOCKET || n <= 0 || n > maxPiece_ || !header)
        return 0;
    CKvxBuffer unit;
    // The CRC is wanted when either the call or the socket's own setting asks for it; the unit's
    // size tested below is the same in both cases.
    KvxAppendFrame(&unit, *header, piece, n, forceCrc == 1 || crcFlag_ != 0);
    return SendAll(&unit, host, port) == n + kKvxFrameOverhead + 4 ? 1 : 0;
}

int CKvxSocket::SendSegments(CKvxBuffer* pieces, int responseWanted, int forceCrc, const char* host, int port)
{
    KvxPeerPtr peer = FindPeer(host, port, nullptr);
    if (!peer)
        peer = FirstPeer(nullptr);
    if (!peer || peer->closing.load() > 0)
        return 0;
    if (socket_.load() == host::INVALID_SOCKET || !IsConnected())
        return 0;
    KvxSegmentHeader header;
    std::memset(&header, 0, sizeof header);
    header.type = kKvxSegmentMessage;
    header.responseWanted = responseWanted;
    header.requestSerial = peer->requestSerialCounter.fetch_add(1) + 1;
    if (responseWanted) {
        // Request reads its serial back from here once the segments are out.
        peer->lastResponseSerial.store(header.requestSerial);
        SetExpectedResponse(header.requestSerial, peer.get());  // before any segment leaves
    }
    unsigned offset = 0;
    const unsigned size = pieces->GetSize();
    while (size - offset > 4) {
        const int32_t n = KvxReadInt32(pieces->GetAt(offset));
        // The loop condition keeps size - offset above 4, so the subtraction cannot wrap, and a
        // count that reaches past the end is refused.
        if (n <= 0 || static_cast<unsigned>(n) > size - offset - 4)
            return 0;
        header.segmentSerial = peer->segmentSerialCounter.fetch_add(1) + 1;
        // Pieces of 100 and 50 bytes make 158 with their count words. At offset 0, 54 bytes remain
        // after the piece, so it is not the last; at offset 104 none remain, and the flag is 1.
        header.lastFlag = size - offset - 4 - static_cast<unsigned>(n) <= 4 ? 1 : 0;
        // The header was zeroed, so the first segment gets index 1, as DispatchSegment expects.
        header.segmentIndex += 1;
        // The first failure ends the message, as the receiver accepts segments in unbroken order
        // only.
        if (!SendFrame(pieces->GetAt(offset + 4), n, &header, forceCrc, host, port))
            return 0;
        offset += 4 + static_cast<unsigned>(n);
    }
    return 1;
}

// ---- requests ------------------------------------------------------------------------------
int CKvxSocket::Request(const KvxRequestInfo* info, const KvxMessage* request, KvxMessage* response,
                        int* timedOut, int timeoutMs, int cipherFlags, int compressionFlags, int forceCrc,
                        const char* host, int port)
{
    // Counted before anything else, so that Close waits for this call; the guard takes the count
    // back on every return.
    busyCount_.fetch_add(1);
    KvxDecrementGuard leave(&busyCount_);
    if (timedOut)
        *timedOut = 0;
    if (!info || !request)
        return 0;
    KvxPeerPtr peer = FindPeer(host, port, nullptr);
    if (!peer)
        peer = FirstPeer(nullptr);
    if (!peer || peer->closing.load() > 0)
        return 0;
    std::shared_ptr<host::Event> stop;
    {
        host::CriticalSectionLock hold(socketLock_);
        stop = stopEvent_;
    }
    // Without a stop event the socket was never opened or is closed again.
    if (!stop)
        return 0;

    CKvxBuffer work;
    KvxSerializeMessage(*request, &work);
    // 0 means the socket's own flags, so a request can replace them but not switch them off with
    // 0.
    CKvxCodec codec(key_, keyBits_, cipherFlags ? cipherFlags : cipherFlags_,
                    compressionFlags ? compressionFlags : compressionFlags_);
    SetUpCodec(&codec);
    if (!codec.Process(&work, kKvxCodecEncode))
        return 0;
    CKvxBuffer pieces;
    SplitPacket(&work, &pieces, maxPiece_);

    // Reset before sending: the answer may arrive as soon as the last segment is out, and a later
    // reset would wipe its signal.
    peer->peerEvent->Reset();
    if (!SendSegments(&pieces, info->responseWanted, forceCrc, host, port))
        return 0;
    if (!info->responseWanted)
        return 1;
    const int32_t serial = peer->lastResponseSerial.load();

    const std::uint64_t start = host::RealMilliseconds();
    // 0 or less gives a limit of 0: the loop looks once without waiting and then reports a
    // time-out.
    const std::uint64_t limit = timeoutMs > 0 ? static_cast<std::uint64_t>(timeoutMs) : 0;
    // The order fixes the results below: 0 is stop, 1 the peer's event, and 2 the readable socket.
    host::Event* const events[2] = {stop.get(), peer->peerEvent.get()};
    // The requester reads its own answer when it is the first to see the socket readable:
    // one thread wake-up less than waiting for the network thread to hand it over.
    bool readOwn = threadRunning_.load();
    bool networkReading = false;  // the network thread had the bytes: wait for its event once
    // On the display thread the wait comes back every repaint period, so the notices of other
    // threads (the wait notice) stay drawn while the UI waits for its answer.
    const bool keepDisplay = host::WaitsKeepDisplayAlive();
    for (;;) {
        const std::uint64_t elapsed = host::RealMilliseconds() - start;
        // The comparison comes first because the unsigned difference would wrap to a huge wait
        // once the time is over.
        const host::DWORD left = elapsed >= limit ? 0 : static_cast<host::DWORD>(limit - elapsed);
        host::DWORD slice = left;
        if (keepDisplay) {
            host::KeepDisplayAlive(false);
            slice = std::min<host::DWORD>(left, host::kNoticeRepaintMs);
        }
        const host::SOCKET s = socket_.load();
        const host::DWORD r = readOwn && !networkReading && s != host::INVALID_SOCKET
                                  ? host::WaitEventsOrReadable(s, events, 2, slice)
                                  : host::WaitForMultipleEvents(events, 2, slice);
        networkReading = false;
        if (r == host::WAIT_TIMEOUT && slice < left)
            continue;  // only a slice ended
        if (r == host::WAIT_OBJECT_0 + 2) {
            const int read = ReadAsRequester(serial);
            // An ended connection may stay readable and make this loop spin, so from now on only
            // the events are watched. An answer stored by this last read is still found below.
            if (read == 0)
                readOwn = false;
            networkReading = read < 0;
        } else if (r != host::WAIT_OBJECT_0 + 1) {
            // Reached when the time is over, when Close sets the stop event and when the wait
            // itself fails; the caller sees 1 for all three.
            if (timedOut)
                *timedOut = 1;
            return 0;
        }
        host::CriticalSectionLock hold(peer->responseLock);
        // Compared under the lock that OnResponse stores under, so serial and body belong
        // together.
        if (peer->storedSerial == serial) {
            if (response) {
                *response = peer->storedResponse;  // the body moves to the caller
                peer->storedResponse.body = nullptr;
                peer->storedResponse.bodyLength = 0;
            }
            // Frees the body when the caller passed no response; after a move the pointer is null
            // and the caller owns the body.
            KvxFreeMessage(&peer->storedResponse);
            peer->storedSerial = 0;
            return 1;
        }
        // A late answer to an earlier request, or nothing yet: not ours, keep waiting.
        if (r == host::WAIT_OBJECT_0 + 1)
            peer->peerEvent->Reset();
    }
}
