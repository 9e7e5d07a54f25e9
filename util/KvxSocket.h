#pragma once
// CKvxSocket: the TCP client connection of the game-server protocol. One network thread per
// connection owns a hidden window, receives the select events, cuts frames, reassembles
// segments, stores responses for the waiting requester and posts notifications and connection
// events (WM_KVX_NOTIFY) to the owner. Sends run on the caller's thread. A requester waiting
// for its answer that sees the socket readable first does that receiving itself (one reader
// at a time, in stream order), which spares a thread wake-up per round trip. (The thread of its
// own is what lets Request block its caller while the answer is read; CKvxAsyncSocket, which
// never blocks, notifies on its creator's thread instead.)
//
// Index: peer context - connect parameters - the class (virtual operations in slot order) -
// connection ids.
//
// Lifetime: Close sets the closing marks and the stop event first (a waiting Request returns 0
// with its timed-out flag at once), joins the network thread, waits for requests to leave, and
// only then closes the socket and frees events and peers. Peers and events are shared with the
// requests that use them, so a request that outlives the wait never touches freed memory.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/Sync.h"
#include "host/Thread.h"
#include "host/Win32Types.h"
#include "util/KvxAes.h"
#include "util/KvxBuffer.h"
#include "util/KvxCodec.h"
#include "util/KvxMessage.h"

// ---- peer context --------------------------------------------------------------------------
struct KvxPeerContext {
    std::atomic<int32_t> closing{0};
    std::shared_ptr<host::Event> peerEvent;  // manual reset: a stored response, or the first data
    KvxMessage storedResponse{};
    int32_t storedSerial = 0;  // request serial of the stored response
    host::CriticalSection responseLock;
    CKvxBuffer receiveBuffer;
    CKvxBuffer messageBuffer;
    int32_t messageSerial = 0;
    int32_t messageSegment = 0;
    host::CriticalSection reassemblyLock;
    CKvxBuffer responseBuffer;
    int32_t expectedSerial = 0;
    int32_t responseSegment = 0;
    std::atomic<int32_t> requestSerialCounter{0};
    std::atomic<int32_t> segmentSerialCounter{0};
    std::atomic<int32_t> lastResponseSerial{0};  // serial of the last request sent wanting a response

    ~KvxPeerContext();
};
using KvxPeerPtr = std::shared_ptr<KvxPeerContext>;

// "%s:%d" of the host ("" for null) and the port. Any host length is keyed whole.
std::string KvxPeerKey(const char* host, int port);

// ---- connect parameters --------------------------------------------------------------------
struct KvxConnectParams {
    host::SOCKET socket = host::INVALID_SOCKET;
    host::HWND notifyWindow = 0;
    host::DWORD notifyThread = 0;
    int firstRead = 0;
    const void* greeting = nullptr;
    int greetingLength = 0;
    int firstReadWaitMs = 0;
    const char* host = nullptr;
    int port = 0;
    int connectTimeoutS = 0;
    int alreadyConnected = 0;
};

// ---- the socket ----------------------------------------------------------------------------
class CKvxSocket {
public:
    CKvxSocket(const void* key, int keyBits, int cipherFlags, int compressionFlags, int crcFlag,
               int maxPiece);
    // Closes a connection the owner left open (its thread would otherwise outlive the object).
    virtual ~CKvxSocket();
    CKvxSocket(const CKvxSocket&) = delete;
    CKvxSocket& operator=(const CKvxSocket&) = delete;

    virtual int Connect(const char* host, int port, int connectTimeoutS, host::HWND notifyWindow,
                        host::DWORD notifyThread, int firstRead, const void* greeting, int greetingLength,
                        int firstReadWaitMs, int reserved);
    virtual void Close();
    virtual int Attach(host::SOCKET socket, host::HWND notifyWindow, host::DWORD notifyThread, int firstRead,
                       const void* greeting, int greetingLength, int firstReadWaitMs, const char* host,
                       int port, int connectTimeoutS);
    virtual int Request(const KvxRequestInfo* info, const KvxMessage* request, KvxMessage* response,
                        int* timedOut, int timeoutMs, int cipherFlags, int compressionFlags, int forceCrc,
                        const char* host, int port);
    virtual host::SOCKET GetSocket();
    virtual int GetConnectionId();
    // Returns the previous id.
    virtual int SetConnectionId(int id);
    virtual int IsConnected();
    virtual int SetCodec(const void* key, int keyBits, int cipherFlags, int compressionFlags);
    virtual int Open(const KvxConnectParams& params);
    virtual void MarkPeersClosing();
    virtual void DeletePeers();
    virtual int AddPeer(const char* host, int port);
    virtual KvxPeerPtr FindPeer(const char* host, int port, std::string* key);
    virtual KvxPeerPtr FirstPeer(std::string* key);
    virtual void SetPeer(const char* host, int port, const KvxPeerPtr& peer);
    virtual host::SOCKET CreateTcpSocket(int reserved);
    virtual int ConnectWithTimeout(const char* host, int port, int timeoutS, int alreadyConnected);
    virtual int BindAddress(const char* host, int port);
    virtual host::HWND CreateSocketWindow();
    virtual int WaitThreadReady(host::DWORD threadId);
    virtual int SocketThread();
    // frame points at the segment header of a unit whose length word (at frame - 4) is L.
    virtual int ValidateFrame(const uint8_t* frame, int32_t length, KvxPeerContext* peer);
    virtual int DispatchSegment(const uint8_t* frame, int32_t length, KvxPeerContext* peer);
    virtual int OnMessage(const uint8_t* data, unsigned size, KvxPeerContext* peer);
    virtual int OnResponse(const uint8_t* data, unsigned size, KvxPeerContext* peer);
    virtual int OnSocketError();
    virtual int OnSocketClosed();
    virtual int OnReadable();
    virtual int OnWritable();
    virtual int SendSegments(CKvxBuffer* pieces, int responseWanted, int forceCrc, const char* host,
                             int port);
    virtual int SendFrame(const uint8_t* piece, int n, const KvxSegmentHeader* header, int forceCrc,
                          const char* host, int port);
    virtual int SendGreeting(const void* data, int length, const char* host, int port);
    virtual int RecvRaw(host::SOCKET socket, void* buffer, int size, std::string* senderHost,
                        int* senderPort);
    virtual int SendRaw(host::SOCKET socket, const void* data, int size, const char* host, int port);
    virtual int ReceiveAll(std::map<std::string, KvxPeerPtr>* touched);
    virtual int SendAll(CKvxBuffer* buffer, const char* host, int port);
    virtual int RecvChunkSize();
    virtual int RawReceiveHook(KvxPeerContext* peer, const uint8_t* data, int size);
    virtual void SetExpectedResponse(int32_t serial, KvxPeerContext* peer);
    virtual void GetExpectedResponse(int32_t* serial, int32_t* lastIndex, KvxPeerContext* peer);
    virtual void AppendSegment(CKvxBuffer* buffer, const uint8_t* frame, const KvxSegmentHeader* header);
    virtual int WaitFirstData(int waitMs, const char* host, int port);
    virtual int SignalFirstData(KvxPeerContext* peer);
    virtual int SplitPacket(CKvxBuffer* source, CKvxBuffer* pieces, int maxPiece);
    virtual int JoinPacket(CKvxBuffer* pieces, CKvxBuffer* destination, int limit);

    // The largest body a compressed message of this connection may inflate to (1 MiB unless
    // set); a message past it is dropped with a connection event of type 2.
    void SetInflateLimit(size_t limit) { inflateLimit_.store(limit); }
    size_t GetInflateLimit() const { return inflateLimit_.load(); }
    // Whether the expanded AES key schedule of this opening is held (from Open until Close).
    bool HasKeySchedule();

    // Statistics of the current opening.
    int GetBytesReceived() const { return bytesReceived_.load(); }
    int GetReadEvents() const { return readEvents_.load(); }

protected:
    // Posts one connection event (type 1 closed, 2 error) to the single receiver.
    int PostConnectionEvent(int32_t type);
    // Posts a decoded pair to the single receiver; frees it when the post fails.
    void PostToOwner(KvxEnvelope* envelope, KvxMessage* message);
    // Cuts, checks and dispatches the complete units at the front of the peer's buffer. A
    // well-framed unit that fails drops its own bytes with a type-2 event; a length word that
    // cannot start a unit drops the buffer (0).
    int TakeUnits(KvxPeerContext* peer);
    // A codec with this connection's key, its cached schedule and its inflate limit.
    void SetUpCodec(CKvxCodec* codec);
    // Expands the key once per opening (both directions); null without a usable key.
    void ExpandKeySchedule();
    // Runs one socket event (on the network thread, or FD_READ for a requester reading its
    // own answer); one reader at a time (whoever finds the other reading leaves the bytes to
    // it); no exception leaves it.
    void HandleSocketEvent(host::LPARAM lParam);
    // The event itself, with receiveMutex_ held.
    void RunSocketEvent(host::LPARAM lParam);
    // A waiting requester found the socket readable: it reads (and dispatches) what is there
    // itself rather than wait for the network thread to wake. 0 once the socket's end or an
    // error was read (the network thread reports it; the requester only waits from then on);
    // -1 when the network thread is reading (its event follows).
    int ReadAsRequester(int32_t serial);

    std::atomic<host::SOCKET> socket_{host::INVALID_SOCKET};
    std::atomic<int32_t> connectionId_{0};
    const void* key_;
    int keyBits_;
    int cipherFlags_;
    int compressionFlags_;
    int crcFlag_;
    int maxPiece_;
    int firstRead_ = 0;
    host::HWND notifyWindow_ = 0;
    host::DWORD notifyThread_ = 0;
    host::ThreadHandlePtr thread_;
    host::DWORD threadId_ = 0;
    std::atomic<bool> threadRunning_{false};
    std::shared_ptr<host::Event> stopEvent_;
    std::shared_ptr<host::Event> writableEvent_;
    host::HWND hiddenWindow_ = 0;
    std::shared_ptr<host::Event> readyEvent_;
    std::atomic<int32_t> bytesReceived_{0};
    std::atomic<int32_t> readEvents_{0};
    host::CriticalSection socketLock_;
    std::map<std::string, KvxPeerPtr> peers_;
    std::atomic<int32_t> busyCount_{0};
    std::atomic<size_t> inflateLimit_{kKvxMessageInflateLimit};
    std::shared_ptr<const CKvxAes> keySchedule_;  // under socketLock_
    bool discardingFirstRead_ = false;
    // The receive state (the chunk, the peers' receive and reassembly buffers, the two flags)
    // belongs to whoever holds receiveMutex_: the network thread or one waiting requester.
    std::mutex receiveMutex_;
    std::vector<uint8_t> receiveChunk_;
    bool receiveEnded_ = false;            // the last read found the end of the stream or an error
    std::atomic<bool> readWanted_{false};  // the network thread found a requester reading
};

// ---- connection ids ------------------------------------------------------------------------
// Interlocked increment of one process-wide counter starting at 0 (the first opening gets 1).
int KvxNewConnectionId();
