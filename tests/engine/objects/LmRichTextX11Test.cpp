// A rich-text view and an edit box in a real window on a private X server: a drag made by the
// X test extension over a line and Ctrl+C put the line on the clipboard; typed text and Return
// submit it from the box. The presented frame is saved as RichTextX11.png.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/objects/LmArea.h"
#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmRichText.h"
#include "engine/objects/LumetraWnd.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/IgnoreLibraryAllocations.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace host;

// The box is told to send this id to the scene, and OnEvent compares against it to pick the
// submission out of the scene's other events.
constexpr int32_t kSubmitted = 71001;

// View: 360 x 150 centred at (200, 100), text from (20, 25); box: 360 x 24 centred at (200, 250).
class ChatScene : public CLmArea {
public:
    // Builds both controls and leaves their addresses in view and box, which stay null until this
    // has run. The test reads them after InitEngine.
    void OnCreate() override
    {
        SetPaintOption(0x00302010);
        view = new CLmRichText;
        AddObject(view);
        view->SetPos(200, 100);
        view->Create(360, 150, kLmRichSelectable, 0);
        view->SetFrameColor(0xF0F0F0);
        view->SetFontSize(14);
        view->Show();
        view->Update();
        // Two lines, so that a drag along the first one can show that the copy ends before the
        // line break.
        view->AppendText("hello world\r\n<c=255>第二行<>\r\n");
        box = new CLmRichEdit;
        AddObject(box);
        box->SetPos(200, 250);
        box->Create(360, 24, kLmRichHorizontal);
        box->SetFrameColor(0xFFFFFF);
        // The target is the scene's own id, which goes with the binding of the same event id
        // below.
        box->SetSubmitEvent(GetId(), kSubmitted, 0);
        box->Show();
        box->Update();
        BindEventToSelf(kSubmitted);
    }
    int OnEvent(LmEvent* e) override
    {
        // p1 holds the address of the submitted text in an event block that this handler must
        // free. The text is copied into a std::string first, as the test compares it long after
        // the block is gone.
        if (e->eventId == kSubmitted) {
            submitted.push_back(reinterpret_cast<const char*>(e->p1));
            LmFreeEventBlock(reinterpret_cast<void*>(e->p1));
            return 1;
        }
        return CLmArea::OnEvent(e);
    }
    CLmRichText* view = nullptr;
    CLmRichEdit* box = nullptr;
    // One entry for each submission, so comparing the whole vector also notices a Return that
    // submits twice.
    std::vector<std::string> submitted;
};

TEST(RichTextX11, DragCopyAndTypingInARealWindow)
{
    lmtest::XvfbServer x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::string xdotool = lmtest::FindTool("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));
    lmtest::IgnoreLibraryAllocations ignore;  // the audio stack's own allocations under a display
    {
        // The inner block ends the window's lifetime before ShutdownDisplay is called.
        CLumetraWnd wnd;
        const int left = 60, top = 50;
        // A popup of 400 x 300 whose corner is at (60, 50) on the screen. The pointer tool takes
        // screen coordinates, so the test adds left and top to each window position.
        ASSERT_TRUE(wnd.Create("聊天", WS_POPUP | WS_VISIBLE, 0, RECT{left, top, left + 400, top + 300}, 0));
        auto* scene = new ChatScene;
        ASSERT_NE(wnd.InitEngine(scene, nullptr), 0u);
        // Pumps the display until done reports true or ms have passed. With no predicate it runs
        // for the full time and returns false, which callers that only want a pause ignore.
        auto loop = [](DWORD ms, const std::function<bool()>& done) {
            const DWORD start = GetTickCount();
            while (GetTickCount() - start < ms) {
                PumpDisplay(5);
                if (done && done())
                    return true;
            }
            return false;
        };
        // Runs xdotool with the given arguments. The window is not pumped by this call, so a loop
        // has to follow before the effects of the input can be seen.
        auto tool = [&](std::vector<std::string> args) {
            args.insert(args.begin(), xdotool);
            return lmtest::RunTool(args);
        };
        loop(500, nullptr);
        // Emptied first, so text left from earlier cannot satisfy the wait for the copy.
        SetClipboardText("");
        // "hello world" is 11 glyphs of 7 pixels on the first line (document y 0 .. 14).
        const std::string y = std::to_string(top + 25 + 6);
        // The text begins at window x 20, so x 21 lies one pixel into the first glyph.
        ASSERT_EQ(tool({"mousemove", std::to_string(left + 21), y}), 0);
        ASSERT_EQ(tool({"mousedown", "1"}), 0);
        loop(150, nullptr);
        // A stop on the way, 40 pixels into the text, gives the view a movement with the button
        // held before the end point is reached.
        ASSERT_EQ(tool({"mousemove", std::to_string(left + 60), y}), 0);
        loop(150, nullptr);
        ASSERT_EQ(tool({"mousemove", std::to_string(left + 20 + 77 - 2), y}), 0);
        loop(150, nullptr);
        ASSERT_EQ(tool({"mouseup", "1"}), 0);
        // The result is dropped here because the next line makes the check.
        loop(200, [&] { return scene->view->HasSelection(); });
        EXPECT_TRUE(scene->view->HasSelection());
        ASSERT_EQ(tool({"key", "ctrl+c"}), 0);
        EXPECT_TRUE(loop(3000, [] { return GetClipboardText() == "hello world"; }))
            << "clipboard: " << GetClipboardText();

        // The centre of the box; the click there comes before the typing so that the keys go to
        // the box and not to the view.
        ASSERT_EQ(tool({"mousemove", std::to_string(left + 200), std::to_string(top + 250)}), 0);
        ASSERT_EQ(tool({"click", "1"}), 0);
        loop(300, nullptr);
        ASSERT_EQ(tool({"type", "--delay", "30", "hello"}), 0);
        loop(300, nullptr);
        ASSERT_EQ(tool({"key", "Return"}), 0);
        EXPECT_TRUE(loop(3000, [&] { return !scene->submitted.empty(); }));
        EXPECT_EQ(scene->submitted, std::vector<std::string>{"hello"});
        loop(100, nullptr);
        EXPECT_TRUE(SavePresentedFrame(wnd, "RichTextX11.png")) << "the screenshot artefact";
        EXPECT_TRUE(SavePresentedFrame(wnd, lmtest::TestDataFolder() + "RichTextX11.png"));
        wnd.DestroyWindow();
    }
    ShutdownDisplay();
}

}  // namespace
