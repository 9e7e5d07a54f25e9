// The number on the control fixture: counting by an action with its one done record, negative
// and zero steps, a count across the whole int range, stopping, and the suffix.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmNumber.h"
#include "tests/support/ControlTestSupport.h"

namespace {

// Ten frames of 8 by 12 pixels serve as the digits 0 to 9, and owner receives the done records.
// Each test starts with a number that has its digits and shows 0.
class NumberTest : public lmtest::ControlFixture {
protected:
    void SetUp() override
    {
        std::vector<uint32_t> colours;
        // Digit i is filled with 0xFF000000 + i, so a pixel read back from the canvas tells which
        // digit was drawn there.
        for (uint32_t i = 0; i < 10; ++i)
            colours.push_back(0xFF000000 + i);
        AddSolidPicture("Num.pps", 8, 12, colours);
        owner = MakeOwner();
        number = Add(new CLmNumber);
        number->LoadDigits("Num", kLmBitmapTextLeft);
    }
    // Runs ticks until the count stops changing (or ms pass) and collects the values shown.
    std::vector<int> Watch(uint32_t ms)
    {
        // A value is kept only when it differs from the one before, and the first is read after
        // the first tick. Steps closer together than 5 ms would merge into one entry.
        std::vector<int> seen;
        for (uint32_t t = 0; t < ms; t += 5) {
            Tick(5);
            if (seen.empty() || seen.back() != number->GetValue())
                seen.push_back(number->GetValue());
        }
        return seen;
    }
    size_t DoneCount(int32_t id)
    {
        size_t n = 0;
        for (const LmEvent& e : owner->received)
            n += e.eventId == id;
        return n;
    }

    lmtest::EventRecorder* owner = nullptr;
    CLmNumber* number = nullptr;
};

TEST_F(NumberTest, DigitsMakeACellTwoFramesWide)
{
    EXPECT_EQ(number->GetCellWidth(), 16);
    EXPECT_EQ(number->GetCellHeight(), 12);
    EXPECT_EQ(number->GetGlyphCount(), 10u);
    // -305 takes four places of 8 pixels. x = 10 lies in the second place (8 to 15), and digit 3,
    // stored as 0xFF000003, reads back as 0x030000.
    number->SetValue(-305);
    EXPECT_EQ(number->GetCanvas()->GetPixelWidth(), 8 * 4) << "the minus has no glyph but keeps its gap";
    EXPECT_EQ(number->GetCanvas()->GetPixel(8 + 2, 5), 0x030000u) << "3 drawn after the gap";
}

TEST_F(NumberTest, CountToShowsEachStepAndFiresOnce)
{
    LmEvent done;
    // A non-zero answer means the count was started. 100 is no multiple of 7, so the last step
    // goes from 98 to 100 and not on to 105.
    ASSERT_NE(number->CountTo(100, 7, 0, &MakeEvent(done, owner->GetId(), 777, 0, 0)), 0u);
    const std::vector<int> seen = Watch(2000);
    std::vector<int> expected;
    for (int v = 0; v <= 98; v += 7)
        expected.push_back(v);
    expected.push_back(100);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(DoneCount(777), 1u);
}

TEST_F(NumberTest, StepsNegativeZeroAndAcrossTheIntRange)
{
    struct Case {
        int from, to, step;
        size_t steps;  // values shown after the start
    };
    // The target decides the direction, not the sign of the step: 50 with step 15 shows 35, 20,
    // 10. Step 0 counts like step 1 and gives 1, 2, 3.
    for (const Case& k : {Case{50, 10, 15, 3}, Case{0, -20, -10, 2}, Case{0, 3, 0, 3}}) {
        SCOPED_TRACE(k.to);
        number->SetValue(k.from);
        number->CountTo(k.to, k.step, 0, nullptr);
        const std::vector<int> seen = Watch(600);
        EXPECT_EQ(seen.back(), k.to);
        EXPECT_EQ(seen.size(), k.steps + 1);
    }
    // From INT_MIN the distance does not fit 32 bits; a step of half the range ends in three.
    number->SetValue(INT_MIN);
    LmEvent done;
    number->CountTo(INT_MAX, INT_MAX / 2 + 1, 0, &MakeEvent(done, owner->GetId(), 778, 0, 0));
    const std::vector<int> seen = Watch(600);
    EXPECT_EQ(seen.back(), INT_MAX);
    EXPECT_EQ(DoneCount(778), 1u);
    // INT_MAX - INT_MIN is 4294967295, which would read as -1 in 32 bits and turn the count
    // downward; strictly rising values rule that out.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]) << "never counts the wrong way";
}

TEST_F(NumberTest, StopCountingEndsTheCountWithoutItsRecord)
{
    LmEvent done;
    number->CountTo(1000, 1, 0, &MakeEvent(done, owner->GetId(), 779, 0, 0));
    RunFor(200);
    number->StopCounting();
    RunFor(30);
    const int stopped = number->GetValue();
    EXPECT_GT(stopped, 0);
    EXPECT_LT(stopped, 1000);
    RunFor(300);
    EXPECT_EQ(number->GetValue(), stopped);
    EXPECT_EQ(DoneCount(779), 0u);
}

TEST_F(NumberTest, SuffixShowsOnlyAfterARefresh)
{
    const LmFrameInfo unit = AddSolidPicture("Unit.pps", 16, 12, {0xFF00FF00});
    number->SetGlyph("分", &unit);  // a two-byte GBK character
    number->SetValue(5);
    const int plain = number->GetCanvas()->GetPixelWidth();
    // SetSuffix alone leaves the canvas as it was; Refresh adds the 16 pixels of the unit glyph.
    // ClearSuffix further down takes effect without a Refresh.
    number->SetSuffix("分");
    EXPECT_EQ(number->GetCanvas()->GetPixelWidth(), plain);
    number->Refresh();
    EXPECT_EQ(number->GetCanvas()->GetPixelWidth(), plain + 16);
    number->AddValue(1);
    EXPECT_EQ(number->GetValue(), 6);
    number->ClearSuffix();
    EXPECT_EQ(number->GetCanvas()->GetPixelWidth(), plain);
}

TEST_F(NumberTest, DeletingTheNumberWhileItCountsIsSafe)
{
    number->CountTo(1000, 1, 0, nullptr);
    RunFor(100);
    // Taken before the delete, since number must not be read once the object is gone.
    const int32_t id = number->GetId();
    root->DeleteObject(number, 0);
    RunFor(200);
    EXPECT_FALSE(Exists(id));
    EXPECT_EQ(objects->ActionCount(), 0) << "the count ended with its object";
}

}  // namespace
