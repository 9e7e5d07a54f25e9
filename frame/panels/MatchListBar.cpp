// The operate bar and the match list bar of the side bar.
#include "frame/panels/MatchListBar.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/GameCore.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmNumber.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/GameFrameScene.h"
#include "frame/panels/MatchList.h"

namespace {

constexpr uint32_t kContentMask = 1818859;
constexpr uint32_t kKey = 0xFF00FF;
constexpr int kTitleHeight = 40;
constexpr int kClockW = 230, kClockH = 20;
constexpr uint32_t kClockColour = 65535;
constexpr uint32_t kTitleColour = 9822835;
constexpr uint32_t kLineA = 4353553, kLineB = 2903305;
constexpr int32_t kMissingPictureReport = 1010, kMissingPictureValue = 1002;

constexpr std::size_t kStateWordAt = 20;  // in the own rank entry
constexpr int kOwnRowKind = 5;

// Reads a 32-bit field at a byte offset without needing alignment; the caller must keep the offset
// within the record.
int32_t WordAt(const void* record, std::size_t at)
{
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + at, sizeof(v));
    return v;
}

// The picture's first frame as an animation made the widget's content; false when it is missing
// (the engine core hears of it).
bool PictureContent(CLmWidget* bar, const char* name)
{
    // Zeroed so that the image test below also holds if the lookup fills in nothing.
    LmFrameInfo frames{};
    bar->GetResFrame(&frames, name, 0);
    if (!frames.image) {
        if (GameCore* core = bar->GetCore())
            core->SendModuleMessage(kMissingPictureReport, kMissingPictureValue, 0, 0);
        return false;
    }
    CLmAnimation* content = bar->CreateAnimation(&frames);
    if (!content)
        return false;
    content->SetPos(bar->GetX(), bar->GetY());
    bar->SetContent(content, kContentMask);
    return true;
}

}  // namespace

// ---- operate bar -------------------------------------------------------------------------------

void COperateBar::OnCreate()
{
    SetName("OpereateBar");
    // Without its picture the bar is neither shown nor laid out.
    if (!PictureContent(this, "SystemOperateBar"))
        return;
    Show();
    Layout();
}

void COperateBar::Layout()
{
    // The first button must exist because its width stands for all three.
    if (!buttons_[0])
        return;
    const double w = buttons_[0]->GetWidth();
    // Equal gaps around three buttons: a bar 300 wide with buttons of 60 gives (300 - 180) / 4 =
    // 30, and centres at 60, 150 and 240 from the left edge. The gap is cut to whole pixels.
    const int c = int((GetWidth() - 3 * w) / 4);
    const double y = GetY() - 2;
    for (int i = 0; i < 3; ++i) {
        if (!buttons_[i])
            continue;
        buttons_[i]->SetPos(GetLeft() + (i + 1) * c + (2 * i + 1) * w / 2, y);
        buttons_[i]->Update();
    }
}

// ---- match list bar: creation and layout -------------------------------------------------------

void CMatchListBar::OnCreate()
{
    SetName("MatchListBar");
    // Returning here leaves the parts below unmade, so the methods that use them test each pointer
    // first.
    if (!PictureContent(this, "SystemMatchListBar"))
        return;
    LmFrameInfo barPicture{};
    // Fetched again for its width, which sizes the title canvas.
    GetResFrame(&barPicture, "SystemMatchListBar", 0);

    auto makeNumber = [this](const char* picture, uint32_t flags) -> CLmNumber* {
        auto* number = new CLmNumber;
        AddObject(number);
        // A number that did not register is owned by nobody, so it is deleted and the member
        // becomes null.
        if (!number->IsRegistered()) {
            delete number;
            return nullptr;
        }
        number->LoadDigits(picture, flags);
        return number;
    };
    rankDigits_ = makeNumber("digitUserRank", 4);
    restDigits_ = makeNumber("digitUserRest", 1);
    LmFrameInfo division{};
    GetResFrame(&division, "bitDivision", 0);
    division_ = CreateAnimation(&division);

    portrait_ = CreateCanvas(48, 48, kKey);
    if (portrait_) {
        CGameFrameApp* app = GetFrameApp();
        // The user id is bound once, at creation; a later change of user would not reach these
        // bindings.
        const intptr_t own = app ? app->GetMyUserId() : 0;
        CLmObject* side = FindObjectByName("SubSystem");
        const int32_t sideId = side ? side->GetId() : 0;
        // Two mouse buttons and resting the pointer all send the same event, to the object named
        // "SubSystem" and not to this bar.
        for (int32_t trigger : {kLmEvLeftDown, kLmEvRightDown, kLmEvRest})
            portrait_->BindEvent(trigger, sideId, kEvPortrait, own, 0);
        portrait_->Enable(1);
    }

    list_ = new CMatchList;
    AddObject(list_);
    if (list_->IsRegistered()) {
        list_->Create(100, 50, 1033, 512);
        list_->SetFrameColor(kKey);
        list_->Show();
        list_->SetMaxFontSize(30);
        list_->SetFontSize(12);
        list_->SetTextColor(0);
    } else {
        delete list_;
        // A null list makes RefreshRankList return before it does anything.
        list_ = nullptr;
    }

    // At least one pixel wide, even when the picture reports no width.
    title_ = CreateCanvas(barPicture.width > 0 ? barPicture.width : 1, kTitleHeight, kKey);
    if (title_)
        title_->Show();
    clock_ = CreateCanvas(kClockW, kClockH, kKey);
    if (clock_) {
        clock_->SetFont(12, 400, "宋体");
        clock_->SetTextColor(kClockColour, 1.0);
        clock_->Show();
        if (title_) {
            // Just above the title canvas, so the title does not cover the clock; attaching it
            // ties the two together.
            clock_->SetDepth(title_->GetDepth() + 0.0001);
            title_->AttachChild(clock_, kContentMask);
        }
    }
    // Comes last because it places only the parts that already exist.
    Layout();
}

void CMatchListBar::Layout()
{
    const double x = GetX(), left = GetLeft(), top = GetTop(), w = GetWidth(), bottom = GetBottom();
    if (title_) {
        title_->SetPos(x, top + 30);
        title_->Update();
    }
    if (clock_) {
        clock_->SetPos(x, top + 67);
        clock_->Update();
    }
    if (portrait_) {
        portrait_->SetPos(left + 36, top + 120);
        portrait_->Show();
        portrait_->Update();
    }
    PlaceRankDigits();
    // A bar narrower than 12 pixels would give a negative view width.
    if (list_ && w - 12 >= 0) {
        // 84 is half the view height of 168, so the list ends 6 pixels above the bar's bottom;
        // taking 12 off the width leaves 6 at each side.
        list_->SetPos(x, bottom - 6 - 84);
        list_->SetViewSize(int(w) - 12, 168);
        list_->SetDepth(GetDepth() + 10);
        list_->Update();
    }
}

// Places the own rank, the divider and the remaining count, and picks which of them show. Layout
// and RefreshRankList both call it, so the choice is made afresh after a move and after new data.
void CMatchListBar::PlaceRankDigits()
{
    CGameFrameApp* app = GetFrameApp();
    auto place = [](CLmObject* o, double x, double y, bool show) {
        if (!o)
            return;
        o->SetPos(x, y);
        if (show)
            o->Show();
        else
            o->Hide();
        o->Update();
    };
    const RankList* ranks = app ? &app->Ranks() : nullptr;
    // With no ranks all three are hidden, and entry 0, which would hold nothing current, is not
    // read.
    if (!ranks || ranks->head.count <= 0) {
        for (CLmObject* o : {static_cast<CLmObject*>(rankDigits_), static_cast<CLmObject*>(division_),
                             static_cast<CLmObject*>(restDigits_)}) {
            if (o) {
                o->Hide();
                o->Update();
            }
        }
        return;
    }
    const double left = GetLeft(), top = GetTop();
    const int32_t state = WordAt(&ranks->entries[0], kStateWordAt);
    // In these states only the rank shows, moved 10 pixels right and 10 down from its usual place
    // to stand alone; the other two are positioned but hidden.
    if (state == -1 || state == -2 || state == -4) {
        place(rankDigits_, left + 180, top + 125, true);
        place(division_, left + 178, top + 125, false);
        place(restDigits_, left + 185, top + 127, false);
        return;
    }
    place(rankDigits_, left + 170, top + 115, true);
    place(division_, left + 178, top + 125, true);
    place(restDigits_, left + 185, top + 127, true);
}

// ---- rank list ---------------------------------------------------------------------------------

void CMatchListBar::RefreshRankList()
{
    CGameFrameApp* app = GetFrameApp();
    if (!app || !list_)
        return;
    const RankList& ranks = app->Ranks();
    // Clearing first turns the present rows into spares, which the AddRow calls below take again
    // in the same order.
    list_->Clear();
    const int32_t remaining = ranks.head.carried12;
    if (remaining < 1) {
        for (CLmObject* o : {static_cast<CLmObject*>(rankDigits_), static_cast<CLmObject*>(restDigits_),
                             static_cast<CLmObject*>(division_)}) {
            if (o) {
                o->Hide();
                o->Update();
            }
        }
    } else {
        auto countTo = [](CLmNumber* digits, int target) {
            if (!digits)
                return;
            // Formed in 64 bits, as the difference of two ints can overflow an int.
            const int64_t delta = int64_t(target) - digits->GetValue();
            // A fifth of the distance: going from 10 to 60 steps by 10. Distances under 5 divide
            // to 0 and are raised to 1.
            int step = int((delta < 0 ? -delta : delta) / 5);
            if (step == 0)
                step = 1;
            // Ends a count still running from the previous refresh before the new one starts.
            digits->StopCounting();
            digits->CountTo(target, step, 0, nullptr);
        };
        countTo(rankDigits_, ranks.head.count > 0 ? ranks.entries[0].rank : 0);
        countTo(restDigits_, remaining);
        // Also brings the digits back after a refresh that had hidden them.
        PlaceRankDigits();
    }
    // The count comes with the data, so it is held to 0 up to the size of the entries array.
    const int n =
        ranks.head.count < 0 ? 0 : (ranks.head.count > kMaxRankEntries ? kMaxRankEntries : ranks.head.count);
    for (int i = 0; i < n; ++i) {
        int kind = kOwnRowKind;
        // Row 0 is the player's own. With the flag set and leadingCount 4, rows 1, 2, 3 get kinds
        // 2, 1, 2, and rows 4, 5 get 3, 4, so each group alternates between two looks.
        if (i > 0)
            kind = (ranks.head.leadingFlag && i < ranks.head.leadingCount) ? i % 2 + 1 : i % 2 + 3;
        list_->AddRow(ranks.entries[i], kind);
    }
    list_->Update();
}

// ---- title and portrait ------------------------------------------------------------------------

void CMatchListBar::DrawMatchTitle()
{
    CGameFrameApp* app = GetFrameApp();
    if (!title_ || !app)
        return;
    // Cleared before the empty test, so an empty title also removes the old one.
    title_->Clear();
    const std::string text = app->GetMatchTitle();
    if (!text.empty()) {
        const int width = int(title_->GetWidth());
        const int n = int(text.size());
        int unit = 16;
        // Shrinks a long title to fit, counting bytes, not characters: 25 bytes on a width of 330
        // need 400, over the 300 available, so the unit is 300 / 25 = 12 and the font 24.
        if (n * 16 > width - 30)
            unit = (width - 30) / n;
        title_->SetTextColor(kTitleColour, 1.0);
        // A very long title or a narrow canvas can bring the unit to 0 or below, so the size is
        // held at 1 or more.
        title_->SetFont(unit * 2 < 1 ? 1 : unit * 2, 700, "宋体");
        title_->DrawTextCentred(width / 2, 15, text.c_str());
    }
    title_->Update();
}

void CMatchListBar::DrawOwnPortrait()
{
    CGameFrameApp* app = GetFrameApp();
    if (!portrait_ || !app)
        return;
    // Cleared first, so an empty seat or an unknown character leaves a blank portrait instead of
    // the previous one.
    portrait_->Clear();
    auto* scene = dynamic_cast<CGameFrameScene*>(app->GetFrameScene());
    const GamePlayerRecord* own = app->GetSeatRecord(app->GetMyChair());
    if (scene && own && own->userId != 0) {
        int32_t character;
        std::memcpy(&character, reinterpret_cast<const uint8_t*>(own) + 76, sizeof(character));
        const std::string name = scene->GetCharacterImage(character, 2);
        if (!name.empty()) {
            LmFrameInfo picture{};
            GetResFrame(&picture, name.c_str(), 0);
            portrait_->DrawFrame(&picture, 0, 0, 48, 48, 0, 1.0);
        }
    }
    portrait_->Update();
}

// ---- clock -------------------------------------------------------------------------------------

void CMatchListBar::RunClock()
{
    // Never two repeats: each would count the seconds again.
    StopClock();
    LmEvent tick;
    MakeEvent(tick, GetId(), kEvClockTick, 0, 0);
    // Keeps the id, without which StopClock could not end the repeat.
    clockAction_ = RepeatEvent(1000, -1, &tick);
}

void CMatchListBar::StartClock()
{
    // ClockTick adds before it draws, so the first time shown is one second.
    seconds_ = 0;
    RunClock();
}

void CMatchListBar::ResumeClock()
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    // A negative value carries the elapsed seconds: -125 resumes at 125, and the next tick shows 2
    // minutes 6 seconds. Zero or more changes nothing, not even a clock already running. Widening
    // to 64 bits keeps the negation from overflowing.
    const int64_t value = WordAt(&app->MatchState(), CMatchListBar::kClockValueAt);
    if (value >= 0)
        return;
    seconds_ = uint32_t(-value);
    RunClock();
}

void CMatchListBar::StopClock()
{
    if (clockAction_) {
        StopAction(clockAction_);
        // Zeroed so a second stop does not touch an action that has ended.
        clockAction_ = 0;
    }
}

// Replaces the whole canvas but leaves Update to the caller, which lets ClockTick add its divider
// first.
void CMatchListBar::DrawClockLine(const char* line)
{
    if (!clock_)
        return;
    clock_->Clear();
    clock_->DrawText(0, 4, line);
}

void CMatchListBar::ClockTick()
{
    CGameFrameApp* app = GetFrameApp();
    // Counted even with no app or canvas, so the time stays right for later ticks.
    ++seconds_;
    // 3725 seconds become 1 hour, 2 minutes, 5 seconds.
    const unsigned h = seconds_ / 3600, m = seconds_ % 3600 / 60, s = seconds_ % 60;
    char line[256];
    // Without a chair record there is no number of games played, so the shorter line is used.
    const GameChairRecord* chair = app ? app->FindChairRecord(app->GetMyUserId()) : nullptr;
    if (chair) {
        std::snprintf(
            line, sizeof(line),
            " <rgb=115,226,149>总第<rgb=198,255,10> %02d <rgb=115,226,149>局   比赛进行:<rgb=198,255,10>"
            "%02u小时%02u分%02u秒",
            chair->played, h, m, s);
    } else {
        std::snprintf(line, sizeof(line),
                      "           <rgb=115,226,149>比赛进行:<rgb=198,255,10>%02u小时%02u分%02u秒", h, m, s);
    }
    DrawClockLine(line);
    if (clock_) {
        // Two adjacent lines in different colours form the divider. They come after the text
        // because DrawClockLine clears the canvas, and they take the text colour, which is why it
        // is set back below.
        clock_->SetTextColor(kLineA, 1.0);
        clock_->DrawLine(74, 0, 74, 20);
        clock_->SetTextColor(kLineB, 1.0);
        clock_->DrawLine(75, 0, 75, 20);
        clock_->SetTextColor(kClockColour, 1.0);
        clock_->Update();
    }
}

void CMatchListBar::ShowSignUpCount(int count)
{
    CGameFrameApp* app = GetFrameApp();
    // The count is drawn on the clock's canvas, so it must keep off once the match has begun.
    if (!app || app->IsMatchBegun())
        return;
    char line[160];
    std::snprintf(line, sizeof(line),
                  "    <rgb=115,226,149>本场比赛当前<rgb=255,255,255> %d <rgb=115,226,149>人报名。", count);
    DrawClockLine(line);
    if (clock_)
        clock_->Update();
}

int CMatchListBar::OnEvent(LmEvent* event)
{
    if (event && event->eventId == kEvClockTick) {
        ClockTick();
        return 1;
    }
    return CLmWidget::OnEvent(event);
}
