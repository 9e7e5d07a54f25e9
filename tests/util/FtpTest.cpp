// FTP upload against Debian's vsftpd with a throw-away account; the result message, a wrong
// password, an unreachable server and refused remote names. Flashing without a backend.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/Clock.h"
#include "host/Flash.h"
#include "host/Window.h"
#include "tests/support/ProxyLauncher.h"
#include "tests/support/TestWindow.h"
#include "tests/util/SocketTestUtil.h"
#include "util/KvxFlash.h"
#include "util/KvxFtp.h"
#include "util/KvxLog.h"

namespace {

// Each upload here posts this number, and WaitResult drops every message that carries another one.
constexpr host::UINT kDone = host::WM_USER + 777;

// A timeout and a failed upload both leave value at 0, so arrived has to be checked first to tell
// them apart.
struct Result {
    bool arrived = false;
    host::LPARAM value = 0;
    int done = 0;
    bool passwordWiped = false;
};

// Waits for the upload's message on the test's window; frees the block as a receiver does.
Result WaitResult(host::HWND window, host::DWORD timeoutMs)
{
    Result r;
    const std::uint64_t start = host::RealMilliseconds();
    // Elapsed time is taken as a difference from the start. On timeout the loop ends and the
    // caller gets arrived == false.
    while (host::RealMilliseconds() - start < timeoutMs) {
        host::MSG msg;
        if (!host::PeekMessage(&msg, window, 0, 0, host::PM_REMOVE)) {
            host::Sleep(10);
            continue;
        }
        // PM_REMOVE has already taken the message off the queue, so unrelated messages are dropped
        // here, not handed on.
        if (msg.message != kDone)
            continue;
        // The message's wParam carries the parameter block, and from here on the receiver owns it.
        // Everything the test needs is copied into r before KvxFreeFtpUpload, because params must
        // not be read after that call.
        auto* params = reinterpret_cast<FtpUploadParams*>(msg.wParam);
        r.arrived = true;
        r.value = msg.lParam;
        r.done = params->done;
        // Looks at the first password byte only; a zero there makes the text read as empty.
        r.passwordWiped = params->password[0] == 0;
        KvxFreeFtpUpload(params);
        return r;
    }
    return r;
}

class FtpNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = lmtest::CreateTestWindow("FtpTestOwner");
        ASSERT_NE(0u, window_);
    }
    void TearDown() override
    {
        host::DestroyWindow(window_);
        // Port and transfer mode are set through free functions and outlive the fixture, so they
        // are put back here for whatever test runs next in the process.
        KvxSetFtpPort(21);
        KvxSetFtpActiveMode(true);
        // Only the test that makes a folder fills root_. The check keeps rm from running with no
        // path in the others.
        if (!root_.empty()) {
            const std::string rm = lmtest::FindTool("rm");
            lmtest::RunTool({rm, "-rf", root_});
        }
    }
    // An FTP root outside the private test folder, owned by the account.
    bool MakeRoot(const lmtest::TestAccount& account)
    {
        // mkdtemp creates the folder with mode 0700. The wider mode lets other users enter and
        // list it, while writing stays with the owner set below.
        chmod(root_.c_str(), 0755);
        mkdir((root_ + "/sub").c_str(), 0755);
        // The lookup gives null when the account does not exist, so Create must have run first.
        // Changing the owner to another user needs root, which the test checks before it gets
        // here.
        const passwd* pw = getpwnam(account.User().c_str());
        return pw && chown(root_.c_str(), pw->pw_uid, pw->pw_gid) == 0 &&
               chown((root_ + "/sub").c_str(), pw->pw_uid, pw->pw_gid) == 0;
    }
    host::HWND window_ = 0;
    std::string root_;
};

}  // namespace

TEST_F(FtpNet, BinaryFilesArriveByteForByteInActiveAndPassiveMode)
{
    if (lmtest::FindTool("vsftpd").empty())
        GTEST_SKIP() << "vsftpd is not installed";
    if (!lmtest::IsRoot())
        GTEST_SKIP() << "a throw-away account needs root";
    lmtest::TestAccount account;
    // A writable array, not a pointer to a literal, because mkdtemp replaces the six X characters
    // in place.
    char home[] = "/tmp/lmftp-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(home));
    // Stored before the next assertion can leave the test, so TearDown removes the folder on every
    // later exit.
    root_ = home;  // the account's home: vsftpd refuses a login without one
    ASSERT_TRUE(account.Create(root_));
    ASSERT_TRUE(MakeRoot(account));
    // Declared after account, so it is destroyed before it when the test body ends. TearDown
    // deletes the folder only after both are gone.
    lmtest::Vsftpd server(account.User());
    ASSERT_TRUE(server.Ok()) << server.Why();
    KvxSetFtpPort(server.Port());

    std::vector<uint8_t> bytes = nettest::Pattern(300000, 11);
    // Line ends, a zero, 0xFF and 0x1A are the bytes a text-mode transfer or a C string copy would
    // change or stop at. They overwrite offsets 1000 to 1006 of the pattern.
    const uint8_t tricky[] = {'\r', '\n', '\n', 0, 0xFF, '\r', 0x1A};
    std::memcpy(bytes.data() + 1000, tricky, sizeof tricky);
    const std::string local = lmtest::TestDataFolder() + "replay.qzrep";
    lmtest::WriteTextFile(local, std::string(bytes.begin(), bytes.end()));

    for (bool active : {true, false}) {
        SCOPED_TRACE(active ? "active" : "passive");
        KvxSetFtpActiveMode(active);
        // Each mode gets its own remote name, so the passive pass cannot succeed by reading the
        // file the active pass left behind.
        const std::string name = active ? "a.qzrep" : "p.qzrep";
        // The remote path is the folder text followed directly by the name.
        auto thread = StartFtpUpload(local.c_str(), "127.0.0.1", (root_ + "/sub/").c_str(), name.c_str(),
                                     account.User().c_str(), account.Password().c_str(), window_, kDone);
        ASSERT_TRUE(thread);
        const Result r = WaitResult(window_, 20000);
        ASSERT_TRUE(r.arrived);
        EXPECT_EQ(1, r.value) << lmtest::ReadTextFile(KvxLogFilePath());
        EXPECT_EQ(1, r.done);
        EXPECT_TRUE(r.passwordWiped);
        const std::string uploaded = lmtest::ReadTextFile(root_ + "/sub/" + name);
        // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes instead of 300000
        // raw bytes.
        EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == uploaded)
            << "uploaded " << uploaded.size() << " bytes of " << bytes.size();
        // The result message can arrive before the worker has ended, so the thread is waited for
        // separately.
        thread->Wait(5000);
    }

    // A wrong password: the failure result, no crash.
    auto thread = StartFtpUpload(local.c_str(), "127.0.0.1", (root_ + "/").c_str(), "w.qzrep",
                                 account.User().c_str(), "wrong", window_, kDone);
    ASSERT_TRUE(thread);
    const Result wrong = WaitResult(window_, 20000);
    ASSERT_TRUE(wrong.arrived);
    EXPECT_EQ(0, wrong.value);
    thread->Wait(5000);
}

TEST_F(FtpNet, AnUnreachableServerGivesTheFailureResult)
{
    KvxSetFtpPort(lmtest::PickFreePort());
    const std::string local = lmtest::TestDataFolder() + "r.bin";
    // The local file does exist, so the failure expected below comes from the connection and not
    // from opening the file.
    lmtest::WriteTextFile(local, "data");
    auto thread = StartFtpUpload(local.c_str(), "127.0.0.1", "", "r.bin", "u", "p", window_, kDone);
    ASSERT_TRUE(thread);
    const Result r = WaitResult(window_, 20000);
    ASSERT_TRUE(r.arrived);
    EXPECT_EQ(0, r.value);
    // done is 1 although the upload failed: it marks the attempt as finished, while the message's
    // value carries success or failure.
    EXPECT_EQ(1, r.done);
    thread->Wait(5000);
    // Without a window the worker frees the block itself.
    auto alone = StartFtpUpload(local.c_str(), "127.0.0.1", "", "r.bin", "u", "p", 0, kDone);
    ASSERT_TRUE(alone);
    // With no window there is no message to look for, so the end of the thread is the only sign of
    // completion.
    EXPECT_EQ(host::WAIT_OBJECT_0, alone->Wait(20000));
    // A missing local file fails the same way.
    FtpUploadParams params{};
    std::strcpy(params.server, "127.0.0.1");
    std::strcpy(params.remoteName, "x");
    std::strcpy(params.localPath, "/nonexistent/file");
    // Called directly on this thread with a block on the stack, so no message and no
    // KvxFreeFtpUpload are involved.
    EXPECT_EQ(0, FtpUploadFile(&params));
}

TEST_F(FtpNet, RemoteNamesThatClimbOrCarryControlsAndTextsThatDoNotFitAreRefused)
{
    const std::string local = lmtest::TestDataFolder() + "r.bin";
    const std::string tooLongServer(64, 'h');
    // Covers ".." as a whole path part with either slash, and control characters. CR LF ends a
    // command line in FTP, so such a name would spill into a second command.
    const char* badNames[] = {"..", "../x", "a/../b", "a\\..\\b", "x\r\nDELE y", "x\tz"};
    for (const char* name : badNames) {
        // A refusal shows at once as an empty thread result, before any message. Each text is
        // tried as the name and then as the folder, since both end up in the remote path.
        EXPECT_FALSE(StartFtpUpload(local.c_str(), "127.0.0.1", "", name, "u", "p", window_, kDone)) << name;
        EXPECT_FALSE(StartFtpUpload(local.c_str(), "127.0.0.1", name, "n", "u", "p", window_, kDone)) << name;
    }
    EXPECT_FALSE(StartFtpUpload(local.c_str(), tooLongServer.c_str(), "", "n", "u", "p", window_, kDone));
    // A user name of 32 characters is refused, as is the 64-character server name above; neither
    // is cut to fit.
    EXPECT_FALSE(StartFtpUpload(local.c_str(), "127.0.0.1", "", "n", std::string(32, 'u').c_str(), "p",
                                window_, kDone));
    // Two dots inside a longer path part are fine; only a part that is exactly ".." climbs.
    EXPECT_TRUE(KvxFtpRemoteTextAcceptable("replays/2026..12.qzrep"));
    EXPECT_TRUE(KvxFtpRemoteTextAcceptable(u8"录像/a.qzrep"));
}

TEST(FlashNet, FlashesOnlyWhenTheMainWindowIsNotInTheForeground)
{
    // Static, so the hook lambdas below can use them without capturing anything.
    static host::HWND s_foreground = 0;
    static int s_flashes = 0;
    static host::HWND s_flashed = 0;
    const host::HWND main = lmtest::CreateTestWindow("FlashTestMain");
    const host::HWND other = lmtest::CreateTestWindow("FlashTestMain");
    FlashMainWindow();  // no backend, no main window: nothing happens
    host::FlashHooks hooks;
    hooks.foreground = [] { return s_foreground; };
    hooks.flash = [](host::HWND w, host::BOOL invert) {
        ++s_flashes;
        s_flashed = w;
        return invert;
    };
    host::SetFlashHooks(hooks);
    host::SetThreadMainWindow(main);
    s_foreground = main;
    FlashMainWindow();
    EXPECT_EQ(0, s_flashes);
    // With the second window in front, exactly one flash is expected, and it must go to main, not
    // to the window in front.
    s_foreground = other;
    FlashMainWindow();
    EXPECT_EQ(1, s_flashes);
    EXPECT_EQ(main, s_flashed);
    // Hooks and main window are set outside this test's own objects, so they are cleared before
    // the windows are destroyed. Without hooks FlashWindow then reports false.
    host::SetFlashHooks({});
    host::SetThreadMainWindow(0);
    EXPECT_FALSE(host::FlashWindow(main, host::TRUE));
    host::DestroyWindow(main);
    host::DestroyWindow(other);
}
