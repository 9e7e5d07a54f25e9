// CGameFrameApp: what the client sends to the hall, the sign requests and the hall watchdog.
//
// Index: helpers - posts - records - sign requests - signed URLs - watchdog.
#include <cstdio>
#include <cstring>

#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameIds.h"
#include "frame/core/GameFrameApp.h"
#include "host/PumpingWait.h"
#include "host/WaitCursor.h"
#include "host/Window.h"
#include "util/KvxLog.h"

namespace {

// Carries the game's traffic to the hall: posted messages for short notices, WM_COPYDATA records
// for state, page and room requests, and a posted request with a separate reply for signs.
// Whatever goes to start_.hallWindow first passes HallWindowExists, so offline mode sends it
// nothing. For a sign, RequestHallSign waits on an event while OnHallSignReply, reached through
// the wait dialog's copy-data hook on the communication thread, fills in the request; signLock_
// guards the list they share. SignUrl builds on this and asks for a sign only when the URL's host
// is allowed.
constexpr const char* kHallFrameClass = "GameHallFrame";

// Changes only ASCII letters and passes other bytes through, so the result does not depend on the
// locale.
char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares whole strings, so a subdomain does not match its parent domain. UrlHost also uses it to
// accept a scheme in either case.
bool SameHost(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// "name:port" -> "name"; an address in brackets keeps its brackets.
std::string StripPort(const std::string& authority)
{
    const std::size_t colon = authority.rfind(':');
    // A ']' after the last colon means that colon belongs to a bracketed IPv6 address and does not
    // introduce a port.
    if (colon == std::string::npos || authority.find(']', colon) != std::string::npos)
        return authority;
    // Only digits count as a port: "name:80" gives "name", "name:8x" comes back whole, and "name:"
    // just loses its colon.
    for (std::size_t i = colon + 1; i < authority.size(); ++i) {
        if (authority[i] < '0' || authority[i] > '9')
            return authority;
    }
    return authority.substr(0, colon);
}

// The host of an http or https URL; empty for other schemes and for authorities with a user.
std::string UrlHost(const std::string& url)
{
    std::size_t at = 0;
    for (const char* scheme : {"http://", "https://"}) {
        const std::size_t n = std::strlen(scheme);
        if (url.size() >= n && SameHost(url.substr(0, n), scheme)) {
            at = n;
            break;
        }
    }
    if (at == 0)
        return std::string();
    // The backslash ends the authority too, because browsers treat it like a slash in http URLs;
    // what follows it must not be taken for part of the host.
    const std::size_t end = url.find_first_of("/\\?#", at);
    const std::string authority = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (authority.find('@') != std::string::npos)
        return std::string();
    return StripPort(authority);
}

// A host field of the room record (char[64], perhaps unterminated, perhaps with a port).
std::string RoomHost(const std::string& field)
{
    return StripPort(field);
}

}  // namespace

// ---- helpers -----------------------------------------------------------------------------------
bool CGameFrameApp::HallWindowExists() const
{
    return !offlineMode_ && start_.hallWindow != 0 && host::IsWindow(start_.hallWindow);
}

// WM_COPYDATA has to be sent and not posted, since the data must stay valid while the receiver
// reads it. The timeout limits how long an unresponsive hall can hold up the caller. True means
// the message was delivered; the hall's own answer is not examined.
bool CGameFrameApp::SendToHall(int32_t type, host::WPARAM wParam, const void* data, std::size_t size)
{
    if (!HallWindowExists())
        return false;
    host::COPYDATASTRUCT cds;
    cds.dwData = static_cast<host::ULONG_PTR>(type);
    cds.cbData = static_cast<host::DWORD>(size);
    cds.lpData = const_cast<void*>(data);
    host::DWORD_PTR answer = 0;
    if (!host::SendMessageTimeout(start_.hallWindow, host::WM_COPYDATA, wParam,
                                  reinterpret_cast<host::LPARAM>(&cds), host::SMTO_NORMAL, kHallSendTimeoutMs,
                                  &answer)) {
        KvxLog("hall: record of type %d was not taken", type);
        return false;
    }
    return true;
}

// ---- posts -------------------------------------------------------------------------------------
void CGameFrameApp::AnnounceMainWindow(host::HWND mainWindow)
{
    // This comes before the hall check, so the communication thread learns the window even when
    // there is no hall.
    if (commThreadId_ != 0)
        host::PostThreadMessage(commThreadId_, kMsgCommSetRelayWindow, static_cast<host::WPARAM>(mainWindow),
                                0);
    if (!HallWindowExists())
        return;
    // The lParam differs by mode: the user id for a match, the table number otherwise.
    if (IsMatch())
        host::PostMessage(start_.hallWindow, kHallMsgMatchWindow, static_cast<host::WPARAM>(mainWindow),
                          start_.userId);
    else
        host::PostMessage(start_.hallWindow, kHallMsgGameWindow, static_cast<host::WPARAM>(mainWindow),
                          start_.tableNo);
}

host::BOOL CGameFrameApp::PostToHall(host::UINT message, host::LPARAM lParam)
{
    if (!HallWindowExists())
        return host::FALSE;
    const host::HWND main = mainWindow_ ? mainWindow_->GetSafeHwnd() : 0;
    return host::PostMessage(start_.hallWindow, message, static_cast<host::WPARAM>(main), lParam);
}

// Finds the frame by its class on each call, so it depends neither on start_.hallWindow nor on
// offlineMode_.
host::BOOL CGameFrameApp::PostToHallFrame(host::UINT message, host::WPARAM wParam, host::LPARAM lParam)
{
    const host::HWND frame = host::FindWindow(kHallFrameClass, nullptr);
    if (frame == 0)
        return host::FALSE;
    return host::PostMessage(frame, message, wParam, lParam);
}

// ---- records -----------------------------------------------------------------------------------
void CGameFrameApp::NotifyHallOfState(int reason)
{
    if (restartOnExit_ || !HallWindowExists())
        return;
    HallStateInput in;
    in.reason = reason;
    in.userId = start_.userId;
    in.tableNo = GetTableNo();
    in.chair = start_.chair;
    in.requiredMajor = requiredMajor_;
    in.requiredMinor = requiredMinor_;
    in.lookOn = start_.lookOn;
    in.lostWhilePlaying = lostWhilePlaying_;
    in.gameId = start_.gameId;
    in.roomId = start_.roomId;
    const HallStateReport report = BuildHallStateReport(in);
    // The loss flag picks the record type here and also travels inside the report.
    SendToHall(lostWhilePlaying_ ? kHallDataStateLost : kHallDataState, static_cast<host::WPARAM>(reason),
               &report, sizeof(report));
}

int CGameFrameApp::OpenPageInHall(const std::string& url, int value)
{
    if (!HallWindowExists())
        return 0;
    const host::HWND main = mainWindow_ ? mainWindow_->GetSafeHwnd() : 0;
    const HallPageRequest request = BuildHallPageRequest(static_cast<int32_t>(main), start_.userId,
                                                         start_.gameId, start_.roomId, value, url);
    const std::vector<uint8_t> sealed = HallEncipher(&request, sizeof(request));
    return SendToHall(kHallDataPageRequest, static_cast<host::WPARAM>(main), sealed.data(), sealed.size())
               ? 1
               : 0;
}

// Gives 0 without sending for target -1, during a running game, or when the current room is not in
// ladder_.
int CGameFrameApp::SendRoomChange(int targetRoomId)
{
    if (targetRoomId == -1 || IsGameRunning())
        return 0;
    bool found = false;
    for (const RoomLadderEntry& entry : ladder_)
        found = found || entry.roomId == start_.roomId;
    if (!found)
        return 0;
    const HallRoomChange change = BuildHallRoomChange(
        ladderMode_, start_.userId, start_.gameId, start_.roomId, GetTableNo(), start_.chair, targetRoomId);
    const std::vector<uint8_t> sealed = HallEncipher(&change, sizeof(change));
    // The window closes only after the hall took the record. WM_CLOSE is posted, so this call
    // returns before the window starts to close.
    if (SendToHall(kHallDataRoomChange, 0, sealed.data(), sealed.size()) && mainWindow_)
        host::PostMessage(mainWindow_->GetSafeHwnd(), host::WM_CLOSE, 0, 0);
    return 1;
}

int CGameFrameApp::MoveToPreviousRoom(int /*value*/)
{
    return SendRoomChange(FindAdjacentRoom(1));
}

int CGameFrameApp::MoveToNextRoom(int /*value*/)
{
    return SendRoomChange(FindAdjacentRoom(0));
}

// ---- sign requests -----------------------------------------------------------------------------
std::string CGameFrameApp::RequestHallSign()
{
    if (!HallWindowExists())
        return std::string();
    // The hall sends its reply to the wait dialog, so without one the wait below could only time
    // out.
    if (waitDialogWindow_ == 0) {
        KvxLog("hall sign: no wait dialog to receive the reply");
        return std::string();
    }
    SignRequest* request = nullptr;
    int32_t token = 0;
    {
        // The lock is released before the wait. OnHallSignReply needs it too, and holding it would
        // keep the reply out until the time ran out.
        host::CriticalSectionLock lock(signLock_);
        // The list holds pointers, so request stays valid when another call makes the vector grow.
        signRequests_.push_back(std::make_unique<SignRequest>());
        request = signRequests_.back().get();
        request->userId = start_.userId;
        // The token is the index in the list: after two earlier entries the new request gets 2.
        // Removing or reordering entries would send pending replies to the wrong request.
        token = static_cast<int32_t>(signRequests_.size() - 1);
    }
    host::WaitCursor wait;
    bool posted = host::PostMessage(start_.hallWindow, kHallMsgSignRequest,
                                    static_cast<host::WPARAM>(waitDialogWindow_), token) != 0;
    if (posted)
        host::WaitForEventPumping(&request->answered, signWaitMs_);  // notices stay drawn meanwhile
    host::CriticalSectionLock lock(signLock_);
    // The state decides, not the result of the wait, so a reply that lands between the timeout and
    // this lock is still used.
    if (request->state == SignRequest::State::kAnswered)
        return request->signText;
    // From here on OnHallSignReply ignores a late reply to this token.
    request->state = SignRequest::State::kAbandoned;
    KvxLog(posted ? "hall sign: no reply in time" : "hall sign: the request was not posted");
    return std::string();
}

int CGameFrameApp::OnHallSignReply(const void* payload, std::size_t size)
{
    const std::vector<uint8_t> plain = HallDecipher(payload, size);
    HallSignReplyView reply;
    if (plain.empty() || !ParseHallSignReply(plain.data(), size, &reply)) {
        KvxLog("hall sign: a reply of %u bytes refused", static_cast<unsigned>(size));
        return 0;
    }
    host::CriticalSectionLock lock(signLock_);
    // The token comes from the message, so it is checked against the list before it serves as an
    // index.
    if (reply.token < 0 || static_cast<std::size_t>(reply.token) >= signRequests_.size()) {
        KvxLog("hall sign: a reply for unknown request %d ignored", reply.token);
        return 0;
    }
    SignRequest& request = *signRequests_[static_cast<std::size_t>(reply.token)];
    // Only the first reply to a waiting request counts; repeated replies and those after a timeout
    // change nothing.
    if (request.state != SignRequest::State::kWaiting)
        return 0;
    // Another user's sign is not ours to use, but the wait still ends.
    if (reply.userId == request.userId)
        request.signText = reply.signText;
    // Text and state are set before the event and under the lock, so the woken waiter sees both
    // once it gets the lock.
    request.state = SignRequest::State::kAnswered;
    request.answered.Set();
    return 1;
}

host::LRESULT HandleHallSignReply(const host::COPYDATASTRUCT* data)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app || !data || data->dwData != static_cast<host::ULONG_PTR>(kHallDataSignReply))
        return 0;
    return app->OnHallSignReply(data->lpData, data->cbData);
}

host::LRESULT HallSignReplyHook(host::HWND /*dialog*/, host::HWND /*sender*/,
                                const host::COPYDATASTRUCT* data)
{
    return HandleHallSignReply(data);
}

// ---- signed URLs -------------------------------------------------------------------------------
std::string CGameFrameApp::AppendQuery(const std::string& url, const std::string& query)
{
    // Appending "uid=7" to "page?x=1" gives "page?x=1&uid=7", and to "page" gives "page?uid=7".
    if (query.empty())
        return url;
    return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

// The sign goes to whichever server the URL names, so the host must be known. The two hosts of the
// room are tried first; signHostFilter_ is asked only if neither matches, and an unset filter
// means no.
bool CGameFrameApp::MaySignUrl(const std::string& url) const
{
    const std::string host = UrlHost(url);
    if (host.empty())
        return false;
    for (const std::string& allowed : {RoomHost(GetAdvertHost()), RoomHost(GetNoticeHost())}) {
        if (!allowed.empty() && SameHost(host, allowed))
            return true;
    }
    return signHostFilter_ && signHostFilter_(host);
}

// Returns the URL unchanged when no sign is wanted or the host is refused. Otherwise the call can
// block for the hall's reply, up to signWaitMs_, while messages are pumped, so callers must expect
// other handlers to run meanwhile.
std::string CGameFrameApp::SignUrl(const std::string& url, int sign)
{
    if (!sign)
        return url;
    if (!MaySignUrl(url)) {
        KvxLog("hall sign: %s is not signed (host not allowed)", url.c_str());
        return url;
    }
    char query[320];
    std::snprintf(query, sizeof(query), "uid=%d&sign=%s", start_.userId, RequestHallSign().c_str());
    return AppendQuery(url, query);
}

// ---- watchdog ----------------------------------------------------------------------------------
host::BOOL CGameFrameApp::CheckHallWindow()
{
    // Offline play has no hall to lose, so it passes without looking at the window.
    if (offlineMode_ || host::IsWindow(start_.hallWindow))
        return host::TRUE;
    KvxLog("hall window %d is gone: quitting", start_.hallWindow);
    // WM_QUIT goes to the queue of the calling thread, so this check has to run on the thread
    // whose message loop should end.
    host::PostQuitMessage(0);
    return host::FALSE;
}
