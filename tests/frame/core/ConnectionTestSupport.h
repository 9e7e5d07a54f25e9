#pragma once
// The frame's connection against the real game server: an application whose connection, sink
// and game blocks the tests own, the key table in the test's data folder, and the server in
// this process.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/core/GameConnection.h"
#include "frame/core/GameNotifySink.h"
#include "host/Paths.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "server/ServerConfig.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/support/ServerFixture.h"
#include "util/KvxLog.h"

namespace frametest {

class ConnApp : public TestApp {
public:
    CGameConnection* GetConnection() override { return connection; }
    CGameNotifySink* GetNotifySink() override { return sink; }
    void* GetGameSettingsBlock() override { return settings.data(); }
    void* GetTableStatusBlock() override { return status.data(); }
    void OnEnterReply210200(const void*, int length) override { Called("210200", length); }
    void OnEnterReply210210(const void*, int length) override { Called("210210", length); }
    void OnEnterReply210220(const void*, int length) override { Called("210220", length); }
    void UpdateTablePlayers(const void* body, int length) override
    {
        Called("players", length);
        TestApp::UpdateTablePlayers(body, length);
    }
    void OnLoginAccepted(const void*, int length) override { Called("210500", length); }
    void OnLoginNotSignedUp(const void*, int length) override { Called("210521", length); }
    void PromptTooLittleSilver(const void*, int length) override { Called("210541", length); }
    void PromptTooMuchSilver(const void*, int length) override { Called("210542", length); }

    void Called(const std::string& what, int length)
    {
        calls.push_back(what);
        lengths.push_back(length);
    }

    CGameConnection* connection = nullptr;
    CGameNotifySink* sink = nullptr;
    // One byte past each block stays a guard.
    std::vector<uint8_t> settings = std::vector<uint8_t>(kGameSettingsBlockSize + 1, 0xEE);
    std::vector<uint8_t> status = std::vector<uint8_t>(kTableStatusBlockSize + 1, 0xEE);
    std::vector<std::string> calls;
    std::vector<int> lengths;
};

constexpr int kOwnUser = 1001;
constexpr int kOwnChair = 2;
constexpr int kOwnTable = 3;
constexpr int kGameId = 5;
constexpr int kRoomId = 1;  // the server's [Room] default

// Own values the builders read: user, chair, table, room, game, and the own seated record.
inline void SetOwnValues(ConnApp& app)
{
    app.StartFields().userId = kOwnUser;
    app.StartFields().chair = kOwnChair;
    app.StartFields().gameId = kGameId;
    std::strcpy(app.StartFields().gameName, "升级");
    app.RoomRecord().roomId = kRoomId;
    app.TableRecord().tableNo = kOwnTable;
    GamePlayerRecord* own = app.GetSeatRecord(kOwnChair);
    *own = Player(kOwnUser, kOwnChair, "阿明");
    own->flags = 0x11;
    own->silver = 4321;
}

inline void WriteTestKeyTable()
{
    const std::vector<uint8_t> keys = lmtest::TestKeyTable();
    host::WriteWholeFile(host::JoinPath(host::GetDataFolder(), kGameKeyTableFile), keys);
}

inline std::string ReadTestLog()
{
    std::string text;
    host::ReadWholeFile(KvxLogFilePath(), &text);
    return text;
}

// The same application over a real frame scene of the test's.
class ConnAppWithScene : public ConnApp {
public:
    CFrameSceneBase* GetFrameScene() override { return frameScene; }
    CFrameSceneBase* frameScene = nullptr;
};

// Connects c to the server in this process, its notifications going to notifyThread.
inline bool ConnectTo(CGameConnection& c, const lmtest::InProcessServer& server, host::DWORD notifyThread)
{
    if (!c.InitCodec())
        return false;
    c.SetNotifyThread(notifyThread);
    int failureKind = 0;
    return c.ConnectServer("", "127.0.0.1", server.Port(), &failureKind) != 0;
}

// The application, a connection of type C to an in-process server with the settings given.
template <typename C = CGameConnection>
struct Connected {
    ConnApp app;
    std::unique_ptr<lmtest::InProcessServer> server;
    C connection;
    int failureKind = 0;
    bool connected = false;

    explicit Connected(ServerConfig config = lmtest::TestServerConfig())
    {
        host::EnsureMessageQueue();
        SetOwnValues(app);
        app.connection = &connection;
        server = std::make_unique<lmtest::InProcessServer>(std::move(config));
        WriteTestKeyTable();
        if (!connection.InitCodec())
            return;
        connection.SetNotifyThread(host::GetCurrentThreadId());
        connected = connection.ConnectServer("", "127.0.0.1", server->Port(), &failureKind) != 0;
    }
    ~Connected()
    {
        connection.Disconnect();
        // The notifications posted to this thread meanwhile are freed.
        lmtest::CollectNotices(0, 0);
    }
};

}  // namespace frametest
