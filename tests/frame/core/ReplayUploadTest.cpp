// The match recorder's upload of a saved replay, against a real vsftpd taking anonymous logins:
// the file arrives byte for byte only when the upload flag is set, the client is not replaying
// and a replay server is set.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "frame/core/ReplayRecorder172.h"
#include "host/Gbk.h"
#include "host/Paths.h"
#include "host/Profile.h"
#include "tests/frame/core/ReplayTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProxyLauncher.h"
#include "util/KvxFtp.h"
#include "util/KvxLog.h"

namespace {

// Lets the test wait for the uploads the recorder started.
class WatchedRecorder : public CReplayRecorder172 {
public:
    size_t Uploads() const { return uploads_.size(); }
    // The timeout applies to each thread in turn, so several uploads together may take longer than
    // timeoutMs. Wait returns 0 once the thread has ended. With no uploads the answer is true at
    // once, which the rows that start none rely on.
    bool WaitUploads(host::DWORD timeoutMs)
    {
        for (const host::ThreadHandlePtr& t : uploads_) {
            if (t->Wait(timeoutMs) != 0)
                return false;
        }
        return true;
    }
};

// One row of inputs and whether the file must reach the server. The first row meets every
// condition and each later row changes a single input, so a failure points at the condition
// concerned.
struct UploadCase {
    const char* name;
    int32_t uploadFlag;
    int replayMode;
    bool serverSet;
    int write;
    bool arrives;
};

class ReplayUploadNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.scene = &scene;
        app.data = &data;
        app.match = 1;
        app.StartFields().userId = 1234;
        std::strcpy(app.StartFields().gameName, "pxjt");
        app.SetMyChair(0);
        MatchChairHead& head = app.ChairHead();
        head.roomId = 71;
        head.chairCount = 2;
        for (int c = 0; c < 2; ++c) {
            GameChairRecord* r = app.GetChairRecord(c);
            r->userId = c == 0 ? 1234 : 555;
            std::strcpy(r->nickname, c == 0 ? "me" : "other");
        }
        std::strcpy(app.MatchBlock().matchTitle, "autumn cup");
        // The random part gives each test its own root, and the closing slash lets file names be
        // appended directly.
        root_ = lmtest::TestDataFolder() + "ftproot-" + lmtest::RandomHex(4) + "/";
        mkdir(root_.c_str(), 0755);
    }
    void TearDown() override { KvxSetFtpPort(21); }

    // A recording with enough records that the zlib stream holds every byte value.
    std::string Record(WatchedRecorder& recorder, int write)
    {
        recorder.BeginRecording();
        // The table block goes in before the records, the same order as in a replay image.
        recorder.WriteTableBlock();
        for (int32_t i = 0; i < 400; ++i) {
            const int32_t body[3] = {i * 7919, i ^ 0x5A5A, -i};
            EXPECT_TRUE(recorder.AppendRecord(211150 + i % 3, body, sizeof body));
        }
        return recorder.SaveReplay(write);
    }

    // app holds pointers to scene and data, so they are declared first and outlive it.
    replaytest::ReplayScene scene;
    frametest::TestGameData data;
    replaytest::ReplayApp app;
    std::string root_;
};

TEST_F(ReplayUploadNet, ASavedMatchReplayArrivesOnlyWhenUploadIsWanted)
{
    lmtest::AnonymousVsftpd server(root_);
    if (server.Missing())
        GTEST_SKIP() << server.Why();
    ASSERT_TRUE(server.Ok()) << server.Why();
    KvxSetFtpPort(server.Port());

    const UploadCase cases[] = {
        {"flag set, not replaying", 1, 0, true, 1, true},
        {"flag off", 0, 0, true, 1, false},
        {"replaying", 1, 1, true, 1, false},
        {"no replay server", 1, 0, false, 1, false},
        {"not written", 1, 0, true, 0, false},
    };
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.name);
        app.ChairHead().uploadFlag = c.uploadFlag;
        app.SetReplayMode(c.replayMode);
        app.SetOfflineMode(c.replayMode);
        const std::string ini = app.GetGameIniPath();
        // A null value removes the key, as in the Win32 call, so the address written for an
        // earlier row does not linger.
        host::WritePrivateProfileString("REPLAY", "FtpServer", c.serverSet ? "127.0.0.1" : nullptr,
                                        ini.c_str());

        WatchedRecorder recorder;
        const std::string path = Record(recorder, c.write);
        // A path comes back even for the row with write 0, so the name checks below run there too.
        ASSERT_FALSE(path.empty());
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_NE(host::GbkToUtf8(name).find("autumn cup_"), std::string::npos) << host::GbkToUtf8(name);
        // Counted before waiting: SaveReplay itself must have started the thread, and a refused
        // row must start none.
        EXPECT_EQ(recorder.Uploads(), c.arrives ? 1u : 0u);
        // Looking for the file means something only after the transfer has ended.
        ASSERT_TRUE(recorder.WaitUploads(20000));

        struct stat st;
        const bool there = stat((root_ + name).c_str(), &st) == 0;
        EXPECT_EQ(there, c.arrives) << lmtest::ReadTextFile(KvxLogFilePath());
        if (c.arrives && there) {
            const std::string saved = lmtest::ReadTextFile(host::ToNativePath(path));
            // Without a lower bound on the size, two empty reads would pass as equal. The
            // comparison itself uses EXPECT_TRUE so that a failure does not print the binary
            // contents.
            EXPECT_GT(saved.size(), 172u);
            EXPECT_TRUE(lmtest::ReadTextFile(root_ + name) == saved)
                << "the upload differs from the saved file";
        }
        // A file left here could be mistaken for the upload of a later row that saves under the
        // same name.
        if (there)
            unlink((root_ + name).c_str());
    }
}

}  // namespace
