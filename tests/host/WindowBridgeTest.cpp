// Windows of other processes: the record decoder, the runtime folder's checks, and the transport
// against the Python peer (tests/peers/hall_peer.py) speaking the same records from its own code.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/Clock.h"
#include "host/Sync.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "host/WindowBridge.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HallPeer.h"

namespace {

using namespace host;
using lmtest::HallPeer;
using lmtest::JsonBool;
using lmtest::JsonInt;
using lmtest::JsonText;

// At WM_USER or above, the range the receiving window below records and the bridge lets through
// for a post.
constexpr UINT kNote = WM_USER + 5;

// A steady clock, so setting the system time cannot disturb a measured time-out. Only differences
// between two readings mean anything.
std::uint64_t Ms()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// The claimed length is separate from the payload, so that records whose header lies can be built:
// "abc" with 4 promises a byte that is not there. Header fields not given stay zero.
std::vector<unsigned char> Record(std::uint32_t kind, std::uint32_t message, const std::string& payload,
                                  std::uint32_t claimedLength)
{
    BridgeRecordHeader h{};
    h.magic = kBridgeMagic;
    h.kind = kind;
    h.message = message;
    h.payloadLength = claimedLength;
    std::vector<unsigned char> bytes(sizeof(h) + payload.size());
    // The header goes in as it lies in memory, so its fields are in the byte order of the machine.
    std::memcpy(bytes.data(), &h, sizeof(h));
    std::memcpy(bytes.data() + sizeof(h), payload.data(), payload.size());
    return bytes;
}

// Two lower-case digits a byte, high half first (0x0a gives "0a"): the form in which the peer
// takes raw records and reports payloads.
std::string Hex(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// ---- the record decoder --------------------------------------------------------------------
TEST(HallLinkRecord, DecoderAcceptsWellFormedRecordsOnly)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        bool ok;
    };
    std::vector<unsigned char> badMagic = Record(1, kNote, "", 0);
    // Turns over every bit of one magic byte, so it cannot match whatever the constant is.
    badMagic[0] ^= 0xFF;
    // Kinds 1, 2 and 3 are the post, the copydata and the ack. Only a copydata may carry a
    // payload, and the claimed length has to equal the bytes that follow exactly. The size limit
    // is tried on both sides: kBridgeMaxPayload bytes pass, one more is refused.
    const std::vector<Case> cases = {
        {"post", Record(1, kNote, "", 0), true},
        {"copydata", Record(2, WM_COPYDATA, "abc", 3), true},
        {"empty copydata", Record(2, WM_COPYDATA, "", 0), true},
        {"ack", Record(3, 0, "", 0), true},
        {"short", std::vector<unsigned char>(20, 0), false},
        {"nothing", {}, false},
        {"bad magic", badMagic, false},
        {"unknown kind", Record(9, kNote, "", 0), false},
        {"kind zero", Record(0, kNote, "", 0), false},
        {"length beyond the data", Record(2, WM_COPYDATA, "abc", 4), false},
        {"length short of the data", Record(2, WM_COPYDATA, "abcd", 3), false},
        {"post with payload", Record(1, kNote, "x", 1), false},
        {"ack with payload", Record(3, 0, "x", 1), false},
        {"copydata of another message", Record(2, WM_SETTEXT, "x", 1), false},
        {"oversized",
         Record(2, WM_COPYDATA, std::string(kBridgeMaxPayload + 1, 'z'),
                static_cast<std::uint32_t>(kBridgeMaxPayload + 1)),
         false},
        {"largest",
         Record(2, WM_COPYDATA, std::string(kBridgeMaxPayload, 'z'),
                static_cast<std::uint32_t>(kBridgeMaxPayload)),
         true},
    };
    for (const Case& c : cases) {
        BridgeRecord record;
        std::string why;
        EXPECT_EQ(DecodeBridgeRecord(c.bytes.data(), c.bytes.size(), &record, &why), c.ok) << c.name;
        // A refusal has to give its reason, and an accepted record has to leave the text empty.
        EXPECT_EQ(why.empty(), c.ok) << c.name << ": " << why;
    }
}

TEST(HallLinkRecord, EncodeThenDecodeKeepsEveryField)
{
    BridgeRecordHeader h{};
    h.magic = kBridgeMagic;
    h.kind = static_cast<std::uint32_t>(BridgeKind::kCopyData);
    h.message = WM_COPYDATA;
    h.payloadLength = 5;
    h.serial = 77;
    h.timeoutMs = 5000;
    // Negative, wider than 32 bits, and with the top bit set: a field cut short or widened with
    // the wrong sign on the way would come back changed.
    h.wParam = -2;
    h.lParam = 0x123456789LL;
    h.dwData = 0xFEDCBA9876543210ULL;
    const std::vector<unsigned char> bytes = EncodeBridgeRecord(h, "hello");
    ASSERT_EQ(bytes.size(), sizeof(h) + 5);
    BridgeRecord back;
    // The reason is optional: null is passed for it here.
    ASSERT_TRUE(DecodeBridgeRecord(bytes.data(), bytes.size(), &back, nullptr));
    // Compares the whole header at once, including fields this test leaves at zero.
    EXPECT_EQ(std::memcmp(&back.header, &h, sizeof(h)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.payload), 5), "hello");
}

// ---- the fixture ---------------------------------------------------------------------------
class LogCapture {
public:
    // The sink keeps a pointer to this object and may be called from another thread than the one
    // waiting, hence the lock and the wake-up. The object must stay where it is while installed.
    LogCapture()
    {
        SetBridgeLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
            cv_.notify_all();
        });
    }
    // Taken out before the members are destroyed, since the sink writes to them.
    ~LogCapture() { SetBridgeLogSink(nullptr); }
    // The first line containing text, waiting up to timeoutMs.
    std::string WaitFor(const std::string& text, int timeoutMs = 3000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        std::string found;
        // Searches all lines since construction, so one logged before the call is found at once. A
        // time-out of 0 only looks, and an empty result means that no such line came.
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const std::string& l : lines_) {
                if (l.find(text) != std::string::npos) {
                    found = l;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
};

// What a receiving window saw, shared with the test thread.
struct Inbox {
    // Guards every field below once the window's thread runs; before its start a test may set them
    // without it.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<MSG> posts;
    std::vector<std::string> copies;
    std::vector<DWORD> copyThreads;
    // What the window returns for a WM_COPYDATA, read anew for each one.
    LRESULT answer = 0;
    // How long the window sleeps before it answers, to play a receiver that hangs.
    int stallMs = 0;

    // Snapshots for the test thread (the window's thread may still add).
    std::vector<MSG> Posts()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return posts;
    }
    std::vector<std::string> Copies()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return copies;
    }
    std::vector<DWORD> CopyThreads()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return copyThreads;
    }

    // The predicate runs with the mutex held, so it must read the fields directly. Calling Posts()
    // or Copies() in it would lock the same mutex again and hang.
    template <typename Pred>
    bool Wait(Pred pred, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(); });
    }
};

// An exported window on its own thread (standing for the UI or the communication thread).
class ExportedWindowThread : public Thread {
public:
    class Receiver : public Window {
    public:
        Inbox* inbox = nullptr;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == WM_COPYDATA) {
                const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                int stall = 0;
                LRESULT answer = 0;
                {
                    std::lock_guard<std::mutex> lock(inbox->mutex);
                    // Copied into a string of its own, as the block is only good during the call.
                    // It is kept as "dwData:bytes" with an explicit length, so zero bytes survive.
                    inbox->copies.push_back(std::to_string(cds->dwData) + ":" +
                                            std::string(static_cast<const char*>(cds->lpData), cds->cbData));
                    inbox->copyThreads.push_back(GetCurrentThreadId());
                    // Stall and answer are taken under the lock but used after it, so the test
                    // thread can read the inbox during the stall. A change made meanwhile counts
                    // only for the next block.
                    stall = inbox->stallMs;
                    answer = inbox->answer;
                    // Woken before the stall: a waiting test learns that the block arrived, not
                    // that it was answered.
                    inbox->cv.notify_all();
                }
                if (stall) {
                    Sleep(static_cast<DWORD>(stall));
                }
                return answer;
            }
            // WM_SETTEXT is recorded too, so a system message that slipped through the bridge
            // would be seen as an extra post.
            if (message >= WM_USER || message == WM_SETTEXT) {
                std::lock_guard<std::mutex> lock(inbox->mutex);
                inbox->posts.push_back(MSG{m_hWnd, message, wParam, lParam, 0, {}});
                inbox->cv.notify_all();
                return 0;
            }
            return Window::WindowProc(message, wParam, lParam);
        }
    };

    // Keeps the class name as a pointer, so the text has to outlive this object; the tests pass
    // literals. The inbox is tied in before the thread starts and must live until Stop() has
    // returned.
    ExportedWindowThread(Inbox* inbox, const char* className, DWORD exStyle)
        : className_(className), exStyle_(exStyle)
    {
        receiver_.inbox = inbox;
    }
    // Runs on the new thread, and the window is made here for that reason: its messages are then
    // handled on this thread and not on the test's.
    BOOL InitInstance() override
    {
        WNDCLASS wc;
        wc.lpszClassName = className_;
        RegisterClass(wc);  // may exist from an earlier test
        receiver_.CreateEx(exStyle_, className_, "", 0, 0, 0, 10, 10, 0);
        // Stored before the event is set, so once Start() has returned the test thread can read
        // the handle. It keeps its value after the window is destroyed.
        created_ = receiver_.m_hWnd;
        made_.Set();
        return TRUE;
    }
    // Starts the thread and waits for its window.
    bool Start() { return CreateThread() && made_.Wait(5000) == WAIT_OBJECT_0; }
    // The window is destroyed on the thread that made it, before that thread ends; its socket file
    // goes with it.
    int ExitInstance() override
    {
        receiver_.DestroyWindow();
        return Thread::ExitInstance();
    }
    HWND Handle() const { return created_; }
    // Ends the message loop and waits for the thread. After it returns, nothing touches the inbox
    // any more.
    void Stop()
    {
        PostThreadMessage(WM_QUIT, 0, 0);
        Wait(INFINITE);
    }

private:
    const char* className_;
    DWORD exStyle_;
    Receiver receiver_;
    HWND created_ = 0;
    Event made_{true};
};

class HallLinkTransportTsan : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder under the test data, so that windows of programs really running for this user
        // are neither found nor disturbed.
        folder_ = lmtest::TestDataFolder() + "windows";
        SetWindowFolder(folder_);
        std::string why;
        // Also creates the folder if it is missing.
        ASSERT_TRUE(CheckWindowFolder(folder_, &why)) << why;
    }
    // An empty name goes back to the folder chosen by the environment.
    void TearDown() override { SetWindowFolder(""); }

    // Starts a peer on the folder; skips only when python3 is absent.
    bool StartPeer(HallPeer& peer)
    {
        std::string why;
        bool missing = false;
        if (!peer.Start(folder_, &why, &missing)) {
            if (missing) {
                return false;
            }
            // ADD_FAILURE, as FAIL cannot be used in a function with a result. Both ways out
            // return false, and the recorded failure is how the caller tells a broken peer from a
            // missing python3.
            ADD_FAILURE() << why;
            return false;
        }
        return true;
    }
    // The result is 0 if the reply names no handle, which the IsExportedHandle checks in the tests
    // then catch.
    HWND PeerExport(HallPeer& peer, const std::string& cls = "")
    {
        return static_cast<HWND>(JsonInt(peer.Command("export " + cls), "handle", 0));
    }

    std::string folder_;
};

// A macro and not a function, because the peer has to live in the test's scope and the return has
// to leave the test itself.
#define START_PEER(peer)                                \
    HallPeer peer;                                      \
    if (!StartPeer(peer)) {                             \
        if (!HasFailure())                              \
            GTEST_SKIP() << "python3 is not installed"; \
        return;                                         \
    }

TEST_F(HallLinkTransportTsan, PostsArriveInOrderBothWays)
{
    START_PEER(peer);
    const HWND remote = PeerExport(peer);
    ASSERT_TRUE(IsExportedHandle(remote));
    Inbox inbox;
    ExportedWindowThread local(&inbox, "LinkReceiver", WS_EX_EXPORTED);
    ASSERT_TRUE(local.Start());
    ASSERT_TRUE(IsExportedHandle(local.Handle()));
    EXPECT_TRUE(IsWindow(remote));
    // A window of another process has no thread known here.
    EXPECT_EQ(GetWindowThreadId(remote), 0u);

    constexpr int kCount = 200;
    for (int i = 0; i < kCount; ++i) {
        // Words wider than 32 bits travel whole.
        ASSERT_TRUE(PostMessage(remote, kNote, i, (static_cast<LPARAM>(i) << 33) - 7));
    }
    for (int i = 0; i < kCount; ++i) {
        const std::string line = peer.WaitEvent();
        ASSERT_EQ(JsonText(line, "kind"), "post") << line;
        EXPECT_EQ(JsonInt(line, "to"), remote);
        EXPECT_EQ(JsonInt(line, "message"), kNote);
        // Fatal, because after one post out of order all the following comparisons would fail too.
        ASSERT_EQ(JsonInt(line, "wParam"), i) << line;
        EXPECT_EQ(JsonInt(line, "lParam"), (static_cast<long long>(i) << 33) - 7);
    }

    // Handle, message, wParam, first lParam and count: the peer raises lParam by one each time,
    // from 1000 to 1199, which makes the order visible.
    ASSERT_TRUE(JsonBool(peer.Command("post " + std::to_string(local.Handle()) + " " +
                                      std::to_string(kNote + 1) + " 9 1000 " + std::to_string(kCount)),
                         "ok"));
    ASSERT_TRUE(inbox.Wait([&] { return inbox.posts.size() == kCount; }));
    const std::vector<MSG> posts = inbox.Posts();
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(posts[i].message, kNote + 1);
        EXPECT_EQ(posts[i].wParam, 9);
        ASSERT_EQ(posts[i].lParam, 1000 + i);
    }
    local.Stop();
}

TEST_F(HallLinkTransportTsan, CopyDataCarriesTheReceiversAnswerBothWays)
{
    START_PEER(peer);
    const HWND remote = PeerExport(peer);
    Inbox inbox;
    inbox.answer = 0x7654321;
    ExportedWindowThread local(&inbox, "LinkReceiver", WS_EX_EXPORTED);
    ASSERT_TRUE(local.Start());

    // To the peer: its answer is the payload's length unless told otherwise.
    const std::string text = "sign me";
    COPYDATASTRUCT cds;
    cds.dwData = 14;
    cds.cbData = static_cast<DWORD>(text.size());
    cds.lpData = const_cast<char*>(text.data());
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeout(remote, WM_COPYDATA, 321, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL,
                                   5000, &answer));
    // "sign me" has 7 characters, so the answer is 7.
    EXPECT_EQ(answer, text.size());
    const std::string seen = peer.WaitEvent();
    EXPECT_EQ(JsonText(seen, "kind"), "copydata");
    EXPECT_EQ(JsonInt(seen, "dwData"), 14);
    EXPECT_EQ(JsonInt(seen, "wParam"), 321);
    EXPECT_EQ(JsonText(seen, "payload"), Hex(std::vector<unsigned char>(text.begin(), text.end())));
    // A negative answer, to see its sign come through.
    peer.Command("set-answer -5");
    EXPECT_EQ(SendMessage(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), -5);
    // Also takes this send's event off the queue, which has to be empty for the silence check
    // further down.
    EXPECT_EQ(JsonInt(peer.WaitEvent(), "dwData"), 14);

    // To us: handled on the window's own thread, the answer back to the peer.
    const std::string line = peer.Command("copydata " + std::to_string(local.Handle()) + " 7 11 00ff41 5000");
    EXPECT_TRUE(JsonBool(line, "ok")) << line;
    EXPECT_EQ(JsonInt(line, "result"), 0x7654321);
    ASSERT_TRUE(inbox.Wait([&] { return inbox.copies.size() == 1; }));
    // The length 6 is given because of the zero byte: three characters of "11:" and three of
    // payload. The literal is split so that the A is not read as part of the escape before it.
    EXPECT_EQ(inbox.Copies()[0], std::string("11:\x00\xff"
                                             "A",
                                             6));
    // The bridge must not call the window from a thread of its own.
    EXPECT_EQ(inbox.CopyThreads()[0], local.GetThreadId());
    // An empty block arrives with its dwData.
    EXPECT_TRUE(JsonBool(peer.Command("copydata " + std::to_string(local.Handle()) + " 0 12 - 5000"), "ok"));
    ASSERT_TRUE(inbox.Wait([&] { return inbox.copies.size() == 2; }));
    EXPECT_EQ(inbox.Copies()[1], "12:");

    // Other sent messages do not cross: their words could be addresses.
    EXPECT_EQ(SendMessageTimeout(remote, kNote, 1, 2, SMTO_NORMAL, 500, &answer), 0);
    // An empty string is what WaitEvent gives when nothing came in time.
    EXPECT_EQ(peer.WaitEvent(300), "");
    local.Stop();
}

TEST_F(HallLinkTransportTsan, PeerDeciphersRecordsWithTheKeyItWasGiven)
{
    // FIPS-197 appendix C.1: the peer reports the payload deciphered with AES-128-ECB.
    HallPeer peer;
    std::string why;
    bool missing = false;
    // Started by hand and not with START_PEER, since the key has to be passed along.
    if (!peer.Start(folder_, &why, &missing, "000102030405060708090a0b0c0d0e0f")) {
        if (missing) {
            GTEST_SKIP() << why;
        }
        FAIL() << why;
    }
    const HWND remote = PeerExport(peer);
    // One block of 16 bytes. The bridge carries it as it is; deciphering is left to the peer.
    const unsigned char cipher[16] = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                                      0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
    COPYDATASTRUCT cds;
    cds.dwData = 11;
    cds.cbData = sizeof(cipher);
    cds.lpData = const_cast<unsigned char*>(cipher);
    ASSERT_TRUE(SendMessageTimeout(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000,
                                   nullptr));
    EXPECT_EQ(JsonText(peer.WaitEvent(), "plain"), "00112233445566778899aabbccddeeff");
}

TEST_F(HallLinkTransportTsan, StalledReceiverTimesOutAndItsLateAnswerIsDropped)
{
    START_PEER(peer);
    const HWND remote = PeerExport(peer);
    // Longer than the send's 500 ms limit, so the ack comes after the sender has given up.
    peer.Command("set-stall 1200");
    peer.Command("set-answer 1");
    COPYDATASTRUCT cds;
    cds.dwData = 1;
    // A value nobody sends, so the check below can see that a time-out sets the result to zero.
    DWORD_PTR answer = 99;
    const std::uint64_t start = Ms();
    EXPECT_EQ(
        SendMessageTimeout(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 500, &answer),
        0);
    const std::uint64_t spent = Ms() - start;
    // Slightly under 500 to allow for timer grain; the upper limit stays below the 1200 ms stall,
    // so a send that waited for the peer would fail.
    EXPECT_GE(spent, 450u);
    EXPECT_LT(spent, 1100u);
    EXPECT_EQ(answer, 0u);
    // The next send gets its own answer, not the first one's late ack.
    peer.Command("set-stall 0");
    peer.Command("set-answer 2");
    ASSERT_TRUE(SendMessageTimeout(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000,
                                   &answer));
    // A 1 here would be the first send's answer taken for the second's.
    EXPECT_EQ(answer, 2u);

    // The other way: our window stalls past the peer's time-out.
    Inbox inbox;
    // Set before the window's thread exists, so no lock is needed yet.
    inbox.stallMs = 1200;
    inbox.answer = 5;
    ExportedWindowThread local(&inbox, "LinkReceiver", WS_EX_EXPORTED);
    ASSERT_TRUE(local.Start());
    std::string line = peer.Command("copydata " + std::to_string(local.Handle()) + " 0 1 - 500");
    EXPECT_FALSE(JsonBool(line, "ok")) << line;
    EXPECT_LT(JsonInt(line, "ms"), 1100);
    {
        // The window may still be in its stall, so the lock is needed now. It has already picked
        // up 1200 and 5 for the block in hand, and the new values hold for the next.
        std::lock_guard<std::mutex> lock(inbox.mutex);
        inbox.stallMs = 0;
        inbox.answer = 6;
    }
    // The limit has to cover what is left of the first stall as well. The answer must be 6; 5
    // would be the late one.
    line = peer.Command("copydata " + std::to_string(local.Handle()) + " 0 2 - 5000");
    EXPECT_TRUE(JsonBool(line, "ok")) << line;
    EXPECT_EQ(JsonInt(line, "result"), 6);
    local.Stop();
}

TEST_F(HallLinkTransportTsan, DeadEndpointFailsAtOnce)
{
    START_PEER(peer);
    const HWND remote = PeerExport(peer);
    ASSERT_TRUE(IsWindow(remote));
    // Some traffic first, so that the peer dies after the two sides have already talked and not
    // before any contact.
    ASSERT_TRUE(PostMessage(remote, kNote, 0, 0));
    peer.Kill();
    const std::uint64_t start = Ms();
    // The death is noticed with some delay, so it is polled for, up to one second.
    while (IsWindow(remote) && Ms() - start < 1000) {
        Sleep(10);
    }
    EXPECT_FALSE(IsWindow(remote)) << "still a window 1 s after its process died";
    COPYDATASTRUCT cds;
    const std::uint64_t sendStart = Ms();
    EXPECT_EQ(SendMessageTimeout(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000,
                                 nullptr),
              0);
    // Far below the 5000 ms the send was allowed: it has to fail because nobody is there, not by
    // running out of time.
    EXPECT_LT(Ms() - sendStart, 1000u);
    EXPECT_FALSE(PostMessage(remote, kNote, 0, 0));
    // A search has to cope with what the killed process left in the folder.
    EXPECT_EQ(FindWindow("NoSuchClassAnywhere", nullptr), 0u);
}

TEST_F(HallLinkTransportTsan, ProcessExitTurnsIsWindowFalseWithinOneSecond)
{
    START_PEER(peer);
    const HWND remote = PeerExport(peer, "GameHallFrame");
    ASSERT_TRUE(IsWindow(remote));
    ASSERT_EQ(FindWindow("GameHallFrame", nullptr), remote);
    // An orderly end, unlike the Kill of the test before, so its socket file and class name have
    // to be gone as well.
    peer.Exit();
    const std::uint64_t start = Ms();
    while (IsWindow(remote) && Ms() - start < 1000) {
        Sleep(10);
    }
    EXPECT_FALSE(IsWindow(remote));
    EXPECT_EQ(FindWindow("GameHallFrame", nullptr), 0u);
    // The endpoint of a window is the file named after its handle in decimal, with .sock added.
    EXPECT_NE(access((folder_ + "/" + std::to_string(remote) + ".sock").c_str(), F_OK), 0);
}

TEST_F(HallLinkTransportTsan, StaleSocketFileIsReclaimed)
{
    HWND stale = 0;
    {
        // In a block of its own, so this peer is gone before the handle is taken over. On a skip
        // the macro's return still leaves the whole test.
        START_PEER(peer);
        stale = PeerExport(peer);
        peer.Kill();  // leaves its file behind
    }
    const std::string path = folder_ + "/" + std::to_string(stale) + ".sock";
    struct stat st;
    // lstat looks at the entry itself and would not follow a link to some other socket.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    ASSERT_TRUE(S_ISSOCK(st.st_mode));
    // A file alone does not make a window: a process has to be listening behind it.
    EXPECT_FALSE(IsWindow(stale));

    Inbox inbox;
    ExportedWindowThread local(&inbox, "LinkReceiver", WS_EX_EXPORTED);
    ASSERT_TRUE(local.Start());
    EXPECT_EQ(local.Handle(), stale) << "the first handle was free again";
    START_PEER(other);
    // Seen from another process, to show that the old file was really replaced by a socket that
    // answers.
    EXPECT_TRUE(JsonBool(other.Command("alive " + std::to_string(stale)), "value"));
    EXPECT_TRUE(JsonBool(
        other.Command("post " + std::to_string(stale) + " " + std::to_string(kNote) + " 1 2"), "ok"));
    EXPECT_TRUE(inbox.Wait([&] { return inbox.posts.size() == 1; }));
    local.Stop();
    EXPECT_NE(lstat(path.c_str(), &st), 0) << "a destroyed window leaves no file";
}

TEST_F(HallLinkTransportTsan, BadRecordsCloseTheirConnectionWithALogLine)
{
    START_PEER(peer);
    LogCapture log;
    Inbox inbox;
    ExportedWindowThread local(&inbox, "LinkReceiver", WS_EX_EXPORTED);
    ASSERT_TRUE(local.Start());
    // The handle in decimal, which is both the address in the commands and the text looked for in
    // the log.
    const std::string to = std::to_string(local.Handle());
    struct Case {
        const char* name;
        std::string command;
        const char* logged;
    };
    // Each case names a different log text, because WaitFor searches all lines so far and would
    // otherwise find an earlier case's line. The junk is 96 digits, so 48 bytes; the length
    // mismatch claims 9 bytes and carries 2.
    const std::vector<Case> cases = {
        {"junk", "raw " + to + " " + std::string(96, '7'), "not a bridge record"},
        {"short", "raw " + to + " 42574d4c0100", "short record"},
        {"oversized", "raw-size " + to + " " + std::to_string(kBridgeMaxRecord + 1), "oversized"},
        {"unknown kind", "raw " + to + " " + Hex(Record(7, kNote, "", 0)), "unknown kind"},
        {"length mismatch", "raw " + to + " " + Hex(Record(2, WM_COPYDATA, "ab", 9)), "payload length"},
        {"stray ack", "raw " + to + " " + Hex(Record(3, 0, "", 0)), "ack nobody waits for"},
    };
    for (const Case& c : cases) {
        const std::string line = peer.Command(c.command);
        EXPECT_TRUE(JsonBool(line, "sent")) << c.name << ": " << line;
        // The peer watches its own end of the connection, so this shows that the bridge hung up
        // and did not merely ignore the record.
        EXPECT_TRUE(JsonBool(line, "closed")) << c.name << ": " << line;
        const std::string logged = log.WaitFor(c.logged);
        // The line has to name the window, or a reader of the log could not tell which endpoint
        // was addressed.
        EXPECT_NE(logged.find(to), std::string::npos) << c.name << ": " << logged;
    }
    // A posted system message would make its words addresses: dropped, the connection kept.
    EXPECT_TRUE(JsonBool(peer.Command("post " + to + " 12 0 4096"), "ok"));
    EXPECT_FALSE(log.WaitFor("system message 12").empty());
    // The endpoint still serves good records.
    EXPECT_TRUE(JsonBool(peer.Command("post " + to + " " + std::to_string(kNote) + " 3 4"), "ok"));
    ASSERT_TRUE(inbox.Wait([&] { return !inbox.posts.empty(); }));
    // Exactly one: neither a bad record nor message 12, which the window would have recorded, got
    // through.
    EXPECT_EQ(inbox.Posts().size(), 1u);
    EXPECT_EQ(inbox.Posts()[0].message, kNote);
    local.Stop();
}

TEST_F(HallLinkTransportTsan, PeersOfAnotherUserAreRefusedBothWays)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the peer as another user";
    }
    const std::string setpriv = lmtest::FindTool("setpriv");
    if (setpriv.empty()) {
        GTEST_SKIP() << "setpriv (util-linux) is not installed";
    }
    // Another uid that may still open our 0700 folder, so that only the socket check stands.
    HallPeer peer;
    peer.SetLauncher({setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=+dac_override",
                      "--ambient-caps=+dac_override"},
                     {"--any-uid"});
    if (!StartPeer(peer)) {
        if (!HasFailure())
            GTEST_SKIP() << "python3 is not installed";
        return;
    }
    LogCapture log;
    Inbox inbox;
    ExportedWindowThread local(&inbox, "LinkReceiver", WS_EX_EXPORTED);
    ASSERT_TRUE(local.Start());
    // The reply is not checked; whether the post was refused is read from our log and the inbox.
    peer.Command("post " + std::to_string(local.Handle()) + " " + std::to_string(kNote) + " 1 2");
    EXPECT_FALSE(log.WaitFor("another user").empty());
    // Waits for something that must not come, so it always costs the full 300 ms when the test
    // passes.
    EXPECT_FALSE(inbox.Wait([&] { return !inbox.posts.empty(); }, 300));

    const HWND foreign = PeerExport(peer);
    // The number alone looks like any exported handle; it is the owner behind it that makes the
    // calls below fail.
    ASSERT_TRUE(IsExportedHandle(foreign));
    EXPECT_FALSE(IsWindow(foreign));
    EXPECT_FALSE(PostMessage(foreign, kNote, 0, 0));
    EXPECT_FALSE(log.WaitFor("endpoint of another user").empty());
    EXPECT_EQ(peer.WaitEvent(300), "");
    local.Stop();
}

TEST_F(HallLinkTransportTsan, ExportedHandlesOfTwoProcessesNeverEqual)
{
    START_PEER(peer);
    std::set<HWND> handles;
    std::vector<std::unique_ptr<ExportedWindowThread>> threads;
    Inbox inbox;
    // Both processes make windows in turn in the same folder, so each has to step round the
    // numbers the other already holds. A clash would leave fewer than 8 entries in the set.
    for (int i = 0; i < 4; ++i) {
        const HWND h = PeerExport(peer);
        ASSERT_TRUE(IsExportedHandle(h));
        handles.insert(h);
        threads.push_back(std::make_unique<ExportedWindowThread>(&inbox, "LinkReceiver", WS_EX_EXPORTED));
        ASSERT_TRUE(threads.back()->Start());
        ASSERT_TRUE(IsExportedHandle(threads.back()->Handle()));
        handles.insert(threads.back()->Handle());
    }
    EXPECT_EQ(handles.size(), 8u);
    for (auto& t : threads) {
        // Asked before Stop(), while the window still exists.
        EXPECT_TRUE(JsonBool(peer.Command("alive " + std::to_string(t->Handle())), "value"));
        t->Stop();
    }
}

TEST_F(HallLinkTransportTsan, FindWindowAcrossProcesses)
{
    START_PEER(peer);
    EXPECT_EQ(FindWindow("GameHallFrame", nullptr), 0u);
    const HWND hall = PeerExport(peer, "GameHallFrame");
    EXPECT_EQ(FindWindow("GameHallFrame", nullptr), hall);
    EXPECT_EQ(FindWindow("gamehallframe", nullptr), hall) << "class names ignore ASCII case";
    EXPECT_EQ(FindWindow("GameHallFrame", "a title"), 0u) << "titles of other processes are not known";
    ASSERT_TRUE(PostMessage(FindWindow("GameHallFrame", nullptr), 34543, 1, 2));
    EXPECT_EQ(JsonInt(peer.WaitEvent(), "message"), 34543);
    // Only the window goes and its process lives on, so the answers below cannot come from
    // noticing a dead process.
    peer.Command("unexport " + std::to_string(hall));
    EXPECT_EQ(FindWindow("GameHallFrame", nullptr), 0u);
    EXPECT_FALSE(IsWindow(hall)) << "a destroyed window of a live process";

    // Ours, found by the peer; the link goes with the window.
    Inbox inbox;
    // The extra style is for being found by class name: a link named after the class then stands
    // beside the socket, as checked below.
    auto local =
        std::make_unique<ExportedWindowThread>(&inbox, "GameHallFrame", WS_EX_EXPORTED | WS_EX_EXPORTCLASS);
    ASSERT_TRUE(local->Start());
    EXPECT_EQ(JsonInt(peer.Command("find GameHallFrame"), "handle"), local->Handle());
    struct stat st;
    const std::string link = folder_ + "/class.GameHallFrame";
    // lstat again, because stat would follow the link and report on its target.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    local->Stop();
    EXPECT_NE(lstat(link.c_str(), &st), 0);
    EXPECT_EQ(JsonInt(peer.Command("find GameHallFrame"), "handle"), 0);
}

// ---- two programs of ours -------------------------------------------------------------------
#ifdef LM_BRIDGE_CHILD
class ParentWindow : public Window {
public:
    // No lock here, unlike Inbox: this window belongs to the test's own thread, which also reads
    // the fields.
    std::string copied;
    DWORD copyThread = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            copied = std::to_string(cds->dwData) + ":" +
                     std::string(static_cast<const char*>(cds->lpData), cds->cbData);
            copyThread = GetCurrentThreadId();
            return 40;
        }
        return Window::WindowProc(message, wParam, lParam);
    }
};

TEST_F(HallLinkTransportTsan, TwoProgramsSendToEachOtherAndFindEachOther)
{
    constexpr UINT kEcho = WM_USER + 7;
    WNDCLASS wc;
    wc.lpszClassName = "ParentHallFrame";
    RegisterClass(wc);
    ParentWindow parent;
    // Made before the child starts, as the child is given this handle to send to.
    ASSERT_TRUE(parent.CreateEx(WS_EX_EXPORTED, "ParentHallFrame", "", 0, 0, 0, 10, 10, 0));
    const std::string ready = lmtest::TestDataFolder() + "child.ready";
    lmtest::ChildProcess child;
    ASSERT_TRUE(child.Start({LM_BRIDGE_CHILD, folder_, ready, std::to_string(parent.m_hWnd)},
                            lmtest::TestDataFolder() + "child.log"));
    HWND remote = 0;
    // The child writes its handle to the ready file. A missing, empty or not yet filled file reads
    // as 0, so the loop tries again, about 5 s in all.
    for (int i = 0; i < 500 && remote == 0; ++i) {
        remote = static_cast<HWND>(std::strtoul(lmtest::ReadTextFile(ready).c_str(), nullptr, 10));
        if (remote == 0) {
            Sleep(10);
        }
    }
    ASSERT_TRUE(IsExportedHandle(remote)) << lmtest::ReadTextFile(lmtest::TestDataFolder() + "child.log");
    EXPECT_NE(remote, parent.m_hWnd);
    EXPECT_EQ(FindWindow("ChildHallFrame", nullptr), remote);

    // Our send makes the child send back to us while we wait: handled here, inside the wait.
    const std::string ping = "ping";
    COPYDATASTRUCT cds;
    cds.dwData = 2;
    cds.cbData = static_cast<DWORD>(ping.size());
    cds.lpData = const_cast<char*>(ping.data());
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeout(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000,
                                   &answer));
    EXPECT_EQ(answer, 42u);
    // Already set when the send returns, since the child's block was handled during the wait for
    // its answer.
    EXPECT_EQ(parent.copied, "15:pong");
    EXPECT_EQ(parent.copyThread, GetCurrentThreadId());
    // With SMTO_BLOCK we do not take the child's send meanwhile, so ours times out; the child's
    // is answered once we pump again below.
    EXPECT_EQ(
        SendMessageTimeout(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_BLOCK, 300, &answer),
        0);

    ASSERT_TRUE(PostMessage(remote, kEcho, 5, 6));
    MSG msg{};
    bool echoed = false;
    const std::uint64_t start = Ms();
    while (!echoed && Ms() - start < 3000) {
        if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            // Other messages may be in the queue, so the echo is known by its window and both
            // words as well. Anything else leaves this false and the loop goes on.
            echoed = msg.message == kEcho && msg.hwnd == parent.m_hWnd && msg.wParam == 5 && msg.lParam == 6;
        } else {
            Sleep(5);
        }
    }
    EXPECT_TRUE(echoed);

    // WM_CLOSE crosses (DefWindowProc destroys the window and the child ends).
    ASSERT_TRUE(PostMessage(remote, WM_CLOSE, 0, 0));
    const std::uint64_t closing = Ms();
    // The child destroys its window when it gets to the message, so this too is polled.
    while (IsWindow(remote) && Ms() - closing < 1000) {
        Sleep(10);
    }
    EXPECT_FALSE(IsWindow(remote));
    EXPECT_EQ(FindWindow("ChildHallFrame", nullptr), 0u);
    // The process needs a little longer than its window; about 3 s are allowed.
    for (int i = 0; i < 300 && child.Running(); ++i) {
        Sleep(10);
    }
    EXPECT_FALSE(child.Running());
    const std::string childLog = lmtest::ReadTextFile(lmtest::TestDataFolder() + "child.log");
    // A sanitizer report in the child would not fail this program by itself, so its log is
    // searched for one.
    EXPECT_EQ(childLog.find("Sanitizer"), std::string::npos) << childLog;
    parent.DestroyWindow();
}
#endif

// ---- the runtime folder --------------------------------------------------------------------
TEST(HallLinkFolder, RefusesFoldersOthersCouldReach)
{
    const std::string base = lmtest::TestDataFolder();
    const std::string fresh = base + "fresh";
    std::string why;
    // A missing folder is created, and the mask below shows that only its owner may use it.
    ASSERT_TRUE(CheckWindowFolder(fresh, &why)) << why;
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string open = base + "open";
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    // A separate chmod, because the mode given to mkdir is cut by the umask. 0750 lets the group
    // read and enter, which is enough to be refused.
    ASSERT_EQ(chmod(open.c_str(), 0750), 0);
    const std::string linked = base + "linked";
    // Leads to a folder that was just accepted, so the refusal must come from the link itself.
    ASSERT_EQ(symlink(fresh.c_str(), linked.c_str()), 0);
    const std::string file = base + "file";
    ASSERT_TRUE(lmtest::WriteTextFile(file, "x", 0600));
    struct Case {
        std::string path;
        const char* reason;
    };
    std::vector<Case> cases = {
        {open, "group or others"}, {linked, "not a directory"}, {file, "not a directory"}};
    // Only root can give a folder to another user, so this case is left out otherwise.
    if (geteuid() == 0) {
        const std::string foreign = base + "foreign";
        ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        cases.push_back({foreign, "another user"});
    }
    for (const Case& c : cases) {
        // Cleared each time, or the reason of the case before could satisfy the check.
        why.clear();
        EXPECT_FALSE(CheckWindowFolder(c.path, &why)) << c.path;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.path << ": " << why;
    }

    // Nothing is exported into a refused folder: the creation fails with a log line.
    LogCapture log;
    SetWindowFolder(open);
    WNDCLASS wc;
    wc.lpszClassName = "LinkFolderProbe";
    RegisterClass(wc);
    EXPECT_EQ(CreateWindowEx(WS_EX_EXPORTED, "LinkFolderProbe", "", 0, 0, 0, 1, 1, 0), 0u);
    // No waiting: the line has to be there by the time the creation has returned.
    EXPECT_FALSE(log.WaitFor("group or others", 0).empty());
    SetWindowFolder("");
}

TEST(HallLinkFolder, DefaultFolderFollowsTheEnvironment)
{
    SetWindowFolder("");
    const char* saved = std::getenv("LM_WINDOW_DIR");
    // Copied, since the pointer from getenv may no longer be good once the environment is changed.
    const std::string keep = saved ? saved : "";
    setenv("LM_WINDOW_DIR", "/somewhere/windows/", 1);
    // The trailing slash is dropped, so that file names can be added with one of their own.
    EXPECT_EQ(GetWindowFolder(), "/somewhere/windows");
    unsetenv("LM_WINDOW_DIR");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Without LM_WINDOW_DIR the user's runtime folder is next, if it is set and not empty. The
    // last resort under /tmp has the user's id in its name, so two users do not share it.
    if (runtime && *runtime) {
        EXPECT_EQ(GetWindowFolder(), std::string(runtime) + "/pxjt-windows");
    } else {
        EXPECT_EQ(GetWindowFolder(), "/tmp/pxjt-windows-" + std::to_string(geteuid()));
    }
    SetWindowFolder("/elsewhere");
    // A folder set by the program goes before the default.
    EXPECT_EQ(GetWindowFolder(), "/elsewhere");
    SetWindowFolder("");
    // If the variable was not set before, it is already unset again at this point.
    if (saved) {
        setenv("LM_WINDOW_DIR", keep.c_str(), 1);
    }
}

}  // namespace
