// The hall link against the real hall simulator: the test binary plays the client (its
// application and an exported main window), hallsim runs as its own process with a stand-in
// client and logs what it receives. Sign replies come to an exported window of a second thread,
// as they come to the communication thread's wait dialog.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameIds.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/HallRecords.h"
#include "frame/core/WebPageCtrl.h"
#include "host/Clock.h"
#include "host/Sync.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "host/WindowBridge.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HallPeer.h"
#include "tests/support/HallSignDialog.h"
#include "tests/support/HallSim.h"
#include "tests/support/RecordingWebView.h"

namespace {

using lmtest::HallSim;
using lmtest::JsonBool;
using lmtest::JsonInt;
using lmtest::JsonText;
using lmtest::WaitDialogThread;

constexpr host::UINT kMarker = lmtest::kHallSimMarker;

// Handles messages of the calling thread (the bridge delivers to it) for ms.
void Pump(int ms)
{
    // The loop compares the signed difference to this deadline, so it survives the tick counter's
    // wrap: with the deadline at 0x10 and the time at 0xFFFFFFF0 the difference is -32 and the
    // loop goes on. Messages are handled at least once, even for 0 ms.
    const host::DWORD until = host::GetTickCount() + static_cast<host::DWORD>(ms);
    do {
        host::MSG msg;
        while (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE))
            host::DispatchMessage(&msg);
        host::Sleep(5);
    } while (static_cast<int32_t>(host::GetTickCount() - until) < 0);
}

// The client's main window: exported, so hallsim can send to it; records what reaches it.
class MainWindow : public CLumetraWnd {
public:
    bool Make() { return Create("main", 0, host::WS_EX_EXPORTED, host::RECT{0, 0, 100, 100}, 0) != 0; }
    // A close is counted but not passed on, so the window and its handle stay valid for the table
    // rows that come after a room change.
    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override
    {
        if (message == host::WM_CLOSE) {
            ++closes;
            return 0;
        }
        // The bytes are copied because the sender's buffer may be used only while the message is
        // being handled. The 1 tells the sender that the record was taken.
        if (message == host::WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const host::COPYDATASTRUCT*>(lParam);
            types.push_back(static_cast<int>(cds->dwData));
            const auto* b = static_cast<const uint8_t*>(cds->lpData);
            payloads.emplace_back(b, b + cds->cbData);
            return 1;
        }
        return host::Window::WindowProc(message, wParam, lParam);
    }
    int closes = 0;
    // types[i] and payloads[i] belong to the same message; both grow together in WindowProc.
    std::vector<int> types;
    std::vector<std::vector<uint8_t>> payloads;
};

// One setting or step to a line. Tests append their own steps to this text, so it has to end with
// a line break. The ids are the ones StartApp gives the application; change them in both places.
const char* const kScenario =
    "game-id 20\nroom 30\nuid 1001\ntable 3\nchair 2\nadvert-host ad.example\nnotice-host "
    "notice.example:8080\n"
    "player 1000 0 east\nladder 30 0 100\nladder 31 100 500\n";

// Puts the application into the state of a started client without parsing any enter data. The
// simulator must have been started before, because its hall window is copied here; main may be a
// window that was not created, for tests that need no messages in it.
void StartApp(frametest::TestApp& app, const HallSim& sim, MainWindow* main)
{
    HallStartFields& f = app.StartFields();
    f.gameId = 20;
    f.roomId = 30;
    f.hallWindow = sim.hall;
    f.userId = 1001;
    f.tableNo = 3;
    f.chair = 2;
    app.TableRecord().tableNo = 3;
    app.SetMainWindow(main);
    app.SetRequiredVersion(4, 7);
    std::strcpy(app.RoomRecord().advertHost, "ad.example");
    std::strcpy(app.RoomRecord().noticeHost, "notice.example:8080");
    // Only the own room 30 gets an entry. The row that changes to room 31 still succeeds, so the
    // target itself need not be in the ladder.
    RoomLadderEntry entry{};
    entry.roomId = 30;
    app.AddLadderEntry(entry);
}

// The fallback for a missing key is one less than the expected value, so an absent field can't
// pass for a match: for an expected 0 the fallback is -1.
bool HasField(const std::string& line, const std::string& key, long long value)
{
    return JsonInt(line, key, value - 1) == value;
}

// ---- outgoing records ----------------------------------------------------------------------
TEST(HallLinkRecords, OutgoingRecordsAsHallsimLogsThem)
{
    HallSim sim;
    ASSERT_TRUE(sim.Start(kScenario));
    MainWindow main;
    ASSERT_TRUE(main.Make());
    const long long mainHwnd = main.GetSafeHwnd();
    // The scheme and host take 18 bytes, which with 236 letters makes 254. The next character is
    // wider than one byte, and the expected length of 254 shows that no part of it is sent.
    const std::string longUrl = "http://ad.example/" + std::string(236, 'a') + "五十K五十K";  // 254 + 2 + ...

    // One call and its visible effects: the return value, the lines the hall logs and the closes
    // of the main window. setup may be null. An empty sent list means that the hall must receive
    // nothing; fields of a line that are not listed are not compared.
    struct Row {
        const char* name;
        std::function<void(frametest::TestApp&)> setup;
        std::function<long long(frametest::TestApp&)> act;
        long long result;
        // Each sent line: its kind's number (message or type) and the fields it must carry.
        std::vector<std::vector<std::pair<const char*, long long>>> sent;
        int closes;
    };
    const std::vector<Row> rows = {
        {"announce, game",
         nullptr,
         [&](auto& a) {
             a.AnnounceMainWindow(main.GetSafeHwnd());
             return 0;
         },
         0,
         {{{"message", 37125}, {"wParam", mainHwnd}, {"lParam", 3}}},
         0},
        {"announce, match",
         [](auto& a) { a.match = 1; },
         [&](auto& a) {
             // A match uses another message for the same call, and its lParam is the user id 1001
             // where the game's is the table number 3.
             a.AnnounceMainWindow(main.GetSafeHwnd());
             return 0;
         },
         0,
         {{{"message", 37144}, {"wParam", mainHwnd}, {"lParam", 1001}}},
         0},
        {"state report",
         nullptr,
         [&](auto& a) {
             a.NotifyHallOfState(static_cast<int>(mainHwnd));
             return 0;
         },
         0,
         {{{"type", 2},
           {"size", 188},
           {"wParam", mainHwnd},
           {"reason", mainHwnd},
           {"userId", 1001},
           {"tableNo", 3},
           {"chair", 2},
           {"requiredMajor", 4},
           {"lookOn", 0},
           {"lost", 0},
           {"gameId", 20},
           {"requiredMinor", 7},
           {"roomId", 30}}},
         0},
        {"state report after a failed start",
         nullptr,
         [](auto& a) {
             // With a state of 0 the sender in wParam is 0 too, although the main window exists
             // and its handle was just reported in the row before.
             a.NotifyHallOfState(0);
             return 0;
         },
         0,
         {{{"type", 2}, {"wParam", 0}, {"reason", 0}}},
         0},
        {"state report, lost while playing",
         [](auto& a) { a.SetLostWhilePlaying(1); },
         [](auto& a) {
             // The lost flag changes the record's type from 2 to 5; the size stays 188 and the
             // state still travels in reason.
             a.NotifyHallOfState(9);
             return 0;
         },
         0,
         {{{"type", 5}, {"size", 188}, {"reason", 9}, {"lost", 1}}},
         0},
        // (The flag is cleared again, or the application's end would start this program anew.)
        {"state report, restarting",
         [](auto& a) { a.SetRestartOnExit(1); },
         [](auto& a) {
             a.NotifyHallOfState(9);
             a.SetRestartOnExit(0);
             return 0;
         },
         0,
         {},
         0},
        {"state report, offline",
         [](auto& a) { a.SetOfflineMode(1); },
         [](auto& a) {
             a.NotifyHallOfState(9);
             return 0;
         },
         0,
         {},
         0},
        {"state report, no hall",
         [](auto& a) { a.StartFields().hallWindow = 0; },
         [](auto& a) {
             a.NotifyHallOfState(9);
             return 0;
         },
         0,
         {},
         0},
        {"page",
         nullptr,
         [](auto& a) { return a.OpenPageInHall("http://ad.example/pay", 77); },
         1,
         {{{"type", 11},
           {"size", 544},
           {"wParam", mainHwnd},
           {"mainWindow", mainHwnd},
           {"userId", 1001},
           {"gameId", 20},
           {"roomId", 30},
           {"value", 77},
           {"urlBytes", 21}}},
         0},
        {"page, URL cut on a whole character",
         nullptr,
         [&](auto& a) { return a.OpenPageInHall(longUrl, 1); },
         1,
         {{{"type", 11}, {"urlBytes", 254}}},
         0},
        {"page, offline",
         [](auto& a) { a.SetOfflineMode(1); },
         [](auto& a) { return a.OpenPageInHall("http://ad.example/", 1); },
         0,
         {},
         0},
        {"room change",
         nullptr,
         [](auto& a) { return a.SendRoomChange(31); },
         1,
         {{{"type", 15},
           {"size", 160},
           {"wParam", 0},
           {"ladderMode", 0},
           {"userId", 1001},
           {"gameId", 20},
           {"roomId", 30},
           {"tableNo", 3},
           {"chair", 2},
           {"target", 31}}},
         1},
        {"room change while a game runs",
         [](auto& a) { a.SetGameRunning(); },
         [](auto& a) { return a.SendRoomChange(31); },
         0,
         {},
         0},
        {"room change without the room's ladder entry",
         [](auto& a) { a.SetLadderMode(0); },
         [](auto& a) { return a.SendRoomChange(31); },
         0,
         {},
         0},
        {"room change to no room", nullptr, [](auto& a) { return a.SendRoomChange(-1); }, 0, {}, 0},
        {"room change, no hall",
         [](auto& a) { a.StartFields().hallWindow = 0; },
         [](auto& a) { return a.SendRoomChange(31); },
         1,
         {},
         0},
        {"notification word",
         nullptr,
         [](auto& a) { return a.PostToHall(kHallMsgNotification, 55); },
         1,
         {{{"message", 37127}, {"wParam", mainHwnd}, {"lParam", 55}}},
         0},
        {"show player",
         nullptr,
         [](auto& a) { return a.PostToHall(kHallMsgShowPlayer, 1003); },
         1,
         {{{"message", 37128}, {"wParam", mainHwnd}, {"lParam", 1003}}},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new application for every row keeps flags such as offline mode from leaking into the
        // next one. The main window and the simulator are shared, which is why the close counter
        // is reset below.
        frametest::TestApp app;
        StartApp(app, sim, &main);
        if (row.setup)
            row.setup(app);
        main.closes = 0;
        EXPECT_EQ(row.act(app), row.result);
        const std::vector<std::string> sent = sim.SentUntilMarker();
        // The number of lines is checked first, so an unexpected extra record fails a row as
        // surely as a missing one, and the loop below can't index past row.sent.
        ASSERT_EQ(sent.size(), row.sent.size()) << (sent.empty() ? "" : sent[0]);
        for (std::size_t i = 0; i < sent.size(); ++i) {
            for (const auto& [key, value] : row.sent[i])
                EXPECT_TRUE(HasField(sent[i], key, value)) << key << " in " << sent[i];
            // Plain messages carry only their two parameters; the check of the remaining bytes
            // makes sense just for records.
            if (JsonText(sent[i], "kind") == "copydata") {
                EXPECT_TRUE(JsonBool(sent[i], "restZero")) << sent[i];
            }
        }
        // The close is counted only when this thread handles its messages, so they have to be
        // pumped first. Note that a room change without a hall returns 1 but neither sends nor
        // closes, so the result alone does not prove that a record went out.
        Pump(20);
        EXPECT_EQ(main.closes, row.closes);
    }
    // The announce brought the enter data back to the main window.
    EXPECT_FALSE(main.types.empty());
    EXPECT_EQ(main.types.front(), kHallDataEnter);
}

TEST(HallLinkRecords, FindsTheHallFrameAcrossProcesses)
{
    // StartApp is left out on purpose of the check: the frame has to be found by its window class,
    // without a hall window in the start fields.
    frametest::TestApp app;
    HallSim sim;
    ASSERT_TRUE(sim.Start(kScenario));
    EXPECT_EQ(host::FindWindow("GameHallFrame", nullptr), sim.frame);
    EXPECT_TRUE(app.PostToHallFrame(kHallFrameMsgA, 5, 6));
    EXPECT_TRUE(app.PostToHallFrame(kHallFrameMsgB, 7, 8));
    std::vector<std::string> frames;
    // The callback collects as it goes and ends the wait at the second frame line. If fewer
    // arrive, the size check below reports it before frames is indexed.
    sim.WaitFor([&](const std::string& l) {
        if (JsonText(l, "window") == "frame")
            frames.push_back(l);
        return frames.size() == 2;
    });
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(HasField(frames[0], "message", 34543) && HasField(frames[0], "wParam", 5) &&
                HasField(frames[0], "lParam", 6));
    EXPECT_TRUE(HasField(frames[1], "message", 34544) && HasField(frames[1], "wParam", 7) &&
                HasField(frames[1], "lParam", 8));
    // The simulator is stopped while the window folder is still the one it was started with; the
    // folder is switched only afterwards.
    sim.Stop();
    // No hall at all: nothing to post to.
    host::SetWindowFolder(lmtest::TestDataFolder() + "empty-windows");
    EXPECT_EQ(host::FindWindow("GameHallFrame", nullptr), 0);
    EXPECT_EQ(app.PostToHallFrame(kHallFrameMsgA, 5, 6), 0);
    host::SetWindowFolder("");
}

// ---- the hall's end ------------------------------------------------------------------------
TEST(HallLinkWatchdog, HallsimsExitTurnsIsWindowFalseWithinASecond)
{
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "script exit");
        HallSim sim;
        // The script waits 300 ms before it exits, which leaves time for the two checks below that
        // still expect a living hall. The killed run needs no such delay, as the test chooses the
        // moment itself.
        ASSERT_TRUE(sim.Start(killed ? kScenario : std::string(kScenario) + "sleep 300\nexit\n"));
        frametest::TestApp app;
        MainWindow main;
        StartApp(app, sim, &main);
        EXPECT_TRUE(host::IsWindow(sim.hall));
        EXPECT_TRUE(app.CheckHallWindow());
        if (killed)
            sim.Kill();
        else
            ASSERT_NE(sim.WaitFor([](const std::string& l) { return JsonText(l, "event") == "exit"; }), "");
        // Timing starts after the kill or after the logged exit, so the second covers only how
        // long the window takes to be seen as gone, not the script's own delay.
        const host::DWORD since = host::GetTickCount();
        while (host::IsWindow(sim.hall) && host::GetTickCount() - since < 1000)
            host::Sleep(10);
        EXPECT_FALSE(host::IsWindow(sim.hall));
        EXPECT_LT(host::GetTickCount() - since, 1000u);
        // The watchdog quits; in offline mode it never does.
        EXPECT_FALSE(app.CheckHallWindow());
        host::MSG msg;
        // The quit message must be taken out of the queue here, otherwise the later check that
        // offline mode posts nothing would find this one.
        ASSERT_TRUE(host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE));
        EXPECT_EQ(msg.message, host::WM_QUIT);
        // The hall is still gone at this point; only the mode has changed, and that alone makes
        // the check succeed.
        app.SetOfflineMode(1);
        EXPECT_TRUE(app.CheckHallWindow());
        EXPECT_FALSE(host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE));
        // Records to a hall that is gone fail at once, not after 5 s.
        app.SetOfflineMode(0);
        const host::DWORD before = host::GetTickCount();
        EXPECT_EQ(app.OpenPageInHall("http://ad.example/", 1), 0);
        EXPECT_LT(host::GetTickCount() - before, 500u);
    }
}

TEST(HallLinkWatchdog, ARunAfterAKilledOneReclaimsItsFiles)
{
    // The folder and the frame's handle have to outlive the first simulator object, since the
    // second run is started on the same folder and compared with the same handle.
    std::string base;
    host::HWND frame = 0;
    {
        HallSim killed;
        ASSERT_TRUE(killed.Start(kScenario));
        base = killed.Base();
        frame = killed.frame;
        killed.Kill();
        // Waits up to about a second (100 * 10 ms) for the killed process to be gone, so that the
        // next run does not meet it still alive in the folder.
        for (int i = 0; i < 100 && killed.Running(); ++i)
            host::Sleep(10);
    }
    const std::string folder = base + "windows";
    struct stat st;
    // lstat looks at the link itself. stat would follow it and report an error if the link were
    // left without its target, which would hide a link that is still there.
    ASSERT_EQ(::lstat((folder + "/class.GameHallFrame").c_str(), &st), 0) << "the killed run left its link";
    {
        HallSim again;
        ASSERT_TRUE(again.Start(kScenario, base));
        // The second run gets the same handle as the first. A find by class alone could still
        // return an old number, so the post below also has to arrive in the new process.
        EXPECT_EQ(again.frame, frame);
        EXPECT_EQ(host::FindWindow("GameHallFrame", nullptr), again.frame);
        frametest::TestApp app;
        EXPECT_TRUE(app.PostToHallFrame(kHallFrameMsgA, 1, 2));
        EXPECT_NE(again.WaitFor([](const std::string& l) { return JsonText(l, "window") == "frame"; }), "");
        again.Stop();
    }
    // A clean end takes the endpoints and the link with it.
    EXPECT_NE(::lstat((folder + "/class.GameHallFrame").c_str(), &st), 0);
    // The endpoint is named after the handle. Both runs had the same one, so this path covers what
    // the killed run left as well as the second run's own file.
    EXPECT_NE(::lstat((folder + "/" + std::to_string(frame) + ".sock").c_str(), &st), 0);
}

// ---- sign requests -------------------------------------------------------------------------
std::vector<uint8_t> SealedReply(int32_t userId, int32_t token, const char* sign, std::size_t size)
{
    // The buffer is first made big enough for the whole reply, so the copy fits even when a short
    // payload is wanted; the cut to size comes after it.
    std::vector<uint8_t> plain(std::max<std::size_t>(size, sizeof(HallSignReply)), 0);
    HallSignReply reply{};
    reply.userId = userId;
    reply.token = token;
    std::strcpy(reply.signText, sign);
    std::memcpy(plain.data(), &reply, sizeof(reply));
    // A size of 271 loses the tail of the buffer here, while 288 keeps zeros behind the reply.
    plain.resize(size);
    return HallEncipher(plain.data(), plain.size());
}

// Sends a sealed reply and waits up to 2 s for the handler's answer. The send's own result is not
// looked at and the answer starts at 0, so a 0 stands for a reply that was not accepted. The
// payload only has to live until the call returns.
host::LRESULT SendReply(host::HWND to, const std::vector<uint8_t>& payload)
{
    host::COPYDATASTRUCT cds;
    cds.dwData = kHallDataSignReply;
    cds.cbData = static_cast<host::DWORD>(payload.size());
    cds.lpData = const_cast<uint8_t*>(payload.data());
    host::DWORD_PTR answer = 0;
    host::SendMessageTimeout(to, host::WM_COPYDATA, 0, reinterpret_cast<host::LPARAM>(&cds),
                             host::SMTO_NORMAL, 2000, &answer);
    return static_cast<host::LRESULT>(answer);
}

TEST(HallLinkSignTsan, RepliesFromHallsimToTheWaitDialogsThread)
{
    // Accepting a reply and getting a sign from it are two things. With wrong-uid the handler
    // answers 1 and the wait ends early, but the sign is empty. A bad token, or a reply at 700 ms
    // for a wait of 300, is answered with 0 and the wait runs its full time.
    struct Row {
        const char* mode;
        host::DWORD waitMs;
        const char* sign;
        bool endsEarly;           // the reply ends the wait before its time-out
        long long handlerAnswer;  // what the type-14 handler answered hallsim
    };
    const Row rows[] = {
        {"ok", 4000, "S1001T0", true, 1},
        {"wrong-uid", 4000, "", true, 1},
        {"late 700", 300, "", false, 0},
        {"bad-token", 300, "", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        HallSim sim;
        ASSERT_TRUE(sim.Start(std::string(kScenario) + "sign " + row.mode + "\n"));
        // The sign mode is a step of the script, so the request may go out only after that step
        // was logged; before it the simulator might answer in another way.
        ASSERT_NE(sim.WaitFor([](const std::string& l) { return JsonText(l, "event") == "step"; }), "");
        WaitDialogThread dialog;
        ASSERT_TRUE(dialog.Start());
        frametest::TestApp app;
        MainWindow main;
        StartApp(app, sim, &main);
        app.SetWaitDialogWindow(dialog.Window());
        app.SetSignWaitMs(row.waitMs);
        const host::DWORD before = host::GetTickCount();
        // This blocks the test's thread, so the reply has to be received on the dialog's thread;
        // the main thread handles no messages meanwhile.
        EXPECT_EQ(app.RequestHallSign(), row.sign);
        const host::DWORD took = host::GetTickCount() - before;
        // An early end has to come well below the 4000 ms wait. For a full wait 10 ms are allowed
        // off, as the tick counter is not exact to the millisecond.
        if (row.endsEarly)
            EXPECT_LT(took, 2000u);
        else
            EXPECT_GE(took, row.waitMs - 10);
        // The request names the window that the reply should go to, the dialog's and not the main
        // window's, and the token, which is 0 for the first request of a new application.
        const std::string request =
            sim.WaitFor([](const std::string& l) { return JsonInt(l, "message") == kHallMsgSignRequest; });
        EXPECT_TRUE(HasField(request, "wParam", dialog.Window()) && HasField(request, "lParam", 0))
            << request;
        // For the late reply this line appears only after RequestHallSign has returned, so the
        // dialog and the application must still exist while the test waits for it.
        const std::string reply = sim.WaitFor(
            [](const std::string& l) { return JsonText(l, "event") == "sent" && JsonInt(l, "type") == 14; });
        EXPECT_TRUE(HasField(reply, "answer", row.handlerAnswer)) << reply;
    }
}

TEST(HallLinkSignTsan, ShortPayloadsAndUnknownTokensLeaveTheWaitRunning)
{
    HallSim sim;
    // The simulator's own reply would come after 20 s, far beyond the 5 s wait, so the replies
    // that matter here are those of the thread below.
    ASSERT_TRUE(sim.Start(std::string(kScenario) + "sign late 20000\n"));
    ASSERT_NE(sim.WaitFor([](const std::string& l) { return JsonText(l, "event") == "step"; }), "");
    WaitDialogThread dialog;
    ASSERT_TRUE(dialog.Start());
    frametest::TestApp app;
    MainWindow main;
    StartApp(app, sim, &main);
    app.SetWaitDialogWindow(dialog.Window());
    app.SetSignWaitMs(5000);
    // While the UI thread waits, another thread answers in the dialog's place.
    host::LRESULT answers[3] = {-1, -1, -1};
    auto replier = host::StartThread([&]() -> host::DWORD {
        // The pause lets the request begin on the other thread, so that token 0 is being waited
        // for when the replies arrive.
        host::Sleep(100);
        // The three replies differ in one point each: one byte too few, a token nobody waits for,
        // and a valid reply with 16 extra bytes. Only the last ends the wait, which shows that a
        // payload may be longer than needed but not shorter.
        answers[0] = SendReply(dialog.Window(), SealedReply(1001, 0, "SHORT", 271));
        answers[1] = SendReply(dialog.Window(), SealedReply(1001, 7, "OTHER", 272));
        answers[2] = SendReply(dialog.Window(), SealedReply(1001, 0, "GOOD", 288));
        // Once answered, a second reply changes nothing.
        SendReply(dialog.Window(), SealedReply(1001, 0, "AGAIN", 272));
        return 0;
    });
    ASSERT_TRUE(replier);
    EXPECT_EQ(app.RequestHallSign(), "GOOD");
    // The request returns as soon as GOOD is taken, while the thread may still be sending AGAIN.
    // The answers, which it writes through references, are read only after it has ended.
    ASSERT_EQ(replier->Wait(5000), host::WAIT_OBJECT_0);
    EXPECT_EQ(answers[0], 0);
    EXPECT_EQ(answers[1], 0);
    EXPECT_EQ(answers[2], 1);
    // Not the process's window type: the handler leaves it alone.
    host::COPYDATASTRUCT other;
    // Only the type is filled in, so the handler has to decide by it before it looks at the size
    // or the pointer.
    other.dwData = kHallDataIgnored;
    EXPECT_EQ(HandleHallSignReply(&other), 0);
}

TEST(HallLinkSign, SignedUrlsOnlyForAllowedHosts)
{
    HallSim sim;
    ASSERT_TRUE(sim.Start(kScenario));
    WaitDialogThread dialog;
    ASSERT_TRUE(dialog.Start());
    frametest::TestApp app;
    MainWindow main;
    StartApp(app, sim, &main);
    app.SetWaitDialogWindow(dialog.Window());
    // The simulator's sign spells out the user id and the token, so T0, T1 and T2 show which
    // request a URL was signed with.
    EXPECT_EQ(app.SignUrl("http://ad.example/page", 1), "http://ad.example/page?uid=1001&sign=S1001T0");
    EXPECT_EQ(app.SignUrl("https://notice.example/x?a=1", 1),
              "https://notice.example/x?a=1&uid=1001&sign=S1001T1");
    // Exactly one request for each signed URL. Reading the lines here also leaves the next read
    // with only what is sent afterwards.
    EXPECT_EQ(sim.SentUntilMarker().size(), 2u);
    // Not allowed, or not asked for: the URL as it is, and nothing asked of the hall.
    EXPECT_EQ(app.SignUrl("http://evil.example/?a=1", 1), "http://evil.example/?a=1");
    EXPECT_EQ(app.SignUrl("http://ad.example/page", 0), "http://ad.example/page");
    // Unsigned URLs use up no token either: the next signed URL below gets T2, directly after T1.
    EXPECT_TRUE(sim.SentUntilMarker().empty());
    // The web view's allowed domains widen the list.
    app.SetSignHostFilter([](const std::string& host) { return host == "shop.example"; });
    EXPECT_EQ(app.SignUrl("http://shop.example/", 1), "http://shop.example/?uid=1001&sign=S1001T2");
}

TEST(HallLinkSign, HostsThatMayBeSigned)
{
    frametest::TestApp app;
    std::strcpy(app.RoomRecord().advertHost, "ad.example");
    std::strcpy(app.RoomRecord().noticeHost, "notice.example:8080");
    // The host is compared as a whole and without regard to case. A different port is accepted, as
    // :81 shows, and the :8080 in the record does not bind the URL to it. A name that only begins
    // with an allowed host fails, and so does a URL with a user part, a backslash, a port that is
    // no number or a scheme other than http and https.
    const struct {
        const char* url;
        bool signs;
    } cases[] = {
        {"http://ad.example/", true},
        {"https://ad.example", true},
        {"HTTP://AD.Example/x", true},
        {"http://ad.example:81/x", true},
        {"http://notice.example/n.txt", true},
        {"http://ad.example?x=1", true},
        {"http://ad.example#top", true},
        {"http://ad.example.evil.example/", false},
        {"http://ad.example@evil.example/", false},
        {"http://user@ad.example/", false},
        {"http://evil.example\\@ad.example/", false},
        {"http://evil.example\\ad.example/", false},
        {"ftp://ad.example/", false},
        {"javascript:ad.example", false},
        {"//ad.example/", false},
        {"http://ad.example:x/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app.MaySignUrl(c.url), c.signs) << c.url;
    // No host in the room record allows nothing by itself.
    frametest::TestApp bare;
    EXPECT_FALSE(bare.MaySignUrl("http://ad.example/"));
}

TEST(HallLinkSign, AppendQueryPicksTheSeparator)
{
    EXPECT_EQ(CGameFrameApp::AppendQuery("http://a/b", "x=1"), "http://a/b?x=1");
    // A question mark already in the URL makes the separator an ampersand. The empty query below
    // adds nothing, so no lone separator is left at the end.
    EXPECT_EQ(CGameFrameApp::AppendQuery("http://a/b?y=2", "x=1"), "http://a/b?y=2&x=1");
    EXPECT_EQ(CGameFrameApp::AppendQuery("http://a/b", ""), "http://a/b");
}

// ---- what hallsim sends --------------------------------------------------------------------
TEST(HallLinkSim, ScriptedRecordsReachTheMainWindow)
{
    HallSim sim;
    // The steps run in the order written, and the indexes into main.payloads further down depend
    // on it: a step added in between shifts them.
    ASSERT_TRUE(sim.Start(std::string(kScenario) +
                          "send-enter n9\nsend-enter chair8\nsend-enter short\nsend-enter wrong-chair\n"
                          "send-enter wrong-onlooker\nsend-enter match\nsend-onlooker\nsend-left 3 1 1000\n"
                          "send-left 3 1 1000 77\nsend-show 1000\nsend-13\n"));
    MainWindow main;
    ASSERT_TRUE(main.Make());
    frametest::TestApp app;
    StartApp(app, sim, &main);
    // Nothing is sent to the client before it announced its main window.
    Pump(200);
    EXPECT_TRUE(main.types.empty());
    app.AnnounceMainWindow(main.GetSafeHwnd());
    // The first 1 is the valid enter data sent in answer to the announce. Five game variants and
    // the match data follow, also of type 1, then the onlooker, two departures, the shown player
    // and the record of type 13, which makes 12.
    const std::vector<int> expectedTypes = {1, 1, 1, 1, 1, 1, 1, 4, 6, 6, 7, 13};
    // Ends as soon as the expected number has arrived and gives up after 500 rounds of about 10
    // ms, roughly 5 s.
    for (int i = 0; i < 500 && main.types.size() < expectedTypes.size(); ++i)
        Pump(10);
    ASSERT_EQ(main.types, expectedTypes);

    // The enter data kinds, read by the client's own parser.
    const struct {
        const char* kind;
        int accepted;
    } enters[] = {{"good", 1},  {"n9", 0},          {"chair8", 0},
                  {"short", 0}, {"wrong-chair", 0}, {"wrong-onlooker", 0}};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(enters[i].kind);
        const auto& sealed = main.payloads[i];
        const std::vector<uint8_t> plain = HallDecipher(sealed.data(), sealed.size());
        // A fresh reader for each kind keeps an accepted record from hiding a refused one. It
        // needs the start fields, because the own record is checked against them.
        frametest::TestApp reader;
        reader.StartFields() = app.GetStartFields();
        EXPECT_EQ(reader.SetGameEnterData(plain.data(), static_cast<int>(sealed.size())), enters[i].accepted);
        if (enters[i].accepted) {
            EXPECT_EQ(reader.GetTableNo(), 3);
            EXPECT_EQ(reader.GetSeatUserId(2), 1001);
            EXPECT_EQ(reader.GetSeatUserId(0), 1000);
            EXPECT_EQ(reader.GetLadder().size(), 2u);
            EXPECT_EQ(reader.GetAdvertHost(), "ad.example");
        }
    }
    {
        const auto& sealed = main.payloads[6];
        ASSERT_EQ(sealed.size(), kMatchEnterDataSize);
        const std::vector<uint8_t> plain = HallDecipher(sealed.data(), sealed.size());
        // No start fields are copied here: match data is accepted without them, and its single
        // player ends up on seat 0.
        frametest::TestApp reader;
        EXPECT_EQ(reader.SetMatchEnterData(plain.data(), static_cast<int>(sealed.size())), 1);
        EXPECT_EQ(reader.GetSeatUserId(0), 1001);
    }
    EXPECT_EQ(main.payloads[7].size(), sizeof(GamePlayerRecord));
    const std::vector<uint8_t> onlooker = HallDecipher(main.payloads[7].data(), main.payloads[7].size());
    GamePlayerRecord look;
    std::memcpy(&look, onlooker.data(), sizeof(look));
    EXPECT_EQ(look.lookOn, 1);
    for (const int i : {8, 9}) {
        ASSERT_EQ(main.payloads[i].size(), sizeof(HallPlayerLeft));
        const std::vector<uint8_t> plain = HallDecipher(main.payloads[i].data(), main.payloads[i].size());
        HallPlayerLeft left;
        std::memcpy(&left, plain.data(), sizeof(left));
        EXPECT_EQ(left.tableNo, 3);
        EXPECT_EQ(left.chair, 1);
        EXPECT_EQ(left.userId, 1000);
        // The step with a fourth number puts that number into the record, here 77; without it the
        // simulator fills in its own hall window.
        EXPECT_EQ(left.hallWindow, i == 8 ? sim.hall : 77);
    }
    const std::vector<uint8_t> shown = HallDecipher(main.payloads[10].data(), main.payloads[10].size());
    GamePlayerRecord show;
    std::memcpy(&show, shown.data(), sizeof(show));
    EXPECT_EQ(show.userId, 1000);
    EXPECT_STREQ(show.nickname, "east");
}

TEST(HallLinkSim, WaitFileHoldsTheScriptUntilTheFileExists)
{
    // The random part gives this run a file name of its own, and the name is unlinked before the
    // start, so a leftover file can't release the script early.
    const std::string go = lmtest::TestDataFolder() + "go-" + lmtest::RandomHex(4);
    ::unlink(go.c_str());
    HallSim sim;
    ASSERT_TRUE(sim.Start(std::string(kScenario) + "send-13\nwait-file " + go + "\nsend-show 1000\n"));
    MainWindow main;
    ASSERT_TRUE(main.Make());
    frametest::TestApp app;
    StartApp(app, sim, &main);
    app.AnnounceMainWindow(main.GetSafeHwnd());
    // The enter the hall sends once it has the main window, then the script's first step.
    for (int i = 0; i < 500 && main.types.size() < 2; ++i)
        Pump(10);
    // The extra time gives a step that wrongly ran ahead the chance to arrive; without it the
    // check below could pass merely by being early.
    Pump(300);
    EXPECT_EQ(main.types, (std::vector<int>{1, 13}))
        << "the step after wait-file ran before the file was there";
    // The file is written empty: the script waits for its existence, not for any content.
    lmtest::WriteTextFile(go, "");
    for (int i = 0; i < 500 && main.types.size() < 3; ++i)
        Pump(10);
    EXPECT_EQ(main.types, (std::vector<int>{1, 13, 7}));
    ::unlink(go.c_str());
}

TEST(HallLinkSim, RefusesBadScenariosAndFolders)
{
    // The chmod after mkdir is needed because mkdir's mode is reduced by the process's umask and
    // has no effect on a folder that already exists. With 0755 others can read and enter the
    // folder, which is what the last case is about.
    const std::string base = lmtest::TestDataFolder();
    ::mkdir((base + "open").c_str(), 0755);
    ::chmod((base + "open").c_str(), 0755);
    // The exit codes separate the causes: 0 for a script that ran to its exit step, 2 for a
    // scenario that can't be used and 1 for a refused folder. The good case proves that the common
    // arguments are not what makes the others fail.
    const struct {
        const char* name;
        std::string scenario;
        std::string folder;
        int code;
    } cases[] = {
        {"good", "uid 7\nexit\n", base + "w1", 0},
        {"unknown setting", "colour blue\n", base + "w2", 2},
        {"number expected", "uid seven\n", base + "w3", 2},
        {"host too long", "host " + std::string(32, 'h') + "\n", base + "w4", 2},
        {"player without a nickname", "player 5 1\n", base + "w5", 2},
        {"wait-file without a path", "wait-file\n", base + "w6", 2},
        {"folder others can reach", "exit\n", base + "open", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lmtest::WriteTextFile(base + "bad.txt", c.scenario);
        EXPECT_EQ(lmtest::RunTool({LM_HALLSIM, "--client", LM_HALL_CLIENT_STUB, "--scenario",
                                   base + "bad.txt", "--log", base + "bad.jsonl", "--window-dir", c.folder}),
                  c.code);
    }
    // Bad arguments share the code 2 with bad scenarios; bad.txt still holds the text of the last
    // case, which is a valid script.
    EXPECT_EQ(lmtest::RunTool({LM_HALLSIM, "--scenario", base + "bad.txt"}), 2);  // no client
}

}  // namespace

// ---- links of a page -------------------------------------------------------------------------
TEST(WebLinkHall, PageLinksReachHallsimsFrameWithTheOwnUserId)
{
    // Has to exist before the page is created, so that the page's view is a recording one that
    // Last can return.
    lmtest::RecordingWebViews views;
    HallSim sim;
    ASSERT_TRUE(sim.Start(kScenario));
    frametest::TestApp app;
    MainWindow main;
    ASSERT_TRUE(main.Make());
    StartApp(app, sim, &main);
    CWebPageCtrl page;
    ASSERT_TRUE(page.Create(main, host::RECT{0, 0, 80, 80}, host::WS_VISIBLE, 5));
    ASSERT_NE(views.Last(), nullptr);
    // False means that the view is not to load the address: the page handles the link itself. The
    // second link is written in capitals and has to work just the same.
    EXPECT_FALSE(views.Last()->Navigate("qzwapp://changeclothing/"));
    EXPECT_FALSE(views.Last()->Navigate("QZWAPP://BECOMEMEMBER/"));
    std::vector<std::string> frames;
    sim.WaitFor([&](const std::string& l) {
        if (JsonText(l, "window") == "frame")
            frames.push_back(l);
        return frames.size() == 2;
    });
    ASSERT_EQ(frames.size(), 2u);
    // The links carry no user id of their own; the 1001 comes from the start fields. The first
    // link gives message 34543 and the second 34544, in the order they were followed.
    EXPECT_TRUE(HasField(frames[0], "message", 34543) && HasField(frames[0], "wParam", 1001) &&
                HasField(frames[0], "lParam", 0))
        << frames[0];
    EXPECT_TRUE(HasField(frames[1], "message", 34544) && HasField(frames[1], "wParam", 1001) &&
                HasField(frames[1], "lParam", 0))
        << frames[1];
    // Confirms from the view's side that neither link was also loaded as a page.
    EXPECT_TRUE(views.Last()->loads.empty());
    page.DestroyWindow();
    sim.Stop();
}
