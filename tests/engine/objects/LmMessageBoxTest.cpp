// The message box and the system overlays on the control fixture and its clock: sizes, the
// buttons' places, OK, Cancel and the countdown, closing once, the fade, empty lines; the
// details box, the live note, the text board, the system event and shadows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmMessageBox.h"
#include "engine/objects/LmTextButton.h"
#include "tests/support/ControlTestSupport.h"

namespace {

using lmtest::ControlFixture;
using lmtest::EventRecorder;

// These tests open a message box or overlay on a simulated screen, move a simulated clock forward
// and check geometry, visibility and the records that arrive. Show makes a fresh owner object,
// addresses an OK and a Cancel record to it, has the root build the box and finds that box in the
// object module. Clicks or direct events then make the box send one of the records, and Count
// reads how many copies the owner got. The box tests and the overlay tests share this fixture, and
// time passes in them through Tick and RunFor.
constexpr int32_t kOk = 80000201, kCancel = 80000202;

class MessageBoxTest : public ControlFixture {
public:
    // Shows a box with the records that are given, and answers it.
    CLmMessageBox* Show(const char* text, bool ok, bool cancel, int seconds)
    {
        // Replaces the owner of an earlier call, so Count starts from zero for each box a test
        // shows in a loop.
        owner = MakeOwner();
        // These records end with this call, while a click or the countdown comes later, so the
        // tests depend on the box not reading them through the passed pointers afterwards.
        LmEvent okRecord, cancelRecord;
        MakeEvent(okRecord, owner->GetId(), kOk, 0, 0);
        MakeEvent(cancelRecord, owner->GetId(), kCancel, 0, 0);
        // A null record leaves its button out, which is how tests ask for OK alone or Cancel
        // alone.
        EXPECT_NE(
            root->ShowMessageBox(text, ok ? &okRecord : nullptr, cancel ? &cancelRecord : nullptr, seconds),
            0u);
        return Newest<CLmMessageBox>();
    }
    // The most recently registered object of type T.
    template <class T>
    T* Newest()
    {
        // Going downwards, the first match has the highest id, which is the newest object as long
        // as ids are handed out in rising order. An object with an id above 5000 is not found.
        for (int32_t id = 5000; id > 0; --id)
            if (auto* t = dynamic_cast<T*>(objects->FindById(id)))
                return t;
        return nullptr;
    }
    int Count(int32_t event) const { return Received(owner, event); }
    int Measure(CLmCanvas* c, const std::string& line, int width)
    {
        return c->MeasureTextHeight(line.c_str(), width);
    }
    EventRecorder* owner = nullptr;
};

TEST_F(MessageBoxTest, OneLineIs200WideAndMeasuredHigh)
{
    CLmMessageBox* box = Show("abc", true, false, 0);
    ASSERT_NE(box, nullptr);
    CLmCanvas* c = box->GetCanvas();
    EXPECT_EQ(c->GetPixelWidth(), 200);
    // The box adds a fixed 70 pixels to the measured text, and the text is measured at the box's
    // full width.
    EXPECT_EQ(c->GetPixelHeight(), 70 + Measure(c, "abc", 200));
    EXPECT_EQ(box->GetX(), 400) << "centred in the view";
    EXPECT_DOUBLE_EQ(box->GetAlpha(), 0.0) << "fading in";
    // 400 ms is long enough for the fade-in to end; the tests that click or drag also wait this
    // long first.
    RunFor(400);
    EXPECT_DOUBLE_EQ(box->GetAlpha(), 1.0);
    CLmTextButton* ok = box->GetOkButton();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(box->GetCancelButton(), nullptr);
    EXPECT_EQ(box->GetCountdownLabel(), nullptr) << "seconds 0: no countdown";
    EXPECT_EQ(ok->GetText(), "确定");
    EXPECT_EQ(ok->GetWidth(), 80);
    EXPECT_EQ(ok->GetHeight(), 30);
    EXPECT_EQ(ok->GetFontSize(), 18);
    EXPECT_EQ(ok->GetBackground(), uint32_t(root->GetIntProperty(11)));
    EXPECT_DOUBLE_EQ(ok->GetX(), box->GetX());
    // GetY is the middle of the box, so adding half the height gives its bottom edge and the
    // button's middle sits 20 above it. With a height of 30 the button ends 5 pixels short of that
    // edge.
    EXPECT_DOUBLE_EQ(ok->GetY(), box->GetY() + c->GetPixelHeight() / 2 - 20);
    // A greater depth lies in front, so the box's own picture does not cover the button.
    EXPECT_GT(ok->GetDepth(), box->GetDepth());
}

TEST_F(MessageBoxTest, WidthGrowsBy50UpTo500)
{
    for (size_t length : {size_t(40), size_t(400), size_t(4000)}) {
        SCOPED_TRACE(length);
        CLmMessageBox* box = Show(std::string(length, 'w').c_str(), true, true, 0);
        CLmCanvas* c = box->GetCanvas();
        const std::string text(length, 'w');
        const int w = c->GetPixelWidth(), h = c->GetPixelHeight();
        EXPECT_EQ(w % 50, 0);
        EXPECT_GE(w, 200);
        EXPECT_LE(w, 500);
        EXPECT_EQ(h, 70 + Measure(c, text, w));
        // Widening may lower the text height, so both sides change at each step. If a text
        // measured 150 at width 200, the box would be 220 high and too tall; at 250 it might
        // measure 130, giving 200, and the growth stops there.
        EXPECT_TRUE(w >= h || w == 500) << "grown until wider than tall or 500";
        // At 200 no narrower width was tried, so there is no earlier step to check.
        if (w > 200) {
            EXPECT_LT(w - 50, 70 + Measure(c, text, w - 50)) << "and not one step further";
        }
        root->DeleteObject(box, 0);
    }
}

TEST_F(MessageBoxTest, EmptyLinesAreEmptyTexts)
{
    struct LinesCase {
        const char* text;
        std::vector<std::string> lines;
    };
    // A newline ends a line and does not open another, so "a\n" has one line and "\n\n" has two
    // empty ones. Empty lines are still measured and add their height: "a\n\nb" is 70 plus three
    // measurements.
    const std::vector<LinesCase> cases = {
        {"", {}}, {"a", {"a"}}, {"a\n", {"a"}}, {"a\n\nb", {"a", "", "b"}}, {"\n\n", {"", ""}},
    };
    for (const LinesCase& k : cases) {
        SCOPED_TRACE(k.text);
        CLmMessageBox* box = Show(k.text, true, false, 0);
        CLmCanvas* c = box->GetCanvas();
        int expected = 70;
        for (const std::string& line : k.lines)
            expected += Measure(c, line, 200);
        // A taller result would make the box wider than 200, and the sum above, measured at 200,
        // would no longer apply.
        if (expected <= 200) {
            EXPECT_EQ(c->GetPixelHeight(), expected);
        }
        root->DeleteObject(box, 0);
    }
}

TEST_F(MessageBoxTest, OkAndCancelPlacesAndRecords)
{
    CLmMessageBox* box = Show("two buttons", true, true, 0);
    CLmTextButton* ok = box->GetOkButton();
    CLmTextButton* cancel = box->GetCancelButton();
    ASSERT_TRUE(ok && cancel);
    // The buttons are 80 wide and their middles are 100 apart, so there is a gap of 20 between
    // them, and the pair spans 180 of the minimum width of 200.
    EXPECT_DOUBLE_EQ(ok->GetX(), box->GetX() - 50);
    EXPECT_DOUBLE_EQ(cancel->GetX(), box->GetX() + 50);
    EXPECT_EQ(cancel->GetText(), "取消");
    RunFor(400);
    Click(int(cancel->GetX()), int(cancel->GetY()));
    EXPECT_EQ(Count(kCancel), 0) << "posted: handled on a later tick";
    Tick();
    EXPECT_EQ(Count(kCancel), 1);
    EXPECT_TRUE(box->IsClosing());
    // OK after Cancel, and Cancel again, while the box fades: nothing more.
    LmEvent again;
    // Handing the events straight to the box bypasses the buttons and the queue, so the box's own
    // closing state has to reject them. The box still exists here because its fade takes about ten
    // steps of 30 ms or more.
    MakeEvent(again, box->GetId(), kLmEvMessageBoxOk, 0, 0);
    box->OnEvent(&again);
    MakeEvent(again, box->GetId(), kLmEvMessageBoxCancel, 0, 0);
    box->OnEvent(&again);
    RunFor(100);
    EXPECT_EQ(Count(kOk) + Count(kCancel), 1);
}

TEST_F(MessageBoxTest, OkTwiceGivesOneRecordThenTheBoxFadesAndGoes)
{
    CLmMessageBox* box = Show("fade", true, false, 5);
    RunFor(400);
    // Ids are kept because the pointers become invalid once the box and its parts are deleted.
    const std::vector<int32_t> parts = {box->GetId(), box->GetOkButton()->GetId(), box->GetCanvas()->GetId(),
                                        box->GetCountdownLabel()->GetId()};
    LmEvent press;
    MakeEvent(press, box->GetId(), kLmEvMessageBoxOk, 0, 0);
    box->OnEvent(&press);
    box->OnEvent(&press);
    // Ten steps of 0.1, each at least 30 ms after the one before.
    std::vector<std::pair<uint32_t, double>> steps;
    uint32_t now = 0;
    // Any tick may delete the box, so its existence is checked before each use of the pointer. The
    // 3000 ms limit ends the loop if the box never goes.
    while (Exists(parts[0]) && now < 3000) {
        const double before = box->GetAlpha();
        Tick(5);
        now += 5;
        // (The tenth step leaves a rounding rest of 1e-16 that one more step clears.)
        if (Exists(parts[0]) && before - box->GetAlpha() > 1e-9)
            steps.push_back({now, box->GetAlpha()});
    }
    EXPECT_EQ(Count(kOk), 1);
    // The first recorded alpha is 0.9 and the tenth is 0, so there are ten entries and nine gaps
    // between them.
    ASSERT_EQ(steps.size(), 10u);
    for (size_t i = 1; i < steps.size(); ++i) {
        EXPECT_GE(steps[i].first - steps[i - 1].first, 30u);
        EXPECT_NEAR(steps[i - 1].second - steps[i].second, 0.1, 1e-9);
    }
    EXPECT_NEAR(steps.back().second, 0.0, 1e-9);
    RunFor(100);
    for (int32_t id : parts)
        EXPECT_FALSE(Exists(id)) << id;
    RunFor(6000);  // the countdown's ticks find no box
}

TEST_F(MessageBoxTest, CountdownRunsDownThenCancels)
{
    struct CountCase {
        int seconds, first;
    };
    // The start value is capped at 99, so 150 begins at 99. That case checks the cap alone; the 3
    // second case is run to its end.
    for (CountCase k : {CountCase{3, 3}, CountCase{150, 99}}) {
        SCOPED_TRACE(k.seconds);
        CLmMessageBox* box = Show("count", true, true, k.seconds);
        ASSERT_NE(box->GetCountdownLabel(), nullptr);
        EXPECT_EQ(box->GetRemaining(), k.first);
        if (k.seconds != 3) {
            root->DeleteObject(box, 0);
            continue;
        }
        CLmCanvas* label = box->GetCountdownLabel();
        EXPECT_DOUBLE_EQ(label->GetX(), box->GetCanvas()->GetRight() - 10);
        // The number shown and when it changed, tick by tick.
        std::vector<int> shown = {box->GetRemaining()};
        std::vector<uint32_t> at = {0};
        uint32_t now = 0;
        while (shown.size() < 4 && now < 5000) {
            Tick(5);
            now += 5;
            if (box->GetRemaining() != shown.back()) {
                shown.push_back(box->GetRemaining());
                at.push_back(now);
            }
        }
        EXPECT_EQ(shown, (std::vector<int>{3, 2, 1, 0}));
        for (size_t i = 1; i < at.size(); ++i) {
            // The lower limit shows that no second is cut short; the upper one leaves 40 ms for
            // the timer and the 5 ms sampling.
            EXPECT_GE(at[i] - at[i - 1], 1000u);
            EXPECT_LE(at[i] - at[i - 1], 1040u);
        }
        EXPECT_EQ(Count(kCancel), 0);
        int lit = 0;
        for (int x = 0; x < 40; ++x)
            lit += label->GetPixelAlpha(x, 10) != 0;
        EXPECT_GT(lit, 0) << "the label shows its number";
        // The change to 0 was seen at most 5 ms late, so at most 995 ms have passed since it and
        // Cancel is not yet due. The next 60 ms go beyond the 1040 ms allowed above.
        RunFor(990, 5);
        EXPECT_EQ(Count(kCancel), 0);
        RunFor(60, 5);
        EXPECT_EQ(Count(kCancel), 1) << "one second after 0";
        EXPECT_TRUE(box->IsClosing());
        RunFor(2000);
        EXPECT_EQ(Count(kCancel), 1);
    }
}

TEST_F(MessageBoxTest, CancelAloneTakesTheLoneButtonsPlace)
{
    CLmMessageBox* box = Show("cancel only", false, true, 4);
    CLmTextButton* cancel = box->GetCancelButton();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(box->GetOkButton(), nullptr);
    EXPECT_DOUBLE_EQ(cancel->GetX(), box->GetX());
    EXPECT_DOUBLE_EQ(cancel->GetY(), box->GetY() + box->GetCanvas()->GetPixelHeight() / 2 - 20);
    EXPECT_DOUBLE_EQ(box->GetCountdownLabel()->GetX(), box->GetCanvas()->GetRight() - 10);
    RunFor(400);
    Click(int(cancel->GetX()), int(cancel->GetY()));
    Tick();
    EXPECT_EQ(Count(kCancel), 1);
}

TEST_F(MessageBoxTest, DraggingTheBodyMovesTheWholeBox)
{
    CLmMessageBox* box = Show("drag me", true, false, 2);
    RunFor(400);
    CLmTextButton* ok = box->GetOkButton();
    const double x = box->GetX(), okX = ok->GetX(), labelX = box->GetCountdownLabel()->GetX();
    // Eight pixels below the top edge is on the body, well away from the OK button near the
    // bottom.
    const int grabY = int(box->GetTop()) + 8;
    Press(400, grabY);
    DragTo(430, grabY + 5);
    Release(430, grabY + 5);
    EXPECT_DOUBLE_EQ(box->GetX(), x + 30);
    EXPECT_DOUBLE_EQ(ok->GetX(), okX + 30);
    EXPECT_DOUBLE_EQ(box->GetCountdownLabel()->GetX(), labelX + 30);
}

// ---- overlays --------------------------------------------------------------------------------------
class OverlaysTest : public MessageBoxTest {};

// Pixels of about colour (blending over a background rounds 255 to 254).
int LitPixels(CLmCanvas* c, int top, int bottom, uint32_t colour)
{
    // Compares the three low bytes one by one with a tolerance of 2, so 254 matches 255; the top
    // byte is ignored.
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2)
                return false;
        return true;
    };
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < c->GetPixelWidth(); ++x)
            n += c->GetPixelAlpha(x, y) != 0 && near(c->GetPixel(x, y), colour);
    return n;
}

TEST_F(OverlaysTest, DetailsBoxShowsItsTexts)
{
    root->ShowSystemDetails();
    CLmMessageBox* box = Newest<CLmMessageBox>();
    ASSERT_NE(box, nullptr);
    CLmCanvas* c = box->GetCanvas();
    EXPECT_EQ(c->GetPixelWidth(), 300);
    EXPECT_EQ(c->GetPixelHeight(), 200);
    EXPECT_EQ(box->GetOkButton(), nullptr);
    EXPECT_EQ(box->GetCountdownLabel(), nullptr);
    EXPECT_EQ(c->GetPixel(150, 150), 0x008000u) << "dark green";
    // The five texts start 20 pixels apart, and each band of 15 rows ends before the next text
    // begins. The check after the loop shows that no sixth text follows.
    for (int row : {20, 40, 60, 80, 100}) {
        SCOPED_TRACE(row);
        EXPECT_GT(LitPixels(c, row, row + 15, 0xFFFFFF), 0);
    }
    EXPECT_EQ(LitPixels(c, 120, 199, 0xFFFFFF), 0);
}

TEST_F(OverlaysTest, NoteRefreshesEverySecondUntilStopped)
{
    root->ShowSystemNote(1);
    auto* note = dynamic_cast<CLmCanvas*>(root->FindObjectByName("object_systemnote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->IsShown(), 1);
    for (int second = 0; second < 3; ++second) {
        // Wiping the note first means that red pixels found later can only come from a new
        // drawing. Red is the low byte of a colour here, hence 0x0000FF.
        note->Clear();
        RunFor(1010, 10);
        EXPECT_GT(LitPixels(note, 0, 60, 0x0000FF), 0) << "redrawn in red, second " << second;
    }
    root->ShowSystemNote(0);
    EXPECT_EQ(note->IsShown(), 0);
    note->Clear();
    // Covers two refresh periods, so a timer still running would have drawn again.
    RunFor(2500, 10);
    EXPECT_EQ(LitPixels(note, 0, 60, 0x0000FF), 0) << "stopped";
    root->ShowSystemNote(1);
    EXPECT_EQ(root->FindObjectByName("object_systemnote"), note) << "found again, not made twice";
}

TEST_F(OverlaysTest, BoardStaysHidesAfterItsSecondsAndIsReshown)
{
    EXPECT_EQ(root->FindSystemBoard(), nullptr);
    root->ShowSystemBoard("notice", 0);
    CLmCanvas* board = root->FindSystemBoard();
    ASSERT_NE(board, nullptr);
    // The text is wrapped 20 pixels narrower than the board, and the board is 20 pixels higher
    // than the text.
    EXPECT_EQ(board->GetPixelHeight(), board->MeasureTextHeight("notice", board->GetPixelWidth() - 20) + 20);
    EXPECT_EQ(board->GetPixel(board->GetPixelWidth() / 2, 1), 0x000000u) << "outer border";
    RunFor(5000, 50);
    EXPECT_EQ(board->IsShown(), 1) << "0 s: until hidden";
    root->HideSystemBoard();
    EXPECT_EQ(board->IsShown(), 0);

    root->ShowSystemBoard("notice", 3);
    RunFor(2900, 50);
    EXPECT_EQ(board->IsShown(), 1);
    RunFor(300, 50);
    EXPECT_EQ(board->IsShown(), 0) << "3 s";

    root->ShowSystemBoard("first", 3);
    RunFor(2000, 50);
    // The first showing would hide the board at 3000 ms. This call comes at 2000 ms and the run
    // ends at 5000 ms, so a hide left pending would show up.
    root->ShowSystemBoard("again", 0);
    RunFor(3000, 50);
    EXPECT_EQ(board->IsShown(), 1) << "the first showing's hide was dropped";
    EXPECT_EQ(root->FindSystemBoard(), board);
}

TEST_F(OverlaysTest, SystemEventNeedsItsTarget)
{
    EventRecorder* target = MakeOwner();
    root->SendSystemEvent(1, 2);
    EXPECT_TRUE(target->received.empty()) << "property 16 is 0";
    // Property 16 holds the id of the receiver and property 17 the event id; with either at 0
    // nothing is sent. The record arrives during the call, without a tick, unlike the box's posted
    // records.
    core.SetIntProperty(16, target->GetId());
    core.SetIntProperty(17, 80000300);
    root->SendSystemEvent(1, 2);
    ASSERT_EQ(target->received.size(), 1u);
    EXPECT_EQ(target->received[0], (LmEvent{target->GetId(), 80000300, 1, 2}));
    core.SetIntProperty(17, 0);
    root->SendSystemEvent(1, 2);
    EXPECT_EQ(target->received.size(), 1u);
}

TEST_F(OverlaysTest, ShadowIsABlurredAlphaBelowItsObject)
{
    const LmFrameInfo opaque = AddSolidPicture("Card.pps", 6, 4, {0xFFFFFFFF});
    CLmAnimation* card = root->CreateAnimation(&opaque);
    card->SetPos(100, 100);
    EXPECT_EQ(root->CreateShadow(root), nullptr) << "no picture, no shadow";
    CLmCanvas* shadow = root->CreateShadow(card);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->GetPixelWidth(), 8);
    EXPECT_EQ(shadow->GetPixelHeight(), 6);
    // The shadow is one pixel larger on each side, so the card covers x 1 to 6 and y 1 to 4. The 3
    // by 3 average at (1, 1) holds four opaque pixels: 4 * 255 / 9 gives 113. At the corner just
    // four pixels lie inside the canvas and one is opaque: 255 / 4 gives 63.
    EXPECT_EQ(shadow->GetPixelAlpha(1, 1), 113) << "4 of 9";
    EXPECT_EQ(shadow->GetPixelAlpha(0, 0), 63) << "1 of 4";
    EXPECT_EQ(shadow->GetPixelAlpha(3, 2), 255);
    EXPECT_EQ(shadow->GetPixel(3, 2), 0u) << "colour bytes stay 0";
    EXPECT_DOUBLE_EQ(shadow->GetX(), card->GetX() + 2);
    EXPECT_DOUBLE_EQ(shadow->GetY(), card->GetY() + 2);
    EXPECT_LT(shadow->GetDepth(), card->GetDepth());
    EXPECT_EQ(shadow->IsShown(), 0) << "made hidden with its hidden object";
    card->Show();
    EXPECT_EQ(shadow->IsShown(), 1);
    card->Hide();
    EXPECT_EQ(shadow->IsShown(), 0);
    // Read before the deletion, because the shadow is deleted together with its card.
    const int32_t id = shadow->GetId();
    root->DeleteObject(card, 0);
    EXPECT_FALSE(Exists(id));
}

}  // namespace
