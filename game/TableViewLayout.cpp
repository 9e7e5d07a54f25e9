/*
 * Works out where everything on the table goes from the table's rectangle. Layout first picks card
 * pictures to suit the table width and stores their sizes as integer properties, then has cards,
 * boards and seats arrange themselves, and last places buttons, clock and boxes from the centre or
 * the edges. The properties have to come first, because the height of the action button row is
 * computed from them. Positions are object centres, which is why half widths and heights appear
 * wherever an edge is to be aligned.
 */
#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmNumber.h"
#include "frame/core/GameDataBase.h"
#include "game/CardSprite.h"
#include "game/GameSetBoard.h"
#include "game/PlayerBoard.h"
#include "game/TableView.h"
#include "game/base/TableStateStore.h"

namespace {

// The rows are searched from the top and the first whose maxWidth reaches the table width wins, so
// they have to stay in ascending order. A width of 1000 takes the first row, 1001 the second and
// 1401 the third.
struct SizeClass {
    int maxWidth;  // table widths up to this one
    const char* hand;
    const char* small;
};
constexpr SizeClass kCardSizes[] = {
    {1000, "牌背面71x96", "牌背面50x68"},
    {1400, "牌背面82x110", "牌背面50x68"},
    {0x7FFFFFFF, "牌背面98x132", "牌背面71x96"},
};

constexpr int32_t kPropColourA = 50013;
constexpr int32_t kPropColourB = 50014;
constexpr int32_t kPropColourC = 50015;
constexpr int32_t kPropHandCardWidth = 50018;
constexpr int32_t kPropSmallCardWidth = 50020;
constexpr int32_t kPropSmallCardHeight = 50021;

// Skipping null here lets Layout pass widgets that have not been created without testing each one.
void Place(CLmObject* object, double x, double y)
{
    if (object == nullptr)
        return;
    object->SetPos(x, y);
    object->Update();
}

}  // namespace

host::RECT CTableView::GetTableRect()
{
    host::RECT r{};
    GetRect(&r);
    return r;
}

void CTableView::SetCardBackSizes(int width, int /*height*/)
{
    LmFrameInfo frames{};
    GetResFrame(&frames, "PlayerBoardSmall", 0);
    SetIntProperty(CPlayerBoard::kPropPlateHeight, frames.height);
    SetIntProperty(kPropColourA, 0x408000);
    SetIntProperty(kPropColourB, 0xF67130);
    SetIntProperty(kPropColourC, 0x404040);
    const SizeClass* size = kCardSizes;
    // The loop has no end check of its own; it stops because the last row's limit is the largest
    // int.
    while (width > size->maxWidth)
        ++size;
    LmFrameInfo hand{}, small{};
    GetResFrame(&hand, size->hand, 0);
    GetResFrame(&small, size->small, 0);
    // The sizes stored are those of the loaded pictures, not the figures in their names, so
    // replaced artwork needs no change here.
    SetIntProperty(kPropHandCardWidth, hand.width);
    SetIntProperty(CPlayerBoard::kPropHandCardHeight, hand.height);
    SetIntProperty(kPropSmallCardWidth, small.width);
    SetIntProperty(kPropSmallCardHeight, small.height);
}

void CTableView::PlaceStartButton()
{
    if (startButton == nullptr)
        return;
    const host::RECT r = GetTableRect();
    const int W = r.right - r.left, H = r.bottom - r.top;
    const bool character =
        boards[0] && boards[0]->GetCharacterPicture() && boards[0]->GetCharacterPicture()->IsShown();
    // With a table from 0 to 1000 the button is centred at 500, or at 627 while the first board's
    // character picture is shown; the slogan then goes to 635.
    const double x = r.left + W / 2 + (character ? 127 : 0);
    const double y = r.top + 3 * H / 4;
    Place(startButton, x, y);
    // Half the slogan's height is added so that its top edge, not its centre, lies 25 below the
    // button's centre.
    if (slogan)
        Place(slogan, x + (character ? 8 : 0), y + 25 + slogan->GetHeight() / 2);
}

void CTableView::ShowStartButton()
{
    CCardTableView::ShowStartButton();
    // Shown objects are drawn once the object module hears of the change.
    if (startButton)
        startButton->Update();
}

void CTableView::Layout()
{
    const host::RECT r = GetTableRect();
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    const int W = R - L, H = B - T;
    const int cx = L + W / 2, cy = T + H / 2;

    SetCardBackSizes(W, H);

    Place(countdownPanel, cx, cy + 60);
    Place(backgroundPattern, cx, cy);
    Place(settingsBoard, cx, cy);
    Place(settlementBox, cx, cy);
    Place(resultBox, cx, cy);
    Place(tablePoints, cx - 5, cy);

    for (int i = 0; i < kCardCount; ++i) {
        CCardGroupView* card = cardSprites[i];
        if (card == nullptr)
            continue;
        // Hidden cards get the new sizes as well; only their redrawing is skipped.
        card->ChooseCardSizes();
        // Cards not on the table stay hidden; the rest move to the new places.
        if (card->IsShown())
            card->Redraw();
    }
    for (int view = 0; view < boardCount && view < kMaxBoards; ++view)
        if (boards[view])
            boards[view]->Place();
    for (int chair = 0; chair < GetChairs(); ++chair)
        LayoutSeatCards(chair);
    PlaceStartButton();

    const int cardHeight = GetIntProperty(CPlayerBoard::kPropHandCardHeight);
    const int plateHeight = GetIntProperty(CPlayerBoard::kPropPlateHeight);
    const double passHeight = passButton ? passButton->GetHeight() : 0;
    // Puts the pass button's lower edge 30 above the space of one hand card and one plate. With B
    // 700, card 110, plate 60 and button height 40 the row's centre is 700 - 110 - 60 - 30 - 20 =
    // 480.
    const int rowY = static_cast<int>(B - cardHeight - plateHeight - 30 - passHeight / 2);
    if (passButton && passButton->IsShown()) {
        Place(passButton, cx - 80, rowY);
        Place(hintButton, cx, rowY);
        Place(throwButton, cx + 80, rowY);
    } else {
        // The hint button is not moved in this case; the throw button takes the middle of the row
        // alone.
        Place(throwButton, cx, rowY);
    }

    if (clock) {
        CGameDataBase* data = GetGameData();
        const int seat = data ? data->GetCurrentSeat() : -1;
        // Without game data the seat is -1, so the view is range-checked before it indexes boards.
        const int view = GetViewIndex(seat);
        auto* board = view >= 0 && view < kMaxBoards ? dynamic_cast<CPlayerBoard*>(boards[view]) : nullptr;
        if (board) {
            const int32_t* trick = GetTableCombination();
            // A first card id of -1 means an empty trick and counts as leading, just like a
            // missing one.
            const int leading = trick == nullptr || trick[0] == -1 ? 1 : 0;
            int x = 0, y = 0;
            board->GetClockPosition(leading, &x, &y);
            Place(clock, x, y);
        }
    }

    const int rowBottom = B - 17;
    // The row runs leftwards in steps of 28, and its order on screen is not the order of the
    // array's indexes.
    Place(sortButtons[3], R - 17, rowBottom);
    Place(fiveTenKButton, R - 45, rowBottom);
    Place(sortButtons[1], R - 73, rowBottom);
    Place(sortButtons[0], R - 101, rowBottom);
    Place(sortButtons[5], R - 129, rowBottom);
    Place(sortButtons[4], R - 157, rowBottom);

    const int column = R - 37;
    Place(signInButton, column, T + 35);
    Place(voiceButton, column, B - 100);
    // This button and the restore button share one place, so showing both would make them overlap.
    Place(arrangeButton, column, B - 75);
    Place(restoreButton, column, B - 75);
    Place(autoPlayButton, column, B - 50);
    Place(askButton, L + 43, B - 20);

    Place(passHint, cx, rowY + 28);
    PlaceInfoBoxes();

    // A missing exchange button counts as width 0, and the tickets still get a place. With R 1000
    // and a width of 60 the button is centred at 967, the tickets at 833 and their number at 830.
    const double exchangeWidth = exchangeButton ? exchangeButton->GetWidth() : 0;
    Place(exchangeButton, R - 3 - exchangeWidth / 2, T + 40);
    for (CLmAnimation* ticket : ticketAnimations)
        Place(ticket, R - exchangeWidth / 2 - 137, T + 40);
    Place(ticketNumber, R - exchangeWidth / 2 - 140, T + 40);

    Update();
}
