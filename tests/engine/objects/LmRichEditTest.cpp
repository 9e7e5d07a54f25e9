// The rich edit box: keys, history, the length limit, submitting, prompts and passwords.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/objects/LmSprite.h"
#include "host/Display.h"
#include "tests/engine/objects/RichTextTestSupport.h"

namespace {

using lmtest::EventRecorder;
using lmtest::RichTextFixture;

// The recorder picks submits out by this id and leaves other events alone.
constexpr int32_t kSubmit = 4242;
constexpr uint32_t kOneLine = kLmRichHorizontal;

// Type and PressKey call the box directly, so most tests need neither the input queue nor the
// clock. TypingThroughTheInputModule takes the longer way.
class RichEdit : public RichTextFixture {
public:
    // A box whose submits go to a recorder that keeps the texts and frees the copies.
    CLmRichEdit* MakeSubmittingBox(uint32_t style)
    {
        // Each call makes a new owner, but submitted is shared by all boxes of a test, so a loop
        // has to clear it.
        owner = MakeOwner();
        owner->onEvent = [this](const LmEvent& e) {
            if (e.eventId != kSubmit)
                return;
            // The text arrives as a block that the receiver must free. It is copied into the
            // string first, since p1 is dead after the free.
            submitted.push_back(reinterpret_cast<const char*>(e.p1));
            LmFreeEventBlock(reinterpret_cast<void*>(e.p1));
        };
        CLmRichEdit* box = MakeBox(200, 20, style);
        box->SetFontSize(10);
        box->SetSubmitEvent(owner->GetId(), kSubmit, 0);
        box->TakeFocus();
        return box;
    }
    void Type(CLmRichEdit* box, const std::string& text)
    {
        for (size_t i = 0; i < text.size(); ++i) {
            LmInputState s{};
            s.character[0] = uint8_t(text[i]);
            // A byte of 0x81 or more begins a two-byte character. Both bytes go into one OnChar,
            // and the index skips the second; such a byte at the very end is sent alone.
            if (uint8_t(text[i]) >= 0x81 && i + 1 < text.size())
                s.character[1] = uint8_t(text[++i]);
            box->OnChar(&s);
        }
    }
    void PressKey(CLmRichEdit* box, uint32_t vk)
    {
        // Sends the key press alone, with no character and no key-up after it.
        LmInputState s{};
        s.keyDown = vk;
        box->OnKeyEvent(&s);
    }
    EventRecorder* owner = nullptr;
    std::vector<std::string> submitted;
};

TEST_F(RichEdit, TheKeyTable)
{
    // before is typed first, then the keys are pressed. submits counts both phases together.
    struct KeyCase {
        const char* name;
        uint32_t style;
        std::string before;
        std::vector<uint32_t> keys;
        std::string after;
        size_t submits;
    };
    // The keys are Windows virtual key codes: 8 backspace, 13 enter, 27 escape, 37 left, 39 right,
    // 46 delete. With submit-on-change each typed character submits once, so "abc" and a backspace
    // give 3 + 1; in the delete case the left arrow adds none, which gives 2 + 1.
    const std::vector<KeyCase> cases = {
        {"backspace deletes before the caret", kOneLine, "abc", {8}, "ab", 0},
        {"left then delete", kOneLine, "abc", {37, 46}, "ab", 0},
        {"left, left, right, backspace", kOneLine, "abc", {37, 37, 39, 8}, "ac", 0},
        {"enter submits a one-line box", kOneLine, "abc", {13}, "abc", 1},
        {"enter in a multi-line box is a line break", 0, "abc", {37, 13}, "ab\nc", 0},
        {"backspace submits with submit-on-change",
         kOneLine | kLmRichSubmitOnChange,
         "abc",
         {8},
         "ab",
         3 + 1},
        {"delete submits with submit-on-change",
         kOneLine | kLmRichSubmitOnChange,
         "ab",
         {37, 46},
         "a",
         2 + 1},
        {"V without Ctrl is not handled", kOneLine, "ab", {86}, "ab", 0},
        {"other keys are not handled", kOneLine, "ab", {65, 112}, "ab", 0},
        {"escape drops the focus", kOneLine, "ab", {27}, "ab", 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        submitted.clear();
        CLmRichEdit* box = MakeSubmittingBox(c.style);
        Type(box, c.before);
        for (uint32_t k : c.keys)
            PressKey(box, k);
        EXPECT_EQ(box->GetText(), c.after);
        EXPECT_EQ(submitted.size(), c.submits);
        // When Enter came last, the newest submit must hold the whole text of the box.
        if (c.keys.back() == 13 && c.submits) {
            EXPECT_EQ(submitted.back(), c.after);
        }
        root->DeleteObject(box, 0);
    }
}

TEST_F(RichEdit, HistoryRecallWrapsAndSelectsTheLine)
{
    CLmRichEdit* box = MakeSubmittingBox(kOneLine | kLmRichHistory);
    Type(box, "first");
    PressKey(box, 13);
    // Enter submits but leaves the text in the box, so the next line would otherwise be added to
    // "first".
    box->Clear();
    Type(box, "second");
    PressKey(box, 13);
    ASSERT_EQ(submitted, (std::vector<std::string>{"first", "second"}));
    // The newest line is "second", yet the first recall gives the one before it. With two lines,
    // another up comes round to "second", and down (40) returns to "first".
    PressKey(box, 38);
    EXPECT_EQ(box->GetText(), "first");
    EXPECT_TRUE(box->HasSelection());
    // The selection begins at the head of the text, so typing replaces the recalled line from its
    // start.
    EXPECT_EQ(box->GetSelectionFirst(), box->GetHead());
    PressKey(box, 38);
    EXPECT_EQ(box->GetText(), "second") << "wraps round";
    PressKey(box, 40);
    EXPECT_EQ(box->GetText(), "first") << "and forward";
    Type(box, "x");
    EXPECT_EQ(box->GetText(), "x") << "typing replaces the selected recall";
}

TEST_F(RichEdit, ARecalledLineKeepsToTheLengthLimit)
{
    CLmRichEdit* box = MakeSubmittingBox(kOneLine | kLmRichHistory);
    // The line is stored in full, before there is a limit; the cut to 4 happens at the recall.
    box->AddHistory("abcdefgh");
    box->SetMaxLength(4);
    PressKey(box, 38);
    EXPECT_EQ(box->GetText(), "abcd");
}

TEST_F(RichEdit, TheLengthLimitCountsUnitsAndCutsTheEnd)
{
    CLmRichEdit* box = MakeSubmittingBox(kOneLine);
    box->SetMaxLength(4);
    Type(box, "ab");
    host::SetClipboardText("cdef");
    // PressKey carries no Ctrl state, so the key is held down at the host. It must be let go
    // again, or later keys would count as Ctrl combinations. Two of four places are free, so "cd"
    // of "cdef" fits.
    host::InjectKey(0x11, true);
    PressKey(box, 86);
    host::InjectKey(0x11, false);
    EXPECT_EQ(box->GetText(), "abcd");
    Type(box, "x");
    EXPECT_EQ(box->GetText(), "abcd") << "full: nothing appended";
    box->Clear();
    // The middle character counts as two units: 1 + 2 + 1 fills the limit exactly.
    Type(box, "a中b");
    EXPECT_EQ(box->GetTextLength(), 4);
    EXPECT_EQ(box->GetText(), "a中b");
    box->Clear();
    Type(box, "ab");
    // With the caret in front, the text becomes "xyzab", five units, and the last one is cut.
    box->PlaceCaret(box->GetHead());
    box->AppendText("xyz");
    EXPECT_EQ(box->GetText(), "xyza") << "the surplus goes from the end, not at the caret";
    // A limit of 0 means no limit: the 4 units already there and 9 new ones are all kept.
    box->SetMaxLength(0);
    box->AppendText("long text");
    EXPECT_EQ(box->GetTextLength(), 4 + 9);
}

TEST_F(RichEdit, PastesAreBoundedOnAWholeCharacter)
{
    CLmRichEdit* box = MakeSubmittingBox(kOneLine);
    // The single "a" puts every two-byte character at an odd offset, so a limit of even size falls
    // inside one. The paste then has to stop a byte early, which is why one byte less than the
    // limit is accepted.
    std::string big = "a";
    while (big.size() < 70 * 1024)
        big += "中";
    host::SetClipboardText(big);
    box->Paste();
    const std::string text = box->GetText();
    EXPECT_LE(text.size(), CLmRichText::kMaxPasteBytes);
    EXPECT_GE(text.size(), CLmRichText::kMaxPasteBytes - 1);
    EXPECT_EQ(text.substr(text.size() - 2), "中") << "no half character";
}

TEST_F(RichEdit, SubmitOnChangeAndEmbeddedObjectsInTheText)
{
    CLmRichEdit* box = MakeSubmittingBox(kOneLine | kLmRichSubmitOnChange);
    Type(box, "ab");
    host::SetClipboardText("c");
    box->Paste();
    // Each typed character submits the whole text so far, while the paste counts as one change.
    EXPECT_EQ(submitted, (std::vector<std::string>{"a", "ab", "abc"}));
    AddSolidPicture("Pic.pps", 4, 4, {0xFF000001});
    auto* sprite = Add(new CLmSprite);
    sprite->CreatePicture(Frame("Pic"), 0, 0);
    box->AppendObject(sprite);
    EXPECT_EQ(box->GetText(), "abc[控件]");
    // The embedded object reads as a placeholder of six units: two brackets and two characters of
    // two units each.
    EXPECT_EQ(box->GetTextLength(), 3 + 6);
    box->AppendText("<z=Pic>");
    EXPECT_EQ(box->GetText(), "abc[控件]<z=Pic>") << "object tags are text in a box";
}

TEST_F(RichEdit, ASubmitWithoutAReceiverFreesItsCopy)
{
    CLmRichEdit* box = MakeBox(200, 20, kOneLine);
    box->SetSubmitEvent(987654, kSubmit, 1);  // no such object: the box frees the copy (ASan)
    box->TakeFocus();
    Type(box, "abc");
    PressKey(box, 13);
    EXPECT_EQ(box->GetText(), "abc");
    CLmRichEdit* hiding = MakeSubmittingBox(kOneLine);
    // Replaces the setting made by the helper. The last argument, now 1, makes the box hide itself
    // after its submit.
    hiding->SetSubmitEvent(owner->GetId(), kSubmit, 1);
    Type(hiding, "x");
    PressKey(hiding, 13);
    EXPECT_EQ(submitted, std::vector<std::string>{"x"});
    EXPECT_FALSE(hiding->IsShown()) << "hidden after its submit";
}

TEST_F(RichEdit, PromptsGoOnTheFirstInputAndPasswordsRefuseCopy)
{
    CLmRichEdit* box = MakeBox(200, 20, kOneLine);
    box->SetPrompt("name?", 0x808080);
    EXPECT_TRUE(box->IsPromptShown());
    EXPECT_EQ(box->GetHead()->colour, 0x808080u);
    EXPECT_NE(box->GetTextColor(), 0x808080u) << "the prompt's colour is its own";
    // The right arrow types nothing, yet it is enough input to remove the prompt. The text is then
    // empty, since the prompt was never part of it.
    PressKey(box, 39);
    EXPECT_FALSE(box->IsPromptShown());
    EXPECT_EQ(box->GetText(), "");
    CLmRichEdit* secret = MakeBox(200, 20, kOneLine | kLmRichPassword);
    secret->TakeFocus();
    Type(secret, "pw");
    // Put there before Ctrl+C (0x43 is C), so a copy of the selected password would be seen as a
    // change.
    host::SetClipboardText("keep");
    secret->SelectAll();
    host::InjectKey(0x11, true);
    PressKey(secret, 0x43);
    host::InjectKey(0x11, false);
    EXPECT_EQ(host::GetClipboardText(), "keep");
}

TEST_F(RichEdit, TabGivesTheFocusToTheNextFieldWhileItLives)
{
    CLmRichEdit* first = MakeBox(200, 20, kOneLine);
    CLmRichEdit* second = MakeBox(200, 20, kOneLine);
    first->SetNextField(second);
    first->TakeFocus();
    PressKey(first, 9);
    EXPECT_TRUE(second->IsCaretShown());
    // The caret and the input module must agree on who has the focus.
    EXPECT_EQ(input->GetState().focus, second->GetId());
    // The first box still has this one set as its next field, so the second Tab must notice that
    // it is gone instead of using a dead pointer.
    root->DeleteObject(second, 0);
    PressKey(first, 9);  // the next field is gone: nothing happens
}

TEST_F(RichEdit, TypingThroughTheInputModule)
{
    CLmRichEdit* box = MakeSubmittingBox(kOneLine);
    RunFor(200);
    box->TakeFocus();
    for (char c : std::string("hi"))
        input->OnChar(uint32_t(uint8_t(c)), 1, 0);
    // The letters are delivered before Enter is sent, so the submit finds both in the box.
    Deliver();
    input->OnKeyDown(13, 1, 0);
    Deliver();
    EXPECT_EQ(submitted, std::vector<std::string>{"hi"});
}

}  // namespace

namespace {

TEST_F(RichEdit, TheCaretIsClippedToWhereTheBoxStandsAfterItMoves)
{
    CLmRichEdit* box = MakeBox(200, 20, kOneLine);
    // The box moves after it was made. A caret clip kept from the old place would differ from the
    // text's clip, and the caret would be cut off.
    box->SetPos(150, 120);
    box->Update();
    box->AppendText("ab");
    box->TakeFocus();
    host::RECT text{}, caret{};
    box->GetTextCanvas()->GetClipRect(&text);
    box->GetCaretCanvas()->GetClipRect(&caret);
    EXPECT_EQ(caret.left, text.left);
    EXPECT_EQ(caret.top, text.top);
    EXPECT_EQ(caret.right, text.right);
    EXPECT_EQ(caret.bottom, text.bottom);
    // The position is the middle of the box, so its left edge is half of the width of 200 further
    // left, at 50.
    EXPECT_EQ(text.left, 150 - 100);
}

}  // namespace
