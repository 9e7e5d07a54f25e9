/*
 * Shows one card as an engine picture whose look and place are worked out from public fields that
 * the table view sets. Callers change the fields and then call Redraw, which picks face or back,
 * asks the matching position method for a point and moves the picture there. ChooseCardSizes must
 * run again when the table width changes, since the spacing and all row positions rest on its size
 * class and picture sizes. Mouse events are not handled here but sent on to the table object.
 */
#include "game/base/CardGroupView.h"

#include "engine/core/LmEvent.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmObjectModule.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/GameFrameScene.h"

namespace {

// Pairs an engine mouse event with the control event the table object receives for it.
struct MouseBinding {
    int32_t trigger;
    int32_t event;
};
constexpr MouseBinding kMouse[] = {
    {kLmEvLeftDown, kCardEvLeftDown}, {kLmEvLeftUp, kCardEvLeftUp},    {kLmEvRightDown, kCardEvRightDown},
    {kLmEvLeftDrag, kCardEvDrag},     {kLmEvMouseEnter, kCardEvEnter}, {kLmEvMouseLeave, kCardEvLeave},
};

struct SizeClass {
    int maxWidth;  // the class holds table widths up to this
    const char* large;
    const char* small;
};
constexpr SizeClass kSizes[] = {
    {1000, "牌背面71x96", "牌背面50x68"},
    {1400, "牌背面82x110", "牌背面50x68"},
    {0x7FFFFFFF, "牌背面98x132", "牌背面71x96"},
};

}  // namespace

void CCardGroupView::OnCreate()
{
    LmFrameInfo small{}, large{};
    GetResFrame(&small, "牌背面50x68", 0);
    GetResFrame(&large, "牌背面71x96", 0);
    smallWidth = small.width;
    smallHeight = small.height;
    largeWidth = large.width;
    largeHeight = large.height;
    CLmObjectModule* module = GetObjectModule();
    // Without a picture the card keeps its sizes and fields, but BindMouse and ShowPicture return
    // at once.
    picture_ = module ? module->CreateAnimation(&large, this) : nullptr;
    if (!picture_)
        return;
    SetContent(picture_, kLmControlContentMask);
    BindMouse(1);
}

void CCardGroupView::BindMouse(int on)
{
    if (!picture_)
        return;
    // Old bindings go first, so a repeated call with on set does not bind an event twice, and a
    // call with 0 just stops here.
    for (const MouseBinding& b : kMouse)
        picture_->UnbindEvent(b.trigger);
    if (!on)
        return;
    // Bound by id: a card never holds a pointer to the table view.
    CLmObject* table = FindObjectByName("MainGame");
    const int32_t target = table ? table->GetId() : 0;
    for (const MouseBinding& b : kMouse)
        picture_->BindEvent(b.trigger, target, b.event, reinterpret_cast<intptr_t>(this), 0);
}

int CCardGroupView::OnEvent(LmEvent* event)
{
    if (event && event->eventId == kCardEvClearHighlight) {
        highlight = 0;
        Redraw();
        return 1;
    }
    return CLmWidget::OnEvent(event);
}

int CCardGroupView::GetPictureFrame(int id)
{
    // The packs share one set of 54 pictures: ids 0, 54 and 108 all give frame 0, and 161 gives
    // 53.
    return id < 0 ? -1 : id % 54;
}

void CCardGroupView::GetTableRect(host::RECT* out)
{
    GetMainGameRect(out);
}

int CCardGroupView::GetChairCount()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? app->GetChairCount() : 0;
}

void CCardGroupView::ChooseCardSizes()
{
    host::RECT r{};
    GetTableRect(&r);
    const int w = r.right - r.left;
    int c = 0;
    // The limits are inclusive: a width of 1000 stays in class 1, 1001 gives class 2 and 1401
    // gives class 3. The test c < 2 keeps the index on the last row.
    while (c < 2 && w > kSizes[c].maxWidth)
        ++c;
    sizeClass = c + 1;
    LmFrameInfo small{}, large{};
    GetResFrame(&small, kSizes[c].small, 0);
    GetResFrame(&large, kSizes[c].large, 0);
    smallWidth = small.width;
    smallHeight = small.height;
    largeWidth = large.width;
    largeHeight = large.height;
    // This puts the back on the picture even for a revealed card; Redraw brings the face again.
    if (picture_)
        picture_->SetFrames(&large, 1);
}

void CCardGroupView::ShowPicture(const char* name, int frame, int resize)
{
    if (!picture_)
        return;
    LmFrameInfo info{};
    GetResFrame(&info, name, frame < 0 ? 0 : frame);
    picture_->SetFrames(&info, resize);
}

void CCardGroupView::Redraw()
{
    // The plain look: the large face when revealed, else the large back, in a hand or on the
    // table; anything else hidden.
    int x = 0, y = 0;
    if (state == kCardInHand)
        GetHandPosition(&x, &y);
    else if (state == kCardOnTable)
        GetThrownPosition(&x, &y);
    else {
        Hide();
        return;
    }
    const char* faces[] = {"牌正面71x96", "牌正面82x110", "牌正面98x132"};
    const char* backs[] = {"牌背面71x96", "牌背面82x110", "牌背面98x132"};
    // A card whose sizes were never chosen has class 0 and uses the first set.
    const int c = sizeClass >= 1 && sizeClass <= 3 ? sizeClass - 1 : 0;
    // A thrown card shows its face without being revealed, but one with id -1 still shows a back.
    const bool face = (revealed || state == kCardOnTable) && cardId >= 0;
    ShowPicture(face ? faces[c] : backs[c], face ? GetPictureFrame(cardId) : 0, 1);
    targetX = x;
    targetY = y;
    SetPos(x, y);
    Show();
    Update();
}

void CCardGroupView::Reset()
{
    // Only fields change here. The picture stays on screen until Redraw, which hides a card in
    // this state; sizes, target and mouse bindings are kept.
    state = kCardCleared;
    ownerChair = viewPosition = position = secondIndex = cardId = spareIndex = -1;
    rowSize = 0;
    flags = 0;
    highlight = selected = pressedMark = inDragRange = revealed = hoverMark = 0;
}

void CCardGroupView::GetTablePosition(int* x, int* y)
{
    // A centred row in the middle of the table.
    host::RECT r{};
    GetTableRect(&r);
    // For 5 cards at spacing 16 the offsets from the centre run from -32 to 32. For 4 they run
    // from -32 to 16, so an even row sits half a step to the left.
    const int s = GetCardSpacing();
    *x = r.left + (r.right - r.left) / 2 - s * (rowSize / 2) + s * position;
    *y = r.top + (r.bottom - r.top) / 2;
}

void CCardGroupView::GetHandPosition(int* x, int* y)
{
    // The own hand, centred along the bottom edge.
    host::RECT r{};
    GetTableRect(&r);
    // With a bottom edge of 768 and a card height of 96, y is 768 - 48 - 40 = 680; a selected card
    // is raised by 14 to 666.
    const int s = GetCardSpacing();
    *x = r.left + (r.right - r.left) / 2 - s * (rowSize / 2) + s * position;
    *y = r.bottom - largeHeight / 2 - 40 - (selected ? 14 : 0);
}

void CCardGroupView::GetThrownPosition(int* x, int* y)
{
    host::RECT r{};
    GetTableRect(&r);
    const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;
    const int s = GetCardSpacing(), w = largeWidth, h = largeHeight, p = position, n = rowSize;
    const int chairs = GetChairCount();
    *x = L;
    *y = T;
    // With another number of chairs, or a view position not matched below, the point stays at the
    // top left corner of the table.
    if (chairs != 3 && chairs != 4)
        return;
    // View position 0 is the bottom row and 1 the left; 2 is the right with three chairs but the
    // top with four, where 3 is the right. For 5 cards of 71x96 at spacing 16 on a table 1000
    // wide, the left row starts at 35 + 96 + 85 = 216 and the right one at 1000 - 80 - 35 - 96 -
    // 85 = 704.
    if (viewPosition == 1) {
        *x = L + s * p + w / 2 + h + 85;
        *y = T + H / 2;
    } else if ((chairs == 3 && viewPosition == 2) || (chairs == 4 && viewPosition == 3)) {
        *x = L + s * p + W - s * n - w / 2 - h - 85;
        *y = T + H / 2;
    } else if (chairs == 4 && viewPosition == 2) {
        *x = L + s * p + W / 2 - s * (n / 2);
        *y = T + h + h / 2 + 40;
    } else if (viewPosition == 0) {
        *x = L + s * p + W / 2 - s * (n / 2);
        *y = T + H - h / 2 - h - 100;
    }
}

int CCardGroupView::GetCardSpacing()
{
    return sizeClass == 3 ? 22 : sizeClass == 2 ? 20 : 16;
}

int CCardGroupView::GetSmallSpacing()
{
    return sizeClass == 3 ? 16 : 13;
}

void CCardGroupView::GetShownRowPosition(int* x, int* y)
{
    host::RECT r{};
    GetTableRect(&r);
    const int W = r.right - r.left, H = r.bottom - r.top, n = rowSize;
    // Cards here do not overlap: the step is the card width plus a gap of 20. For width 71 it is
    // 91, so 3 cards lie at -91, 0 and 91 from the centre. An even row is shifted by half a step,
    // which puts 4 cards at -137, -46, 45 and 136.
    const int step = largeWidth + 20;
    *x = r.left + W / 2 + (1 - n % 2) * (step / 2) - (n / 2 - position) * step;
    *y = r.top + H / 4;
}

void CCardGroupView::MarkSelected()
{
    // Unlike Select, this leaves selectionTime as it was.
    selected = 1;
    inDragRange = 0;
    Redraw();
}

void CCardGroupView::Select()
{
    selected = 1;
    selectionTime = GetTime();
    inDragRange = 0;
    Redraw();
}

void CCardGroupView::Deselect()
{
    // The redraw lowers a hand card again; selectionTime keeps the moment of the last Select.
    selected = 0;
    inDragRange = 0;
    Redraw();
}
