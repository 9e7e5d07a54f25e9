/*
 * Runs the frame's connection to the game server: it loads the key, connects directly or through a
 * proxy, and turns each request into a blocking exchange with a time-out, a result code and a text
 * for the player. ConnectServer neither selects a key nor reads the proxy settings, so InitCodec
 * and LoadProxySettings are separate steps for the caller. SendRequest takes its wait from
 * GetRequestTimeout, and its text from GetResultText or from the server's own reply. Timing
 * figures collect in the object across requests.
 */
#include "frame/core/GameConnection.h"

#include <cstring>

#include "frame/core/FrameIds.h"
#include "frame/core/GameFrameApp.h"
#include "host/Clock.h"
#include "host/Paths.h"
#include "host/Profile.h"
#include "host/WaitCursor.h"
#include "util/KvxLog.h"
#include "util/KvxText.h"

namespace {

constexpr int kConnectTimeoutS = 10;
constexpr int kFirstReadWaitMs = 10000;
constexpr int kAttachTimeoutS = 5;

bool IsLeadByte(uint8_t b)
{
    return b >= 0x81 && b <= 0xFE;
}

}  // namespace

// ---- text helpers ----------------------------------------------------------------------------
std::string CutOnCharacter(const char* text, int maxBytes)
{
    if (text == nullptr || maxBytes <= 0)
        return std::string();
    // end moves only past whole characters. For the bytes 41 C4 E3 and a limit of 2, "A" is taken,
    // then the lead byte C4 has no room for its trail byte, so the result is "A"; a limit of 3
    // keeps all.
    int end = 0;
    int at = 0;
    while (at < maxBytes && text[at] != '\0') {
        const int width = IsLeadByte(static_cast<uint8_t>(text[at])) ? 2 : 1;
        if (width == 2 && (at + 1 >= maxBytes || text[at + 1] == '\0'))
            break;
        at += width;
        end = at;
    }
    return std::string(text, static_cast<size_t>(end));
}

std::string ServerReplyText(const uint8_t* body, int length)
{
    if (body == nullptr || length <= 0)
        return std::string();
    return CutOnCharacter(reinterpret_cast<const char*>(body), length);
}

// ---- construction ----------------------------------------------------------------------------
CGameConnection::CGameConnection() : CGameChannelBase(nullptr, 0, 0, 0) {}

CGameConnection::~CGameConnection() = default;

bool CGameConnection::InitCodec()
{
    const std::string path = host::JoinPath(host::GetDataFolder(), kGameKeyTableFile);
    // A table that is already loaded is kept, so calling this again only selects the block and
    // does not read the file.
    if (!HasKeyTable() && !LoadKeyTable(path)) {
        KvxLog("the game connection cannot start without its key table");
        return false;
    }
    return SelectKeyBlock(2, 0x100, 0) != 0;
}

void CGameConnection::Disconnect()
{
    proxySocket_.Close();
    CKvxSocket::Close();
}

int CGameConnection::ConnectServer(const char* name, const char* host, int port, int* failureKind)
{
    host::WaitCursor wait;
    // The old connection is dropped before the new attempt, so a failure leaves the object
    // disconnected.
    CKvxSocket::Close();
    const char* greeting = GetChannelGreeting();
    int ok = 0;
    if (proxy_.Need != 0) {
        if (!proxySocket_.ConnectThroughProxy(host, port, proxy_.Sock, proxy_.Host, proxy_.Port, proxy_.User,
                                              proxy_.pwd, kConnectTimeoutS, 1)) {
            // The one place failureKind is written: a failed direct connection leaves it as the
            // caller set it.
            if (failureKind)
                *failureKind = 1;
            return 0;
        }
        // The handle passes to this socket; the proxy socket must not close it again.
        const host::SOCKET handle = proxySocket_.Detach();
        ok = Attach(handle, 0, notifyThread_, 0, greeting, kGameChannelGreetingBlock, kFirstReadWaitMs,
                    nullptr, 0, kAttachTimeoutS);
    } else {
        ok = Connect(host, port, kConnectTimeoutS, 0, notifyThread_, 0, greeting, kGameChannelGreetingBlock,
                     kFirstReadWaitMs, 0);
    }
    // Port and names change only on success; after a failure they still describe the last server
    // reached.
    if (ok) {
        port_ = port;
        KvxCopyString(serverName_, name ? name : "", sizeof(serverName_) - 1);
        serverName_[sizeof(serverName_) - 1] = '\0';
        KvxCopyString(host_, host ? host : "", sizeof(host_) - 1);
        host_[sizeof(host_) - 1] = '\0';
    }
    return ok;
}

const char* CGameConnection::GetProxyHost()
{
    return proxy_.Host;
}

void CGameConnection::SetNotifyThread(host::DWORD threadId)
{
    notifyThread_ = threadId;
}

void CGameConnection::LoadProxySettings(const char* iniPath)
{
    proxy_.Need = static_cast<int32_t>(host::GetPrivateProfileInt("PROXY", "Need", 0, iniPath));
    proxy_.Port = static_cast<int32_t>(host::GetPrivateProfileInt("PROXY", "Port", 1080, iniPath));
    proxy_.Sock = static_cast<int32_t>(host::GetPrivateProfileInt("PROXY", "Sock", 3, iniPath));
    host::GetPrivateProfileString("PROXY", "Host", "", proxy_.Host, sizeof(proxy_.Host), iniPath);
    host::GetPrivateProfileString("PROXY", "User", "", proxy_.User, sizeof(proxy_.User), iniPath);
    host::GetPrivateProfileString("PROXY", "pwd", "", proxy_.pwd, sizeof(proxy_.pwd), iniPath);
}

bool CGameConnection::SendRequest(std::string& text, int32_t requestId, int& length, const void* body,
                                  int& resultCode, uint8_t*& reply, int wantReply)
{
    host::WaitCursor wait;
    // Cleared before any exit, so a caller may free reply after a failure as well.
    reply = nullptr;
    if (!IsConnected()) {
        resultCode = kResultDisconnected;
        text = "与服务器连接断开。";
        length = 0;
        return false;
    }
    // resultCode stays untouched here, as it does for a failed send without a time-out, so the
    // caller must tell these by the false return and the text.
    if (length < 0 || (length > 0 && body == nullptr)) {
        text = "请求发送失败。";
        length = 0;
        return false;
    }
    KvxMessage request{};
    request.header.messageId = requestId;
    request.bodyLength = length;
    request.body = static_cast<uint8_t*>(const_cast<void*>(body));
    KvxRequestInfo target{};
    target.socket = static_cast<int32_t>(GetSocket());
    target.responseWanted = wantReply;
    KvxMessage response{};
    int timedOut = 0;
    // GetRequestTimeout answers in seconds and Request waits in milliseconds: the default 10
    // becomes 10000.
    const int timeoutMs = GetRequestTimeout(requestId) * 1000;
    const host::DWORD before = host::GetTickCount();
    const int ok = Request(&target, &request, &response, &timedOut, timeoutMs, 0, 0, 1, nullptr, 0);
    if (!ok) {
        KvxFreeMessage(&response);
        length = 0;
        if (timedOut) {
            resultCode = kResultTimeout;
            text = "请求处理超时。";
        } else {
            text = "请求发送失败。";
        }
        return false;
    }
    if (wantReply == 1) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        const uint32_t elapsed = host::GetTickCount() - before;
        stats_.count += 1;
        stats_.totalMs += elapsed;
        if (elapsed > stats_.longestMs)
            stats_.longestMs = elapsed;
    }
    length = response.bodyLength;
    resultCode = response.header.messageId;
    reply = response.body;
    // The body is the message itself here, so it is copied into text and freed; the caller gets
    // false, a null reply and length 0.
    if (resultCode == kResultServerText) {
        text = ServerReplyText(reply, length);
        delete[] reply;
        reply = nullptr;
        length = 0;
        return false;
    }
    // True means only that an answer came: resultCode can still be a refusal. A code GetResultText
    // does not know leaves text as the caller passed it.
    GetResultText(text, resultCode);
    return true;
}

int CGameConnection::GetRequestTimeout(int32_t requestId)
{
    switch (requestId) {
    case kReqEnterGame:
    case kReqLoginMatch:
    case kReqClaimSubsidy:
    case kReqClaimSubsidyEx:
    case kReqSubsidyConfig:
        return 30;
    case kReqCheckVersion:
        return 15;
    case kReqQueryGameInProgress:
        return 5;
    default:
        return 10;
    }
}

void CGameConnection::GetResultText(std::string& text, int code)
{
    switch (code) {
    case 1000:
    case 1001:
    case 1010:
    case 10000:
        // ServiceResultText gives null for codes outside its table, and assigning null to a
        // std::string is undefined, so add a case here only together with its table entry.
        text = ServiceResultText(code);
        break;
    case 210008:
        text = "用户认证失败。";
        break;
    case 210010:
        text = "游戏还没有准备好,请稍候再旁观。";
        break;
    case 210020:
        text = "没有空余的旁观位置。";
        break;
    case 210060:
    case 210070:
    case 210078:
    case 210535:
        text = "进入游戏失败，请重新开始。";
        break;
    default:
        break;
    }
}

CGameFrameApp* CGameConnection::GetApp()
{
    return GetFrameApp();
}
