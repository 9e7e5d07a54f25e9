// Leaving during a game against the real game server: the forced quit accepted and refused,
// the quit-reason box's request, another player's request answered from its box, and the
// match-mode board. The frame's main window closes for real; the hall is a window of this
// process that records the state reports; the other player is a client of the wire or the
// robot client, whose log shows what reached it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmRichEdit.h"
#include "frame/core/FrameIds.h"
#include "frame/core/GameFrameWnd.h"
#include "frame/core/GameNotifySink.h"
#include "frame/panels/GameFrameScene.h"
#include "frame/panels/MainGame.h"
#include "frame/panels/SystemInfoBox.h"
#include "host/Clock.h"
#include "host/Window.h"
#include "server/ServerIds.h"
#include "tests/frame/core/ConnectionTestSupport.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/HallSim.h"
#include "tests/support/ServerFixture.h"
#include "util/KvxMessage.h"

namespace {

using namespace serverids;
using lmtest::ControlFixture;

// The bare socket of ConnectRobot and the RobotClient of SeatRobotClient both enter as this user
// in this chair, so a test uses one of them and not both.
constexpr int kRobotUser = 1002;
constexpr int kRobotChair = 1;

// The real connection, with a count of what the scene asked of it.
class CountingConnection : public CGameConnection {
public:
    bool RequestLeave(std::string& text, int userId, int chair) override
    {
        // Counted before the call is forwarded, so an attempt that fails on a lost connection
        // counts too; the test with the server gone relies on that.
        ++leaves;
        return CGameConnection::RequestLeave(text, userId, chair);
    }
    bool RequestQuit(const char* reason) override
    {
        // A null reason is recorded as an empty string, because a std::string cannot be built from
        // null. The connection still gets the pointer as it came.
        quits.emplace_back(reason ? reason : "");
        return CGameConnection::RequestQuit(reason);
    }
    bool AnswerQuit(int requesterId, int agree) override
    {
        answers.push_back({requesterId, agree});
        return CGameConnection::AnswerQuit(requesterId, agree);
    }
    int leaves = 0;
    std::vector<std::string> quits;
    std::vector<std::pair<int, int>> answers;
};

// Records the table messages and does not pass them to the base class, so no message box appears.
// A test that wants the player's confirmation has to send the box's event itself, as
// SendToScene(kFrEvForceQuit) does.
class LeavingScene : public CGameFrameScene {
public:
    void ShowTableMessage(const char* text, const LmEvent*, const LmEvent*, int count, int style,
                          const char*) override
    {
        messages.emplace_back(text);
        counts.push_back(count);
        styles.push_back(style);
    }
    std::vector<std::string> messages;
    // These grow together with messages, one entry per call, so the same index in all three
    // describes one message.
    std::vector<int> counts, styles;
};

class LeaveApp : public frametest::ConnApp {
public:
    CFrameSceneBase* GetFrameScene() override { return leavingScene; }
    // Null until Start has built the scene. The object tree holds the scene; this is a second
    // pointer to it.
    LeavingScene* leavingScene = nullptr;
};

// The hall's window: the state reports that reach it.
class HallWindow : public host::Window {
public:
    bool Make() { return CreateEx(0, host::AfxRegisterWndClass(0), "hall", 0, 0, 0, 10, 10, 0) != 0; }
    // WM_COPYDATA is sent rather than posted, so a report is already in types when the client's
    // call returns and no Pump is needed before checking it. The structure is valid only during
    // the call, so just its number is kept. Returning 1 tells the sender that the report was
    // taken.
    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override
    {
        if (message == host::WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const host::COPYDATASTRUCT*>(lParam);
            types.push_back(static_cast<int>(cds->dwData));
            return 1;
        }
        return host::Window::WindowProc(message, wParam, lParam);
    }
    // In order of arrival. Comparing with {2} checks the kind of report and that there was exactly
    // one.
    std::vector<int> types;
};

// The side bar's place: the chat lines the client writes.
class ChatLines : public CLmObject {
public:
    // The text is copied because the pointer belongs to the sender. The event goes on to the base
    // class whether or not a line was recorded.
    int OnEvent(LmEvent* event) override
    {
        if (event->eventId == kFrEvAddChatText && event->p1)
            lines.emplace_back(reinterpret_cast<const char*>(event->p1));
        return CLmObject::OnEvent(event);
    }
    bool Holds(const std::string& part) const
    {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

// Builds a message body: the values lie one after another as 32-bit integers and the rest is zero.
// Words({5555}, 84) puts 5555 in bytes 0 to 3 and leaves 80 zero bytes, which also end a shorter
// text copied in later. The caller keeps four bytes per value within size; nothing here checks it.
std::vector<uint8_t> Words(std::initializer_list<int32_t> values, size_t size)
{
    std::vector<uint8_t> out(size, 0);
    size_t at = 0;
    for (int32_t v : values) {
        KvxWriteInt32(out.data() + at, v);
        at += 4;
    }
    return out;
}

class LeavingNet : public ControlFixture {
public:
    // Called by each test instead of running as SetUp, so that a test can change the server's
    // configuration or start the hall simulator first. The connection enters the game before the
    // scene exists, and the notices this causes stay queued until a test drains them.
    void Start(ServerConfig config = lmtest::TestServerConfig())
    {
        // The server's notices are posted to this thread, which needs a message queue before
        // anything can be posted to it.
        host::EnsureMessageQueue();
        frametest::SetOwnValues(app);
        app.connection = &connection;
        app.data = &data;
        server = std::make_unique<lmtest::InProcessServer>(std::move(config));
        frametest::WriteTestKeyTable();
        ASSERT_TRUE(connection.InitCodec());
        // Set before connecting, so that the first notices already have a thread to go to.
        connection.SetNotifyThread(host::GetCurrentThreadId());
        int failure = 0;
        ASSERT_NE(connection.ConnectServer("", "127.0.0.1", server->Port(), &failure), 0);
        std::string text;
        ASSERT_TRUE(connection.EnterGame(text)) << text;

        AddSolidPicture("系统信息框_确定.pps", 40, 20, {0xFF2080C0, 0xFF3090D0, 0xFF40A0E0, 0xFF808080});
        AddSolidPicture("系统信息框_取消.pps", 40, 20, {0xFF2080C0, 0xFF3090D0, 0xFF40A0E0, 0xFF808080});
        AddSolidPicture("系统通知框_按钮.pps", 40, 20, {0xFF2080C0, 0xFF3090D0, 0xFF40A0E0, 0xFF808080});
        // The match board's test clicks at offsets (200, 163) and (145, 163) from the top left
        // corner, so those points must stay inside this 300 by 200 picture.
        AddSolidPicture("bit_systemboard.pps", 300, 200, {0xFF204060});
        AddSolidPicture("btn_gameset_ok.pps", 40, 20, {0xFF20C040, 0xFF30D050, 0xFF40E060, 0xFF808080});
        AddSolidPicture("btn_gameset_cancel.pps", 40, 20, {0xFFC02040, 0xFFD03050, 0xFFE04060, 0xFF808080});
        // Handed to the object tree under root; the fixture keeps a plain pointer and does not
        // delete it.
        scene = new LeavingScene;
        objects->AddObject(scene, root);
        app.leavingScene = scene;
        // As in the client: the boxes are placed over the table area.
        scene->AddMainGame(new CMainGame);
        scene->Layout();

        ASSERT_TRUE(hall.Make());
        // Needs the window made just above. A test with another hall overwrites this field after
        // Start, since Start would replace an earlier value.
        app.StartFields().hallWindow = static_cast<int>(hall.GetSafeHwnd());
        ASSERT_TRUE(window.Create("pxjt", 0, 0, host::RECT{0, 0, 640, 480}, 0));
        app.SetMainWindow(&window);
    }
    // The window goes first, if the test has not closed it already, and the main window pointer is
    // cleared with it. The sockets are closed before the queues are emptied, so that what is left
    // gets dispatched or freed here and does not reach the next test on this thread.
    void TearDown() override
    {
        if (window.GetSafeHwnd())
            window.DestroyWindow();
        app.SetMainWindow(nullptr);
        if (robot)
            robot->Close();
        robotClient.reset();
        connection.Disconnect();
        Pump();
        DrainNotices(0);
    }
    // Dispatches the window messages queued on this thread (the server's notices stay).
    void Pump()
    {
        host::MSG msg;
        // The range ends below WM_USER, so a posted WM_CLOSE is dispatched while WM_KVX_NOTIFY
        // stays queued. Those notices carry pointers that NoticesTo has to release.
        while (host::PeekMessage(&msg, 0, host::WM_NULL, host::WM_USER - 1, host::PM_REMOVE))
            host::DispatchMessage(&msg);
    }
    // Enters the second player over a bare socket, with user, table and chair at offsets 0, 16 and
    // 20 of the body. The seat record is then filled by hand, because the notices are only
    // collected here and nothing updates the client's seats from them.
    void ConnectRobot()
    {
        robot = lmtest::MakeTestClientSocket();
        ASSERT_TRUE(lmtest::ConnectTestClient(*robot, server->Port()));
        const auto entered = lmtest::SendServerRequest(
            *robot, kEnterGame, Words({kRobotUser, 0, 0, 0, frametest::kOwnTable, kRobotChair}, 108).data(),
            108, true);
        ASSERT_EQ(entered.code, kCodeEntered);
        *app.GetSeatRecord(kRobotChair) = frametest::Player(kRobotUser, kRobotChair, "robot<c=255>");
    }
    // The server's notices queued on this thread (only those: the windows' messages stay for
    // Pump), until one of id for socket (-1: any) came or ms passed; the matching ones.
    std::vector<lmtest::ServerNotice> NoticesTo(int32_t socket, int32_t id, int ms = 5000)
    {
        std::vector<lmtest::ServerNotice> out;
        // Measured in real time: the fixture's fake clock moves only when a test advances it, so a
        // wait based on it would not end.
        const uint64_t end = host::RealMilliseconds() + static_cast<uint64_t>(ms);
        for (;;) {
            host::MSG msg;
            // Takes every notice off the queue, including those that do not match. Whatever
            // arrived before the awaited one is gone afterwards, so a test must ask for notices in
            // the order in which it needs them.
            while (host::PeekMessage(&msg, 0, WM_KVX_NOTIFY, WM_KVX_NOTIFY, host::PM_REMOVE)) {
                auto* envelope = reinterpret_cast<KvxEnvelope*>(msg.wParam);
                auto* message = reinterpret_cast<KvxMessage*>(msg.lParam);
                if (message->header.messageId == id && (socket < 0 || envelope->socket == socket)) {
                    lmtest::ServerNotice n;
                    n.socket = envelope->socket;
                    n.id = id;
                    // Copied because the posted message is released below. A null or empty body
                    // leaves n.body empty, which is why the tests check the size before reading.
                    if (message->body && message->bodyLength > 0)
                        n.body.assign(message->body, message->body + message->bodyLength);
                    out.push_back(std::move(n));
                }
                // Each pair taken from the queue is released here, matching or not; skipping this
                // for the others would leak them.
                KvxFreePosted(envelope, message);
            }
            // Looked at after the queue has been emptied once, so even ms = 0 makes one full pass,
            // and several matches from that pass come back together.
            if (!out.empty() || host::RealMilliseconds() >= end)
                return out;
            // Window messages are handled while waiting, so a WM_CLOSE posted earlier can close
            // the window inside this call.
            Pump();
            host::Sleep(10);
        }
    }
    // No notice is expected to carry the id -1, so nothing matches: the call lasts the full ms and
    // discards whatever arrives meanwhile.
    void DrainNotices(int ms) { NoticesTo(-1, -1, ms); }
    void ClickOn(CLmObject* object)
    {
        ASSERT_NE(object, nullptr);
        // GetX and GetY give the object's middle, not its corner, so the click lands inside it.
        Click(int(object->GetX()), int(object->GetY()));
    }
    // Looks from id 5000 downwards and returns the first object of type T, or null. This finds the
    // latest one as long as ids grow with each new object and stay within 5000. A box that was
    // closed but is still in the list can be found too.
    template <class T>
    T* Newest()
    {
        for (int32_t id = 5000; id > 0; --id)
            if (auto* t = dynamic_cast<T*>(objects->FindById(id)))
                return t;
        return nullptr;
    }
    void SendToScene(int32_t eventId)
    {
        LmEvent e;
        MakeEvent(e, scene->GetId(), eventId, 0, 0);
        root->SendEvent(&e);
    }

    // The robot client in chair kRobotChair, seated and staying; answer as SetQuitAnswer.
    void SeatRobotClient(int quitAnswer)
    {
        robotClient = std::make_unique<lmtest::RobotClient>(kRobotUser, frametest::kOwnTable, kRobotChair, 0);
        robotClient->KeepSeat();
        // Set before Start, so that it holds from the first request on. The tests use -1 for a
        // robot that does not answer and 0 for one that refuses.
        robotClient->SetQuitAnswer(quitAnswer);
        robotClient->Start(server->Port());
        // The first argument selects sent entries (true) or received ones (false). Once the robot
        // has sent its ready message it is seated, and the test can go on.
        ASSERT_TRUE(robotClient->WaitForLog(true, kSendReady, 5000));
        *app.GetSeatRecord(kRobotChair) = frametest::Player(kRobotUser, kRobotChair, "机器人");
    }
    // The notices of id the robot client received, in order.
    std::vector<std::vector<uint8_t>> RobotReceived(int32_t id)
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& e : robotClient->Log())
            if (!e.sent && e.id == id)
                out.push_back(e.body);
        return out;
    }
    // A running game at the table: the server seats its robots in the two empty chairs once its
    // wait is over (on the fake clock), and everyone is ready.
    void StartGameWithServerRobots()
    {
        // Needs SeatRobotClient first. The 61 seconds pass on the fake clock only, and the own
        // ready message follows.
        clock.AdvanceMs(61000);
        ASSERT_TRUE(connection.SendReady());
        ASSERT_FALSE(NoticesTo(static_cast<int32_t>(connection.GetSocket()), kOnRoundStart).empty());
        ASSERT_TRUE(robotClient->WaitForLog(false, kOnRoundStart, 5000));
        // Set by hand, since NoticesTo takes the round start without handling it. Both sides have
        // heard of the round by now, so client and server agree that a game is running.
        app.SetGameRunning();
    }
    // Chat lines are recorded only after this call, so it has to come before the step whose line
    // is checked. The scene takes the object; the returned pointer is for reading.
    ChatLines* AddChatLines()
    {
        auto* chat = new ChatLines;
        chat->SetName("SubSystem");
        scene->AddObject(chat);
        return chat;
    }
    // Types the reason into the open reason box and confirms it.
    void SendReason(const std::string& reason)
    {
        CQuitReasonBox* box = scene->GetQuitReasonBox();
        ASSERT_NE(box, nullptr);
        box->GetReasonField()->AppendText(reason.c_str());
        ClickOn(box->GetOkButton());
        // OK closes the box within the click, so a box still open here means that the request was
        // not accepted.
        ASSERT_EQ(scene->GetQuitReasonBox(), nullptr);
    }

    LeaveApp app;
    CountingConnection connection;
    frametest::TestGameData data;
    // Made in Start from the test's configuration and, being a member, destroyed only after
    // TearDown has closed the connections to it.
    std::unique_ptr<lmtest::InProcessServer> server;
    std::unique_ptr<CKvxSocket> robot;
    std::unique_ptr<lmtest::RobotClient> robotClient;
    LeavingScene* scene = nullptr;
    HallWindow hall;
    CGameFrameWnd window;
};

// The leave request and the report happen inside SendToScene, while the window waits for the
// posted WM_CLOSE. The counts are checked again after Pump because closing passes through the
// leave code a second time, where the accepted flag must prevent another request. A further event
// after that must change nothing either.
TEST_F(LeavingNet, AnAcceptedForcedQuitLeavesOnceAndReportsOnce)
{
    Start();
    SendToScene(kFrEvForceQuit);
    EXPECT_EQ(connection.leaves, 1);
    EXPECT_EQ(hall.types, std::vector<int>{2});
    EXPECT_EQ(scene->IsLeaveAccepted(), 1);
    Pump();  // the posted WM_CLOSE
    EXPECT_EQ(window.GetSafeHwnd(), 0u) << "the window closed";
    EXPECT_EQ(connection.leaves, 1) << "no second leave request";
    EXPECT_EQ(hall.types, std::vector<int>{2}) << "no second state report";
    SendToScene(kFrEvForceQuit);
    EXPECT_EQ(connection.leaves, 1);
}

TEST_F(LeavingNet, TheHallSimulatorLogsOneStateReportForTheForcedQuit)
{
    lmtest::HallSim sim;
    ASSERT_TRUE(sim.Start("game-id 5\nroom 1\nuid 1001\ntable 3\nchair 2\n"));
    Start();
    // Replaces the hall window that Start entered, so the reports go to the simulator and
    // hall.types stays empty.
    app.StartFields().hallWindow = static_cast<int>(sim.hall);
    DrainNotices(200);
    SendToScene(kFrEvForceQuit);
    Pump();
    EXPECT_EQ(window.GetSafeHwnd(), 0u);
    connection.Disconnect();  // nothing more from the server while hallsim's lines are read
    DrainNotices(100);
    int reports = 0;
    for (const std::string& line : sim.SentUntilMarker()) {
        // The fallback values differ from the expected ones, so a missing field fails the check
        // instead of passing by chance.
        if (lmtest::JsonInt(line, "type", -1) == 2) {
            ++reports;
            EXPECT_EQ(lmtest::JsonInt(line, "userId", 0), frametest::kOwnUser);
            EXPECT_EQ(lmtest::JsonInt(line, "tableNo", 0), frametest::kOwnTable);
            EXPECT_EQ(lmtest::JsonInt(line, "chair", -1), frametest::kOwnChair);
        }
    }
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(connection.leaves, 1);
}

TEST_F(LeavingNet, ClosingWithoutARunningGameOrAsAnOnlookerLeavesAtOnce)
{
    Start();
    // Start does not set the game running, so both conditions of the test's name hold here at
    // once.
    app.StartFields().lookOn = 1;
    scene->OnCloseDuringGame();
    EXPECT_EQ(connection.leaves, 1);
    EXPECT_EQ(hall.types, std::vector<int>{2});
    EXPECT_TRUE(scene->messages.empty());
    Pump();
    EXPECT_EQ(window.GetSafeHwnd(), 0u);
}

// Only the server's refusal keeps the player: a leave request that could not be sent (the
// server went away) is no refusal, and the close button must still close the client.
TEST_F(LeavingNet, ClosingAfterTheServerWentAwayStillCloses)
{
    Start();
    connection.Disconnect();
    // Sent, not posted: the whole close has run when this returns, so the window can be checked
    // without Pump.
    window.SendMessage(host::WM_CLOSE, 0, 0);
    EXPECT_EQ(connection.leaves, 1);
    EXPECT_EQ(scene->messages, std::vector<std::string>{}) << "no refusal to show";
    EXPECT_EQ(hall.types, std::vector<int>{2});
    EXPECT_EQ(window.GetSafeHwnd(), 0u) << "the window closed";
}

TEST_F(LeavingNet, ARefusedForcedQuitShowsTheServersTextAndStays)
{
    ServerConfig config = lmtest::TestServerConfig();
    // With this option bit and a stay of 60 seconds, the server refuses a player who has only just
    // entered. The values have to be in the configuration before Start, which builds the server
    // from it.
    config.roomOptions |= 0x8;
    config.randomSeatStaySeconds = 60;
    Start(config);
    SendToScene(kFrEvForceQuit);
    EXPECT_EQ(connection.leaves, 1);
    ASSERT_EQ(scene->messages.size(), 1u);
    // rfind with position 0 is a test for the beginning; the rest of the server's text may vary.
    EXPECT_EQ(scene->messages[0].rfind("系统已经为您分配了随机桌位", 0), 0u) << scene->messages[0];
    EXPECT_EQ(scene->counts[0], 5);
    EXPECT_EQ(scene->styles[0], 0);
    EXPECT_TRUE(hall.types.empty());
    EXPECT_EQ(scene->IsLeaveAccepted(), 0);
    // Would carry out a posted WM_CLOSE, so a window that still exists afterwards shows that none
    // was posted.
    Pump();
    EXPECT_NE(window.GetSafeHwnd(), 0u) << "the client stays";
}

TEST_F(LeavingNet, TheReasonBoxSendsTheQuitRequestAndStampsIt)
{
    Start();
    ConnectRobot();
    DrainNotices(200);
    app.RoomRecord().roomFlags = 0;
    scene->ShowQuitReasonBox();
    CQuitReasonBox* box = scene->GetQuitReasonBox();
    ASSERT_NE(box, nullptr);
    scene->ShowQuitReasonBox();
    EXPECT_EQ(Newest<CQuitReasonBox>(), box) << "a second box while one is shown is not made";
    EXPECT_EQ(box->GetCaption(), "请求强退");
    // The limit counts bytes: 30 Chinese characters of two bytes each make 60.
    EXPECT_EQ(box->GetReasonField()->GetMaxLength(), 60);
    EXPECT_EQ(box->GetStyle(), 5u);
    EXPECT_EQ(music->played.back(), "SndHi");
    EXPECT_EQ(music->repeats.back(), 1) << "the greeting sounds once, not on and on";
    box->GetReasonField()->AppendText("家里有事");
    const uint32_t before = host::GetTickCount();
    ClickOn(box->GetOkButton());
    EXPECT_EQ(connection.quits, std::vector<std::string>{"家里有事"});
    EXPECT_EQ(data.quitRequestCount, 1);
    EXPECT_GE(data.quitRequestTick - before, 0u);
    EXPECT_LE(data.quitRequestTick - before, 2000u);
    EXPECT_EQ(scene->GetQuitReasonBox(), nullptr);
    // The server runs in this process and its notices to the robot's socket arrive on this queue
    // too; the socket tells them from the client's own.
    const auto relayed = NoticesTo(robot->GetSocket(), kOnQuitRequest);
    ASSERT_EQ(relayed.size(), 1u);
    // The requester's id is at the start and the reason takes the 64 bytes from offset 20, which
    // gives 84 in all.
    ASSERT_GE(relayed[0].body.size(), 84u);
    EXPECT_EQ(KvxReadInt32(relayed[0].body.data()), frametest::kOwnUser);
    EXPECT_STREQ(reinterpret_cast<const char*>(relayed[0].body.data() + 20), "家里有事");

    // Cancelled: nothing is sent, and the next close asks again.
    scene->ShowQuitReasonBox();
    CQuitReasonBox* second = scene->GetQuitReasonBox();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->GetCancelButton(), nullptr);
    ClickOn(second->GetCancelButton());
    EXPECT_EQ(scene->GetQuitReasonBox(), nullptr);
    EXPECT_EQ(connection.quits.size(), 1u);
    EXPECT_EQ(data.quitRequestCount, 1);
}

TEST_F(LeavingNet, ASilverRoomAsksWithSilver)
{
    Start();
    for (uint32_t flags : {0u, kRoomFlagSilver}) {
        app.RoomRecord().roomFlags = flags;
        scene->ShowQuitReasonBox();
        CQuitReasonBox* box = scene->GetQuitReasonBox();
        ASSERT_NE(box, nullptr);
        const char* unit = flags ? "银两" : "积分";
        char expected[256];
        std::snprintf(
            expected, sizeof expected,
            "游戏还没结束，强退操作将扣除大量%s。输入理由请求其他玩家同意。（最多30个汉字，最多请求2次）",
            unit);
        EXPECT_EQ(box->GetText(), expected);
        // The box must be closed before the next round: while one is open, ShowQuitReasonBox makes
        // no new one, and the second round would read the first round's text.
        ClickOn(box->GetCancelButton());
        EXPECT_EQ(scene->GetQuitReasonBox(), nullptr);
    }
}

TEST_F(LeavingNet, AnotherPlayersRequestIsAnsweredFromItsBox)
{
    Start();
    ConnectRobot();
    DrainNotices(200);
    // User, table and chair end up at offsets 0, 8 and 12. The text copied to offset 20 has no end
    // mark of its own; the zeros behind it provide that.
    std::vector<uint8_t> request = Words({kRobotUser, 0, frametest::kOwnTable, kRobotChair}, 84);
    std::memcpy(request.data() + 20, "<c=255>有急事", std::strlen("<c=255>有急事"));
    lmtest::SendServerRequest(*robot, kRequestQuit, request.data(), 84, false);
    const auto arrived = NoticesTo(static_cast<int32_t>(connection.GetSocket()), kOnQuitRequest);
    ASSERT_EQ(arrived.size(), 1u);
    scene->ShowQuitRequest(arrived[0].body.data());  // the notification handler's call
    CQuitRequestBox* box = Newest<CQuitRequestBox>();
    ASSERT_NE(box, nullptr);
    // The opening bracket becomes its full-width form, so a colour tag typed by another player is
    // shown as text and does not act on the box.
    EXPECT_EQ(box->GetReason(), "＜c=255>有急事");
    EXPECT_EQ(box->GetCount(), 30);
    ASSERT_FALSE(music->played.empty());
    EXPECT_EQ(music->played.back(), "SndHi");
    EXPECT_EQ(music->repeats.back(), 1) << "the greeting sounds once, not on and on";
    RunFor(1000);  // slid in from below the view
    EXPECT_NEAR(box->GetY() + box->GetHeight() / 2, scene->GetEngineViewHeight() - 4, 1);
    ClickOn(box->GetOkButton());
    EXPECT_EQ(connection.answers, (std::vector<std::pair<int, int>>{{kRobotUser, 1}}));
    const auto answer = NoticesTo(robot->GetSocket(), kOnQuitAnswer);
    ASSERT_EQ(answer.size(), 1u);
    // The one who answers is at offset 0, the one who asked at 16 and the answer at 20, so 24
    // bytes are needed.
    ASSERT_GE(answer[0].body.size(), 24u);
    EXPECT_EQ(KvxReadInt32(answer[0].body.data()), frametest::kOwnUser);
    EXPECT_EQ(KvxReadInt32(answer[0].body.data() + 16), kRobotUser);
    EXPECT_EQ(KvxReadInt32(answer[0].body.data() + 20), 1);

    // Someone not at the table: no box, no answer.
    const int32_t before = Newest<CQuitRequestBox>() ? Newest<CQuitRequestBox>()->GetId() : 0;
    std::vector<uint8_t> stranger = Words({5555}, 84);
    scene->ShowQuitRequest(stranger.data());
    CQuitRequestBox* none = Newest<CQuitRequestBox>();
    EXPECT_EQ(none ? none->GetId() : 0, before);
    EXPECT_EQ(connection.answers.size(), 1u);
}

TEST_F(LeavingNet, TheRequestReasonStaysInItsFieldAndEndsOnAWholeCharacter)
{
    Start();
    *app.GetSeatRecord(kRobotChair) = frametest::Player(kRobotUser, kRobotChair, "robot");
    // The reason field ends exactly at the body's end, 20 + 64 = 84. A full field has no closing
    // zero, so the reader must stop by length. In the second case the lead byte is the 64th and
    // its trail would lie outside, so it is dropped and 63 letters remain.
    const struct {
        std::string field;  // the bytes at +20, up to 64
        std::string reason;
    } cases[] = {
        {std::string(64, 'a'), std::string(64, 'a')},                // no end inside the field
        {std::string(63, 'b') + "\xD6", std::string(63, 'b')},       // a lead byte without its trail
        {std::string(62, 'c') + "中", std::string(62, 'c') + "中"},  // a whole character at the end
        {"短", "短"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<uint8_t> body = Words({kRobotUser}, 84);
        std::memcpy(body.data() + 20, c.field.data(), c.field.size());
        scene->ShowQuitRequest(body.data());
        CQuitRequestBox* box = Newest<CQuitRequestBox>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetReason(), c.reason);
        RunFor(1000);  // slid in
        ClickOn(box->GetCancelButton());
    }
    // Cancel sends an answer as well, so the four cases give four.
    EXPECT_EQ(connection.answers.size(), 4u);
}

TEST_F(LeavingNet, TheMatchBoardConfirmsTheCloseOnce)
{
    Start();
    app.match = 1;
    // With match set and this state, closing brings up the confirmation board instead of a leave
    // request.
    app.MatchState().state = 550;
    window.SendMessage(host::WM_CLOSE, 0, 0);
    CLmCanvas* board = scene->GetQuitConfirmBoard();
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->IsShown());
    EXPECT_EQ(connection.leaves, 0);
    Tick();
    // Cancel hides the board; closing shows it again.
    auto buttonAt = [&](int dx) { Click(int(board->GetLeft()) + dx, int(board->GetTop()) + 163); };
    buttonAt(200);
    EXPECT_FALSE(board->IsShown());
    window.SendMessage(host::WM_CLOSE, 0, 0);
    EXPECT_TRUE(board->IsShown());
    EXPECT_EQ(connection.leaves, 0);
    buttonAt(145);
    EXPECT_EQ(scene->IsMatchQuitConfirmed(), 1);
    // This second close passes the board because the confirmation is now set; without that flag it
    // would just show the board again.
    Pump();  // the posted WM_CLOSE: the leave request, the report, the window's end
    EXPECT_EQ(connection.leaves, 1);
    EXPECT_EQ(hall.types, std::vector<int>{2});
    EXPECT_EQ(window.GetSafeHwnd(), 0u);
}

TEST_F(LeavingNet, ClosingDuringAGameAsksTheRobotThenWaitsThenAsksAgainThenOffersTheForcedQuit)
{
    Start();
    SeatRobotClient(-1);  // the robot keeps quiet: the own request stays unanswered
    StartGameWithServerRobots();
    ChatLines* chat = AddChatLines();

    // Thirty characters, the box's whole limit, reach the robot as typed.
    std::string reason;
    // Thirty characters make 60 bytes, so the 64-byte field still has room for the closing zero
    // and the robot can read the reason back whole.
    for (int i = 0; i < 30; ++i)
        reason += "等";
    window.SendMessage(host::WM_CLOSE, 0, 0);
    SendReason(reason);
    EXPECT_EQ(data.quitRequestCount, 1);
    ASSERT_TRUE(robotClient->WaitForLog(false, kOnQuitRequest, 5000));
    auto heard = RobotReceived(kOnQuitRequest);
    ASSERT_EQ(heard.size(), 1u);
    ASSERT_GE(heard[0].size(), 84u);
    EXPECT_EQ(KvxReadInt32(heard[0].data()), frametest::kOwnUser);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(heard[0].data() + 20)), reason);

    // Within the 30 s only the waiting line, with the seconds left.
    clock.AdvanceMs(12500);
    // 30000 - 12500 leaves 17500 ms, which the line rounds up to 18 seconds.
    window.SendMessage(host::WM_CLOSE, 0, 0);
    EXPECT_TRUE(chat->Holds("请耐心等候其他玩家回应(18秒)"))
        << (chat->lines.empty() ? "" : chat->lines.back());
    EXPECT_EQ(scene->GetQuitReasonBox(), nullptr);

    // Past them, a second request may be asked.
    clock.AdvanceMs(17500);
    // 12500 + 17500 is exactly 30000 ms since the first request: the wait is already over at the
    // limit itself, not one step later.
    window.SendMessage(host::WM_CLOSE, 0, 0);
    SendReason("还是要走");
    EXPECT_EQ(data.quitRequestCount, 2);
    const uint64_t end = host::RealMilliseconds() + 5000;
    // WaitForLog would be satisfied at once by the first request still in the log, so the entries
    // are counted until there are two, with a deadline in real time.
    while (RobotReceived(kOnQuitRequest).size() < 2 && host::RealMilliseconds() < end)
        host::Sleep(5);
    heard = RobotReceived(kOnQuitRequest);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(heard[1].data() + 20), "还是要走");

    // Both requests spent: 30 s on, the close offers the forced quit with its penalty.
    clock.AdvanceMs(30001);
    const size_t chatLines = chat->lines.size();
    window.SendMessage(host::WM_CLOSE, 0, 0);
    EXPECT_EQ(chat->lines.size(), chatLines) << "no waiting line once the 30 s are over";
    EXPECT_EQ(scene->GetQuitReasonBox(), nullptr);
    ASSERT_EQ(scene->messages.size(), 1u);
    EXPECT_EQ(scene->messages[0].rfind("游戏还没有结束", 0), 0u) << scene->messages[0];
    // The offer carries style 53, while the server's plain refusal further down carries 0.
    EXPECT_EQ(scene->styles[0], 53);
    EXPECT_EQ(connection.leaves, 0);
    EXPECT_TRUE(hall.types.empty());
    Pump();
    ASSERT_NE(window.GetSafeHwnd(), 0u) << "nothing left before the answer";

    // Its confirmation asks the server, which keeps a seated player in a running game.
    SendToScene(kFrEvForceQuit);
    Pump();
    EXPECT_EQ(connection.leaves, 1);
    ASSERT_EQ(scene->messages.size(), 2u);
    EXPECT_EQ(scene->messages[1].rfind("生命不息，战斗不止", 0), 0u) << scene->messages[1];
    EXPECT_EQ(scene->styles[1], 0);
    EXPECT_TRUE(hall.types.empty());
    EXPECT_NE(window.GetSafeHwnd(), 0u) << "the client stays";
    // The refused leave did not end the round, so the robot must not have been told of an end.
    EXPECT_EQ(RobotReceived(kOnGameEndedByLeave).size(), 0u);
}

TEST_F(LeavingNet, TheRobotsRequestIsAgreedToAndItsRefusalOfOursIsAChatLine)
{
    Start();
    SeatRobotClient(0);  // the robot refuses others' requests
    DrainNotices(200);
    ChatLines* chat = AddChatLines();
    CGameNotifySink sink;
    // Takes the next notice of this id and passes it through the real notification sink, so the
    // boxes and chat lines come from the client's own handling. Notices of other ids met on the
    // way are dropped.
    auto deliverNext = [&](int32_t id) {
        const auto notices = NoticesTo(static_cast<int32_t>(connection.GetSocket()), id);
        ASSERT_EQ(notices.size(), 1u) << id;
        ASSERT_TRUE(sink.Deliver(id, notices[0].body.data(), static_cast<int>(notices[0].body.size())));
    };

    robotClient->AskToQuit("家里来客人了");
    deliverNext(kOnQuitRequest);
    CQuitRequestBox* box = Newest<CQuitRequestBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetReason(), "家里来客人了");
    RunFor(1000);
    ClickOn(box->GetOkButton());
    ASSERT_TRUE(robotClient->WaitForLog(false, kOnQuitAnswer, 5000));
    const auto agreed = RobotReceived(kOnQuitAnswer);
    ASSERT_EQ(agreed.size(), 1u);
    ASSERT_GE(agreed[0].size(), 24u);
    EXPECT_EQ(KvxReadInt32(agreed[0].data()), frametest::kOwnUser);
    EXPECT_EQ(KvxReadInt32(agreed[0].data() + 16), kRobotUser);
    EXPECT_EQ(KvxReadInt32(agreed[0].data() + 20), 1);

    // Ours: the robot refuses, the answer is a chat line and the request may be asked again.
    scene->ShowQuitReasonBox();
    SendReason("有事");
    EXPECT_NE(data.quitRequestTick, 0u);
    deliverNext(kOnQuitAnswer);
    EXPECT_TRUE(chat->Holds("机器人拒绝阿明的退出请求")) << (chat->lines.empty() ? "" : chat->lines.back());
    // The refusal clears the time stamp, so the 30 second wait no longer applies. The count stays
    // at 1: the refused request still uses up one of the two allowed.
    EXPECT_EQ(data.quitRequestTick, 0u);
    EXPECT_EQ(data.quitRequestCount, 1);
}

}  // namespace
