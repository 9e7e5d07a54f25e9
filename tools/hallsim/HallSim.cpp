// hallsim: a game hall for the client to talk to. It exports its hall window and a
// "GameHallFrame" window, starts the client with the hall's command line, sends the enter data
// when the client announces its main window, answers sign requests, runs the scenario's script
// and writes everything the client sends as one JSON line each. It ends when the client ends
// (or at the script's exit).
//
// Index: the log - windows - sending to the client - the script - main.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/HallRecords.h"
#include "host/Clock.h"
#include "host/Gbk.h"
#include "host/Paths.h"
#include "host/Process.h"
#include "host/Timer.h"
#include "host/Window.h"
#include "host/WindowBridge.h"
#include "tools/hallsim/Scenario.h"

namespace {

using namespace host;

constexpr const char* kHallClass = "HallSimHall";
constexpr const char* kFrameClass = "GameHallFrame";
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMs = 20;
// Used when a sign command names no delay of its own.
constexpr DWORD kDefaultLateMs = 7000;

// ---- the log -----------------------------------------------------------------------------------
FILE* g_log = nullptr;

std::string JsonString(const std::string& gbk)
{
    const std::string utf8 = GbkToUtf8(gbk);
    std::string out = "\"";
    for (const unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // An escape is six characters and a terminator, so eight bytes are enough.
            char esc[8];
            std::snprintf(esc, sizeof(esc), "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Pairs are "key":value; a value is already JSON.
void LogLine(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string line = "{";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            line += ',';
        line += "\"" + fields[i].first + "\":" + fields[i].second;
    }
    line += "}\n";
    if (g_log) {
        std::fputs(line.c_str(), g_log);
        // Flushed line by line, so that a test reading the file while hallsim runs sees each event
        // at once.
        std::fflush(g_log);
    }
}

std::string Num(long long v)
{
    return std::to_string(v);
}

// ---- state -------------------------------------------------------------------------------------
struct PendingReply {
    // A GetTickCount value; compare it by signed difference, since the counter wraps.
    DWORD dueAt = 0;
    HWND target = 0;
    int32_t token = 0;
};

// State shared by the window procedures, the script and the senders. It is used without a lock, so
// keep all access on the thread that runs main's message loop.
struct Sim {
    hallsim::Scenario scenario;
    HWND hall = 0;
    HWND frame = 0;
    // 0 until the client announces a window; the script's send- steps wait for that.
    HWND mainWindow = 0;
    int clientPid = -1;
    // Set at the first announcement. Later ones still update mainWindow but do not send the enter
    // data again.
    bool enterSent = false;
    std::size_t next = 0;  // the script's next step
    DWORD resumeAt = 0;    // a sleep's end
    // AnswerSign and OnPost act on "late", "wrong-uid" and "bad-token"; any other text gives a
    // normal reply.
    std::string signMode = "ok";
    DWORD lateMs = kDefaultLateMs;
    std::deque<PendingReply> late;
    // Counts send-onlooker steps, to make a different default user id for each.
    int onlookers = 0;
    int exitCode = 0;
};
Sim g_sim;

// ---- sending to the client ---------------------------------------------------------------------
bool SendRecord(HWND target, int32_t type, const std::vector<uint8_t>& payload)
{
    COPYDATASTRUCT cds;
    // dwData carries the record type, which is how the receiver tells one payload from another.
    cds.dwData = static_cast<ULONG_PTR>(type);
    cds.cbData = static_cast<DWORD>(payload.size());
    cds.lpData = const_cast<uint8_t*>(payload.data());
    DWORD_PTR answer = 0;
    // The call waits for the receiver, so payload only has to live until it returns. A zero result
    // covers both failure and timeout. The hall's handle goes along as the sender, whichever
    // window received the request being answered.
    const bool ok =
        SendMessageTimeout(target, WM_COPYDATA, static_cast<WPARAM>(g_sim.hall),
                           reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, kHallSendTimeoutMs, &answer) != 0;
    LogLine({{"event", "\"sent\""},
             {"type", Num(type)},
             {"size", Num(static_cast<long long>(payload.size()))},
             {"target", Num(target)},
             {"ok", ok ? "true" : "false"},
             {"answer", Num(static_cast<long long>(answer))}});
    return ok;
}

// Enciphers the record's bytes exactly as they lie in memory, so T must be a plain record without
// pointers or owning members.
template <typename T>
std::vector<uint8_t> Sealed(const T& record)
{
    return HallEncipher(&record, sizeof(record));
}

// An empty result from BuildEnterData means an unknown kind and nothing is sent. The data goes to
// g_sim.mainWindow, so that must be known by now. False stands for an unknown kind as well as a
// failed send.
bool SendEnter(const std::string& kind)
{
    const std::vector<uint8_t> plain = hallsim::BuildEnterData(g_sim.scenario, kind);
    if (plain.empty()) {
        std::fprintf(stderr, "hallsim: unknown enter data kind %s\n", kind.c_str());
        return false;
    }
    return SendRecord(g_sim.mainWindow, kHallDataEnter, HallEncipher(plain.data(), plain.size()));
}

// Replies to the window that asked, with the fault that signMode calls for. For user 100 and token
// 7 the text is S100T7; "wrong-uid" sends userId 101 and "bad-token" sends token 1007, both with
// the text unchanged. The mode is read now and not when the request came, so a delayed reply
// follows whatever mode the script has set since.
void AnswerSign(HWND target, int32_t token)
{
    HallSignReply reply;
    std::memset(&reply, 0, sizeof(reply));
    reply.userId = g_sim.scenario.userId + (g_sim.signMode == "wrong-uid" ? 1 : 0);
    reply.token = token + (g_sim.signMode == "bad-token" ? 1000 : 0);
    std::snprintf(reply.signText, sizeof(reply.signText), "S%dT%d", g_sim.scenario.userId, token);
    SendRecord(target, kHallDataSignReply, Sealed(reply));
}

// ---- the log of what arrives ---------------------------------------------------------------
void LogStateReport(int32_t type, WPARAM wParam, const uint8_t* data, DWORD size)
{
    std::vector<std::pair<std::string, std::string>> f = {
        {"kind", "\"copydata\""}, {"type", Num(type)}, {"size", Num(size)}, {"wParam", Num(wParam)}};
    // State reports are read as plain bytes, with no deciphering. At any other size only the
    // common fields are logged, which shows the wrong size to the test and keeps the copy within
    // the data.
    if (size == sizeof(HallStateReport)) {
        HallStateReport r;
        std::memcpy(&r, data, sizeof(r));
        // Folds the record's reserved words into one flag, so that a test can check them without
        // listing each.
        bool restZero = true;
        for (const int32_t w : r.zero)
            restZero = restZero && w == 0;
        f.insert(f.end(), {{"reason", Num(r.reason)},
                           {"userId", Num(r.userId)},
                           {"tableNo", Num(r.tableNo)},
                           {"chair", Num(r.chair)},
                           {"requiredMajor", Num(r.requiredMajor)},
                           {"lookOn", Num(r.lookOn)},
                           {"lost", Num(r.lostWhilePlaying)},
                           {"gameId", Num(r.gameId)},
                           {"requiredMinor", Num(r.requiredMinor)},
                           {"roomId", Num(r.roomId)},
                           {"restZero", restZero ? "true" : "false"}});
    }
    LogLine(f);
}

// An empty range counts as zero.
bool AllZero(const uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i])
            return false;
    }
    return true;
}

void LogSealed(int32_t type, WPARAM wParam, const uint8_t* data, DWORD size)
{
    std::vector<std::pair<std::string, std::string>> f = {
        {"kind", "\"copydata\""}, {"type", Num(type)}, {"size", Num(size)}, {"wParam", Num(wParam)}};
    // The size tests below look at the enciphered length, while the copies read from plain. They
    // rely on HallDecipher returning as many bytes as it was given.
    const std::vector<uint8_t> plain = HallDecipher(data, size);
    if (type == kHallDataPageRequest && size == sizeof(HallPageRequest)) {
        HallPageRequest r;
        std::memcpy(&r, plain.data(), sizeof(r));
        // The text may fill the whole field with no terminator, so the length is bounded by the
        // field. urlBytes below counts these GBK bytes and can differ from the length of the
        // logged UTF-8 text.
        const std::string url(r.url, strnlen(r.url, sizeof(r.url)));
        f.insert(f.end(), {{"mainWindow", Num(r.mainWindow)},
                           {"userId", Num(r.userId)},
                           {"gameId", Num(r.gameId)},
                           {"roomId", Num(r.roomId)},
                           {"value", Num(r.value)},
                           {"url", JsonString(url)},
                           {"urlBytes", Num(static_cast<long long>(url.size()))},
                           {"restZero", AllZero(r.zero, sizeof(r.zero)) ? "true" : "false"}});
    } else if (type == kHallDataRoomChange && size == sizeof(HallRoomChange)) {
        HallRoomChange r;
        std::memcpy(&r, plain.data(), sizeof(r));
        f.insert(f.end(), {{"ladderMode", Num(r.ladderMode)},
                           {"userId", Num(r.userId)},
                           {"gameId", Num(r.gameId)},
                           {"roomId", Num(r.roomId)},
                           {"tableNo", Num(r.tableNo)},
                           {"chair", Num(r.chair)},
                           {"target", Num(r.targetRoomId)},
                           {"restZero", AllZero(r.zero, sizeof(r.zero)) ? "true" : "false"}});
    }
    LogLine(f);
}

// Serves both windows, so the log line does not say which one received the record. TRUE is
// returned for unknown types too: they are logged by type and size, without their contents. Only a
// missing structure gives FALSE.
LRESULT OnCopyData(WPARAM wParam, const COPYDATASTRUCT* cds)
{
    if (!cds)
        return FALSE;
    const auto type = static_cast<int32_t>(cds->dwData);
    const auto* data = static_cast<const uint8_t*>(cds->lpData);
    if (type == kHallDataState || type == kHallDataStateLost)
        LogStateReport(type, wParam, data, cds->cbData);
    else if (type == kHallDataPageRequest || type == kHallDataRoomChange)
        LogSealed(type, wParam, data, cds->cbData);
    else
        LogLine({{"kind", "\"copydata\""},
                 {"type", Num(type)},
                 {"size", Num(cds->cbData)},
                 {"wParam", Num(wParam)}});
    return TRUE;
}

// Logs posts to either window, but acts only on those to the hall window. A post to the frame
// window can therefore never trigger the enter data or a sign reply.
void OnPost(const char* window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LogLine({{"kind", "\"post\""},
             {"window", JsonString(window)},
             {"message", Num(message)},
             {"wParam", Num(static_cast<long long>(wParam))},
             {"lParam", Num(static_cast<long long>(lParam))}});
    if (std::strcmp(window, "hall") != 0)
        return;
    if (message == kHallMsgGameWindow || message == kHallMsgMatchWindow) {
        g_sim.mainWindow = static_cast<HWND>(wParam);
        if (!g_sim.enterSent) {
            // Set without looking at the result of the send: a failed one is not repeated, and
            // only a send-enter step can send the data again.
            g_sim.enterSent = true;
            const std::string& kind = g_sim.scenario.enterKind;
            // The scenario's enter setting wins; without one, the mode picks "match" or "good".
            SendEnter(!kind.empty() ? kind : g_sim.scenario.match ? "match" : "good");
        }
    } else if (message == kHallMsgSignRequest) {
        const auto target = static_cast<HWND>(wParam);
        const auto token = static_cast<int32_t>(lParam);
        // The due time is fixed on arrival, so a later sign step that changes lateMs does not move
        // replies already queued.
        if (g_sim.signMode == "late")
            g_sim.late.push_back(PendingReply{GetTickCount() + g_sim.lateMs, target, token});
        else
            AnswerSign(target, token);
    }
}

// ---- the script ----------------------------------------------------------------------------
int32_t ArgInt(const hallsim::Command& c, std::size_t i, int32_t fallback)
{
    // Base 0 lets scripts write 0x10 for 16, but also makes 010 mean 8. The fallback serves only
    // for a missing argument; text that is no number gives 0.
    return i < c.args.size() ? static_cast<int32_t>(std::strtol(c.args[i].c_str(), nullptr, 0)) : fallback;
}

bool NeedsMainWindow(const std::string& name)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    return name.rfind("send-", 0) == 0;
}

// Runs the steps that are due; false once the script asked to end.
bool RunScript()
{
    // Taken once, so every step in this pass sees the same time.
    const DWORD now = GetTickCount();
    // Delayed replies go first and do not depend on the script's progress, so they leave even
    // while it sleeps or waits. The signed difference survives the counter's wrap: with dueAt
    // 0xFFFFFFF0 and now 5 it is 21, so the reply is due. Only the front is tested, so a reply
    // queued later with a shorter delay still waits its turn.
    while (g_sim.late.size() && static_cast<int32_t>(now - g_sim.late.front().dueAt) >= 0) {
        const PendingReply r = g_sim.late.front();
        g_sim.late.pop_front();
        AnswerSign(r.target, r.token);
    }
    auto& commands = g_sim.scenario.commands;
    // Runs as many steps as it can in one tick and stops at the first that must wait. The blocked
    // step is not consumed, so the next tick tests it again.
    while (g_sim.next < commands.size()) {
        if (static_cast<int32_t>(now - g_sim.resumeAt) < 0)
            return true;
        const hallsim::Command& c = commands[g_sim.next];
        // Holds back everything behind this step as well, including an exit.
        if (NeedsMainWindow(c.name) && g_sim.mainWindow == 0)
            return true;
        // ParseScenario accepts wait-file only with exactly one argument, so args[0] exists.
        if (c.name == "wait-file" && !host::FileExists(c.args[0]))
            return true;
        // Advanced before the step runs, so a step is tried once even if its send fails.
        ++g_sim.next;
        LogLine({{"event", "\"step\""}, {"command", JsonString(c.name)}, {"line", Num(c.line)}});
        const hallsim::Scenario& s = g_sim.scenario;
        if (c.name == "sleep") {
            // The check at the top of the loop does the waiting: at now = 1000, "sleep 100" sets
            // 1100, and the passes until then return early.
            g_sim.resumeAt = now + static_cast<DWORD>(ArgInt(c, 0, 0));
        } else if (c.name == "exit") {
            return false;
        } else if (c.name == "sign") {
            // A bare "sign" restores normal replies. The delay is reset too unless given: "sign
            // late" means 7000 ms, "sign late 500" half a second.
            g_sim.signMode = c.args.empty() ? "ok" : c.args[0];
            g_sim.lateMs = static_cast<DWORD>(ArgInt(c, 1, static_cast<int32_t>(kDefaultLateMs)));
        } else if (c.name == "send-enter") {
            SendEnter(c.args.empty() ? "good" : c.args[0]);
        } else if (c.name == "send-onlooker") {
            // Counted even when the step names a user: the steps "send-onlooker", "send-onlooker
            // 42", "send-onlooker" give users 5001, 42 and 5003.
            ++g_sim.onlookers;
            const int32_t uid = ArgInt(c, 0, 5000 + g_sim.onlookers);
            SendRecord(g_sim.mainWindow, kHallDataOnlooker,
                       Sealed(hallsim::MakePlayer(uid, 0, "look", s.tableNo, 1)));
        } else if (c.name == "send-left") {
            HallPlayerLeft left;
            left.tableNo = ArgInt(c, 0, s.tableNo);
            left.chair = ArgInt(c, 1, 0);
            left.userId = ArgInt(c, 2, 0);
            // Names the real hall window unless the script asks for another value.
            left.hallWindow = ArgInt(c, 3, static_cast<int32_t>(g_sim.hall));
            SendRecord(g_sim.mainWindow, kHallDataPlayerLeft, Sealed(left));
        } else if (c.name == "send-show") {
            const int32_t uid = ArgInt(c, 0, s.userId);
            // Three sources, the last match winning: a stranger with chair -1, then a player line
            // with this user id, then the client's own record if the id is the scenario's uid.
            GamePlayerRecord p = hallsim::MakePlayer(uid, -1, "shown", s.tableNo, 0);
            for (const auto& seated : s.players) {
                if (seated.userId == uid)
                    p = hallsim::MakePlayer(uid, seated.chair, seated.nickname, s.tableNo, 0);
            }
            if (uid == s.userId)
                p = hallsim::OwnRecord(s);
            SendRecord(g_sim.mainWindow, kHallDataShowPlayer, Sealed(p));
        } else if (c.name == "send-13") {
            const uint8_t nothing[32] = {};
            SendRecord(g_sim.mainWindow, kHallDataIgnored, HallEncipher(nothing, sizeof(nothing)));
        }
    }
    return true;
}

void Tick()
{
    int code = 0;
    // A timeout of 0 only polls, so the message loop is never held up. This comes before the
    // script, so no step runs once the client is seen to have ended.
    if (g_sim.clientPid > 0 && WaitProcess(g_sim.clientPid, 0, &code) == WAIT_OBJECT_0) {
        // Keeps a later tick from waiting on a process that has already been collected.
        g_sim.clientPid = -1;
        LogLine({{"event", "\"client-exit\""}, {"code", Num(code)}});
        PostQuitMessage(0);
        return;
    }
    if (!RunScript()) {
        LogLine({{"event", "\"exit\""}});
        PostQuitMessage(0);
    }
}

// ---- windows -------------------------------------------------------------------------------
LRESULT HallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COPYDATA:
        return OnCopyData(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_TIMER:
        if (wParam == kTickTimer)
            Tick();
        return 0;
    case WM_CLOSE:
        return 0;  // only the script or the client's end closes the hall
    default:
        // Application messages start at WM_USER; those are taken as the client's posts, and the
        // rest gets default handling.
        if (message >= WM_USER) {
            OnPost("hall", message, wParam, lParam);
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Handles records just as the hall window does, but has no timer, and its posts are only logged.
LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA)
        return OnCopyData(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    if (message == WM_CLOSE)
        return 0;
    if (message >= WM_USER) {
        OnPost("frame", message, wParam, lParam);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Returns 2, which main also uses for a bad scenario; 1 stands for a failure to set up the folder,
// log, windows or client.
int Usage()
{
    std::fprintf(stderr,
                 "usage: hallsim --client PATH [--client-arg ARG]... [--scenario FILE] [--log FILE] "
                 "[--window-dir DIR]\n");
    return 2;
}

}  // namespace

// ---- main ------------------------------------------------------------------------------------
int main(int argc, char** argv)
{
    std::string client;
    std::vector<std::string> clientArgs;  // before the hall's line
    std::string scenarioPath;
    std::string logPath;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Every option takes a value, so a last argument standing alone is an error whatever it
        // says.
        if (i + 1 >= argc)
            return Usage();
        if (a == "--client")
            client = argv[++i];
        else if (a == "--client-arg")
            clientArgs.push_back(argv[++i]);
        else if (a == "--scenario")
            scenarioPath = argv[++i];
        else if (a == "--log")
            logPath = argv[++i];
        else if (a == "--window-dir")
            folder = argv[++i];
        else
            return Usage();
    }
    if (client.empty())
        return Usage();
    std::string why;
    // Without --scenario the defaults of Scenario apply and the script is empty.
    if (!scenarioPath.empty() && !hallsim::LoadScenario(scenarioPath, &g_sim.scenario, &why)) {
        std::fprintf(stderr, "hallsim: %s\n", why.c_str());
        return 2;
    }
    // Must come before the check and before any window is created, as both use the folder.
    if (!folder.empty())
        SetWindowFolder(folder);
    if (!CheckWindowFolder(GetWindowFolder(), &why)) {
        std::fprintf(stderr, "hallsim: window folder %s refused: %s\n", GetWindowFolder().c_str(),
                     why.c_str());
        return 1;
    }
    g_log = logPath.empty() ? stdout : std::fopen(logPath.c_str(), "w");
    if (!g_log) {
        std::fprintf(stderr, "hallsim: cannot write %s\n", logPath.c_str());
        return 1;
    }

    WNDCLASS hallClass;
    hallClass.lpszClassName = kHallClass;
    hallClass.lpfnWndProc = HallProc;
    RegisterClass(hallClass);
    WNDCLASS frameClass;
    frameClass.lpszClassName = kFrameClass;
    frameClass.lpfnWndProc = FrameProc;
    RegisterClass(frameClass);
    // Both windows must exist before the client starts: the hall's handle goes into the command
    // line, and the client may look for the frame window at once.
    g_sim.hall = CreateWindowEx(WS_EX_EXPORTED, kHallClass, "hall", 0, 0, 0, 10, 10, 0);
    g_sim.frame =
        CreateWindowEx(WS_EX_EXPORTED | WS_EX_EXPORTCLASS, kFrameClass, "hall frame", 0, 0, 0, 10, 10, 0);
    if (g_sim.hall == 0 || g_sim.frame == 0) {
        std::fprintf(stderr, "hallsim: cannot export the hall's windows in %s\n", GetWindowFolder().c_str());
        return 1;
    }

    const std::string line = hallsim::BuildCommandLine(g_sim.scenario, static_cast<int32_t>(g_sim.hall));
    LogLine({{"event", "\"start\""},
             {"hall", Num(g_sim.hall)},
             {"frame", Num(g_sim.frame)},
             {"line", JsonString(line)},
             {"folder", JsonString(GetWindowFolder())}});
    ProcessOptions options;
    options.detached = false;
    // The whole hall line is one argument, placed after those from --client-arg.
    clientArgs.push_back(line);
    g_sim.clientPid = StartProcess(client, clientArgs, options);
    if (g_sim.clientPid <= 0) {
        LogLine({{"event", "\"client-failed\""}, {"client", JsonString(client)}});
        std::fprintf(stderr, "hallsim: cannot start %s\n", client.c_str());
        DestroyWindow(g_sim.frame);
        DestroyWindow(g_sim.hall);
        return 1;
    }
    // Started only after the client, so no script step runs before there is a process to watch.
    SetTimer(g_sim.hall, kTickTimer, kTickMs, nullptr);

    MSG msg;
    // GetMessage gives 0 for the quit message that Tick posts and -1 on an error; both end the
    // loop.
    while (GetMessage(&msg, 0, 0, 0) > 0)
        DispatchMessage(&msg);
    KillTimer(g_sim.hall, kTickTimer);
    DestroyWindow(g_sim.frame);
    DestroyWindow(g_sim.hall);
    if (g_log != stdout)
        std::fclose(g_log);
    return g_sim.exitCode;
}
