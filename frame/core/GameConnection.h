#pragma once
// CGameConnection: the frame's one connection to the game server. Proxy settings, connecting
// directly or through a proxy, a request and its wait with a per-request time-out, result codes
// turned into texts, response-time statistics, and the frame's requests (builders, head fillers,
// reply copiers, code-text tables).
//
// Index: records - the class: connection (GameConnection.cpp) - requests, fillers, copiers and
// text tables (GameConnectionRequests.cpp).
//
// Texts are GBK. A request's body is zero-filled before its fields are written. Replies are heap
// buffers (new[]) that belong to the caller of SendRequest.

#include <cstdint>
#include <string>

#include "frame/core/FrameRecords.h"
#include "frame/core/GameChannelBase.h"
#include "util/KvxProxySocket.h"

class CGameFrameApp;

// ---- records -------------------------------------------------------------------------------
struct FrameRequestHead {
    int32_t userId;
    int32_t roomId;
    int32_t tableNo;
    int32_t chair;
};
static_assert(sizeof(FrameRequestHead) == 16, "FrameRequestHead is 16 bytes");

struct EnterRequestHead {
    int32_t userId;
    uint32_t flags;
    int32_t gameId;
    int32_t roomId;
    int32_t tableNo;
    int32_t chair;
    char machineId[32];
    int32_t lookOn;
    uint8_t reserved60[12];
    int32_t reservedObject;
    uint8_t reserved76[12];
    int32_t matchWordB;
    uint8_t reserved92[16];
};
static_assert(sizeof(EnterRequestHead) == 108, "EnterRequestHead is 108 bytes");

struct MatchLoginHead {
    int32_t userId;
    uint32_t flags;
    int32_t gameId;
    int32_t matchNo;
    int32_t roomId;
    int32_t tableNo;
    int32_t chair;
    char machineId[32];
    int32_t lookOn;
    int32_t matchWordA;
    int32_t matchWordB;
    uint8_t reserved72[104];
};
static_assert(sizeof(MatchLoginHead) == 176, "MatchLoginHead is 176 bytes");

struct ProxySettings {
    int32_t Need;
    int32_t Port;
    int32_t Sock;
    char Host[32];
    char User[32];
    char pwd[32];
};

struct RequestStatistics {
    uint32_t totalMs;
    uint32_t count;
    uint32_t longestMs;
};

// The game's fixed blocks that replies are copied into.
constexpr int kGameSettingsBlockSize = 1096;
constexpr int kTableStatusBlockSize = 7448;
// A random-seat enter reply: a 60-byte head with the count at +8, then the records.
constexpr int kEnterReplyHeadSize = 60;
constexpr int kEnterReplyMaxPlayers = 8;
// Keep-alive figures are capped here.
constexpr uint32_t kKeepAliveCapMs = 60000;

// ---- the class -----------------------------------------------------------------------------
class CGameConnection : public CGameChannelBase {
public:
    CGameConnection();
    ~CGameConnection() override;

    // Block 2 of the key table read from the data folder's GameKeyTable.bin, AES on, no
    // compression. False (with a log line) when the table is missing or of another size.
    virtual bool InitCodec();
    virtual void Disconnect();
    // Nonzero on success; a proxy that cannot be used sets *failureKind to 1.
    virtual int ConnectServer(const char* name, const char* host, int port, int* failureKind);
    virtual const char* GetProxyHost();
    virtual void SetNotifyThread(host::DWORD threadId);
    virtual void LoadProxySettings(const char* iniPath);
    // length: the body's on entry, the reply's on return. The caller starts resultCode at 0; a
    // failed send leaves it. *reply is null or a new[] buffer the caller frees.
    virtual bool SendRequest(std::string& text, int32_t requestId, int& length, const void* body,
                             int& resultCode, uint8_t*& reply, int wantReply);
    virtual int GetRequestTimeout(int32_t requestId);
    virtual void GetResultText(std::string& text, int code);
    virtual CGameFrameApp* GetApp();

    // ---- requests in slot order (GameConnectionRequests.cpp) --------------------------------
    virtual bool QueryGameInProgress(std::string& text);
    virtual bool RequestTableStatus(std::string& text);
    // Required versions come back through the two outs (left alone when not required).
    virtual bool CheckVersion(std::string& text, int* requiredMajor, int* requiredMinor);
    virtual bool LoginMatch(std::string& text);
    virtual bool EnterGame(std::string& text);
    virtual bool CheckSilverCarryForStart(std::string& text);
    virtual bool ClaimSilverReward(std::string& text, int amount);
    virtual bool SendReady();
    virtual bool SendMatchRoundAck();
    virtual bool SendLeave(int userId, int chair);
    virtual bool RequestLeave(std::string& text, int userId, int chair);
    virtual bool SendChat(const char* chat);
    virtual bool SendChatText(const char* chat);
    virtual bool CallPlayer(int userId, int chair);
    virtual bool SendTableValue(int value);
    virtual bool SendKeepAlive();
    virtual bool SendMatchCheckIn();
    virtual bool ReportFailedNotification(int32_t notificationId, const void* body, int length);
    virtual bool RequestPlayerInfo(int userId);
    virtual bool SignUpMatch();
    virtual bool WithdrawMatch();
    virtual bool RequestQuit(const char* reason);
    virtual bool AnswerQuit(int requesterId, int agree);
    virtual bool SetLookOnPermission(int onlookerId, int allow);
    virtual bool SendLotteryRequest();
    virtual bool SendLotteryRequestEx();
    virtual bool ClaimTaskAward(int value);
    // ---- head fillers and reply copiers ---------------------------------------------------------
    // 0 when no player record carries the own user id.
    virtual int FillPlayerBlock(PlayerInfoRecord* out);
    virtual int FillEnterHead(EnterRequestHead* out);
    virtual int FillMatchLoginHead(MatchLoginHead* out);
    // Each copies at most its block; false when nothing could be copied as asked.
    virtual bool CopyReplyToGameBlock(const uint8_t* reply, int length);
    virtual bool CopyEnterReplyToTableStatus(const uint8_t* reply, int length);
    virtual bool CopyReplyToTableStatus(const uint8_t* reply, int length);
    // ---- more requests ----------------------------------------------------------------------
    virtual bool ChangeTable(std::string& text);
    virtual bool CheckSilverCarry(std::string& text);
    virtual bool QuerySafeBox(std::string& text, void* destination32);
    virtual bool TransferToSafeBox(std::string& text, int& amount, int& code);
    // digest: the keypad's answer to the last 200043 number, 0 without one.
    virtual bool TransferFromSafeBox(std::string& text, int amount, int digest);
    virtual bool QuerySafeBoxProtection(std::string& text, void* destination24, int& code);
    virtual void GetSafeBoxResultText(std::string& text, int code);
    virtual void GetServiceResultText(std::string& text, int code);
    virtual bool RequestSubsidyConfig(std::string& text, int value, void* destination124);
    virtual bool ClaimSubsidy(std::string& text, int value, int kind, int* result);
    virtual bool ClaimSubsidyEx(std::string& text, int value, int kind, int* result);

    // A waited-for reply and its code; the body is freed with the holder.
    struct Reply;

    // Read access for callers and tests.
    const ProxySettings& GetProxySettings() const { return proxy_; }
    const RequestStatistics& GetStatistics() const { return stats_; }
    int GetConnectedPort() const { return port_; }
    const char* GetConnectedHost() const { return host_; }
    host::DWORD GetNotifyThread() const { return notifyThread_; }

protected:
    // Sends a body without waiting (true once sent).
    bool Post(int32_t requestId, const void* body, int length);
    // Own values as a request head.
    FrameRequestHead OwnHead();
    // A body that starts with the own head and is zero elsewhere.
    void FillHead(void* body);
    void FillMachineId(char* out32);
    bool SafeBoxTransfer(std::string& text, int32_t requestId, int& amount, int32_t digest, int& code);
    bool Subsidy(std::string& text, int32_t requestId, int bodyLength, int value, int kind, int* result);

    int32_t port_ = 0;
    char serverName_[32] = {};
    char host_[104] = {};
    ProxySettings proxy_{};
    host::DWORD notifyThread_ = 0;
    CProxyConnectSocket proxySocket_;
    RequestStatistics stats_{};
};

// A server's text from a reply body: up to the NUL or the body's end, cut on a whole character.
std::string ServerReplyText(const uint8_t* body, int length);
// The service's text for a code (GetServiceResultText's table); null for other codes.
const char* ServiceResultText(int code);
// The first bytes of text that fit in at most maxBytes without splitting a character.
std::string CutOnCharacter(const char* text, int maxBytes);
