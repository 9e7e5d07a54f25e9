// The match list's rows, their highlight and selection, and the list's menu.
#include "frame/panels/MatchList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmTextButton.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameNotifySink.h"
#include "frame/core/PlayerText.h"
#include "host/Display.h"

namespace {

constexpr uint32_t kKey = 0xFF00FF;
constexpr uint32_t kBlockMask = 0x1BC0EB;
constexpr uint32_t kHighlightText = 0x407382;
constexpr uint32_t kText = 0x415928;
constexpr int kOwnKind = 5;
constexpr std::size_t kNameAt = 36, kNameWidth = 28;
constexpr std::size_t kRankShownAt = 16, kStateAt = 20, kOutAt = 24;
constexpr int32_t kStateOutShown = -4;
constexpr int kMenuW = 102, kMenuH = 92, kItemW = 100, kItemH = 30;
constexpr uint32_t kMenuKey = 0xFFFFFF;
constexpr uint32_t kMenuFrame = 0xE7BFC8;

// Reads a 32-bit field by its byte offset; memcpy avoids alignment and aliasing trouble. The
// offset must leave four bytes inside the entry.
int32_t EntryWord(const RankEntry& entry, std::size_t at)
{
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&entry) + at, sizeof(v));
    return v;
}

}  // namespace

// ---- rows --------------------------------------------------------------------------------------

void CMatchListBlock::Create(int32_t target, int width, int height, const RankEntry& entry, int kind)
{
    // A row made again with what it already shows keeps its pixels.
    const bool same = drawn_ && canvas_ && !highlighted_ && kind == kind_ &&
                      std::memcmp(&entry, &entry_, sizeof entry) == 0 && int(canvas_->GetWidth()) == width &&
                      int(canvas_->GetHeight()) == height;
    // Stored only after the comparison above, which needs the values of the previous use.
    entry_ = entry;
    kind_ = kind;
    highlighted_ = 0;
    // A row of another size resizes the canvas it has, so the content set below and the event
    // bindings stay in place.
    if (canvas_ && (int(canvas_->GetWidth()) != width || int(canvas_->GetHeight()) != height))
        canvas_->Create(width, height, kKey, canvas_->GetTextRenderer());
    if (!canvas_) {
        canvas_ = CreateCanvas(width, height, kKey);
        // With no canvas the row is left unbound and Draw does nothing; the next Create tries
        // again.
        if (!canvas_)
            return;
        canvas_->SetTextColor(0, 1.0);
        SetContent(canvas_, kBlockMask);
    }
    // A reused row with the same target keeps its bindings. Each carries the row's id as p1, from
    // which the list finds the row through BlockOf.
    if (boundTarget_ != target) {
        const intptr_t me = GetId();
        BindEvent(kLmEvLeftDown, target, kEvPressed, me, 0);
        BindEvent(kLmEvRightDown, target, kEvRightPressed, me, 0);
        BindEvent(kLmEvMouseEnter, target, kEvEntered, me, 0);
        BindEvent(kLmEvMouseLeave, target, kEvLeft, me, 0);
        boundTarget_ = target;
    }
    // Nothing is painted here: false makes the next Show paint. A row that was highlighted also
    // gets false, so it comes back in its plain colours.
    drawn_ = same;
}

void CMatchListBlock::Show()
{
    if (!drawn_)
        Draw();
    CLmSprite::Show();
}

std::string CMatchListBlock::GetName() const
{
    const char* p = reinterpret_cast<const char*>(&entry_) + kNameAt;
    // strnlen stops at 28 bytes, so a name that fills the field needs no terminator.
    return std::string(p, strnlen(p, kNameWidth));
}

void CMatchListBlock::Draw()
{
    if (!canvas_)
        return;
    // Also set when SetHighlighted draws a row not yet shown, which saves Show a second painting.
    drawn_ = true;
    const int w = int(canvas_->GetWidth()), h = int(canvas_->GetHeight());
    canvas_->Clear();
    LmFrameInfo back{};
    // Frame 0 is the highlight, kinds 1 to 4 use the frame of their own number, and the own row
    // (kind 5) shares frame 1.
    GetResFrame(&back, "MatchListBlock", highlighted_ ? 0 : (kind_ == kOwnKind ? 1 : kind_));
    if (back.image)
        canvas_->DrawFrame(&back, 0, 0, w, h, 0, 1.0);
    canvas_->SetTextColor(highlighted_ ? kHighlightText : kText, 1.0);
    canvas_->SetFont(12, kind_ == kOwnKind ? 700 : 400, "宋体");
    char number[16];
    std::snprintf(number, sizeof(number), "%d", EntryWord(entry_, kRankShownAt));
    // Three columns centred at 1/8, 1/2 and 7/8 of the width: 20, 80 and 140 in a row 160 wide.
    canvas_->DrawTextCentred(w / 8, h / 2, number);
    canvas_->DrawTextCentred(w / 2, h / 2, PlainCanvasText(GetName()).c_str());
    // A player marked out gets the word instead of his score, except in state -4, where the score
    // still shows.
    if (EntryWord(entry_, kOutAt) != 0 && EntryWord(entry_, kStateAt) != kStateOutShown) {
        canvas_->DrawTextCentred(7 * w / 8, h / 2, "出局");
    } else {
        std::snprintf(number, sizeof(number), "%d", entry_.score);
        canvas_->DrawTextCentred(7 * w / 8, h / 2, number);
    }
    canvas_->Update();
}

void CMatchListBlock::SetHighlighted(int on)
{
    // Reduced to 0 or 1, then redrawn at once even when the state did not change.
    highlighted_ = on ? 1 : 0;
    Draw();
}

int CMatchListBlock::OnEvent(LmEvent* event)
{
    if (event && event->eventId == kEvSizeNotice && canvas_) {
        // Every redraw of the list tells its rows the view's width: only a new one redraws.
        const int w = int(event->p1);
        if (w > 0 && w != int(canvas_->GetWidth())) {
            // Height and text renderer are carried over; the highlight survives because Draw reads
            // it from the member.
            canvas_->Create(w, int(canvas_->GetHeight()), kKey, canvas_->GetTextRenderer());
            Draw();
        }
        return 1;
    }
    return CLmSprite::OnEvent(event);
}

// ---- the list ----------------------------------------------------------------------------------

CMatchListBlock* CMatchList::AddRow(const RankEntry& entry, int kind)
{
    CMatchListBlock* block = nullptr;
    // Takes the next spare whose object still exists. The index also moves past the dead ones, so
    // none is tried twice in one refresh.
    while (!block && nextSpare_ < spareIds_.size())
        block = BlockOf(spareIds_[nextSpare_++]);
    if (!block) {
        block = new CMatchListBlock;
        AddObject(block);
        // An unregistered block has no owner in the engine, so it must be deleted here.
        if (!block->IsRegistered()) {
            delete block;
            return nullptr;
        }
    }
    // 100 stands in until the view has a width; the size notice corrects the row later.
    const int w = GetViewWidth() > 0 ? GetViewWidth() : 100;
    block->Create(GetId(), w, 20, entry, kind);
    AppendObject(block);
    // DeleteObject recognises rows by this list, so a row missing from it would be destroyed on
    // Clear instead of kept.
    rowIds_.push_back(block->GetId());
    return block;
}

CMatchListBlock* CMatchList::GetRow(int i)
{
    return i >= 0 && i < GetRowCount() ? BlockOf(rowIds_[std::size_t(i)]) : nullptr;
}

CMatchListBlock* CMatchList::BlockOf(intptr_t id)
{
    // Rows are looked up by id, so one deleted meanwhile gives null instead of a stale pointer; so
    // does an id that belongs to another kind of object.
    return dynamic_cast<CMatchListBlock*>(FindObjectById(int32_t(id)));
}

int CMatchList::Clear()
{
    // Dropped before the rows leave, since the pointer would otherwise name a row that is about to
    // be hidden and refilled. With no selection the menu has no player to act on.
    selected_ = nullptr;
    ShowMenu(0);
    // The rows just shown come back first, in their order, so a refresh of a like list finds
    // each row where it was; the spares no refresh took since follow them.
    const std::vector<int32_t> untaken(
        spareIds_.begin() + std::ptrdiff_t(std::min(nextSpare_, spareIds_.size())), spareIds_.end());
    spareIds_.clear();
    // While this is set, the base class's calls to DeleteObject for rows turn into hiding and
    // keeping them.
    clearing_ = true;
    const int result = CLmRichText::Clear();
    clearing_ = false;
    // Rows A, B, C on view and an untaken spare D give the order A, B, C, D, and the next AddRow
    // starts at A.
    spareIds_.insert(spareIds_.end(), untaken.begin(), untaken.end());
    // Rows the view did not hand back (none, unless it lost them) are not reused.
    rowIds_.clear();
    nextSpare_ = 0;
    return result;
}

void CMatchList::DeleteObject(CLmObject* object, int later)
{
    // Only rows of this list, and only during Clear, are kept; other objects and deletions at
    // other times take the normal path. A kept row stays registered, which is why its id can still
    // be found later.
    if (clearing_ && object) {
        const int32_t id = object->GetId();
        if (std::find(rowIds_.begin(), rowIds_.end(), id) != rowIds_.end()) {
            object->Hide();
            object->Update();
            spareIds_.push_back(id);
            return;
        }
    }
    CLmRichText::DeleteObject(object, later);
}

void CMatchList::CreateMenu()
{
    // The menu is built once and reused, so the selection is reset below only on that first call.
    if (menu_)
        return;
    menu_ = CreateCanvas(kMenuW, kMenuH, kMenuKey);
    if (!menu_)
        return;
    menu_->Clear();
    menu_->DrawBorder(kMenuFrame, 1);
    menu_->SetDepth(GetDepth() + 100);
    menu_->SetTopLayer();
    menu_->Hide();
    const struct {
        const char* text;
        int32_t id;
    } items[] = {{"查看详细", kEvDetails}, {"呼叫玩家", kEvCallPlayer}, {"复制玩家名", kEvCopyName}};
    // Positions are centres: items 30 high at 16, 46 and 76 fill rows 1 to 91 of the 92, leaving
    // one pixel for the border at the top and bottom.
    int y = int(menu_->GetTop()) + 16;
    for (const auto& item : items) {
        auto* button = new CLmMenuItem;
        AddObject(button);
        if (!button->IsRegistered()) {
            delete button;
            // Skips the step of y too, so a failed item leaves no gap.
            continue;
        }
        LmEvent click;
        // A click comes back to this list's OnEvent under the item's own id.
        MakeEvent(click, GetId(), item.id, 0, 0);
        button->Create(item.text, kItemW, kItemH, 12, 0xFFFFFF, 0xFFFFFF, &click);
        button->SetPos(menu_->GetX(), y);
        // A hair above the menu canvas, so the item is not hidden behind it.
        button->SetDepth(menu_->GetDepth() + 0.001);
        menu_->AttachChild(button, kBlockMask);
        if (item.id == kEvCallPlayer) {
            button->SetName("BTN_MATCH_LIST_POPMENU_CALLPLAYER");
            // Kept so ShowMenu can switch this one item on and off for the selected player.
            callItem_ = button;
        }
        y += kItemH;
    }
    selected_ = nullptr;
}

void CMatchList::Select(CMatchListBlock* block)
{
    // Choosing the same row again neither redraws it nor repeats the sound; a null row leaves the
    // selection alone.
    if (!block || block == selected_)
        return;
    if (selected_)
        selected_->SetHighlighted(0);
    block->SetHighlighted(1);
    selected_ = block;
    PlaySound("SndSelectBlock", 1, nullptr);
}

void CMatchList::ShowMenu(int show)
{
    if (!menu_)
        return;
    // A request to show with nothing selected hides the menu instead, since the code below reads
    // the selected row.
    if (!show || !selected_) {
        menu_->Hide();
        menu_->Update();
        return;
    }
    // SetPos takes the centre, so this puts the menu's right edge 20 pixels inside the list's,
    // level with the row.
    menu_->SetPos(GetRight() - menu_->GetWidth() / 2 - 20, selected_->GetY());
    menu_->Show();
    menu_->Update();
    CGameFrameApp* app = GetFrameApp();
    // A chair of -1 switches the call item off; CallSelected tests again, as the seat may change
    // while the menu is open.
    if (callItem_)
        callItem_->SetEnabled(app && app->GetPlayerChair(selected_->GetUserId()) != -1 ? 1 : 0);
}

void CMatchList::RequestDetails()
{
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app ? app->GetConnection() : nullptr;
    if (selected_ && connection)
        connection->RequestPlayerInfo(selected_->GetUserId());
}

bool CMatchList::CallSelected()
{
    CGameFrameApp* app = GetFrameApp();
    if (!selected_ || !app)
        return false;
    const int userId = selected_->GetUserId();
    const int chair = app->GetPlayerChair(userId);
    // False tells OnEvent to leave the menu open.
    if (chair == -1 || app->IsRandomSeatRoom())
        return false;
    if (CGameConnection* connection = app->GetConnection())
        connection->CallPlayer(userId, chair);
    // The call shows at once, as the server's report of it would.
    if (CGameNotifySink* sink = app->GetNotifySink()) {
        // Caller's user id, room, table and chair, then the called player's id and chair, then
        // four zeros. The order matters because the sink receives plain bytes.
        int32_t record[10] = {app->GetMyUserId(),
                              app->GetStartFields().roomId,
                              app->GetStartFields().tableNo,
                              app->GetMyChair(),
                              userId,
                              chair,
                              0,
                              0,
                              0,
                              0};
        static_assert(sizeof(record) == 40, "the call record is 40 bytes");
        sink->OnPlayerCalled(reinterpret_cast<const uint8_t*>(record));
    }
    // Reached without a connection too, so true does not prove that the call was sent.
    return true;
}

void CMatchList::CopyToClipboard(const std::string& text)
{
    host::SetClipboardText(text);
}

int CMatchList::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    switch (event->eventId) {
    case CMatchListBlock::kEvPressed:
        Select(BlockOf(event->p1));
        ShowMenu(0);
        // A left click asks for the details at once, with no need of the menu.
        RequestDetails();
        return 1;
    case CMatchListBlock::kEvRightPressed:
        // Made before the selection: making it forgets the selection.
        CreateMenu();
        Select(BlockOf(event->p1));
        ShowMenu(1);
        return 1;
    case kEvCopyName:
        // Reads the selection before ShowMenu; hiding the menu does not clear it.
        if (selected_)
            CopyToClipboard(selected_->GetName());
        ShowMenu(0);
        return 1;
    case kEvHideMenu:
        ShowMenu(0);
        return 1;
    case kEvDetails:
        ShowMenu(0);
        RequestDetails();
        return 1;
    case kEvCallPlayer:
        if (CallSelected())
            ShowMenu(0);
        return 1;
    case CMatchListBlock::kEvEntered:
    case CMatchListBlock::kEvLeft:
        // Hovering changes only the row's look, not selected_. A row that is gone is ignored, yet
        // the event still counts as handled.
        if (CMatchListBlock* block = BlockOf(event->p1))
            block->SetHighlighted(event->eventId == CMatchListBlock::kEvEntered);
        return 1;
    default:
        return CLmRichText::OnEvent(event);
    }
}
