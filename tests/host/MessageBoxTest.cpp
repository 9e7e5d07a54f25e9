// Message boxes: the default answers and the one hook.
#include <gtest/gtest.h>

#include <string>

#include "host/MessageBox.h"

namespace {

using namespace host;

// Checks the answer a message box gives when nobody is there to click, first through the function
// that derives it from the type flags and then through MessageBox itself. The second test swaps in
// a hook that records its arguments and picks the answer. The hook is shared by the whole process,
// so that test puts the previous one back before it ends.
TEST(MessageBox, DefaultAnswerIsTheDefaultButton)
{
    struct Case {
        UINT type;
        int answer;
    };
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_OK | MB_DEFBUTTON4, IDOK},  // beyond the buttons: the first
        {MB_YESNO | MB_DEFBUTTON3, IDYES},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultMessageBoxAnswer(c.type), c.answer) << std::hex << c.type;
        EXPECT_EQ(MessageBox(0, "系统通知", "标题", c.type), c.answer) << "the default hook never blocks";
    }
}

TEST(MessageBox, EveryBoxGoesThroughTheHook)
{
    std::string seenText, seenCaption;
    UINT seenType = 0;
    HWND seenOwner = 0;
    // The lambda refers to locals of this test, so it must not stay installed after the test
    // returns.
    MessageBoxHook previous =
        SetMessageBoxHook([&](HWND owner, const std::string& text, const std::string& caption, UINT type) {
            seenOwner = owner;
            seenText = text;
            seenCaption = caption;
            seenType = type;
            return IDNO;
        });
    // The default answer for MB_YESNO is IDYES, so getting IDNO shows that the hook's return value
    // is passed on.
    EXPECT_EQ(MessageBox(0x10002, "模块:<PaintModule>因故障关闭!", nullptr, MB_YESNO | MB_ICONERROR), IDNO);
    EXPECT_EQ(seenOwner, 0x10002u);
    EXPECT_EQ(seenText, "模块:<PaintModule>因故障关闭!");
    EXPECT_EQ(seenCaption, "Error") << "a null caption is Windows' default";
    EXPECT_EQ(seenType, MB_YESNO | MB_ICONERROR);
    SetMessageBoxHook(previous);
    EXPECT_EQ(MessageBox(0, "x", "y", MB_YESNO), IDYES) << "the default hook is back";
}

}  // namespace
