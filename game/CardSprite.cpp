/*
 * Draws one card by its state: in a deal stack, in a hand, thrown on the table, or hidden. Redraw
 * is the hub: it picks picture, angle, depth and blend, asks the matching position method for a
 * centre and hands that to PlaceAt. Changed fields such as state or position show on screen only
 * once Redraw runs. Larger depths lie on top.
 */
#include "game/CardSprite.h"

#include "engine/objects/LmAnimation.h"

namespace {

const char* const kFaces[] = {"牌正面71x96", "牌正面82x110", "牌正面98x132"};
const char* const kBacks[] = {"牌背面71x96", "牌背面82x110", "牌背面98x132"};

int ClassIndex(int sizeClass)
{
    // Size classes 1 to 3 become table indices 0 to 2; any other value falls back to the smallest
    // picture instead of reading past the tables.
    return sizeClass >= 1 && sizeClass <= 3 ? sizeClass - 1 : 0;
}

// Depth rank of thrown cards: the own seat's above the right seat's, the left's, the top's.
int ThrownRank(int viewPosition)
{
    switch (viewPosition) {
    case 0:
        return 10;
    case 3:
        return 9;
    case 1:
        return 8;
    default:
        return 7;
    }
}

}  // namespace

CCardSprite::CCardSprite()
{
    selected = 0;
    state = kCardCleared;
}

void CCardSprite::Reset()
{
    ownerChair = viewPosition = position = cardId = secondIndex = spareIndex = -1;
    state = kCardInStack;
    rowSize = 0;
    selected = highlight = pressedMark = inDragRange = hoverMark = revealed = 0;
    selectionTime = 0;
    arrangementGroup = 0;
    SetMouseEvents(0);
}

void CCardSprite::PlaceAt(int x, int y)
{
    targetX = x;
    targetY = y;
    if (!highlight)
        SetPos(x, y);
}

void CCardSprite::Redraw()
{
    // Undo what an earlier state left: a card from a side seat still carries its 90 or 270
    // degrees.
    SetAlpha(1.0);
    if (picture_)
        picture_->SetAngle(0);
    uint32_t blend = kPlainBlend;
    const bool face = revealed && cardId >= 0;
    const int frame = GetPictureFrame(cardId);
    const int c = ClassIndex(sizeClass);
    int x = 0, y = 0;
    if (state == kCardInStack) {
        ShowPicture(face ? "牌正面50x68" : "牌背面50x68", face ? frame : 0, 1);
        GetTablePosition(&x, &y);
        // The turned card shares its place and order index with a stack card: half a step up
        // keeps its face on top instead of leaving it to the drawing order of equal depths.
        SetDepth(face ? 0.5 - position : -position);
        Show();
        PlaceAt(x, y);
    } else if (state == kCardInHand && viewPosition >= 1 && viewPosition <= 3) {
        static const double kAngles[] = {0, 270, 0, 90};
        const bool big = sizeClass == 3;
        if (face)
            ShowPicture(big ? "牌正面71x96" : "牌正面50x68", frame, 0);
        else
            ShowPicture(big ? "牌背面71x96" : "牌背面50x68", 0, 0);
        if (picture_) {
            picture_->SetAngle(kAngles[viewPosition]);
            picture_->SetSize(smallWidth, smallHeight);
        }
        // Asked only after the picture is chosen, since GetHandPosition takes its margin from the
        // picture's height.
        GetHandPosition(&x, &y);
        SetDepth(1000 - 10 * position);
        Show();
        PlaceAt(x, y);
    } else if (state == kCardInHand && viewPosition == 0) {
        if (face) {
            ShowPicture(kFaces[c], frame, 0);
            const bool marked = inDragRange || pressedMark;
            if (marked || hoverMark) {
                // Pressing or dragging wins over hovering: 0.7 against 0.9, with the same tint.
                SetAlpha(marked ? 0.7 : 0.9);
                blend = kMarkBlend;
            }
        } else {
            ShowPicture(kBacks[c], 0, 0);
        }
        if (picture_)
            picture_->SetSize(largeWidth, largeHeight);
        GetHandPosition(&x, &y);
        SetDepth(1000 + 10 * position);
        Show();
        PlaceAt(x, y);
    } else if (state == kCardOnTable) {
        ShowPicture(kFaces[c], frame, 1);
        SetAlpha(1.0);
        // Each rank has a band of 324 depths: seat 0 starts at 5240, seat 3 at 4916, so the seats
        // do not mix while position stays below 324.
        SetDepth(2000 + 324 * ThrownRank(viewPosition) + position);
        GetThrownPosition(&x, &y);
        Show();
        PlaceAt(x, y);
    } else {
        Hide();
    }
    // A new picture brings its own key: the blend goes on last.
    if (picture_)
        picture_->SetColourKey(blend);
    Update();
}

void CCardSprite::GetTablePosition(int* x, int* y)
{
    host::RECT r{};
    GetTableRect(&r);
    const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;
    // Places up to 80 form the left stack, the others the right one, and every four cards sink 2
    // pixels: place 100 lies right, 100 % 81 = 19, 19 / 4 = 4, so 8 pixels down.
    const int w = smallWidth, h = smallHeight;
    *x = position <= 80 ? L + W / 2 - w / 2 - 4 : L + W / 2 + w / 2 + 4;
    *y = T + H / 2 - h / 2 + 2 * ((position % 81) / 4);
}

void CCardSprite::GetHandPosition(int* x, int* y)
{
    host::RECT r{};
    GetTableRect(&r);
    const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;
    const int g = dealing_ ? 8 : revealed ? GetSmallSpacing() : 6;
    const int n = rowSize, i = position;
    const int ph = picture_ ? static_cast<int>(picture_->GetHeight()) : 0;
    const int margin = static_cast<int>(0.5 * ph + 40);
    switch (viewPosition) {
    case 0: {
        // The row is centred on the table: with L 0, W 800, largeWidth 71, G 20 and five cards it
        // spans 151, so card 0 has its centre at 400 - 75 + 35 = 360 and card 4 at 440.
        const int G = GetCardSpacing();
        const int a = arrangementGroup > 0 ? 1 : 0;
        *x = L + W / 2 - (largeWidth + G * (n - 1)) / 2 + G * i + largeWidth / 2 - G * a;
        *y = T + static_cast<int>(H - 0.5 * ph - 40) - (selected ? 14 : 0);
        break;
    }
    case 1:
        *x = L + margin;
        *y = T + g * n / 2 + H / 2 - g * i;
        break;
    case 2:
        *x = L + g * n / 2 + W / 2 - g * i;
        *y = T + margin;
        break;
    case 3:
        *x = L + static_cast<int>(W - (0.5 * ph + 40));
        *y = T + g * i + H / 2 - g * n / 2;
        break;
    default:
        *x = L;
        *y = T;
        break;
    }
}

void CCardSprite::GetThrownPosition(int* x, int* y)
{
    CCardGroupView::GetThrownPosition(x, y);
    // Either limit is enough: a view of 800 x 600 is not too narrow, but its height of 600 already
    // moves the own thrown cards down.
    if (viewPosition == 0 && (GetEngineViewWidth() < 800 || GetEngineViewHeight() <= 600))
        *y += 50;
}
