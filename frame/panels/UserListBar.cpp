// The side bar's user list: header, scroll bars, corners and the row block with its menu.
#include "frame/panels/UserListBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/GameCore.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LmRichText.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameNotifySink.h"
#include "frame/core/PlayerText.h"
#include "frame/panels/GameFrameScene.h"
#include "frame/panels/InputBar.h"
#include "frame/panels/ListScrollBar.h"
#include "frame/panels/PanelChildren.h"
#include "frame/panels/PopupMenu.h"
#include "host/Display.h"

namespace {

constexpr uint32_t kKey = 0xFF00FF;
constexpr uint32_t kMenuKey = 15790320;
// The bars follow the block's showing, depth and updates; never its moves, size or clip.
constexpr uint32_t kFollowMask =
    LM_CHILD_ALPHA | LM_CHILD_UPDATE | LM_CHILD_DEPTH | LM_CHILD_SHOW | LM_CHILD_HIDE;
constexpr int32_t kMissingPictureReport = 1010, kMissingPictureValue = 1002;
// The name starts 2 pixels to the right of the 32 wide portrait.
constexpr int kPortraitW = 32, kPortraitH = 30, kNameX = 34, kTextX = 4, kTextY = 12;
constexpr int kMenuWidth = 162, kMenuItemHeight = 30, kMenuFont = 12;
// These are indexes into the menu: the order must match the items table in CreateMenu, because
// ShowMenu finds its lines with ItemAt.
enum MenuItem {
    kItemPortrait,
    kItemDetails,
    kItemSilver,
    kItemScore,
    kItemLevel,
    kItemLookOn,
    kItemCall,
    kItemCopy
};

// The record's texts are fixed-size arrays that may fill up without a terminating zero, so reading
// stops at the array's size.
std::string Field(const char* text, std::size_t size)
{
    return std::string(text, strnlen(text, size));
}

// A null or empty name gives a zeroed frame. Callers test image before drawing, and a height of 0
// tells them that the picture is missing.
LmFrameInfo Frame(CLmEngineObject* o, const char* name, int frame = 0)
{
    LmFrameInfo f{};
    if (name && *name)
        o->GetResFrame(&f, name, frame);
    return f;
}

}  // namespace

// ---- the row block ---------------------------------------------------------------------------

void CUserListBlock::Create(int w, int h)
{
    SetSize(std::max(w, 1), std::max(h, 1));
    canvas_ = CreateCanvas(std::max(w, 1), std::max(h, 1), kKey);
    if (canvas_) {
        SetContent(canvas_, 1818859);
        const int32_t self = GetId();
        // The pointer events of the canvas are sent to the block under its own ids, and OnEvent
        // hands them to OnPointer.
        canvas_->BindEvent(kLmEvLeftDown, self, kEvLeftDown, 0, 0);
        canvas_->BindEvent(kLmEvRightDown, self, kEvRightDown, 0, 0);
        canvas_->BindEvent(kLmEvMouseMove, self, kEvMove, 0, 0);
        canvas_->BindEvent(kLmEvMouseLeave, self, kEvLeave, 0, 0);
        canvas_->SetInputTarget(1);
    }
    SetInputTarget(1);
}

// Builds the menu once; a second call returns at once. Lines with an empty caption are filled by
// ShowMenu for the selected player each time the menu opens.
void CUserListBlock::CreateMenu()
{
    if (menu_)
        return;
    menu_ = AddOwnedChild(this, new CPopupMenu);
    if (!menu_)
        return;
    menu_->Create(kMenuWidth, kMenuItemHeight, kMenuFont, kMenuKey);
    menu_->SetInputTarget(1);
    // The large step in depth puts the menu over the rows and the bar's other parts, which lie
    // within 0.005 of the bar.
    menu_->SetDepth(GetDepth() + 100);
    const struct {
        const char* caption;
        int32_t event;
        int bold;
        bool separator;
    } items[] = {{"", kEvInfoLine, 0, true},      {"查看详细", kEvDetails, 1, true},
                 {"", kEvInfoLine, 0, false},     {"", kEvInfoLine, 0, false},
                 {"", kEvInfoLine, 0, true},      {"允许旁观看牌", kEvLookOn, 1, false},
                 {"呼叫玩家", kEvCall, 1, false}, {"复制玩家名", kEvCopyName, 1, false}};
    for (const auto& item : items) {
        // Each click comes back to this block as one of its own events. The information lines
        // share kEvInfoLine, which just closes the menu.
        LmEvent click;
        MakeEvent(click, GetId(), item.event, 0, 0);
        menu_->AddItem(item.caption, &click, 0, 0, item.bold);
        if (item.separator)
            menu_->MarkLastSeparator();
    }
    menu_->Hide();
    selected_ = -1;
}

// The row picture sets the row height, so a missing picture gives 0. Code that divides by the
// height or steps by it must test for that first.
int CUserListBlock::GetRowHeight()
{
    return Frame(this, "UserListBlock").height;
}

// Any index may be passed, including the -1 of selected_ and hovered_. The pointer leads into
// rows_ and is invalid after the next ClearRows or AddRow.
const UserListEntry* CUserListBlock::Row(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? &rows_[std::size_t(row)] : nullptr;
}

// Padding rows have no positive user id: they are drawn but cannot be hovered, selected or called.
bool CUserListBlock::HoldsPlayer(int row) const
{
    const UserListEntry* e = Row(row);
    return e && e->player.userId > 0;
}

void CUserListBlock::Select(int row)
{
    selected_ = HoldsPlayer(row) ? row : -1;
    if (selected_ >= 0)
        PlaySound("SndSelectBlock", 1, nullptr);
}

// Both indexes are positions in the old list, so they are dropped with it. A menu still open after
// a rebuild has no selected row, and its commands then do nothing but hide it.
void CUserListBlock::ClearRows()
{
    rows_.clear();
    selected_ = -1;
    hovered_ = -1;
}

void CUserListBlock::AddRow(const UserListEntry& entry)
{
    rows_.push_back(entry);
}

// RebuildRows passes height 0 for a list without rows; buffer and object keep at least one pixel.
void CUserListBlock::SetContentSize(int w, int h)
{
    w = std::max(w, 1);
    h = std::max(h, 1);
    SetSize(w, h);
    if (canvas_) {
        canvas_->ResizeBuffer(w, h);
        canvas_->SetSize(w, h);
    }
}

// The point must lie inside the clip rectangle and on the canvas, because scrolled rows reach
// beyond the visible part. With rows 30 high and the canvas' top scrolled to 55, y = 130 gives 75
// / 30, row 2.
int CUserListBlock::HitTestRow(int x, int y)
{
    const int rh = GetRowHeight();
    if (rh < 1 || !canvas_)
        return -1;
    host::RECT clip{};
    GetClipRect(&clip);
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
        return -1;
    const double left = canvas_->GetLeft(), top = canvas_->GetTop();
    if (x < left || x >= left + canvas_->GetWidth() || y < top || y >= top + canvas_->GetHeight())
        return -1;
    const int row = int((y - top) / rh);
    return row < int(rows_.size()) ? row : -1;
}

// This and the accessors below answer an empty text or 0 when the row does not exist, so selected_
// can be passed without a test.
std::string CUserListBlock::GetRowName(int row)
{
    const UserListEntry* e = Row(row);
    return e ? Field(e->player.nickname, sizeof e->player.nickname) : std::string();
}

int CUserListBlock::GetRowUserId(int row)
{
    const UserListEntry* e = Row(row);
    return e ? e->player.userId : 0;
}

int CUserListBlock::GetRowCharacter(int row)
{
    const UserListEntry* e = Row(row);
    return e ? e->player.characterNo : 0;
}

int CUserListBlock::GetRowSilver(int row)
{
    const UserListEntry* e = Row(row);
    return e ? e->player.silver : 0;
}

int CUserListBlock::GetRowScore(int row)
{
    const UserListEntry* e = Row(row);
    return e ? e->player.score : 0;
}

std::string CUserListBlock::GetRowLevelText(int row)
{
    const UserListEntry* e = Row(row);
    return e ? Field(e->player.levelTitle, sizeof e->player.levelTitle) : std::string();
}

// DrawRow leaves the update to its caller, so a full redraw updates the canvas once, after the
// last row.
void CUserListBlock::RedrawRows()
{
    if (!canvas_)
        return;
    canvas_->Clear();
    for (int i = 0; i < int(rows_.size()); ++i)
        DrawRow(i);
    canvas_->Update();
}

void CUserListBlock::DrawRow(int row)
{
    const UserListEntry* e = Row(row);
    const int rh = GetRowHeight();
    if (!canvas_ || !e || rh < 1)
        return;
    const int top = row * rh, width = canvas_->GetPixelWidth();
    canvas_->ClearRect(0, top, width, top + rh);
    CGameFrameApp* app = GetFrameApp();
    if (app)
        canvas_->SetTextColor(app->GetPlayerViewTextColor(), 1.0);
    // Frame 0 is the hover background; the others alternate by shade, 0 taking frame 1 and 1
    // taking frame 2. The choice depends on hovered_, which must be changed before a row is
    // redrawn.
    const LmFrameInfo back = Frame(this, "UserListBlock", row == hovered_ ? 0 : e->shade % 2 + 1);
    if (back.image)
        canvas_->DrawFrame(&back, 0, top, width, rh, 0, 1.0);
    const GamePlayerRecord& p = e->player;
    // A padding row ends here with just its background. Without columns or the app, a player's row
    // does too.
    if (p.userId < 1 || !app || !columns_)
        return;
    // The user's own row is set in bold.
    canvas_->SetFont(12, p.userId == app->GetMyUserId() ? 700 : 400, "宋体");
    int x = 0;
    for (const UserListColumn& column : *columns_) {
        const std::string text = UserListCellText(*app, p, column.id);
        // Column 0 holds the portrait and the name; the others are plain text. The name is drawn
        // even when no picture was found.
        if (column.id == 0) {
            LmFrameInfo portrait{};
            if (p.lookOn) {
                portrait = Frame(this, "bit_LookOn");
                // The look-on picture keeps its size and is centred in the portrait's place: one
                // 20 wide starts at x + 6.
                if (portrait.image)
                    canvas_->DrawFrame(&portrait, x + (kPortraitW - portrait.width) / 2,
                                       top + (rh - portrait.height) / 2, portrait.width, portrait.height, 0,
                                       1.0);
            } else if (auto* scene = dynamic_cast<CGameFrameScene*>(app->GetFrameScene())) {
                const std::string picture = scene->GetCharacterImage(p.characterNo, 1);
                portrait = Frame(this, picture.c_str());
                if (portrait.image) {
                    // A taller picture is cropped to 30 rows before it is drawn into the 32 by 30
                    // area.
                    portrait.height = std::min(portrait.height, kPortraitH);
                    canvas_->DrawFrame(&portrait, x, top, kPortraitW, kPortraitH, 0, 1.0);
                }
            }
            canvas_->DrawText(x + kNameX, top + kTextY, text.c_str());
        } else if (!text.empty()) {
            canvas_->DrawText(x + kTextX, top + kTextY, text.c_str());
        }
        // DrawHeader advances by the same widths, which keeps the cells under their titles.
        x += column.width;
    }
}

// Fills the menu from selected_, so a row must be selected before it is shown. Hiding leaves
// selected_ alone, and the commands in OnEvent rely on that when they hide the menu first and act
// afterwards.
void CUserListBlock::ShowMenu(int show, int x, int y)
{
    if (!menu_)
        return;
    if (!show) {
        menu_->Hide();
        menu_->Update();
        return;
    }
    SetFocusObject(menu_->GetId());
    const double w = menu_->GetWidth(), h = menu_->GetHeight();
    double cx, cy;
    // A negative coordinate asks for the default place at the block's right edge instead of one
    // beside the pointer.
    if (x < 0 || y < 0) {
        cx = GetRight() - 10;
        cy = GetTop() + h / 2;
    } else {
        // SetPos takes the centre. For a menu 162 wide cx is x + 82, so its left edge is at x + 1,
        // just beside the pointer.
        cx = x + std::floor((w + 1) / 2) + 1;
        cy = y + std::floor((h + 1) / 2) + 1;
        if (auto* side = dynamic_cast<CLmArea*>(FindObjectByName("SubSystem"))) {
            host::RECT r{};
            side->GetRect(&r);
            // A menu that would pass the right or bottom edge of the side area is moved back until
            // it ends there. A zero edge is taken as unknown and ignored.
            if (r.right > 0 && cx + w / 2 > r.right)
                cx = r.right - w / 2;
            if (r.bottom > 0 && cy + h / 2 > r.bottom)
                cy = r.bottom - h / 2;
        }
    }
    menu_->SetPos(cx, cy);

    CGameFrameApp* app = GetFrameApp();
    const UserListEntry* e = Row(selected_);
    // Stands in when no row is selected, giving empty texts and zero values.
    GamePlayerRecord none{};
    const GamePlayerRecord& p = e ? e->player : none;
    char line[64];
    if (CPopupMenuItem* item = menu_->ItemAt(kItemPortrait)) {
        auto* scene = app ? dynamic_cast<CGameFrameScene*>(app->GetFrameScene()) : nullptr;
        if (scene) {
            LmFrameInfo icon = Frame(this, scene->GetCharacterImage(p.characterNo, 1).c_str());
            // The icon leaves out the picture's first row and holds at most 30 rows: a height of
            // 40 becomes 39 and then 30. A picture one row high would have nothing left, hence the
            // test.
            if (icon.image && icon.height > 1) {
                icon.originY += 1;
                icon.height = std::min(icon.height - 1, kPortraitH);
                item->SetIcon(icon);
            }
        }
        item->SetText(PlainCanvasText(Field(p.nickname, sizeof p.nickname)).c_str());
    }
    const std::string level = PlainCanvasText(Field(p.levelTitle, sizeof p.levelTitle));
    // Both numbers are printed into the same buffer. That works because each comma expression is
    // turned into its own string before the next one prints.
    const std::pair<int, std::string> lines[] = {
        {kItemSilver, (std::snprintf(line, sizeof line, "银子：%d两", p.silver), line)},
        {kItemScore, (std::snprintf(line, sizeof line, "积分：%d分", p.score), line)},
        {kItemLevel, "级别：" + level}};
    for (const auto& l : lines)
        if (CPopupMenuItem* item = menu_->ItemAt(l.first)) {
            item->SetText(l.second.c_str());
            item->OnStateChanged(0);
        }
    // The state follows from the player and the permissions granted so far, so it is worked out at
    // each opening. Without the app a default state is used.
    const UserListMenuState state =
        app ? UserListMenuFor(*app, p, permissions_.Allowed()) : UserListMenuState{};
    if (CPopupMenuItem* item = menu_->ItemAt(kItemCall))
        item->Enable(state.callEnabled ? 1 : 0);
    if (CPopupMenuItem* item = menu_->ItemAt(kItemLookOn)) {
        item->SetText(state.lookOnForbids ? "禁止旁观看牌" : "允许旁观看牌");
        item->Enable(state.lookOnEnabled ? 1 : 0);
    }
    menu_->Show();
    menu_->Update();
}

void CUserListBlock::OnPointer(int32_t command, const LmEvent& /*event*/)
{
    // The position is read from the mouse state and not from the event; hit test and menu
    // placement use the same reading.
    LmInputState input{};
    GetMouseState(&input);
    const int row = HitTestRow(input.x, input.y);
    switch (command) {
    case kEvLeftDown: {
        if (!HoldsPlayer(row))
            return;
        Select(row);
        // A left click closes a menu that is still open from an earlier right click, then puts the
        // player's name into the input bar.
        ShowMenu(0, 0, 0);
        if (auto* bar = dynamic_cast<CInputBar*>(FindObjectByName("InputBar"))) {
            // The name is the player's own text: escaped so it cannot add markup to the line.
            const std::string text = LmEscapeMarkup(GetRowName(row)) + "，";
            bar->InsertInputText(text.c_str());
        }
        return;
    }
    case kEvRightDown:
        if (!HoldsPlayer(row))
            return;
        // Selecting comes first because ShowMenu reads selected_ to fill the lines.
        Select(row);
        ShowMenu(1, input.x, input.y);
        return;
    case kEvMove:
        // Movement within one row costs no redraw. Moving onto a padding row keeps the last hover
        // until another player's row is reached or the pointer leaves.
        if (!HoldsPlayer(row) || row == hovered_)
            return;
        if (hovered_ >= 0 && hovered_ < int(rows_.size())) {
            rows_[std::size_t(hovered_)].hover = 0;
            const int old = hovered_;
            // Cleared before the old row is drawn, otherwise DrawRow would give it the hover
            // background again.
            hovered_ = -1;
            DrawRow(old);
        }
        hovered_ = row;
        rows_[std::size_t(row)].hover = 1;
        DrawRow(row);
        if (canvas_)
            canvas_->Update();
        return;
    case kEvLeave:
        // The index is checked against the current rows before it is used, and the hover is
        // cleared in any case.
        if (hovered_ >= 0 && hovered_ < int(rows_.size())) {
            rows_[std::size_t(hovered_)].hover = 0;
            const int old = hovered_;
            hovered_ = -1;
            DrawRow(old);
            if (canvas_)
                canvas_->Update();
        }
        hovered_ = -1;
        return;
    default:
        return;
    }
}

void CUserListBlock::CopySelectedName()
{
    if (HoldsPlayer(selected_))
        host::SetClipboardText(GetRowName(selected_));
}

void CUserListBlock::CallSelected()
{
    CGameFrameApp* app = GetFrameApp();
    const int u = GetRowUserId(selected_);
    if (!app || u < 1)
        return;
    const int chair = app->GetPlayerChair(u);
    // A player without a chair (-1) cannot be called, and neither can anyone in a random-seat
    // room. The test comes before the sound, so a refused call is silent.
    if (chair == -1 || app->IsRandomSeatRoom())
        return;
    PlaySound("SndFa", 1, nullptr);
    if (CGameConnection* connection = app->GetConnection())
        connection->CallPlayer(u, chair);
    if (CGameNotifySink* sink = app->GetNotifySink()) {
        // The sink gets ten 32-bit values as raw bytes: caller, room, table, caller's chair,
        // called player and chair, then four zeros. Their order is part of the format, and the
        // array lives just for the duration of the call.
        int32_t record[10] = {app->GetMyUserId(),
                              app->GetStartFields().roomId,
                              app->GetStartFields().tableNo,
                              app->GetMyChair(),
                              u,
                              chair,
                              0,
                              0,
                              0,
                              0};
        static_assert(sizeof(record) == 40, "the call record is 40 bytes");
        sink->OnPlayerCalled(reinterpret_cast<const uint8_t*>(record));
    }
}

int CUserListBlock::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    switch (event->eventId) {
    case kEvLeftDown:
    case kEvRightDown:
    case kEvMove:
    case kEvLeave:
        OnPointer(event->eventId, *event);
        return 1;
    case kEvCopyName:
        CopySelectedName();
        ShowMenu(0, 0, 0);
        return 1;
    case kEvDetails: {
        ShowMenu(0, 0, 0);
        CGameFrameApp* app = GetFrameApp();
        auto* scene = app ? dynamic_cast<CGameFrameScene*>(app->GetFrameScene()) : nullptr;
        const int u = GetRowUserId(selected_);
        if (scene && u > 0)
            scene->ShowPlayerDetailsFor(u, 1);
        return 1;
    }
    case kEvCall:
        ShowMenu(0, 0, 0);
        CallSelected();
        return 1;
    case kEvLookOn: {
        ShowMenu(0, 0, 0);
        CGameFrameApp* app = GetFrameApp();
        // Permissions are toggled for the player's whole record, so the row must still exist; a
        // rebuild since the selection leaves nothing to toggle.
        if (app && HoldsPlayer(selected_))
            permissions_.Toggle(*app, rows_[std::size_t(selected_)].player);
        return 1;
    }
    case kEvHideMenu:
        ShowMenu(0, 0, 0);
        return 1;
    case kEvInfoLine:
        if (menu_ && menu_->IsShown())
            ShowMenu(0, 0, 0);
        return 1;
    case kEvNothing:
        return 1;
    default:
        return CLmWidget::OnEvent(event);
    }
}

// ---- the bar ---------------------------------------------------------------------------------

void CUserListBar::OnCreate()
{
    SetName("UserListBar");
}

// Clip rectangles and child positions are worked out from the bar's own coordinates, so each move
// or resize needs a new layout. Before Create has run, Layout returns at once.
void CUserListBar::SetPos(double x, double y)
{
    CLmWidget::SetPos(x, y);
    Layout();
}

void CUserListBar::Resize(double w, double h)
{
    CLmWidget::Resize(w, h);
    Layout();
}

// Create sizes the block and the header from totalWidth_, so columns belong before it; a later one
// takes effect at the next Layout. A negative width adds nothing to the total.
int CUserListBar::AddColumnRecord(const UserListColumn& column)
{
    columns_.push_back(column);
    columnCount_ = int(columns_.size());
    totalWidth_ += std::max(column.width, 0);
    return columnCount_;
}

int CUserListBar::AddColumn(int id, int width, const char* title)
{
    return AddColumnRecord({id, width, title ? title : ""});
}

int CUserListBar::HeaderHeight()
{
    return Frame(this, "SystemUserListBar").height;
}

// Gives Create the block's first height. RebuildRows later sizes it by the rows actually
// collected.
int CUserListBar::GetRowCount()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? UserListRowCount(*app) : kUserListPaddingRows + 4;
}

// Five consecutive string properties name the pictures: track, thumb, pattern and two arrows. They
// are 22 to 26 for the vertical bar and 27 to 31 for the horizontal one.
CListScrollBar* CUserListBar::MakeBar(int orientation)
{
    const bool vertical = orientation == CLmScrollBar::kVertical;
    const int first = vertical ? 22 : 27;
    auto* bar = AddOwnedChild(this, new CListScrollBar);
    if (!bar)
        return nullptr;
    // The track picture sets the thickness, at least 1 when it is missing. The length of 100 is
    // provisional, as Layout stretches the bar to the row area.
    const int thickness = std::max(1, vertical ? Frame(this, GetStringProperty(first)).width
                                               : Frame(this, GetStringProperty(first)).height);
    if (vertical)
        bar->Create(GetId(), thickness, 100, orientation);
    else
        bar->Create(GetId(), 100, thickness, orientation);
    bar->SetTrackFrames(Frame(this, GetStringProperty(first)));
    bar->SetThumbFrames(Frame(this, GetStringProperty(first + 1)));
    bar->SetPatternFrames(Frame(this, GetStringProperty(first + 2)));
    if (vertical) {
        bar->CreateUpArrow(Frame(this, GetStringProperty(first + 3)));
        bar->CreateDownArrow(Frame(this, GetStringProperty(first + 4)));
    } else {
        bar->CreateLeftArrow(Frame(this, GetStringProperty(first + 3)));
        bar->CreateRightArrow(Frame(this, GetStringProperty(first + 4)));
    }
    bar->Show();
    return bar;
}

void CUserListBar::Create()
{
    const int headerHeight = HeaderHeight();
    // Without the header picture a report is sent and no children are made. The pointers stay
    // null, which is why the other methods test them.
    if (headerHeight < 1) {
        if (GameCore* core = GetCore())
            core->SendModuleMessage(kMissingPictureReport, kMissingPictureValue, 0, 0);
        return;
    }
    const int rowHeight = std::max(0, Frame(this, "UserListBlock").height);
    headerWidth_ = totalWidth_;

    block_ = AddOwnedChild(this, new CUserListBlock);
    if (block_) {
        block_->Create(totalWidth_, GetRowCount() * rowHeight);
        // The block keeps a pointer to the bar's own vector, so columns added later reach it
        // without another call. Until it is set, DrawRow stops after the background.
        block_->SetColumns(&columns_);
        block_->SetDepth(GetDepth() + 0.005);
        block_->CreateMenu();
        block_->Show();
        // The wheel is bound on the block, its canvas and the header, since any of them may lie
        // under the pointer; all send row steps to this bar.
        block_->BindEvent(kLmEvWheelAway, GetId(), kLmEvScrollUp, 0, 0);
        block_->BindEvent(kLmEvWheelTowards, GetId(), kLmEvScrollDown, 0, 0);
        if (CLmObject* content = block_->GetContent()) {
            content->BindEvent(kLmEvWheelAway, GetId(), kLmEvScrollUp, 0, 0);
            content->BindEvent(kLmEvWheelTowards, GetId(), kLmEvScrollDown, 0, 0);
        }
    }
    header_ = CreateCanvas(std::max(totalWidth_, 1), headerHeight, kKey);
    if (header_) {
        header_->SetDepth(GetDepth() + 0.005);
        header_->Show();
        header_->SetInputTarget(1);
        header_->BindEvent(kLmEvWheelAway, GetId(), kLmEvScrollUp, 0, 0);
        header_->BindEvent(kLmEvWheelTowards, GetId(), kLmEvScrollDown, 0, 0);
    }
    horizontal_ = MakeBar(CLmScrollBar::kHorizontal);
    vertical_ = MakeBar(CLmScrollBar::kVertical);
    for (CListScrollBar* bar : {horizontal_, vertical_})
        if (bar && block_)
            block_->AttachChild(bar, kFollowMask);
    // The corners take their size from the scroll bars, so the bars must exist first.
    const int v = vertical_ ? int(vertical_->GetWidth()) : 0;
    const int b = horizontal_ ? int(horizontal_->GetHeight()) : 0;
    topCorner_ = CreateCanvas(std::max(v, 1), headerHeight, kKey);
    bottomCorner_ = CreateCanvas(std::max(v, 1), std::max(b, 1), kKey);
    for (CLmCanvas* corner : {topCorner_, bottomCorner_})
        if (corner) {
            corner->SetDepth(GetDepth() + 0.001);
            corner->Show();
        }
    Layout();
}

// Places header, bars and corners around the row area, then redraws the header and rebuilds the
// rows. It needs block and header, so it does nothing before Create.
void CUserListBar::Layout()
{
    if (!block_ || !header_)
        return;
    const int L = int(GetLeft()), T = int(GetTop()), W = int(GetWidth()), H = int(GetHeight());
    const int h = HeaderHeight();
    const int v = vertical_ ? int(vertical_->GetWidth()) : 0;
    const int b = horizontal_ ? int(horizontal_->GetHeight()) : 0;
    // The header covers at least the visible width. With a bar 200 wide and a scroll bar of 16,
    // columns of 150 give 184, while columns of 260 give 260 and call for horizontal scrolling.
    headerWidth_ = std::max(totalWidth_, W - v);
    header_->ResizeBuffer(std::max(headerWidth_, 1), h);
    header_->SetSize(std::max(headerWidth_, 1), h);
    // The header can be wider than the bar, so it is clipped where the vertical scroll bar's
    // column begins.
    header_->SetClipRect(L, T, L + W - v, T + h);
    header_->SetPos(L + header_->GetWidth() / 2, T + h / 2.0);
    header_->Update();
    if (topCorner_) {
        topCorner_->SetPos(L + W - v + v / 2.0, T + h / 2.0);
        topCorner_->Update();
    }
    // The rows get what the header and the scroll bars leave, and no less than 0 in a bar that is
    // too small.
    const int rowsW = std::max(0, W - v), rowsH = std::max(0, H - h - b);
    block_->SetClipRect(L, T + h, L + rowsW, T + h + rowsH);
    if (horizontal_) {
        horizontal_->Resize(std::max(rowsW, 1), b);
        horizontal_->SetPos(L + rowsW / 2.0, T + H - b / 2.0);
        // The total is still the block's size from before the rebuild. RebuildRows, called below,
        // sets both scroll bars again from the new size.
        horizontal_->SetScroll(horizontal_->GetPosition(), rowsW, block_->GetWidth());
        horizontal_->Update();
    }
    if (vertical_) {
        vertical_->Resize(v, std::max(rowsH, 1));
        vertical_->SetPos(L + W - v / 2.0, T + h + rowsH / 2.0);
        vertical_->SetScroll(vertical_->GetPosition(), rowsH, block_->GetHeight());
        vertical_->Update();
    }
    if (bottomCorner_) {
        bottomCorner_->SetPos(L + W - v / 2.0, T + H - b / 2.0);
        bottomCorner_->Update();
    }
    DrawHeader();
    // Last, because it uses the new headerWidth_ and the scroll bars' sizes.
    RebuildRows();
}

void CUserListBar::DrawHeader()
{
    if (!header_)
        return;
    header_->Clear();
    if (CGameFrameApp* app = GetFrameApp())
        header_->SetTextColor(app->GetPlayerViewHeaderColor(), 1.0);
    header_->SetFont(12, 400, "宋体");
    const LmFrameInfo picture = Frame(this, "SystemUserListBar");
    if (picture.image)
        header_->DrawFrame(&picture, 0, 0, header_->GetPixelWidth(), picture.height, 0, 1.0);
    const LmFrameInfo divide = Frame(this, "SystemDivide");
    int x = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        // The first column has no divider in front of it, and its title starts one pixel further
        // left.
        if (i == 0) {
            header_->DrawText(x + 3, 3, columns_[i].title.c_str());
        } else {
            if (divide.image)
                header_->DrawFrame(&divide, x, 2, divide.width, divide.height, 0, 1.0);
            header_->DrawText(x + 4, 3, columns_[i].title.c_str());
        }
        x += columns_[i].width;
    }
    header_->Update();
    if (topCorner_) {
        topCorner_->Clear();
        // The corner shows a strip of the header picture, cut to the corner's width, so the header
        // appears to run on above the vertical bar.
        LmFrameInfo end = picture;
        if (end.image) {
            end.width = std::min(end.width, topCorner_->GetPixelWidth());
            topCorner_->DrawFrame(&end, 0, 0, topCorner_->GetPixelWidth(), picture.height, 0, 1.0);
        }
        topCorner_->Update();
    }
    if (bottomCorner_) {
        bottomCorner_->Clear();
        const LmFrameInfo corner = Frame(this, "滚动角");
        if (corner.image && corner.height > 0)
            bottomCorner_->DrawFrame(&corner, 0, 0, bottomCorner_->GetPixelWidth(),
                                     bottomCorner_->GetPixelHeight(), 0, 1.0);
        bottomCorner_->Update();
    }
}

// Replaces the rows with a fresh collection, then sizes, places and redraws the block. Selection
// and hover are lost on the way, since ClearRows resets them.
void CUserListBar::RebuildRows()
{
    if (!block_)
        return;
    block_->ClearRows();
    if (CGameFrameApp* app = GetFrameApp())
        for (const UserListEntry& e : CollectUserListRows(*app))
            block_->AddRow(e);
    const int rh = block_->GetRowHeight();
    // Without a row picture there are no rows to show.
    const int contentH = rh > 0 ? int(block_->Rows().size()) * rh : 0;
    block_->SetContentSize(headerWidth_, contentH);
    const int h = HeaderHeight();
    const int v = vertical_ ? int(vertical_->GetWidth()) : 0;
    const int b = horizontal_ ? int(horizontal_->GetHeight()) : 0;
    // The scroll positions are taken before the bars are given new totals, so that a refresh keeps
    // the user's place in the list.
    const double hPos = horizontal_ ? horizontal_->GetPosition() : 0;
    const double vPos = vertical_ ? vertical_->GetPosition() : 0;
    // Positions are centres. With the bar's top at 0, a header of 20, a scroll position of 30 and
    // a block 300 high the centre is 140, which puts the block's top at -10.
    block_->SetPos(GetLeft() - hPos + block_->GetWidth() / 2, GetTop() + h - vPos + block_->GetHeight() / 2);
    block_->Update();
    if (horizontal_)
        horizontal_->SetScroll(hPos, std::max(0, int(GetWidth()) - v), block_->GetWidth());
    if (vertical_)
        vertical_->SetScroll(vPos, std::max(0, int(GetHeight()) - h - b), rh > 0 ? contentH : 0);
    // The buffer was resized above, so the rows are drawn after that.
    block_->RedrawRows();
}

// The target is limited to 0 up to the range: with range 50 a step from 40 to 70 ends at 50. At an
// end nothing changes, the owner is not told and the result is false.
bool CUserListBar::StepBar(CListScrollBar* bar, int position)
{
    if (!bar)
        return false;
    position = std::max(0, std::min(position, bar->GetRange()));
    if (position == bar->GetPosition())
        return false;
    bar->SetScroll(position, bar->GetPage(), bar->GetTotal());
    // The bar's owner is this list, so the rows move when the message comes back to OnScroll.
    bar->NotifyOwner();
    return true;
}

void CUserListBar::ScrollLeft()
{
    if (horizontal_)
        StepBar(horizontal_, horizontal_->GetPosition() - kScrollStep);
}

void CUserListBar::ScrollRight()
{
    if (horizontal_)
        StepBar(horizontal_, horizontal_->GetPosition() + kScrollStep);
}

// The vertical step is one row picture, whereas the horizontal one is the fixed kScrollStep.
// Without a row height there is no step.
void CUserListBar::ScrollUpRow()
{
    const int rh = block_ ? block_->GetRowHeight() : 0;
    if (vertical_ && rh > 0)
        StepBar(vertical_, vertical_->GetPosition() - rh);
}

void CUserListBar::ScrollDownRow()
{
    const int rh = block_ ? block_->GetRowHeight() : 0;
    if (vertical_ && rh > 0)
        StepBar(vertical_, vertical_->GetPosition() + rh);
}

// Works from the absolute position, not from the last step, so repeated messages with the same
// value change nothing.
void CUserListBar::OnScroll(const double* values, int vertical)
{
    if (!values || !block_)
        return;
    const double position = values[0];
    if (vertical) {
        block_->SetPos(block_->GetX(), GetTop() + HeaderHeight() - position + block_->GetHeight() / 2);
    } else {
        block_->SetPos(GetLeft() - position + block_->GetWidth() / 2, block_->GetY());
        // The header follows sideways to stay over its columns; vertical scrolling leaves it in
        // place.
        if (header_)
            header_->SetPos(GetLeft() - position + header_->GetWidth() / 2, header_->GetY());
    }
    block_->Update();
    if (header_)
        header_->Update();
}

int CUserListBar::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    switch (event->eventId) {
    case kLmEvScrollPosition:
        // p1 carries a pointer to the scroll values and p2 is 1 for the vertical bar.
        OnScroll(reinterpret_cast<const double*>(event->p1), event->p2 == 1);
        return 1;
    case kLmEvScrollRight:
        ScrollRight();
        return 1;
    case kLmEvScrollLeft:
        ScrollLeft();
        return 1;
    case kLmEvScrollUp:
        ScrollUpRow();
        return 1;
    case kLmEvScrollDown:
        ScrollDownRow();
        return 1;
    case kFrEvRefreshUserList:
    case kFrEvPlayersChanged:
        RebuildRows();
        return 1;
    case kFrEvUserLeftLookOn:
        // The permission goes before the rebuild; p1 points to the record of the player who left.
        if (block_)
            block_->RemoveLookOnPermission(reinterpret_cast<const GamePlayerRecord*>(event->p1));
        RebuildRows();
        return 1;
    case kFrEvClearLookOnMap:
        if (block_)
            block_->ClearLookOnPermissions();
        // Unlike the other cases this event is passed on to the base after the permissions are
        // cleared.
        return CLmWidget::OnEvent(event);
    default:
        return CLmWidget::OnEvent(event);
    }
}
