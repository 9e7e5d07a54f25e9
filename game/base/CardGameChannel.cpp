/*
 * Turns the table's actions into request bodies with fixed offsets and sends them over the frame's
 * connection. Requests that need a verdict go through Ask or straight to SendRequest, which waits
 * for the reply; the others are handed to Post and nothing is learned of their fate. Input that
 * fails a check, and a wait that fails, come back as kCardGameNoAnswer where the method returns a
 * code.
 */
#include "game/base/CardGameChannel.h"

#include <cstring>
#include <vector>

#include "frame/core/FrameIds.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameNotifySink.h"
#include "game/base/CardGameIds.h"
#include "host/Clock.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"

namespace {

constexpr int kCardGameTimeout = 5;
constexpr int kAskToViewLength = 32;
constexpr int kTableValuesLength = 40;
constexpr int kPassLength = 56;
constexpr int kReportLength = 128;
constexpr int kCombinationAt = 48;

// Sends and waits (measured); the reply code, or 10100.
int Ask(CCardGameChannel& channel, std::string& text, int32_t id, const void* body, int length)
{
    // SendRequest takes the length by reference, so it works on a copy. The reply's bytes are
    // freed unread, also after a failure; deleting a null pointer does nothing.
    int n = length;
    int code = 0;
    uint8_t* reply = nullptr;
    const bool ok = channel.SendRequest(text, id, n, body, code, reply, 1);
    delete[] reply;
    return ok ? code : kCardGameNoAnswer;
}

}  // namespace

CCardGameChannel::~CCardGameChannel() = default;

bool CCardGameChannel::SendRequest(std::string& text, int32_t requestId, int& length, const void* body,
                                   int& resultCode, uint8_t*& reply, int wantReply)
{
    const bool ok = CGameConnection::SendRequest(text, requestId, length, body, resultCode, reply, wantReply);
    // At or below the floor the frame's result stands. Above it only a wanted reply can fail: a
    // request without one reports true even when the frame said false.
    if (requestId <= kCardGameRequestFloor)
        return ok;
    if (wantReply == 1 && !ok) {
        KvxLog("ProcoessRequest Faild,ReQuestid:%ld,nResponse:%ld", static_cast<long>(requestId),
               static_cast<long>(static_cast<int32_t>(resultCode)));
        return false;
    }
    return true;
}

int CCardGameChannel::GetRequestTimeout(int32_t requestId)
{
    return requestId > kCardGameRequestFloor ? kCardGameTimeout
                                             : CGameConnection::GetRequestTimeout(requestId);
}

bool CCardGameChannel::ReportFailedNotification(int32_t notificationId, const void* body, int length)
{
    CGameFrameApp* app = GetApp();
    uint8_t report[kReportLength] = {};
    const FrameRequestHead h = OwnHead();
    const auto put = [&report](int at, int32_t value) { KvxWriteInt32(report + at, value); };
    put(0, h.userId);
    put(4, h.roomId);
    put(8, h.tableNo);
    put(12, h.tableNo);
    put(16, app ? app->IsLookOn() : 0);
    put(20, notificationId);
    // The word read here fills bytes 8 to 11, hence the minimum length of 12.
    if (notificationId == kNoteGameMessage && body && length >= 12)
        put(24, KvxReadInt32(static_cast<const uint8_t*>(body) + 8));
    put(28, length);
    put(32, static_cast<int32_t>(host::GetTickCount()));
    if (CGameNotifySink* sink = app ? app->GetNotifySink() : nullptr) {
        put(36, sink->GetLastId());
        put(40, sink->GetLastSubId());
        put(44, sink->GetLastLength());
        put(48, static_cast<int32_t>(sink->GetLastTick()));
    }
    // Nothing waits for the report: its callers go on whatever became of it.
    Post(kReqFailedNotification, report, kReportLength);
    return true;
}

bool CCardGameChannel::AskToViewCards()
{
    uint8_t body[kAskToViewLength] = {};
    FillHead(body);
    Post(kReqAskToViewCards, body, kAskToViewLength);
    return true;
}

int CCardGameChannel::ThrowCards(std::string& text, const void* throwRecord)
{
    if (!throwRecord)
        return kCardGameNoAnswer;
    const uint8_t* record = static_cast<const uint8_t*>(throwRecord);
    const int32_t count = KvxReadInt32(record + 60);
    // The count decides how many bytes are sent, so a value above the limit would read past the
    // body.
    if (count < 1 || count > kThrowMaxCards) {
        KvxLog("request %d: a throw of %d cards is not sent", kReqThrowCards, count);
        return kCardGameNoAnswer;
    }
    uint8_t body[kThrowRecordSize] = {};
    FillHead(body);
    CGameFrameApp* app = GetApp();
    const int chairs = app && app->GetChairCount() > 0 ? app->GetChairCount() : kCardGameSeats;
    const int chair = OwnHead().chair;
    // The seat before the own one, wrapped round: with four chairs, 0 gives 3 and 2 gives 1. The
    // second addition and remainder keep a negative chair in range: -5 gives -2, then 2.
    KvxWriteInt32(body + 20, ((chair + chairs - 1) % chairs + chairs) % chairs);
    // The bytes before the combination come from this connection, not from the caller's record.
    // The copy reads to the full record size, so the caller must supply a whole record even for
    // one card.
    std::memcpy(body + kCombinationAt, record + kCombinationAt, kThrowRecordSize - kCombinationAt);
    return Ask(*this, text, kReqThrowCards, body, kThrowRecordHead + 4 * count);
}

int CCardGameChannel::Pass(std::string& text, const void* body56)
{
    if (!body56)
        return kCardGameNoAnswer;
    // Sent unchanged, so body56 has to hold 56 readable bytes with its head filled in.
    return Ask(*this, text, kReqPass, body56, kPassLength);
}

int CCardGameChannel::SendTableValues(int value1, int value2)
{
    uint8_t body[kTableValuesLength] = {};
    FillHead(body);
    KvxWriteInt32(body + 16, value1);
    KvxWriteInt32(body + 20, value2);
    std::string text;
    // A refusal and a missing answer both give 0, and the server's text is dropped.
    return Ask(*this, text, kReqTableValues, body, kTableValuesLength) == kCardGameReplyDone ? 1 : 0;
}

namespace {
// The 229510 body: room, own user, the message id, 0, the data length and the data.
bool GameMessageBody(const FrameRequestHead& h, int32_t messageId, int length, const void* data,
                     std::vector<uint8_t>& body)
{
    if (length < 0 || (length > 0 && !data)) {
        KvxLog("request %d: game message %d of %d bytes is not sent", kReqGameMessage, messageId, length);
        return false;
    }
    // The fill with zeros also sets the word at 12, which is not written below.
    body.assign(kGameMessageHead + static_cast<size_t>(length), 0);
    KvxWriteInt32(body.data(), h.roomId);
    KvxWriteInt32(body.data() + 4, h.userId);
    KvxWriteInt32(body.data() + 8, messageId);
    KvxWriteInt32(body.data() + 16, length);
    if (length > 0)
        std::memcpy(body.data() + kGameMessageHead, data, static_cast<size_t>(length));
    return true;
}
}  // namespace

int CCardGameChannel::SendGameMessageRequest(int32_t messageId, int length, const void* data, int measure)
{
    std::vector<uint8_t> body;
    if (!GameMessageBody(OwnHead(), messageId, length, data, body))
        return kCardGameNoAnswer;
    std::string text;
    // With measure 1 the result is the server's code or kCardGameNoAnswer; otherwise
    // kCardGameReplyDone says no more than that the message was posted.
    if (measure == 1)
        return Ask(*this, text, kReqGameMessage, body.data(), static_cast<int>(body.size()));
    Post(kReqGameMessage, body.data(), static_cast<int>(body.size()));
    return kCardGameReplyDone;
}

std::unique_ptr<uint8_t[]> CCardGameChannel::SendGameMessageRequestWithReply(int32_t messageId, int* code,
                                                                             int* length, const void* data)
{
    int ignoredCode = 0;
    int ignoredLength = 0;
    int& outCode = code ? *code : ignoredCode;
    // length works both ways: the size of data on entry, the size of the reply on return. A null
    // length counts as 0, so data is then not sent.
    int& outLength = length ? *length : ignoredLength;
    std::vector<uint8_t> body;
    if (!GameMessageBody(OwnHead(), messageId, outLength, data, body)) {
        outCode = kCardGameNoAnswer;
        outLength = 0;
        return nullptr;
    }
    std::string text;
    int n = static_cast<int>(body.size());
    int resultCode = 0;
    uint8_t* reply = nullptr;
    if (!SendRequest(text, kReqGameMessage, n, body.data(), resultCode, reply, 1)) {
        delete[] reply;
        outCode = kCardGameNoAnswer;
        outLength = 0;
        return nullptr;
    }
    outCode = resultCode;
    // n held the body size going in and holds the reply size after the call. The caller owns the
    // returned buffer.
    outLength = reply ? n : 0;
    return std::unique_ptr<uint8_t[]>(reply);
}
