// The side bar's score board: header, game list with its scroll bar, totals.
#include "game/ScoreBoard.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmCanvas.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/PlayerText.h"
#include "frame/panels/ListScrollBar.h"
#include "frame/panels/PanelChildren.h"
#include "host/Gbk.h"
#include "rules/GameTableRecords.h"

namespace {

constexpr uint32_t kKey = 0xFF00FF;
constexpr int kMinLines = 5;
// Names are measured by byte, so a two-byte GBK character counts as 12 pixels.
constexpr int kBytePixels = 6;
constexpr int kDotsRoom = 12;
constexpr int kFirstScrollProperty = 22;  // track, thumb, pattern, up and down arrows
constexpr const char* kFace = "宋体";
constexpr const char* kTip = "提示:队伍分数超过750分,则牌局结束!";

LmFrameInfo Frame(CLmEngineObject* o, const char* name)
{
    LmFrameInfo f{};
    if (name && *name)
        o->GetResFrame(&f, name, 0);
    return f;
}

// A canvas w x h (at least 1 x 1) filled with the board's background.
void Reset(CLmCanvas* canvas, int w, int h)
{
    canvas->ResizeBuffer(std::max(w, 1), std::max(h, 1));
    canvas->SetSize(std::max(w, 1), std::max(h, 1));
    canvas->SetBackColour(CScoreBoard::kBackColour);
    canvas->Clear();
    canvas->DrawBorder(CScoreBoard::kGridColour, 1);
    canvas->SetTextColor(CScoreBoard::kGridColour, 1.0);
}

}  // namespace

// The result never needs more than the given space unless that is under 12 pixels. With 100
// pixels, 16 bytes (96) fit whole; 17 bytes (102) do not, so room is (100 - 12) / 6 = 14 bytes,
// and the cut text with its two dots takes at most 96.
ScoreBoardName FitScoreBoardName(std::string_view name, int space)
{
    if (int64_t(name.size()) * kBytePixels <= space)
        return {std::string(name), true};
    // Held at zero so that a very narrow column gives the dots alone instead of a negative length
    // turned into a huge size_t.
    const int room = std::max(space - kDotsRoom, 0) / kBytePixels;
    return {std::string(name.substr(0, host::GbkCutLength(name, std::size_t(room)))) + "..", false};
}

// The scroll bar is made before the list because the list becomes its child, and the first Refresh
// comes last because it draws on what was created here. A part that could not be made stays null,
// and the drawing methods check for that.
void CScoreBoard::OnCreate()
{
    SetName("ScoreBar");
    const double depth = GetDepth() + 0.005;
    header_ = CreateCanvas(100, 100, kKey);
    totalsCanvas_ = CreateCanvas(100, 100, kKey);
    for (CLmCanvas* canvas : {header_, totalsCanvas_})
        if (canvas) {
            AttachChild(canvas, LM_CHILD_OWNED);
            canvas->SetDepth(depth);
            canvas->Show();
        }

    scrollBar_ = AddOwnedChild(this, new CListScrollBar);
    if (scrollBar_) {
        const int p = kFirstScrollProperty;
        scrollBar_->Create(GetId(), kScrollWidth, 100, CLmScrollBar::kVertical);
        scrollBar_->SetTrackFrames(Frame(this, GetStringProperty(p)));
        scrollBar_->SetThumbFrames(Frame(this, GetStringProperty(p + 1)));
        scrollBar_->SetPatternFrames(Frame(this, GetStringProperty(p + 2)));
        scrollBar_->CreateUpArrow(Frame(this, GetStringProperty(p + 3)));
        scrollBar_->CreateDownArrow(Frame(this, GetStringProperty(p + 4)));
        scrollBar_->SetDepth(depth);
    }
    list_ = CreateCanvas(100, 100, kKey);
    if (list_) {
        // The list goes with the bar: updated with it, deleted with it.
        if (scrollBar_)
            scrollBar_->AttachChild(list_, LM_CHILD_OWNED | LM_CHILD_UPDATE);
        else
            AttachChild(list_, LM_CHILD_OWNED);
        list_->SetDepth(depth);
        list_->Show();
        list_->SetInputTarget(1);
        // The wheel ids are notification ids as well: bound here only, never on the board.
        list_->BindEvent(kLmEvWheelAway, GetId(), kLmEvScrollUp, 0, 0);
        list_->BindEvent(kLmEvWheelTowards, GetId(), kLmEvScrollDown, 0, 0);
    }
    Refresh();
}

// Wheel turns over the list arrive here as the scroll up and down ids bound in OnCreate. A
// position report carries a pointer to doubles in p1, which OnScroll checks for null before it
// reads.
int CScoreBoard::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    switch (event->eventId) {
    case kLmEvScrollPosition:
        OnScroll(reinterpret_cast<const double*>(event->p1));
        return 1;
    case kLmEvScrollUp:
        ScrollUp();
        return 1;
    case kLmEvScrollDown:
        ScrollDown();
        return 1;
    default:
        return CLmWidget::OnEvent(event);
    }
}

// Everything is cleared first, so without an app or a snapshot the board shows no games and zero
// totals. All 30 columns are copied, but the totals add only the first games_ of them, so points
// stored past the count do not show up in a sum.
void CScoreBoard::ReadRound()
{
    games_ = 0;
    std::memset(points_, 0, sizeof points_);
    totals_[0] = totals_[1] = 0;
    CGameFrameApp* app = GetFrameApp();
    const auto* head = app ? static_cast<const TableRecordHead*>(app->GetTableStatusBlock()) : nullptr;
    if (!head)
        return;
    static_assert(sizeof head->roundBlock == sizeof points_, "two teams of 30 games");
    // The count is limited because it indexes points_ here and in DrawGameList: 35 becomes 30 and
    // -1 becomes 0.
    games_ = std::clamp(int(head->roundBlockCount), 0, kMaxGames);
    std::memcpy(points_, head->roundBlock, sizeof points_);
    for (int team = 0; team < 2; ++team)
        for (int k = 0; k < games_; ++k)
            totals_[team] += points_[team][k];
}

// Depends on games_, so ReadRound must run before anything is laid out. Up to five games fit the
// lines that are drawn anyway, and the columns then take the bar's room.
int CScoreBoard::GetScrollWidth() const
{
    return games_ > kMinLines ? kScrollWidth : 0;
}

// For a board 200 wide, five games give (200 - 52) / 2 = 74 pixels, six give (200 - 14 - 52) / 2 =
// 67. An odd pixel is dropped.
int CScoreBoard::GetTeamColumnWidth()
{
    return (int(GetWidth()) - GetScrollWidth() - kFirstColumn) / 2;
}

int CScoreBoard::HeaderHeight()
{
    return std::min(int(GetHeight()), kHeaderHeight);
}

// The header takes its height first and the totals get what is left, up to 20. A board 200 high
// gives 20, one 70 high gives 10, and one 50 high gives -10, which DrawTotals takes as no room.
int CScoreBoard::TotalsHeight()
{
    const int h = int(GetHeight());
    return h > kHeaderHeight + kTotalsHeight ? kTotalsHeight : h - kHeaderHeight;
}

// The list gets only what header and totals leave: 120 pixels of a board 200 high, none of one 80
// high or less.
int CScoreBoard::VisibleHeight()
{
    const int h = int(GetHeight());
    return h > kHeaderHeight + kTotalsHeight ? h - kHeaderHeight - kTotalsHeight : 0;
}

// The round is read before the drawing because the game count decides the column width that all
// three parts share. Redrawing also puts the list back at its top, so a caller who wants the
// latest games in view must call ScrollToLatest afterwards.
void CScoreBoard::Refresh()
{
    if (!header_)
        return;
    ReadRound();
    DrawHeader();
    DrawTotals();
    DrawGameList();
}

// Header, totals and list all take their column lines from the same width, which keeps them
// aligned across the three canvases.
void CScoreBoard::DrawGrid(CLmCanvas* canvas, int top)
{
    const int w = GetTeamColumnWidth();
    const int bottom = canvas->GetPixelHeight() - 1;
    canvas->DrawLine(kFirstColumn, top, kFirstColumn, bottom);
    canvas->DrawLine(kFirstColumn + w, top, kFirstColumn + w, bottom);
}

void CScoreBoard::DrawName(int chair, int x, int y)
{
    CGameFrameApp* app = GetFrameApp();
    // An empty seat leaves its cell blank.
    if (!app || !app->IsSeatOccupied(chair))
        return;
    // Plain first: a '<' drawn as the full-width sign takes the width of two bytes.
    const int space = GetTeamColumnWidth() - 2;
    const ScoreBoardName fitted = FitScoreBoardName(PlainCanvasText(app->GetSeatNickname(chair)), space);
    if (fitted.centred)
        header_->DrawTextCentred(x + space / 2, y + 5, fitted.text.c_str());
    else
        header_->DrawText(x, y, fitted.text.c_str());
}

// Three bands of equal height: at 60 pixels the lines lie at 20 and 40, the tip is centred at 10,
// and the names of a team start at 24 and 44. The column caption is centred at 40, across both
// name rows.
void CScoreBoard::DrawHeader()
{
    if (!header_)
        return;
    const int W = int(GetWidth()), d = HeaderHeight();
    Reset(header_, W, d);
    header_->DrawLine(0, d / 3, W - 1, d / 3);
    header_->DrawLine(0, 2 * d / 3, W - 1, 2 * d / 3);
    DrawGrid(header_, d / 3);

    header_->SetTextColor(0x000000, 1.0);
    header_->SetFont(12, 400, kFace);
    header_->DrawTextCentred(W / 2, d / 6, kTip);
    header_->DrawTextCentred(kFirstColumn / 2, 2 * d / 3, "局数");
    // Team 0 is chairs 0 and 2, team 1 chairs 1 and 3; a cell keeps a pixel off each line.
    const int w = GetTeamColumnWidth();
    for (int team = 0; team < 2; ++team)
        for (int row = 0; row < 2; ++row)
            DrawName(team + 2 * row, kFirstColumn + team * w + 1, (row + 1) * d / 3 + 4);
    header_->SetDepth(GetDepth() + 0.005);
    // SetPos takes the centre of a canvas, hence the half height added to the board's top edge.
    header_->SetPos(GetX(), GetTop() + d / 2.0);
    header_->Update();
}

void CScoreBoard::DrawTotals()
{
    if (!totalsCanvas_)
        return;
    const int t = TotalsHeight();
    if (t < 1) {
        totalsCanvas_->Hide();
        totalsCanvas_->Update();
        return;
    }
    const int W = int(GetWidth()), columns = W - GetScrollWidth() - kFirstColumn;
    Reset(totalsCanvas_, W, t);
    DrawGrid(totalsCanvas_, 0);
    totalsCanvas_->SetTextColor(kTotalsColour, 1.0);
    totalsCanvas_->SetFont(14, 600, kFace);
    totalsCanvas_->DrawTextCentred(kFirstColumn / 2, t / 2, "累计");
    char text[32];
    for (int team = 0; team < 2; ++team) {
        std::snprintf(text, sizeof text, "%" PRId64, totals_[team]);
        // The odd quarters of the columns' width are the middles of the two halves. With 134
        // pixels for both columns the centres are 52 + 33 = 85 and 52 + 100 = 152.
        totalsCanvas_->DrawTextCentred(kFirstColumn + (2 * team + 1) * columns / 4, t / 2, text);
    }
    totalsCanvas_->SetDepth(GetDepth() + 0.005);
    totalsCanvas_->SetPos(GetX(), GetBottom() - t / 2.0);
    totalsCanvas_->Show();
    totalsCanvas_->Update();
}

// Every line is drawn once on a canvas as high as the whole list, and only a clipped window of it
// shows. Scrolling then just moves the canvas: eight games make 144 pixels, so a window of 120 can
// move by 24.
void CScoreBoard::DrawGameList()
{
    if (!list_)
        return;
    const int s = GetScrollWidth();
    const int W = int(GetWidth()), columns = W - s - kFirstColumn;
    const int L = int(GetLeft()), top = int(GetTop()) + HeaderHeight();
    const int visible = VisibleHeight();
    // With fewer than five games the remaining lines are drawn empty, so the grid keeps its shape.
    const int lines = std::max(games_, kMinLines);
    const int height = lines * kLineHeight;
    Reset(list_, W - s, height);
    DrawGrid(list_, 0);
    for (int k = 1; k < lines; ++k)
        list_->DrawLine(0, k * kLineHeight, W - s - 1, k * kLineHeight);

    list_->SetTextColor(0x000000, 1.0);
    list_->SetFont(12, 400, kFace);
    char text[32];
    for (int k = 0; k < games_; ++k) {
        const int y = kLineHeight / 2 + kLineHeight * k;
        std::snprintf(text, sizeof text, "第%d局", k + 1);
        list_->DrawTextCentred(kFirstColumn / 2, y, text);
        for (int team = 0; team < 2; ++team) {
            std::snprintf(text, sizeof text, "%d", int(points_[team][k]));
            list_->DrawTextCentred(kFirstColumn + (2 * team + 1) * columns / 4, y, text);
        }
    }
    list_->SetDepth(GetDepth() + 0.005);
    // The clip is the area between header and totals, in the same coordinates as the position.
    // Without it a list longer than the window would cover the totals, and once scrolled the
    // header too.
    list_->SetClipRect(L, top, L + W - s, top + visible);
    list_->SetPos(L + (W - s) / 2.0, top + height / 2.0);

    if (scrollBar_) {
        // A fresh list starts at the top; the table view moves it to the latest games.
        scrollBar_->Resize(kScrollWidth, std::max(visible, 1));
        scrollBar_->SetPos(L + W - kScrollWidth / 2.0, top + visible / 2.0);
        // Position, page and total are all in pixels, as OnScroll and the line steps expect.
        scrollBar_->SetScroll(0, visible, height);
        if (s > 0)
            scrollBar_->Show();
        else
            scrollBar_->Hide();
        scrollBar_->Update();
    }
    list_->Update();
}

// The reported position is how many pixels of the list lie above the window. At 0 the canvas's top
// edge meets the header's lower edge; at 24 it lies 24 pixels higher. Half the height is added
// because SetPos wants the centre.
void CScoreBoard::OnScroll(const double* values)
{
    if (!values || !list_)
        return;
    list_->SetPos(list_->GetX(), GetTop() + HeaderHeight() - values[0] + list_->GetHeight() / 2);
    list_->Update();
}

// The list is not moved here: the bar is set and then notifies its owner, and the report leads to
// OnScroll. With always set, the report goes out even when the position is unchanged.
bool CScoreBoard::ScrollTo(int position, bool always)
{
    if (!scrollBar_)
        return false;
    // The lower limit is applied last, so a negative range still gives 0.
    position = std::max(0, std::min(position, scrollBar_->GetRange()));
    if (position == scrollBar_->GetPosition() && !always)
        return false;
    scrollBar_->SetScroll(position, scrollBar_->GetPage(), scrollBar_->GetTotal());
    scrollBar_->NotifyOwner();
    return true;
}

// One game line per step. From position 10 the target is -8, which ScrollTo raises to 0.
void CScoreBoard::ScrollUp()
{
    if (scrollBar_)
        ScrollTo(scrollBar_->GetPosition() - kLineHeight, false);
}

void CScoreBoard::ScrollDown()
{
    if (scrollBar_)
        ScrollTo(scrollBar_->GetPosition() + kLineHeight, false);
}

void CScoreBoard::ScrollToLatest()
{
    if (!scrollBar_)
        return;
    // A hidden bar means that the games fit the minimum lines, so the list belongs at its top. The
    // move is forced so that the canvas is placed again even if the bar already stands there.
    ScrollTo(scrollBar_->IsShown() ? scrollBar_->GetRange() : 0, true);
}
