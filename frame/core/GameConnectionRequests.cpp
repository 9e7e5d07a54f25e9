// The frame's requests of CGameConnection: builders, head fillers, reply copiers and the
// code-text tables.
//
// Index: helpers - requests that wait - requests that only send - fillers - copiers - safe box
// and subsidy - text tables.

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "frame/core/FrameIds.h"
#include "frame/core/FrameUtil.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameNotifySink.h"
#include "frame/core/MainGameBase.h"
#include "host/Clock.h"
#include "util/KvxLog.h"

// ---- helpers ---------------------------------------------------------------------------------
struct CGameConnection::Reply {
    // Owned by the Reply: SendRequest hands over the buffer through Ask, and the destructor frees
    // it on every return path. Pass a Reply by reference, because a copy would hold the same
    // pointer and delete it a second time.
    uint8_t* data = nullptr;
    // Valid bytes in data. Ask sets it to 0 when no buffer came back, so length > 0 implies that
    // data is not null.
    int length = 0;
    int code = 0;
    ~Reply() { delete[] data; }
};

namespace {

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // vsnprintf ends the text within this buffer, so a message holds at most 511 bytes. A longer
    // one is cut, not overrun.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// Writes four bytes in the machine's own byte order. memcpy lets the offset be unaligned; nothing
// checks it, so the caller must keep at + 4 within the body.
void PutWord(uint8_t* body, int at, int32_t value)
{
    std::memcpy(body + at, &value, 4);
}

// Copies text into a field of size bytes, cut on a whole character at most maxBytes long; the
// rest of the field stays zero.
void PutText(uint8_t* body, int at, const char* text, int maxBytes)
{
    // Only the cut bytes are written, with no terminator, so the caller must pass a zeroed body.
    // Where a field needs a closing zero, maxBytes has to be one less than its size.
    const std::string cut = CutOnCharacter(text, maxBytes);
    std::memcpy(body + at, cut.data(), cut.size());
}

// Bytes [at, at + width) of a reply; a reply that ends earlier reads as zeros, with a log line.
void ReadReply(const CGameConnection::Reply* r, int32_t requestId, int at, void* out, int width);

// Brings a 64-bit result back to 32 bits by holding it at the nearest limit instead of wrapping:
// 3000000000 becomes 2147483647.
int32_t Clamp32(int64_t v)
{
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
}

// Subtracts without signed overflow, which would be undefined. When a - b does not fit, the sign
// of the true result follows from a < b, so INT64_MIN - 1 gives INT64_MIN and INT64_MAX - (-1)
// gives INT64_MAX.
int64_t Difference(int64_t a, int64_t b)
{
    int64_t d = 0;
    if (__builtin_sub_overflow(a, b, &d))
        return a < b ? INT64_MIN : INT64_MAX;
    return d;
}

}  // namespace

namespace {
void ReadReply(const CGameConnection::Reply* r, int32_t requestId, int at, void* out, int width)
{
    // Clearing first gives the caller defined bytes however short the reply is.
    std::memset(out, 0, static_cast<size_t>(width));
    // Counts the bytes that really exist in the range. With length 6, at 4 and width 4 it is
    // min(4, 2) = 2, so two bytes are copied and two stay zero. An offset past the end gives a
    // negative number, which max turns into 0.
    const int have = r->data ? std::max(0, std::min(width, r->length - at)) : 0;
    if (have > 0)
        std::memcpy(out, r->data + at, static_cast<size_t>(have));
    if (have < width)
        KvxLog("reply %d to request %d: %d bytes, %d wanted; the rest read as 0", r->code, requestId,
               r->length, at + width);
}

// A missing word and a word that is really 0 look the same to the caller. Code that must tell them
// apart checks r.length first, as CheckVersion and QueryGameInProgress do.
int32_t ReplyWord(const CGameConnection::Reply& r, int32_t requestId, int at = 0)
{
    int32_t w = 0;
    ReadReply(&r, requestId, at, &w, 4);
    return w;
}

int64_t ReplyWord64(const CGameConnection::Reply& r, int32_t requestId, int at)
{
    int64_t w = 0;
    ReadReply(&r, requestId, at, &w, 8);
    return w;
}

// Sends and waits; the reply lands in r.
bool Ask(CGameConnection& c, std::string& text, int32_t id, const void* body, int length,
         CGameConnection::Reply& r)
{
    // SendRequest uses n both ways: the body length goes in and the reply length is read back. The
    // caller's own length therefore stays unchanged.
    int n = length;
    r.code = 0;
    const bool ok = c.SendRequest(text, id, n, body, r.code, r.data, 1);
    // Without a buffer, n says nothing about a reply, so the length is forced to 0. The code and
    // length are set even when the send fails, so callers may read r.code after a false result.
    r.length = r.data ? n : 0;
    return ok;
}

}  // namespace

// Calls the same SendRequest as Ask, but with 0 as the last argument, so no answer is examined.
// True means only that SendRequest succeeded, not that the server agreed. The reply pointer is
// still deleted in case a buffer was set; delete[] on null does nothing.
bool CGameConnection::Post(int32_t requestId, const void* body, int length)
{
    std::string text;
    int n = length;
    int code = 0;
    uint8_t* reply = nullptr;
    const bool ok = SendRequest(text, requestId, n, body, code, reply, 0);
    delete[] reply;
    return ok;
}

// Without an app the head stays all zeros, so builders can use it unchecked and must themselves
// refuse to send where a zero user is not acceptable.
FrameRequestHead CGameConnection::OwnHead()
{
    CGameFrameApp* app = GetApp();
    FrameRequestHead h{};
    if (app) {
        h.userId = app->GetMyUserId();
        h.roomId = app->GetRoomId();
        h.tableNo = app->GetTableNo();
        h.chair = app->GetMyChair();
    }
    return h;
}

// Writes the head at offset 0 and checks no size, so the body must have room for a whole
// FrameRequestHead. The builders here put their own fields at offset 16 or later.
void CGameConnection::FillHead(void* body)
{
    const FrameRequestHead h = OwnHead();
    std::memcpy(body, &h, sizeof(h));
}

// Needs 32 writable bytes at out32 and overwrites them all. The id is cut to 31 bytes, so the last
// byte is always zero: a 40-character ASCII id keeps its first 31 characters.
void CGameConnection::FillMachineId(char* out32)
{
    char id[64] = {};
    GetMachineUniqueId(id);
    const std::string cut = CutOnCharacter(id, 31);
    std::memset(out32, 0, 32);
    std::memcpy(out32, cut.data(), cut.size());
}

namespace {
// The own player record's nickname, "" without one.
std::string OwnNickname(CGameFrameApp* app)
{
    GamePlayerRecord* p = app ? app->FindPlayer(app->GetMyUserId()) : nullptr;
    if (!p)
        return std::string();
    return CutOnCharacter(p->nickname, static_cast<int>(sizeof(p->nickname)) - 1);
}
}  // namespace

// ---- requests that wait ------------------------------------------------------------------------
bool CGameConnection::QueryGameInProgress(std::string& text)
{
    uint8_t body[32] = {};
    FillHead(body);
    Reply r;
    if (!Ask(*this, text, kReqQueryGameInProgress, body, sizeof(body), r))
        return false;
    CGameFrameApp* app = GetApp();
    // The flags are stored whatever the reply code is, while the return value depends on the code
    // alone. A reply of four bytes with another code still updates roomFlags and returns false; a
    // shorter one leaves the old flags in place.
    if (app && r.length >= 4)
        app->RoomRecord().roomFlags = static_cast<uint32_t>(ReplyWord(r, kReqQueryGameInProgress));
    else if (r.length < 4)
        KvxLog("reply %d to request %d: no flags word", r.code, kReqQueryGameInProgress);
    return r.code == kReplyGameFlags;
}

bool CGameConnection::RequestTableStatus(std::string& text)
{
    uint8_t body[32] = {};
    FillHead(body);
    Reply r;
    if (!Ask(*this, text, kReqTableStatus, body, sizeof(body), r))
        return false;
    // The length test is needed because the copier counts an empty reply as success. Without it,
    // an empty answer would return true with the table status unchanged.
    if (r.code != kResultDone || r.length <= 0)
        return false;
    return CopyReplyToTableStatus(r.data, r.length);
}

bool CGameConnection::CheckVersion(std::string& text, int* requiredMajor, int* requiredMinor)
{
    Reply r;
    // Both version words are needed, so a reply under 8 bytes is handled like no reply at all, and
    // the text is replaced by the busy message.
    if (!Ask(*this, text, kReqCheckVersion, nullptr, 0, r) || r.length < 8) {
        if (r.length > 0)
            KvxLog("version reply of %d bytes counts as none", r.length);
        text = "服务器繁忙，请稍候再试。";
        return false;
    }
    const int major = ReplyWord(r, kReqCheckVersion, 0);
    const int minor = ReplyWord(r, kReqCheckVersion, 4);
    CGameFrameApp* app = GetApp();
    // Without an app the own version counts as 0.0, so a server that asks for major version 1 or
    // more gets the "too old" answer.
    const int ownMajor = app ? app->GetVersionMajor() : 0;
    const int ownMinor = app ? app->GetVersionMinor() : 0;
    // The major number decides first, and the minor one matters only when the majors are equal.
    // Own 3.9 against 4.1 sets requiredMajor to 4 and leaves requiredMinor alone; own 4.0 against
    // 4.1 sets only requiredMinor. A client newer than the server sets neither, since no download
    // would help.
    if (ownMajor < major) {
        text = "您的游戏程序太旧了,必须下载新的程序才能玩游戏。";
        if (requiredMajor)
            *requiredMajor = major;
        return false;
    }
    if (ownMajor > major) {
        text = "服务正在更新中，请稍候再试。";
        return false;
    }
    if (ownMinor < minor) {
        text = "您的游戏程序需要更新。";
        if (requiredMinor)
            *requiredMinor = minor;
        return false;
    }
    if (ownMinor > minor) {
        text = "服务正在更新中，请稍候再试。";
        return false;
    }
    return true;
}

bool CGameConnection::LoginMatch(std::string& text)
{
    MatchLoginHead head{};
    // The filler returns 0 when there is no app or no own player record. Stopping here, and on
    // user id 0, keeps a head without a user from being sent.
    if (FillMatchLoginHead(&head) == 0 || head.userId == 0) {
        text = "对象不存在。";
        return false;
    }
    Reply r;
    if (!Ask(*this, text, kReqLoginMatch, &head, sizeof(head), r)) {
        text = "服务器未回应登入请求!";
        return false;
    }
    CGameFrameApp* app = GetApp();
    if (!app)
        return false;
    // True means that the answer was recognised and passed to the app, not that the login
    // succeeded: the rejected, ended and refused cases return true as well. False is left for a
    // missing record, a failed request, a missing app or an unknown code.
    switch (r.code) {
    case kReplyLoginAccepted:
        app->OnLoginAccepted(r.data, r.length);
        return true;
    case kReplyLoginNotSignedUp:
        app->OnLoginNotSignedUp(r.data, r.length);
        return true;
    case kReplyLoginWashedOut:
        app->OnLoginWashedOut(r.data, r.length);
        return true;
    case kReplyLoginMatchStarted:
        app->OnLoginMatchStarted(r.data, r.length);
        return true;
    case kReplyLoginMatchEnded:
        app->OnLoginMatchEnded(r.data, r.length);
        return true;
    case kReplyLoginSystemCancelled:
        app->OnLoginSystemCancelled(r.data, r.length);
        return true;
    case kReplyLoginSelfCancelled:
        app->OnLoginSelfCancelled(r.data, r.length);
        return true;
    case kReplyLoginAwaitingCheck:
        app->OnLoginAwaitingCheck(r.data, r.length);
        return true;
    case kReplyLoginRejected:
        app->OnLoginRejected(r.data, r.length);
        return true;
    case kReplyLoginTooLate:
        app->OnLoginTooLate(r.data, r.length);
        return true;
    case kReplyLoginRefused: {
        // This reply is turned into text before it is passed on, unlike the others, which go to
        // the app as raw bytes. The string lives only until the end of the case, so the pointer is
        // valid just for the call.
        const std::string refused = ServerReplyText(r.data, r.length);
        app->OnLoginRefused(refused.c_str());
        return true;
    }
    default:
        return false;
    }
}

bool CGameConnection::EnterGame(std::string& text)
{
    // Sized for the longest form, the head followed by the player block. Only length bytes are
    // sent, so the block travels only when TestRoomOption40 holds.
    uint8_t body[sizeof(EnterRequestHead) + sizeof(PlayerInfoRecord)] = {};
    EnterRequestHead head{};
    // A nonzero result also proves that GetApp gave an app and that the own record exists. The
    // code below relies on this and uses app without another check.
    if (FillEnterHead(&head) == 0 || head.userId == 0) {
        text = "对象不存在。";
        return false;
    }
    std::memcpy(body, &head, sizeof(head));
    CGameFrameApp* app = GetApp();
    int length = static_cast<int>(sizeof(EnterRequestHead));
    if (app->TestRoomOption40()) {
        PlayerInfoRecord info{};
        FillPlayerBlock(&info);
        std::memcpy(body + sizeof(head), &info, sizeof(info));
        length = static_cast<int>(sizeof(body));
    }
    Reply r;
    if (!Ask(*this, text, kReqEnterGame, body, length, r))
        return false;
    switch (r.code) {
    case kReplyEntered:
        // In each success case the enter result and the block copy come before the app's handler,
        // so the handler finds both already updated.
        app->SetEnterResult(0);
        CopyReplyToGameBlock(r.data, r.length);
        app->OnEnterReply210200(r.data, r.length);
        return true;
    case kReplyEnteredDuringGame:
        // The result is 1 only for a seated player who enters a running game; an onlooker in the
        // same case gets 0, like an ordinary entry.
        app->SetEnterResult(app->IsLookOn() ? 0 : 1);
        // Here a failed copy stops the entry, because CopyEnterReplyToTableStatus may refuse a
        // malformed player list. The other two success cases go on whatever their copier returns.
        if (!CopyEnterReplyToTableStatus(r.data, r.length)) {
            text = "进入游戏失败，请重新开始。";
            return false;
        }
        app->OnEnterReply210210(r.data, r.length);
        return true;
    case kReplyEnteredDuringGameAlt:
        app->SetEnterResult(0);
        CopyReplyToTableStatus(r.data, r.length);
        app->OnEnterReply210220(r.data, r.length);
        return true;
    case kReplyResultPending:
        text = "进入游戏失败，请等待本局结果提交。";
        return false;
    default:
        return false;
    }
}

namespace {
// Shared by both carry checks, which differ only in request id and in the conditions tested
// beforehand. True means only kResultDone; for too little or too much silver the app shows the
// prompt itself and text is not set here.
bool SilverCarry(CGameConnection& c, std::string& text, int32_t id)
{
    uint8_t body[32] = {};
    CGameFrameApp* app = c.GetApp();
    text.clear();
    FrameRequestHead h{};
    if (app) {
        h.userId = app->GetMyUserId();
        h.roomId = app->GetRoomId();
        h.tableNo = app->GetTableNo();
        h.chair = app->GetMyChair();
    }
    std::memcpy(body, &h, sizeof(h));
    CGameConnection::Reply r;
    if (!Ask(c, text, id, body, sizeof(body), r) || !app)
        return false;
    switch (r.code) {
    case kResultDone:
        // The idle kick timer stops only once the server has accepted the silver; after a refusal
        // it keeps its state.
        if (CMainGameBase* main = app->GetMainGame())
            main->StopIdleKickTimer();
        return true;
    case kReplyTooLittleSilver:
        app->PromptTooLittleSilver(r.data, r.length);
        return false;
    case kReplyTooMuchSilver:
        app->PromptTooMuchSilver(r.data, r.length);
        return false;
    default:
        return false;
    }
}
}  // namespace

bool CGameConnection::CheckSilverCarryForStart(std::string& text)
{
    return SilverCarry(*this, text, kReqCheckSilverCarryForStart);
}

bool CGameConnection::CheckSilverCarry(std::string& text)
{
    CGameFrameApp* app = GetApp();
    // Both room options must hold and the user must be seated, otherwise nothing is sent. False
    // can therefore mean "not checked" as well as "refused", and in this early return text is left
    // as it was.
    if (!app || app->IsLookOn() || !app->TestRoomOption02() || !app->TestRoomOption80())
        return false;
    return SilverCarry(*this, text, kReqCheckSilverCarry);
}

bool CGameConnection::ClaimSilverReward(std::string& text, int amount)
{
    // Only negative amounts are stopped here; 0 is sent and left to the server.
    if (amount < 0)
        return false;
    CGameFrameApp* app = GetApp();
    uint8_t body[192] = {};
    const FrameRequestHead h = OwnHead();
    PutWord(body, 0, h.userId);
    // The game id sits between the user and the room and moves the later words up by four, so this
    // body is written word by word instead of with FillHead. The machine id fills bytes 28 to 59.
    PutWord(body, 4, app ? app->GetGameId() : 0);
    PutWord(body, 8, h.roomId);
    PutWord(body, 12, h.tableNo);
    PutWord(body, 16, h.chair);
    PutWord(body, 20, amount);
    FillMachineId(reinterpret_cast<char*>(body + 28));
    Reply r;
    if (!Ask(*this, text, kReqClaimSilverReward, body, sizeof(body), r))
        return false;
    switch (r.code) {
    case kResultDone:
        return true;
    case kReplyRewardFailed:
        text = "请求处理失败。";
        break;
    case kReplySilverAboveRoom:
        text = Format("高于房间最高银子限制【%d两】。", ReplyWord(r, kReqClaimSilverReward));
        break;
    case kReplyNoSilverHere:
        text = Format("系统禁止在【%s】里存放银子。", app ? app->GetGameName().c_str() : "");
        break;
    default:
        // Leaves text alone for a code missing from the service table, so the caller may find what
        // SendRequest put there, or its own earlier text.
        GetServiceResultText(text, r.code);
        break;
    }
    return false;
}

bool CGameConnection::RequestLeave(std::string& text, int userId, int chair)
{
    // The result is the reverse of what most requests here return: true means that the server
    // holds the player back, with the reason in text. False covers every other code and also a
    // request that failed, so a caller cannot tell those two apart.
    text.clear();
    uint8_t body[96] = {};
    const FrameRequestHead h = OwnHead();
    PutWord(body, 0, userId);
    PutWord(body, 4, h.roomId);
    PutWord(body, 8, h.tableNo);
    PutWord(body, 12, chair);
    // Marks a leave made for somebody else. If user 500 in chair 2 asks for user 700 in chair 0,
    // words 0 and 12 hold 700 and 0, this one is 1, and words 24 and 28 name the sender with 2 and
    // 500.
    PutWord(body, 16, userId != h.userId ? 1 : 0);
    PutWord(body, 20, h.tableNo);
    PutWord(body, 24, h.chair);
    PutWord(body, 28, h.userId);
    FillMachineId(reinterpret_cast<char*>(body + 32));
    Reply r;
    if (!Ask(*this, text, kReqRequestLeave, body, sizeof(body), r))
        return false;
    switch (r.code) {
    case kReplyLeaveRefused:
        text = "生命不息，战斗不止，请继续游戏。\r\n(如果游戏中有玩家长时间不活动，请您等待2分钟后再退出)";
        return true;
    case kReplyLeaveRandomWait:
        text = Format("系统已经为您分配了随机桌位，\r\n\r\n必须再等 %d 秒钟才能离开。",
                      ReplyWord(r, kReqRequestLeave));
        return true;
    case kReplyResultPending:
        text = "离开游戏失败，请等待本局结果提交。";
        return true;
    default:
        return false;
    }
}

bool CGameConnection::ChangeTable(std::string& text)
{
    CGameFrameApp* app = GetApp();
    if (!app || app->IsLookOn())
        return false;
    uint8_t body[32] = {};
    FillHead(body);
    Reply r;
    if (!Ask(*this, text, kReqChangeTable, body, sizeof(body), r))
        return false;
    if (r.code == kResultDone)
        return true;
    if (r.code == kReplyChangeTableRefused) {
        // The same line goes to the caller and into the chat window. Any other failing code adds
        // no chat line.
        text = " <z=qz系统通知> <c=255>您的换桌操作过于频繁，请稍等片刻!\r\n";
        app->AddChatText(text.c_str());
    }
    return false;
}

// ---- requests that only send -----------------------------------------------------------------
bool CGameConnection::SendReady()
{
    uint8_t body[32] = {};
    FillHead(body);
    return Post(kReqReady, body, sizeof(body));
}

bool CGameConnection::SendMatchRoundAck()
{
    uint8_t body[32] = {};
    FillHead(body);
    return Post(kReqMatchRoundAck, body, sizeof(body));
}

bool CGameConnection::SendLeave(int userId, int chair)
{
    // Same layout as the body in RequestLeave, so change the two together. This one goes through
    // Post, and no refusal can come back to the caller.
    uint8_t body[96] = {};
    const FrameRequestHead h = OwnHead();
    PutWord(body, 0, userId);
    PutWord(body, 4, h.roomId);
    PutWord(body, 8, h.tableNo);
    PutWord(body, 12, chair);
    PutWord(body, 16, userId != h.userId ? 1 : 0);
    PutWord(body, 20, h.tableNo);
    PutWord(body, 24, h.chair);
    PutWord(body, 28, h.userId);
    FillMachineId(reinterpret_cast<char*>(body + 32));
    return Post(kReqLeave, body, sizeof(body));
}

namespace {
// With the text at offset 48, the last byte it can use is 108, so at least 19 zero bytes always
// follow it in the 128-byte body.
constexpr int kChatTextMax = 61;
// At offset 20 this ends exactly at byte 84, the size of the body in RequestQuit, so neither
// number can change alone.
constexpr int kQuitReasonField = 64;
}  // namespace

bool CGameConnection::SendChat(const char* chat)
{
    uint8_t body[128] = {};
    FillHead(body);
    FillMachineId(reinterpret_cast<char*>(body + 16));
    PutText(body, 48, chat, kChatTextMax);
    return Post(kReqChat, body, sizeof(body));
}

bool CGameConnection::SendChatText(const char* chat)
{
    // Laid out exactly as in SendChat; only the request id tells the server which of the two it
    // is.
    uint8_t body[128] = {};
    FillHead(body);
    FillMachineId(reinterpret_cast<char*>(body + 16));
    PutText(body, 48, chat, kChatTextMax);
    return Post(kReqChatText, body, sizeof(body));
}

bool CGameConnection::CallPlayer(int userId, int chair)
{
    uint8_t body[40] = {};
    FillHead(body);
    PutWord(body, 16, userId);
    PutWord(body, 20, chair);
    return Post(kReqCallPlayer, body, sizeof(body));
}

bool CGameConnection::SendTableValue(int value)
{
    uint8_t body[36] = {};
    FillHead(body);
    PutWord(body, 16, value);
    return Post(kReqTableValue, body, sizeof(body));
}

bool CGameConnection::SendKeepAlive()
{
    uint32_t average = 0;
    uint32_t longest = 0;
    // Guards the division when no request was counted, in which case both figures go out as 0.
    // Four requests that took 1000 ms together give an average of 250. Each figure is capped on
    // its own.
    if (stats_.count != 0) {
        average = std::min(stats_.totalMs / stats_.count, kKeepAliveCapMs);
        longest = std::min(stats_.longestMs, kKeepAliveCapMs);
    }
    // The counters restart before the send, so they must be read above this line. They also
    // restart when the send fails, and that period is then not reported again.
    stats_ = RequestStatistics{};
    uint8_t body[16] = {};
    PutWord(body, 0, OwnHead().userId);
    PutWord(body, 4, static_cast<int32_t>(average));
    PutWord(body, 8, static_cast<int32_t>(longest));
    return Post(kReqKeepAlive, body, sizeof(body));
}

bool CGameConnection::SendMatchCheckIn()
{
    CGameFrameApp* app = GetApp();
    uint8_t body[32] = {};
    PutWord(body, 0, OwnHead().userId);
    PutWord(body, 4, app ? app->GetMatchNumber() : 0);
    PutWord(body, 8, app ? app->GetRoomId() : 0);
    PutWord(body, 12, app ? app->GetMatchWordB() : 0);
    return Post(kReqMatchCheckIn, body, sizeof(body));
}

bool CGameConnection::ReportFailedNotification(int32_t notificationId, const void* /*body*/, int length)
{
    CGameFrameApp* app = GetApp();
    uint8_t body[128] = {};
    const FrameRequestHead h = OwnHead();
    PutWord(body, 0, h.userId);
    PutWord(body, 4, h.roomId);
    PutWord(body, 8, h.tableNo);
    PutWord(body, 12, h.tableNo);
    PutWord(body, 16, app ? app->IsLookOn() : 0);
    PutWord(body, 20, notificationId);
    // Only the id and the length of the notification are reported; its bytes are not sent, which
    // is why the body parameter has no name.
    PutWord(body, 28, length);
    PutWord(body, 32, static_cast<int32_t>(host::GetTickCount()));
    // Without an app or a sink, the words at 36 to 48 stay zero and the report is still sent.
    if (CGameNotifySink* sink = app ? app->GetNotifySink() : nullptr) {
        PutWord(body, 36, sink->GetLastId());
        PutWord(body, 40, sink->GetLastSubId());
        PutWord(body, 44, sink->GetLastLength());
        PutWord(body, 48, static_cast<int32_t>(sink->GetLastTick()));
    }
    return Post(kReqFailedNotification, body, sizeof(body));
}

bool CGameConnection::RequestPlayerInfo(int userId)
{
    uint8_t body[32] = {};
    const FrameRequestHead h = OwnHead();
    // The room comes before the user here, the opposite of the other bodies, so the words are set
    // one by one.
    PutWord(body, 0, h.roomId);
    PutWord(body, 4, h.userId);
    PutWord(body, 8, userId);
    return Post(kReqPlayerInfo, body, sizeof(body));
}

bool CGameConnection::SignUpMatch()
{
    CGameFrameApp* app = GetApp();
    // WithdrawMatch builds the same body, so a change of layout belongs in both.
    uint8_t body[56] = {};
    PutWord(body, 0, OwnHead().userId);
    PutWord(body, 4, app ? app->GetGameId() : 0);
    PutWord(body, 8, OwnHead().roomId);
    return Post(kReqSignUpMatch, body, sizeof(body));
}

bool CGameConnection::WithdrawMatch()
{
    CGameFrameApp* app = GetApp();
    uint8_t body[56] = {};
    PutWord(body, 0, OwnHead().userId);
    PutWord(body, 4, app ? app->GetGameId() : 0);
    PutWord(body, 8, OwnHead().roomId);
    return Post(kReqWithdrawMatch, body, sizeof(body));
}

bool CGameConnection::RequestQuit(const char* reason)
{
    uint8_t body[84] = {};
    FillHead(body);
    PutText(body, 20, reason, kQuitReasonField);
    return Post(kReqQuit, body, sizeof(body));
}

bool CGameConnection::AnswerQuit(int requesterId, int agree)
{
    uint8_t body[40] = {};
    FillHead(body);
    PutWord(body, 16, requesterId);
    PutWord(body, 20, agree);
    return Post(kReqAnswerQuit, body, sizeof(body));
}

bool CGameConnection::SetLookOnPermission(int onlookerId, int allow)
{
    uint8_t body[40] = {};
    FillHead(body);
    PutWord(body, 16, onlookerId);
    PutWord(body, 20, allow);
    return Post(kReqLookOnPermission, body, sizeof(body));
}

namespace {
// From offset 28 the field ends at 60, where the machine id begins in the lottery bodies. Callers
// pass one byte less as the limit, so a name of 31 bytes still has a zero after it.
constexpr int kNicknameField = 32;
}  // namespace

bool CGameConnection::SendLotteryRequest()
{
    uint8_t body[428] = {};
    FillHead(body);
    PutText(body, 28, OwnNickname(GetApp()).c_str(), kNicknameField - 1);
    FillMachineId(reinterpret_cast<char*>(body + 60));
    // The outcome of Post is dropped: true says only that the request was attempted, and a caller
    // cannot learn of a failed send from it.
    Post(kReqLottery, body, sizeof(body));
    return true;
}

bool CGameConnection::SendLotteryRequestEx()
{
    uint8_t body[428] = {};
    FillHead(body);
    PutText(body, 28, OwnNickname(GetApp()).c_str(), kNicknameField - 1);
    FillMachineId(reinterpret_cast<char*>(body + 60));
    Post(kReqLotteryEx, body, sizeof(body));
    return true;
}

bool CGameConnection::ClaimTaskAward(int value)
{
    uint8_t body[380] = {};
    FillHead(body);
    PutText(body, 16, OwnNickname(GetApp()).c_str(), kNicknameField - 1);
    PutWord(body, 52, value);
    return Post(kReqTaskAward, body, sizeof(body));
}

// ---- fillers -----------------------------------------------------------------------------------
int CGameConnection::FillPlayerBlock(PlayerInfoRecord* out)
{
    CGameFrameApp* app = GetApp();
    // Returns 0 without touching out when there is no app, no own record or no destination, so
    // callers must test the result or start from a zeroed block. The two head fillers below follow
    // the same rule.
    GamePlayerRecord* p = app ? app->FindPlayer(app->GetMyUserId()) : nullptr;
    if (!p || !out)
        return 0;
    std::memset(out, 0, sizeof(*out));
    app->PackPlayerInfo(out, p);
    return 1;
}

int CGameConnection::FillEnterHead(EnterRequestHead* out)
{
    CGameFrameApp* app = GetApp();
    GamePlayerRecord* p = app ? app->FindPlayer(app->GetMyUserId()) : nullptr;
    if (!p || !out)
        return 0;
    // Clears the whole struct, padding included, because EnterGame sends it as raw bytes.
    std::memset(out, 0, sizeof(*out));
    out->userId = p->userId;
    out->flags = p->flags;
    out->gameId = app->GetGameId();
    out->roomId = app->GetRoomId();
    out->tableNo = app->GetTableNo();
    out->chair = app->GetMyChair();
    FillMachineId(out->machineId);
    out->lookOn = app->IsLookOn();
    // A pointer does not travel; only whether the object exists.
    out->reservedObject = app->GetReservedObject() != nullptr ? 1 : 0;
    out->matchWordB = app->GetMatchWordB();
    return 1;
}

int CGameConnection::FillMatchLoginHead(MatchLoginHead* out)
{
    // Works like FillEnterHead, but adds the match number and matchWordA and has no
    // reservedObject. LoginMatch sends the struct as it stands, so its layout is the wire layout.
    CGameFrameApp* app = GetApp();
    GamePlayerRecord* p = app ? app->FindPlayer(app->GetMyUserId()) : nullptr;
    if (!p || !out)
        return 0;
    std::memset(out, 0, sizeof(*out));
    out->userId = p->userId;
    out->flags = p->flags;
    out->gameId = app->GetGameId();
    out->matchNo = app->GetMatchNumber();
    out->roomId = app->GetRoomId();
    out->tableNo = app->GetTableNo();
    out->chair = app->GetMyChair();
    FillMachineId(out->machineId);
    out->lookOn = app->IsLookOn();
    out->matchWordA = app->GetMatchWordA();
    out->matchWordB = app->GetMatchWordB();
    return 1;
}

// ---- copiers -----------------------------------------------------------------------------------
namespace {
bool CopyInto(void* block, int blockSize, const uint8_t* reply, int length, const char* what)
{
    // An empty reply is a success that changes nothing, even when the block is missing, so this
    // test has to come before the null check. Callers that need data must test the length
    // themselves.
    if (length <= 0 || reply == nullptr)
        return true;
    if (block == nullptr) {
        KvxLog("reply of %d bytes: no %s block", length, what);
        return false;
    }
    if (length > blockSize)
        KvxLog("reply of %d bytes cut to the %s block's %d", length, what, blockSize);
    // Copies the smaller of the two sizes: 300 bytes into a block of 256 copies 256. A reply
    // shorter than the block leaves the block's remaining bytes as they were.
    std::memcpy(block, reply, static_cast<size_t>(std::min(length, blockSize)));
    return true;
}
}  // namespace

bool CGameConnection::CopyReplyToGameBlock(const uint8_t* reply, int length)
{
    CGameFrameApp* app = GetApp();
    return CopyInto(app ? app->GetGameSettingsBlock() : nullptr, kGameSettingsBlockSize, reply, length,
                    "settings");
}

bool CGameConnection::CopyReplyToTableStatus(const uint8_t* reply, int length)
{
    CGameFrameApp* app = GetApp();
    return CopyInto(app ? app->GetTableStatusBlock() : nullptr, kTableStatusBlockSize, reply, length,
                    "table-status");
}

bool CGameConnection::CopyEnterReplyToTableStatus(const uint8_t* reply, int length)
{
    CGameFrameApp* app = GetApp();
    if (!app)
        return false;
    // Only a seated player in a random-seat room gets a reply with a player list in front. In all
    // other cases the status starts at byte 0 and the plain copier is enough.
    if (!app->IsRandomSeatRoom() || app->IsLookOn())
        return CopyReplyToTableStatus(reply, length);
    // The count is read only when the whole head is present; otherwise -1 makes the test below
    // refuse the reply.
    const int64_t n = length >= kEnterReplyHeadSize && reply ? KvxReadInt32(reply + 8) : -1;
    // Offset where the table status starts, after the head and n player records. The 64-bit
    // product cannot overflow for any 32-bit count, so the comparison with length can be relied
    // on.
    const int64_t records = kEnterReplyHeadSize + n * static_cast<int64_t>(sizeof(PlayerInfoRecord));
    if (n < 0 || n > kEnterReplyMaxPlayers || records > length) {
        KvxLog("random-seat enter reply of %d bytes with %lld players refused", length,
               static_cast<long long>(n));
        return false;
    }
    // Must stay after the bounds test, since the app gets the whole reply with its count. That
    // test also keeps the remaining length below from going negative; if the records fill the
    // reply exactly, it is 0 and the status block keeps its old content.
    app->UpdateTablePlayers(reply, length);
    return CopyReplyToTableStatus(reply + records, length - static_cast<int>(records));
}

// ---- safe box and subsidy ------------------------------------------------------------------------
namespace {
void SafeBoxQueryBody(uint8_t* body, CGameFrameApp* app)
{
    // Common start of both safe box queries. The word at 8 stays zero, and each caller puts the
    // machine id at 12.
    PutWord(body, 0, app ? app->GetMyUserId() : 0);
    PutWord(body, 4, app ? app->GetGameId() : 0);
}
}  // namespace

bool CGameConnection::QuerySafeBox(std::string& text, void* destination32)
{
    CGameFrameApp* app = GetApp();
    if (!app || app->IsLookOn())
        return false;
    uint8_t body[76] = {};
    SafeBoxQueryBody(body, app);
    FillMachineId(reinterpret_cast<char*>(body + 12));
    Reply r;
    if (!Ask(*this, text, kReqQuerySafeBox, body, sizeof(body), r))
        return false;
    if (r.code == kResultDone && r.length > 0) {
        // The destination must hold 32 bytes and may be null if only the outcome matters. A
        // shorter reply is filled up with zeros and still counts as success.
        if (destination32)
            ReadReply(&r, kReqQuerySafeBox, 0, destination32, 32);
        return true;
    }
    GetSafeBoxResultText(text, r.code);
    return false;
}

bool CGameConnection::QuerySafeBoxProtection(std::string& text, void* destination24, int& code)
{
    CGameFrameApp* app = GetApp();
    uint8_t body[76] = {};
    SafeBoxQueryBody(body, app);
    FillMachineId(reinterpret_cast<char*>(body + 12));
    Reply r;
    const bool sent = Ask(*this, text, kReqQuerySafeBoxProtection, body, sizeof(body), r);
    // Set before the send is tested, so the caller gets the code after a failure too.
    code = r.code;
    if (!sent)
        return false;
    // A success too short to carry the number is no success: there is nothing to answer.
    if (r.code == kResultDone && r.length >= 8) {
        if (destination24)
            ReadReply(&r, kReqQuerySafeBoxProtection, 0, destination24, 24);
        return true;
    }
    GetSafeBoxResultText(text, r.code);
    return false;
}

bool CGameConnection::SafeBoxTransfer(std::string& text, int32_t requestId, int& amount, int32_t digest,
                                      int& code)
{
    CGameFrameApp* app = GetApp();
    // This early return leaves text, amount and code untouched, so callers should set them
    // beforehand if they read them after a false result.
    if (!app || !app->CanQuickDeposit())
        return false;
    uint8_t body[112] = {};
    const FrameRequestHead h = OwnHead();
    PutWord(body, 0, h.userId);
    PutWord(body, 4, app->GetGameId());
    PutWord(body, 8, h.roomId);
    PutWord(body, 12, h.tableNo);
    PutWord(body, 16, h.chair);
    PutWord(body, 20, amount);
    // The keypad's digest as a word; +28..+47 stay zero.
    PutWord(body, 24, digest);
    FillMachineId(reinterpret_cast<char*>(body + 48));
    GamePlayerRecord* seat = app->GetSeatRecord(h.chair);
    // The silver the player's own seat shows on this side, or 0 without a seat record.
    PutWord(body, 80, seat ? seat->silver : 0);
    // Direction of the transfer: 2 takes silver out of the box into the game, 1 puts it into the
    // box.
    PutWord(body, 84, requestId == kReqTransferFromSafeBox ? 2 : 1);
    Reply r;
    const bool sent = Ask(*this, text, requestId, body, sizeof(body), r);
    code = r.code;
    if (!sent)
        return false;
    const std::string game = app->GetGameName();
    // Some codes make sense in one direction only. When such a code arrives for the other
    // direction, its case breaks out of the switch and gets the general text at the end, while a
    // case that set its own text returns at once.
    const bool into = requestId == kReqTransferFromSafeBox;
    switch (r.code) {
    case kResultDone:
        if (into)
            text = "银子已经成功划入您指定的游戏。";
        return true;
    case kReplyBadProtection:
        if (!into)
            break;
        text = "保护密码计算结果错误。";
        return false;
    case kReplySafeBoxShort:
        text = into ? "您的保险箱里的银子不够。" : "您的划帐数额超过现在拥有的金额。";
        return false;
    case kReplyProtectionLockedOut:
        if (!into)
            break;
        text = "由于您连续的保护密码计算结果错误,系统禁止您在这段时间内取银子。";
        return false;
    case kReplyNoSilverHere:
        text = Format("系统禁止在【%s】里存放银子。", game.c_str());
        return false;
    case kReplyDailyLimit: {
        if (!into)
            break;
        // Both words are widened to 64 bits, so the subtraction cannot overflow. With 7500 moved
        // and a limit of 10000 the text offers 2500; with 10000 moved the rest is 0 and the "limit
        // reached" text is used.
        const int64_t moved = ReplyWord(r, requestId, 0);
        const int64_t limit = ReplyWord(r, requestId, 4);
        const int64_t rest = limit - moved;
        if (rest < 1)
            text = Format("系统限定每日划入【%s】不能超过%" PRId64 "两，\r\n今天您已经超限，到明天才能划银。",
                          game.c_str(), limit);
        else
            text =
                Format("系统限定每日划入【%s】不能超过%" PRId64 "两，\r\n今天您最多还可以划入%" PRId64 "两。",
                       game.c_str(), limit, rest);
        return false;
    }
    case kReplyMonthlyLimit: {
        if (!into)
            break;
        const int64_t moved = ReplyWord64(r, requestId, 0);
        const int64_t limit = ReplyWord64(r, requestId, 8);
        // The monthly totals are 64-bit already and cannot be widened, so Difference holds the
        // result at the limits instead of overflowing.
        const int64_t rest = Difference(limit, moved);
        if (rest <= 0)
            text = Format("系统限定每月划入游戏不能超过%" PRId64 "两，\r\n本月您已经超限，到下个月才能划银。",
                          limit);
        else
            text = Format("系统限定每月划入游戏总额不能超过%" PRId64 "两，\r\n本月您最多还可以划入%" PRId64
                          "两。",
                          limit, rest);
        return false;
    }
    case kReplyGiftGames:
        if (into)
            break;
        text = Format("很抱歉，由于您在初次进入游戏房间时获赠了银两，\r\n请您至少玩 %d 局才能转出。",
                      ReplyWord(r, requestId));
        return false;
    case kReplyGiftMinutes:
        if (into)
            break;
        text = Format("很抱歉，由于您在初次进入游戏房间时获赠了银两，\r\n请您至少玩 %d 分钟才能转出。",
                      ReplyWord(r, requestId));
        return false;
    case kReplyGiftKeepSilver: {
        if (into)
            break;
        // The first word less the second is what may leave the game, and the second is what must
        // stay. With 5000 and 2000 the text offers 3000.
        const int64_t a = ReplyWord(r, requestId, 0);
        const int64_t b = ReplyWord(r, requestId, 4);
        const int32_t allowed = Clamp32(a - b);
        text = Format("很抱歉，由于您在初次进入游戏房间时获赠了银两,系统只允许你转出%d两。(至少保留%d两)",
                      allowed, static_cast<int>(b));
        // The only place where amount is changed: the caller gets back the sum it may transfer and
        // can offer it for a new attempt.
        amount = allowed;
        return false;
    }
    case kReplyTransferWhenReady:
        text = "已经准备的游戏不能划帐。";
        return false;
    case kReplyTransferWhenPlaying:
        text = "正在玩的游戏不能划帐。";
        return false;
    case kReplySilverAboveRoom:
        if (!into)
            break;
        text = Format("高于房间最高银子限制【%d两】。", ReplyWord(r, requestId));
        return false;
    case kReplySilverBelowRoom:
        if (into)
            break;
        text = Format("低于房间最低银子限制【%d两】。", ReplyWord(r, requestId));
        return false;
    default:
        break;
    }
    GetSafeBoxResultText(text, r.code);
    return false;
}

bool CGameConnection::TransferToSafeBox(std::string& text, int& amount, int& code)
{
    // A deposit has no keypad digest, so 0 is sent. Here amount is the caller's own variable and
    // may come back changed when gift silver has to stay in the game.
    return SafeBoxTransfer(text, kReqTransferToSafeBox, amount, 0, code);
}

bool CGameConnection::TransferFromSafeBox(std::string& text, int amount, int digest)
{
    // The code is dropped, and amount is a local copy. Nothing is lost by that, because
    // SafeBoxTransfer changes amount only for deposits.
    int code = 0;
    return SafeBoxTransfer(text, kReqTransferFromSafeBox, amount, digest, code);
}

bool CGameConnection::RequestSubsidyConfig(std::string& text, int value, void* destination124)
{
    uint8_t body[320] = {};
    FillHead(body);
    PutWord(body, 20, value);
    Reply r;
    if (!Ask(*this, text, kReqSubsidyConfig, body, sizeof(body), r))
        return false;
    // Unlike the copiers, this treats an empty success as a failure, so true means that at least
    // one byte came back. Missing bytes up to 124 are zeros in the destination.
    if (r.code != kResultDone || r.length <= 0)
        return false;
    if (destination124)
        ReadReply(&r, kReqSubsidyConfig, 0, destination124, 124);
    return true;
}

bool CGameConnection::Subsidy(std::string& text, int32_t requestId, int bodyLength, int value, int kind,
                              int* result)
{
    // Cleared before any test, so every failing path leaves 0 in the result.
    if (result)
        *result = 0;
    CGameFrameApp* app = GetApp();
    if (!app || app->IsLookOn() || (kind != 0 && kind != 1))
        return false;
    // Sized for the longer request. bodyLength picks how much is sent, 104 or 136, and must never
    // exceed this array.
    uint8_t body[136] = {};
    FillHead(body);
    // At most 35 bytes from offset 16 end at byte 50, so byte 51 stays zero and closes the name
    // before the word at 52.
    PutText(body, 16, OwnNickname(app).c_str(), 35);
    PutWord(body, 52, value);
    PutWord(body, 56, kind);
    if (requestId == kReqClaimSubsidyEx)
        FillMachineId(reinterpret_cast<char*>(body + 72));
    Reply r;
    if (!Ask(*this, text, requestId, body, bodyLength, r))
        return false;
    if (r.code != kResultDone)
        return false;
    // A success without a word gives 0 here and still returns true, so a 0 does not mean failure.
    if (result)
        *result = ReplyWord(r, requestId);
    return true;
}

bool CGameConnection::ClaimSubsidy(std::string& text, int value, int kind, int* result)
{
    return Subsidy(text, kReqClaimSubsidy, 104, value, kind, result);
}

bool CGameConnection::ClaimSubsidyEx(std::string& text, int value, int kind, int* result)
{
    return Subsidy(text, kReqClaimSubsidyEx, 136, value, kind, result);
}

// ---- text tables -------------------------------------------------------------------------------
namespace {
struct CodeText {
    int code;
    const char* text;
};
// A code added here reaches the general service texts at once, but the safe box uses it only if it
// is also listed in kSafeBoxCodes.
constexpr CodeText kServiceTexts[] = {
    {1000, "对象不存在。"},
    {1001, "对象已存在。"},
    {1010, "请求处理失败。"},
    {1011, "无效的参数。"},
    {1020, "密码错误。"},
    {10000, "不支持的请求。"},
    {60017, "该功能暂不支持。"},
    {60019, "非常抱歉，系统正在维护中，请稍候再操作。"},
    {60021, "密码太简单，容易被盗号，请换一个密码。"},
    {60023, "与服务器连接已经断开。"},
    {60027, "请求失败，请您重新登录大厅进行身份验证。"},
    {60035, "没有许可！"},
    {60038, "密码位数不正确。"},
    {60039, "请先登录游戏大厅。"},
    {60040, "对不起，此房间已关闭，请到别的房间。"},
    {60043, "用户名位数不正确。"},
    {60050, "该房间暂时关闭，请换一个房间。"},
    {60060, "身份证号码无效，请准确输入您本人的身份证号码。"},
    {60061, "真实姓名无效，请准确输入您本人的真实姓名。"},
    {60078, "房间未开放。"},
    {60087, "服务器繁忙！"},
    {60101, "帐户已被禁用，请与管理员联系。"},
};
// The safe box words these as the service does, except 60023, which it treats as 60027.
constexpr int kSafeBoxCodes[] = {60017, 60019, 60027, 60038, 60039, 60040, 60050, 60078, 60087, 60101};
}  // namespace

// Returns a pointer to a constant string that needs no freeing, or nullptr for an unknown code,
// which callers must test before assigning it to a std::string.
const char* ServiceResultText(int code)
{
    for (const CodeText& entry : kServiceTexts)
        if (entry.code == code)
            return entry.text;
    return nullptr;
}

void CGameConnection::GetSafeBoxResultText(std::string& text, int code)
{
    // Must come before the search, because 60023 is not in the list and would otherwise end in the
    // general failure text.
    if (code == 60023)
        code = 60027;
    for (int known : kSafeBoxCodes) {
        if (known == code) {
            // Assigned without a null test, so every code in kSafeBoxCodes must also have an entry
            // in kServiceTexts.
            text = ServiceResultText(code);
            return;
        }
    }
    // Any code outside the list ends here, even one the service table knows: 1010 gives this text,
    // not its own. The safe box therefore always replaces text.
    text = "操作失败！";
}

void CGameConnection::GetServiceResultText(std::string& text, int code)
{
    // Unlike the safe box variant, an unknown code leaves text as it was, so callers should not
    // expect a message every time.
    if (const char* known = ServiceResultText(code))
        text = known;
}
