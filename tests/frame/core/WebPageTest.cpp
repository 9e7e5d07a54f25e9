// The page view's allowed-domain filter, the in-page link handler, the loaded and failed flags
// and opening pages in the desktop's browser.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/objects/LumetraWnd.h"
#include "frame/core/CommThread.h"
#include "frame/core/FixHtmlView.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameUtil.h"
#include "frame/core/WebPageCtrl.h"
#include "host/Notice.h"
#include "host/Paths.h"
#include "host/Process.h"
#include "host/Profile.h"
#include "host/SystemDir.h"
#include "host/Window.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/support/AllowedDomainFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeXdgOpen.h"
#include "tests/support/RecordingWebView.h"

namespace {

// Returns true once pred holds, false when the time is up first. Each turn tests pred, then
// handles at most one message, so a state reached by one dispatch is seen before the next message
// can change it. The loop sleeps only when the queue is empty, which leaves the other threads time
// to post.
template <typename Pred>
bool PumpUntil(Pred pred, int seconds = 10)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        host::MSG msg;
        if (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE))
            host::DispatchMessage(&msg);
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Empties the queue and returns at once. A message that another thread has yet to post is not
// waited for, so tests that depend on a thread call PumpUntil first.
void PumpPending()
{
    host::MSG msg;
    while (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE))
        host::DispatchMessage(&msg);
}

// Writes with the key that is in force now. A test that changes the key therefore has to put it
// back before another file is written and read.
bool WriteDomainFile(const std::string& path, const std::vector<std::string>& names)
{
    return lmtest::WriteAllowedDomainFile(path, GetAllowedDomainKey(), names);
}

// Only builds a name and creates nothing, so one call can also stand for a missing file. The
// random part keeps repeated runs from meeting each other's files.
std::string TempPath(const std::string& name)
{
    return lmtest::TestDataFolder() + lmtest::RandomHex(4) + "-" + name;
}

// A parent window that records the link handlers posted to it (and deletes them).
class ParentWindow : public host::Window {
public:
    bool Make()
    {
        return CreateEx(0, host::AfxRegisterWndClass(0), "parent", 0, host::RECT{0, 0, 400, 300}, 0) != 0;
    }
    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override
    {
        // The handler arrives as a bare pointer in wParam and belongs to the receiver. Its link is
        // stored as a string first, because the handler is deleted right after.
        if (message == kMsgWebLink) {
            auto* handler = reinterpret_cast<CWebLinkHandler*>(wParam);
            links.push_back(handler->GetLink());
            delete handler;
            return 0;
        }
        return host::Window::WindowProc(message, wParam, lParam);
    }
    std::vector<std::string> links;
};

// The hall's frame window, in this process: records what is posted to it.
class HallFrameWindow : public host::Window {
public:
    bool Make()
    {
        host::WNDCLASS wc{};
        wc.lpszClassName = "GameHallFrame";
        host::RegisterClass(wc);
        return CreateEx(0, "GameHallFrame", "", 0, host::RECT{0, 0, 10, 10}, 0) != 0;
    }
    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override
    {
        // Recording does not consume the message: it still goes on to the base window procedure.
        if (message == kHallFrameMsgA || message == kHallFrameMsgB)
            posts.push_back({message, wParam, lParam});
        return host::Window::WindowProc(message, wParam, lParam);
    }
    struct Post {
        host::UINT message;
        host::WPARAM wParam;
        host::LPARAM lParam;
    };
    std::vector<Post> posts;
};

// The client's main window: hands the browser thread's record to the application.
class MainWindow : public CLumetraWnd {
public:
    explicit MainWindow(CGameFrameApp* app) : app_(app) {}
    bool Make() { return Create("main", 0, 0, host::RECT{0, 0, 100, 100}, 0) != 0; }
    // Counts the record before the application gets it, so tests can wait on the counter.
    // Everything else goes straight to host::Window, past any handling of CLumetraWnd's own.
    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override
    {
        if (message == kMsgBrowserOpened) {
            ++opened;
            return app_->OnBrowserOpened(wParam, lParam);
        }
        return host::Window::WindowProc(message, wParam, lParam);
    }
    int opened = 0;

private:
    // Not owned. The tests declare the app before this window, so the app is destroyed after it.
    CGameFrameApp* app_;
};

// Guards g_opened, which the opener fills on the browser thread while the test thread polls it.
std::mutex g_openedLock;
std::vector<std::string> g_opened;

// Stands in for the real browser: notes the address and reports success, so nothing is launched.
bool RecordOpen(const std::string& url)
{
    std::lock_guard<std::mutex> lock(g_openedLock);
    g_opened.push_back(url);
    return true;
}

// Returns a copy made under the lock, so the caller can index it while another open is being
// recorded.
std::vector<std::string> Opened()
{
    std::lock_guard<std::mutex> lock(g_openedLock);
    return g_opened;
}

// Installs RecordOpen for one scope. The list is cleared before the hook goes in, so entries of an
// earlier test or case cannot be counted. Tests declare it ahead of the app, which keeps the hook
// in place until the app has been destroyed.
class OpenerHook {
public:
    OpenerHook()
    {
        std::lock_guard<std::mutex> lock(g_openedLock);
        g_opened.clear();
        host::SetWebLinkOpener(&RecordOpen);
    }
    ~OpenerHook() { host::SetWebLinkOpener(nullptr); }
};

}  // namespace

// ---- the allowed hosts ---------------------------------------------------------------------------
TEST(UrlAllowed, HostsAgainstTheAllowedDomainFile)
{
    const std::string full = std::string(60, 'a') + ".net";  // 64 bytes: no terminator in its record
    const std::string path = TempPath("domain.dat");
    ASSERT_TRUE(WriteDomainFile(path, {"good.test", "B.Two.Test", "c.three.test", full, "tld"}));
    CFixHtmlView view;
    view.SetWhitelistFile(path);
    std::vector<std::string> list;
    // All five records count, including the 64-byte name that fills its record: the reader has to
    // stop at the record's end and not look for a terminator.
    ASSERT_EQ(view.LoadWhitelist(&list), 5);
    EXPECT_EQ(list[1], "b.two.test") << "entries are lower-cased";
    EXPECT_EQ(list[3], full);

    // The cases fit three lookups for a host: the whole name, the name without its first label,
    // and its last two labels. For y.x.c.three.test these are the name itself, x.c.three.test and
    // three.test, and none is listed. For x.c.three.test the second one is c.three.test, which is.
    // Case and port do not matter, while a user part before an @ refuses the address whichever
    // side names the good host.
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://good.test/", true},
        {"http://www.good.test/page.htm", true},  // three labels: last two
        {"http://a.www.good.test/", true},        // four labels: last two
        {"http://x.c.three.test/", true},         // four labels: last three
        {"http://y.x.c.three.test/", false},      // neither its rest nor its last two
        {"http://b.two.test/", true},
        {"http://three.test/", false},
        {"http://test/", false},     // the last label alone
        {"http://a.b.tld/", false},  // an entry of one label: not for three labels
        {"http://b.tld/", true},     // its first label dropped
        {"http://evil.test/", false},
        {"HTTP://WWW.GOOD.TEST/X", true},
        {"https://good.test/", true},
        {"HTTPS://Good.Test", true},
        {"javascript:alert(1)", false},
        {"JavaScript:good.test", false},
        {"http://evil.test?.good.test/", false},
        {"http://evil.test#.good.test", false},
        {"http://evil.test\\.good.test", false},
        {"http://good.test@evil.test/", false},
        {"http://evil.test@good.test/", false},
        {"http://good.test:8080/", true},
        {"http://good.test.evil.test/", false},
        {"http:///path", false},
        {"http://", false},
        {"", false},
        {"good.test/x", true},  // no scheme: the text is the host
        {"ftp://good.test/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(view.IsUrlAllowed(c.url), c.allowed ? 1 : 0) << c.url;
    EXPECT_EQ(view.IsUrlAllowed("http://" + full + "/"), 1);
    ::unlink(path.c_str());
}

TEST(UrlAllowed, MissingEmptyAndShortFilesRefuseEveryHost)
{
    const std::string good = TempPath("good.dat");
    ASSERT_TRUE(WriteDomainFile(good, {"good.test"}));
    const std::string bytes = lmtest::ReadTextFile(good);
    // One name makes one record of 64 bytes. The cuts below depend on that: 63 bytes hold no whole
    // record, and 64 + 20 bytes hold exactly one.
    ASSERT_EQ(bytes.size(), 64u);
    const std::string truncated = TempPath("short.dat");
    lmtest::WriteTextFile(truncated, bytes.substr(0, 63));
    // A whole record followed by a short one: the short one ends the list.
    const std::string tail = TempPath("tail.dat");
    lmtest::WriteTextFile(tail, bytes + bytes.substr(0, 20));
    CFixHtmlView view;
    // No path, no such file and a file without a whole record all end alike: an empty list, and an
    // empty list refuses every host.
    for (const std::string& path : {std::string(), TempPath("missing.dat"), truncated}) {
        view.SetWhitelistFile(path);
        std::vector<std::string> list;
        EXPECT_EQ(view.LoadWhitelist(&list), 0) << path;
        EXPECT_EQ(view.IsUrlAllowed("http://good.test/"), 0) << path;
    }
    view.SetWhitelistFile(tail);
    std::vector<std::string> list;
    EXPECT_EQ(view.LoadWhitelist(&list), 1);
    EXPECT_EQ(view.IsUrlAllowed("http://good.test/"), 1);
    // Another key deciphers to other names.
    std::uint8_t other[kAllowedDomainKeySize] = {1, 2, 3};
    // The key is shared by the whole process. The same view answers differently after each change
    // without a new SetWhitelistFile, so the names are deciphered again for the check and not kept
    // from an earlier one.
    SetAllowedDomainKey(other);
    EXPECT_EQ(view.IsUrlAllowed("http://good.test/"), 0);
    // A null key brings back the default. The check before it is an EXPECT, not an ASSERT, so a
    // failure there still gets to this line and later tests keep their key.
    SetAllowedDomainKey(nullptr);
    EXPECT_EQ(view.IsUrlAllowed("http://good.test/"), 1);
    for (const std::string& p : {good, truncated, tail})
        ::unlink(p.c_str());
}

TEST(UrlAllowed, TheFilterCancelsOnlyWhenOn)
{
    // Has to exist before the control is created, since the control picks up its web view in
    // Create. Last() then returns the view made most recently.
    lmtest::RecordingWebViews views;
    ParentWindow parent;
    ASSERT_TRUE(parent.Make());
    CFixHtmlView view;
    ASSERT_TRUE(view.Create(parent, host::RECT{10, 20, 210, 120}, host::WS_VISIBLE, 0));
    lmtest::RecordingWebView* fake = views.Last();
    ASSERT_NE(fake, nullptr);
    // The filter is off in a new view, so this address loads although no domain file was set.
    view.Navigate("http://anything.test/");
    ASSERT_EQ(fake->loads.size(), 1u);
    view.SetFilterEnabled(1);  // no allowed-domain file: nothing goes
    view.Navigate("http://anything.test/2");
    // A refused address never reaches the web view: the count of loads and the current URL both
    // stay as the first navigation left them.
    EXPECT_EQ(fake->loads.size(), 1u);
    EXPECT_EQ(fake->GetUrl(), "http://anything.test/");
    view.DestroyWindow();
}

// ---- the sign predicate ----------------------------------------------------------------------
TEST(UrlAllowed, AllowedDomainsGetSignedUrls)
{
    // A root folder of its own, named in the launcher's ini through ExePath. The advert domain
    // file is found from there, so the folders must exist before WriteDomainFile runs.
    // Launcher.exe itself is not created; only its path is used.
    const std::string root = lmtest::TestDataFolder() + "plat-" + lmtest::RandomHex(4) + "/";
    ASSERT_TRUE(host::CreateFolders(root + "Share/advert"));
    ASSERT_TRUE(host::CreateFolders(host::GetSystemDirectory()));
    ASSERT_TRUE(host::WritePrivateProfileString("SYSTEM", "ExePath", (root + "Launcher.exe").c_str(),
                                                GetLauncherIniPath().c_str()));
    frametest::TestApp app;
    // The same app is asked before and after the file is written, so a missing file means no, and
    // that answer must not be remembered.
    EXPECT_FALSE(app.MaySignUrl("http://shop.good.test/"));  // no file yet
    ASSERT_TRUE(WriteDomainFile(GetAdvertDomainFile(), {"good.test"}));
    // shop.good.test passes by its last two labels. The next address passes although it has
    // capitals and a port.
    EXPECT_TRUE(app.MaySignUrl("http://shop.good.test/"));
    EXPECT_TRUE(app.MaySignUrl("https://GOOD.test:81/x"));
    EXPECT_FALSE(app.MaySignUrl("http://good.test.evil.test/"));
    EXPECT_FALSE(app.MaySignUrl("http://good.test@evil.test/"));
    ::unlink(GetAdvertDomainFile().c_str());
    ::unlink(GetLauncherIniPath().c_str());
}

// ---- the link handler ------------------------------------------------------------------------
TEST(WebLink, LinksAsTheControlTakesThem)
{
    // What a link leads to in the end: nothing, a page in the control itself, or a page in the
    // desktop's browser.
    enum class Done { kNothing, kNavigated, kOpened };
    // For qzwold and qzwnew links the scheme becomes http, and uid and sign are added only when
    // online and only for the advert host. They follow a ? or, if the link already has a query, an
    // &: p.htm?a=1 becomes p.htm?a=1&uid=1001&sign=. Command links must match to the end, so
    // memberclose/x is not taken, and memberclose/ reaches the parent only with postCommandLinks
    // set.
    const struct {
        const char* link;
        int postCommandLinks;
        int offline;
        bool cancelled;
        host::UINT hallMessage;  // 0: nothing posted to the hall frame
        bool parentHears;
        Done done;
        const char* target;  // the page navigated or opened
    } cases[] = {
        {"qzwold://ad.example/p.htm", 0, 0, true, 0, false, Done::kNavigated,
         "http://ad.example/p.htm?uid=1001&sign="},
        {"QZWOLD://ad.example/p.htm?a=1", 0, 0, true, 0, false, Done::kNavigated,
         "http://ad.example/p.htm?a=1&uid=1001&sign="},
        {"qzwold://ad.example/p.htm", 0, 1, true, 0, false, Done::kNavigated, "http://ad.example/p.htm"},
        {"qzwold://other.example/p.htm", 0, 0, true, 0, false, Done::kNavigated,
         "http://other.example/p.htm"},
        {"qzwnew://other.example/n.htm", 0, 1, true, 0, false, Done::kOpened, "http://other.example/n.htm"},
        {"qzwnew://ad.example/n.htm", 0, 0, true, 0, false, Done::kOpened,
         "http://ad.example/n.htm?uid=1001&sign="},
        {"qzwapp://changeclothing/", 0, 0, true, kHallFrameMsgA, false, Done::kNothing, ""},
        {"QZWAPP://BecomeMember/", 1, 0, true, kHallFrameMsgB, false, Done::kNothing, ""},
        {"QZWAPP://memberclose/", 0, 0, true, 0, false, Done::kNothing, ""},
        {"QZWAPP://memberclose/", 1, 0, true, 0, true, Done::kNothing, ""},
        {"qzwapp://memberclose/x", 1, 0, false, 0, false, Done::kNothing, ""},
        {"qzwapp://other/", 1, 0, false, 0, false, Done::kNothing, ""},
        {"about:blank", 0, 0, false, 0, false, Done::kNothing, ""},
        {"http://ad.example/", 1, 0, false, 0, false, Done::kNothing, ""},
    };
    lmtest::RecordingWebViews views;
    // One hall window serves all the cases, so its posts are cleared at the start of each.
    HallFrameWindow hall;
    ASSERT_TRUE(hall.Make());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        OpenerHook opener;
        frametest::TestApp app;
        // This id appears twice in the expectations: as uid in signed addresses and as wParam of
        // the messages to the hall frame.
        app.StartFields().userId = 1001;
        // The host that gets signed addresses in this test; other.example shows the unsigned form.
        std::strcpy(app.RoomRecord().advertHost, "ad.example");
        app.SetOfflineMode(c.offline);
        MainWindow main(&app);
        ASSERT_TRUE(main.Make());
        // Must be set before the link is followed: the browser thread reports to the main window,
        // and the wait for an opened page counts those reports.
        app.SetMainWindow(&main);
        ParentWindow parent;
        ASSERT_TRUE(parent.Make());
        hall.posts.clear();
        CWebPageCtrl page;
        ASSERT_TRUE(page.Create(parent, host::RECT{0, 0, 100, 100}, host::WS_VISIBLE, 7));
        page.SetPostCommandLinks(c.postCommandLinks);
        lmtest::RecordingWebView* fake = views.Last();
        ASSERT_NE(fake, nullptr);
        // Navigate returns false when the control cancels the load. A cancelled link has only been
        // queued at this point, and its effect comes when the messages are pumped.
        EXPECT_EQ(fake->Navigate(c.link), !c.cancelled);
        if (c.done == Done::kOpened) {
            // An opened page is finished on another thread, so emptying the queue once could come
            // too early. The other outcomes need only this thread's messages.
            ASSERT_TRUE(PumpUntil([&] { return main.opened == 1; }));
        }
        PumpPending();
        if (c.hallMessage != 0) {
            ASSERT_EQ(hall.posts.size(), 1u);
            EXPECT_EQ(hall.posts[0].message, c.hallMessage);
            EXPECT_EQ(hall.posts[0].wParam, 1001);
            EXPECT_EQ(hall.posts[0].lParam, 0);
        } else {
            EXPECT_TRUE(hall.posts.empty());
        }
        EXPECT_EQ(parent.links.size(), c.parentHears ? 1u : 0u);
        const std::size_t wentOn = c.cancelled ? 0 : 1;
        if (c.done == Done::kNavigated) {
            // Exactly one load, because the qzwold link itself was cancelled and only the http
            // address made from it got through.
            ASSERT_EQ(fake->loads.size(), 1u);
            EXPECT_EQ(fake->loads[0].url, c.target);
            EXPECT_EQ(page.GetLastNavigation().url, c.target);
        } else {
            EXPECT_EQ(fake->loads.size(), wentOn);
        }
        if (c.done == Done::kOpened) {
            ASSERT_EQ(Opened().size(), 1u);
            EXPECT_EQ(Opened()[0], c.target);
        } else {
            EXPECT_TRUE(Opened().empty());
        }
        page.DestroyWindow();
        // The app is destroyed after the window, so it must let go of the pointer first.
        app.SetMainWindow(nullptr);
    }
}

TEST(WebLink, ToHttpUrlAndTheTests)
{
    // ToHttpUrl puts "http" in place of all that stands before the first colon, whatever the
    // scheme. Without a colon it goes in front of the whole text, so a.test/x gives httpa.test/x.
    // The tests for the kind of link ignore case, and IsBlank wants the whole text: about:blank#x
    // is not blank.
    const struct {
        const char* link;
        const char* http;
        bool old, fresh, app, httpLink, blank;
    } cases[] = {
        {"qzwold://a.test/x", "http://a.test/x", true, false, false, false, false},
        {"QzWnEw://a.test/", "http://a.test/", false, true, false, false, false},
        {"qzwapp://memberclose/", "http://memberclose/", false, false, true, false, false},
        {"HTTP://a.test/", "http://a.test/", false, false, false, true, false},
        {"ABOUT:BLANK", "http:BLANK", false, false, false, false, true},
        {"about:blank#x", "http:blank#x", false, false, false, false, false},
        {"a.test/x", "httpa.test/x", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // No control is given, as these methods need only the link's text.
        CWebLinkHandler h(c.link, nullptr);
        EXPECT_EQ(h.ToHttpUrl(), c.http) << c.link;
        EXPECT_EQ(h.IsOldLink(), c.old) << c.link;
        EXPECT_EQ(h.IsNewLink(), c.fresh) << c.link;
        EXPECT_EQ(h.IsAppLink(), c.app) << c.link;
        EXPECT_EQ(h.IsHttp(), c.httpLink) << c.link;
        EXPECT_EQ(h.IsBlank(), c.blank) << c.link;
    }
}

TEST(WebLink, HandlersOfAGoneControlAreFreed)
{
    lmtest::RecordingWebViews views;
    ParentWindow parent;
    ASSERT_TRUE(parent.Make());
    // Held by pointer so that the control can be destroyed in the middle of the test, while its
    // posts are pending.
    auto page = std::make_unique<CWebPageCtrl>();
    ASSERT_TRUE(page->Create(parent, host::RECT{0, 0, 100, 100}, host::WS_VISIBLE, 7));
    // Without this the memberclose link would not be cancelled, and only one handler would be
    // queued.
    page->SetPostCommandLinks(1);
    EXPECT_FALSE(views.Last()->Navigate("qzwold://a.test/"));
    EXPECT_FALSE(views.Last()->Navigate("qzwapp://memberclose/"));
    // Both handlers are still queued; ASan reports them if the posts' deleters do not run.
    page.reset();
    // Only the window goes. The ParentWindow object lives on, so its links can still be read after
    // the pump and must be empty.
    parent.DestroyWindow();
    PumpPending();
    EXPECT_TRUE(parent.links.empty());
}

// ---- loaded and failed -----------------------------------------------------------------------
TEST(WebView, LoadedAndFailedFlags)
{
    lmtest::RecordingWebViews views;
    ParentWindow parent;
    ASSERT_TRUE(parent.Make());
    CWebPageCtrl page;
    ASSERT_TRUE(page.Create(parent, host::RECT{0, 0, 100, 100}, host::WS_VISIBLE, 7));
    lmtest::RecordingWebView* fake = views.Last();
    EXPECT_EQ(page.HasLoaded(), 0);
    page.Navigate("about:blank");
    EXPECT_EQ(page.HasLoaded(), 0) << "about:blank is no page";
    // A completed document without an address does not count as a loaded page either.
    fake->ReportDocumentComplete("");
    EXPECT_EQ(page.HasLoaded(), 0);
    page.Navigate("http://a.test/");
    EXPECT_EQ(page.HasLoaded(), 1);
    EXPECT_EQ(page.HasFailed(), 0);

    CWebPageCtrl second;
    ASSERT_TRUE(second.Create(parent, host::RECT{0, 0, 100, 100}, host::WS_VISIBLE, 8));
    fake = views.Last();
    // False means the control does not cancel the navigation; it only marks itself as failed.
    EXPECT_FALSE(fake->ReportNavigateError("http://a.test/", 404)) << "the navigation goes on";
    EXPECT_EQ(second.HasFailed(), 1);
    // Neither the completion of the failed page nor a navigation to another one clears the flag,
    // so HasLoaded stays 0 for this control. The first control is not affected, as each keeps its
    // own flags.
    fake->ReportDocumentComplete("http://a.test/");
    second.Navigate("http://b.test/");
    EXPECT_EQ(second.HasLoaded(), 0) << "a failure blocks later pages too";
    EXPECT_EQ(second.HasFailed(), 1);

    // The browser's cancel page marks the control failed as well.
    CWebPageCtrl third;
    ASSERT_TRUE(third.Create(parent, host::RECT{0, 0, 100, 100}, host::WS_VISIBLE, 9));
    third.Navigate("res://ieframe.dll/NAVCANCL.HTM");
    EXPECT_EQ(third.HasFailed(), 1);
    EXPECT_EQ(third.HasLoaded(), 0);
    third.ClickElementByText("x");
    third.ClickElementByText("y");
    page.DestroyWindow();
    second.DestroyWindow();
    third.DestroyWindow();
}

TEST(WebView, NavigatePostKeepsItsArguments)
{
    lmtest::RecordingWebViews views;
    ParentWindow parent;
    ASSERT_TRUE(parent.Make());
    CFixHtmlView view;
    ASSERT_TRUE(view.Create(parent, host::RECT{5, 6, 105, 206}, host::WS_VISIBLE, 3));
    lmtest::RecordingWebView* fake = views.Last();
    ASSERT_FALSE(fake->rects.empty());
    EXPECT_EQ(fake->GetRect().left, 5);
    EXPECT_EQ(fake->GetRect().bottom, 206);
    EXPECT_TRUE(fake->IsShown());
    // A length of 0 with data given means the data is a C string and is measured: all 7 bytes of
    // a=1&b=2 arrive.
    view.NavigatePost("http://a.test/f", 4, "_self", "a=1&b=2", 0, "Content-Type: x\r\n");
    ASSERT_EQ(fake->loads.size(), 1u);
    EXPECT_EQ(std::string(fake->loads[0].postData.begin(), fake->loads[0].postData.end()), "a=1&b=2");
    EXPECT_EQ(fake->loads[0].headers, "Content-Type: x\r\n");
    EXPECT_EQ(view.GetLastNavigation().flags, 4u);
    EXPECT_EQ(view.GetLastNavigation().targetFrame, "_self");
    // Has no terminator at its end, so the length must be passed. Measured as a string it would
    // stop at the zero after one byte.
    const char bytes[] = {'x', '\0', 'y'};
    view.NavigatePost("http://a.test/g", 0, nullptr, bytes, 3, nullptr);
    EXPECT_EQ(fake->loads[1].postData.size(), 3u) << "a given length keeps embedded zeros";
    // A reload repeats the last request with its post data, not just its address, and is recorded
    // as a third load.
    EXPECT_TRUE(fake->Reload());
    ASSERT_EQ(fake->loads.size(), 3u);
    EXPECT_EQ(fake->loads[2].url, "http://a.test/g");
    EXPECT_EQ(fake->loads[2].postData.size(), 3u);
    // Hiding the control's window has to hide the web view with it.
    view.ShowWindow(host::SW_HIDE);
    EXPECT_FALSE(fake->IsShown());
    view.DestroyWindow();
}

TEST(WebView, ReplacesTheStaticControl)
{
    lmtest::RecordingWebViews views;
    ParentWindow parent;
    ASSERT_TRUE(parent.Make());
    // Made from a position and a size: 30, 40 and 200 by 100. The view is later checked by its
    // edges, so right is 30 + 200 = 230 and bottom is 40 + 100 = 140.
    const host::HWND placeholder =
        host::CreateWindowEx(0, host::AfxRegisterWndClass(0), "", host::WS_CHILD, 30, 40, 200, 100, parent);
    ASSERT_NE(placeholder, 0u);
    host::SetDlgCtrlID(placeholder, 1017);
    CHtmlCtrl ctrl;
    // An id that no child has is refused, and the placeholder stays for the next call to find.
    EXPECT_FALSE(ctrl.ReplaceStaticControl(1018, parent));
    ASSERT_TRUE(ctrl.ReplaceStaticControl(1017, parent));
    // The new control takes over both place and id, so the old window has to be gone; otherwise
    // GetDlgItem could find two children with id 1017.
    EXPECT_FALSE(host::IsWindow(placeholder));
    EXPECT_EQ(host::GetDlgItem(parent, 1017), ctrl.GetSafeHwnd());
    EXPECT_EQ(host::GetDlgCtrlID(ctrl.GetSafeHwnd()), 1017);
    host::RECT r = views.Last()->GetRect();
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right, 230);
    EXPECT_EQ(r.bottom, 140);
    EXPECT_TRUE(views.Last()->IsShown());
    // Destroying the window leaves the object to its owner.
    ctrl.DestroyWindow();
    EXPECT_EQ(ctrl.GetSafeHwnd(), 0u);
}

// ---- the browser ----------------------------------------------------------------------------
TEST(OpenWebPageTsan, OnlyWebPagesReachTheOpener)
{
    // No opener hook here: the address goes the whole way to a fake xdg-open that notes its
    // arguments.
    lmtest::FakeXdgOpen xdg;
    frametest::TestApp app;
    MainWindow main(&app);
    ASSERT_TRUE(main.Make());
    app.SetMainWindow(&main);
    app.OpenWebPage("http://a.test/page?x=1&y=2", 0);
    ASSERT_TRUE(PumpUntil([&] { return main.opened == 1; }));
    const auto calls = xdg.WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    // The address arrives as one argument with its & intact, so no shell has split it.
    EXPECT_EQ(calls[0], std::vector<std::string>{"http://a.test/page?x=1&y=2"});
    // The first part has 14 characters, so 14 + 1010 makes 1024, a length that is refused.
    const std::string longUrl = "http://a.test/" + std::string(1010, 'x');
    ASSERT_EQ(longUrl.size(), 1024u);
    // Starts at 1 for the page just opened. A refused address still sends its record to the main
    // window, so each pass raises the count and shows that its thread is done.
    int expected = 1;
    for (const std::string& url : {std::string("file:///etc/passwd"), std::string("C:\\x.exe"),
                                   std::string("-x"), std::string("javascript:alert(1)")}) {
        app.OpenWebPage(url, 0);
        ++expected;
        ASSERT_TRUE(PumpUntil([&] { return main.opened == expected; })) << url;
    }
    app.OpenWebPage(longUrl, 0);  // refused before any thread
    PumpPending();
    EXPECT_EQ(main.opened, expected);
    // Gives a launch that should not happen time to show up before the calls are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(xdg.Calls().size(), 1u);
    main.DestroyWindow();
    app.SetMainWindow(nullptr);
}

TEST(OpenWebPageTsan, TheRecordIsFreedWhenTheMainWindowIsGone)
{
    OpenerHook opener;
    frametest::TestApp app;
    auto main = std::make_unique<MainWindow>(&app);
    ASSERT_TRUE(main->Make());
    app.SetMainWindow(main.get());
    app.OpenWebPage("http://a.test/1", 0);
    app.OpenWebPage("http://a.test/2", 0);
    // Waits on the opener's list and not on main->opened, because this test is about records the
    // window never gets to handle.
    ASSERT_TRUE(PumpUntil([&] { return Opened().size() == 2; }));
    // The address is noted before the record is posted. The pause lets the threads post, and
    // without pumping the records stay queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The records wait in the queue; destroying the window runs their deleters (ASan checks).
    main.reset();
    app.SetMainWindow(nullptr);
    // The page is still opened without a main window; there is just nobody to send the record to.
    app.OpenWebPage("http://a.test/3", 0);  // no main window at all
    ASSERT_TRUE(PumpUntil([&] { return Opened().size() == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PumpPending();
}

TEST(OpenWebPageTsan, TheWaitNoticeShowsTheStartOfTheUrl)
{
    OpenerHook opener;
    frametest::TestApp app;
    // The wait notice is shown by this thread, so it must run before the page is opened.
    ASSERT_TRUE(app.StartCommThread());
    const int id = CGameCommThread::RunningNoticeId();
    MainWindow main(&app);
    ASSERT_TRUE(main.Make());
    app.SetMainWindow(&main);
    // 31 ASCII bytes, then a two-byte character across the 32-byte cut.
    const std::string url = "http://a.test/" + std::string(17, 'p') + "\xC4\xE3" + "/rest";
    host::NoticeModel m;
    app.OpenWebPage(url, 0);
    // The notice is published from another thread, so its state is polled into m until it shows.
    ASSERT_TRUE(PumpUntil([&] { return host::GetPublishedNotice(id, &m) && m.visible; }));
    // The two-byte character starts at byte 32 of the address. Cutting there would leave half of
    // it, so the text ends after 31 bytes.
    EXPECT_EQ(m.text, "\xD5\xFD\xD4\xDA\xB4\xF2\xBF\xAA" + url.substr(0, 31) + "...");
    ASSERT_TRUE(PumpUntil([&] { return main.opened == 1; }));
    // The notice goes away once the page has been opened.
    ASSERT_TRUE(PumpUntil([&] { return host::GetPublishedNotice(id, &m) && !m.visible; }));
    // 14 + 1100 characters are too many to open, so no notice may be left showing.
    app.OpenWebPage("http://a.test/" + std::string(1100, 'x'), 0);
    ASSERT_TRUE(PumpUntil([&] { return host::GetPublishedNotice(id, &m) && !m.visible; }));
    app.StopCommThread();
    main.DestroyWindow();
    app.SetMainWindow(nullptr);
}

TEST(WebLink, AHandlerWithoutAControlWindowIsNotKept)
{
    // No window to post to: the link is still taken, and its handler freed (ASan checks).
    CWebPageCtrl page;
    // True means the link is taken, even though the control has no window yet. On the view's side
    // this is the navigation that is cancelled.
    EXPECT_TRUE(page.OnBeforeNavigate2("qzwold://a.test/"));
    EXPECT_TRUE(page.OnBeforeNavigate2("qzwnew://a.test/"));
    CWebLinkHandler handler("qzwold://a.test/", nullptr);
    // Handle reports the link as taken, but nothing was posted, so the handler still belongs to
    // this scope and may live on the stack.
    EXPECT_EQ(handler.Handle(), 1);
    EXPECT_FALSE(handler.WasPosted());
}
