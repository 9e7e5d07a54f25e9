// The boxes after a game: the settlement box while the round goes on (it counts down to the
// next game) and the result box when the round is over. Both list the own seat, the partner and
// the two opponents, with the finishing places, portraits and names.
//
// Index: constants | rows and drawing helpers | settlement box | result box

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/core/LmEvent.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmBitmapText.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LmNumber.h"
#include "engine/objects/LmObjectModule.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/GameFrameScene.h"
#include "game/SettlementBox.h"
#include "game/TableView.h"
#include "game/base/TableStateStore.h"
#include "rules/GameTableRecords.h"

namespace {

constexpr double kBoxDepth = 60000;
constexpr uint32_t kColourKey = 0xFF00FF;
// Children follow the box when it moves, shows, hides, changes depth or updates, so the code below
// handles only the box itself.
constexpr uint32_t kChildMask =
    LM_CHILD_MOVE | LM_CHILD_SHOW | LM_CHILD_HIDE | LM_CHILD_DEPTH | LM_CHILD_UPDATE;
constexpr int kPortraitSize = 32;
// Portraits are 32 high, which leaves 7 pixels between two rows.
constexpr int kRowStep = 39;
constexpr int kRows = 4;
constexpr uint32_t kOwnTeamColour = 0x01CFFB;
constexpr uint32_t kOtherTeamColour = 0xD9ECE0;
constexpr int32_t kEvCharacterShow = 80000112;
constexpr int32_t kEvCharacterHide = 80000113;
constexpr int32_t kEvResultDrag = 80000109;
constexpr int32_t kEvResultClose = 80000132;
constexpr uint32_t kCountStepMs = 1000;
constexpr const char* kFace = "宋体";

// ---- rows and drawing helpers ------------------------------------------------------------------

// Chairs by row: the own seat, the partner, then the opponents in chair order.
void RowChairs(int own, int* out)
{
    // An own chair outside 0 to 3 is treated as chair 0. Own chair 1 gives the rows 1, 3, 0, 2 and
    // own chair 3 gives 3, 1, 0, 2; out must have room for kRows entries.
    if (own < 0 || own >= kRows)
        own = 0;
    out[0] = own;
    out[1] = (own + 2) % kRows;
    int row = 2;
    for (int chair = 0; chair < kRows; ++chair)
        if (chair % 2 != own % 2)
            out[row++] = chair;
}

const GameResult* StoredResult()
{
    // Null when the game data is absent or of another type; the boxes then appear with names and
    // portraits but without figures.
    auto* store = dynamic_cast<CTableStateStore*>(GetGameData());
    return store ? store->GetGameResult() : nullptr;
}

// The box's canvas, the picture's size, hidden; null without the picture.
template <class Box>
Box* MakeBox(CTableView& view, const char* picture, int32_t dragEvent, int32_t rightEvent)
{
    LmFrameInfo frame{};
    view.GetResFrame(&frame, picture, 0);
    CLmObjectModule* module = view.GetObjectModule();
    if (frame.image == nullptr || module == nullptr)
        return nullptr;
    auto* box = new Box;
    box->Create(frame.width, frame.height, kColourKey, &module->GetTextRenderer());
    view.AddObject(box);
    // An unregistered box has no owner yet and must be deleted here; past this point the view's
    // object handling holds it.
    if (!box->IsRegistered()) {
        delete box;
        return nullptr;
    }
    box->SetDepth(kBoxDepth);
    box->Enable(1);
    box->BindEvent(kLmEvLeftDrag, view.GetId(), dragEvent, 0, 0);
    box->BindEvent(kLmEvRightClick, view.GetId(), rightEvent, 0, 0);
    box->Hide();
    return box;
}

void AttachToBox(CLmCanvas* box, CLmObject* child, double x, double y)
{
    if (child == nullptr)
        return;
    // x and y are offsets from the box's top left corner. They are turned into table positions
    // before attaching, and the depth of one above the box keeps the child in front of the
    // picture.
    child->SetPos(box->GetLeft() + x, box->GetTop() + y);
    child->SetDepth(box->GetDepth() + 1);
    box->AttachChild(child, kChildMask);
}

void MakePortraits(CTableView& view, CLmCanvas* box, CLmCanvas** portraits, double x, double y)
{
    for (int row = 0; row < kRows; ++row) {
        portraits[row] = view.CreateCanvas(kPortraitSize, kPortraitSize, kColourKey);
        // A portrait that could not be created leaves a null entry, which DrawPortrait skips; the
        // other rows are still built.
        if (portraits[row] == nullptr)
            continue;
        portraits[row]->Enable(1);
        AttachToBox(box, portraits[row], x, y + row * kRowStep);
    }
}

// The seat's 32 x 32 character picture; its hover shows the large one on the result panel.
void DrawPortrait(CTableView& view, CLmCanvas* portrait, int chair)
{
    if (portrait == nullptr)
        return;
    CGameFrameApp* app = GetFrameApp();
    const GamePlayerRecord* player = app ? app->GetSeatRecord(chair) : nullptr;
    // A seat without a player record falls back to character 0, and its picture is looked up like
    // any other.
    const int character = player ? player->characterNo : 0;
    portrait->Clear();
    CGameFrameScene* scene = GetFrameScene();
    const std::string image = scene ? scene->GetCharacterImage(character, 1) : std::string();
    if (!image.empty()) {
        LmFrameInfo info{};
        view.GetResFrame(&info, image.c_str(), 0);
        if (info.image)
            portrait->DrawFrame(&info, 0, 0, kPortraitSize, kPortraitSize, 0, 1.0);
    }
    // The portraits are reused each time a box is shown, so the bindings carrying the earlier
    // character number are removed before the new ones are made.
    portrait->UnbindEvent(kLmEvMouseEnter);
    portrait->UnbindEvent(kLmEvMouseLeave);
    portrait->BindEvent(kLmEvMouseEnter, view.GetId(), kEvCharacterShow, character, 0);
    portrait->BindEvent(kLmEvMouseLeave, view.GetId(), kEvCharacterHide, 0, 0);
    portrait->Update();
}

// The finishing place's badge and the name, "(掉线)" after it when the seat dropped out.
void DrawRow(CTableView& view, CLmCanvas* box, const GameResult* result, int chair, int own, int nameX, int y)
{
    const int place = result ? result->place[chair] : 0;
    // Places count from 1 and badge frames from 0, so place 1 draws frame 0. Place 0, also used
    // when there is no result, draws no badge.
    if (place >= 1 && place <= kRows) {
        LmFrameInfo badge{};
        view.GetResFrame(&badge, "结果框名次", place - 1);
        if (badge.image)
            box->DrawFrame(&badge, 16, y - 3, badge.width, badge.height, 0, 1.0);
    }
    CGameFrameApp* app = GetFrameApp();
    const std::string name = app ? app->GetSeatNickname(chair) : std::string();
    const bool offline = result && result->timedOut[chair] != 0;
    box->SetFont(14, chair == own ? 700 : 400, kFace);
    // Partners sit two chairs apart, so equal parity means the same team: for own chair 1 the rows
    // of chairs 1 and 3 get the own colour.
    box->SetTextColor(chair % 2 == own % 2 ? kOwnTeamColour : kOtherTeamColour, 1.0);
    box->DrawText(nameX, y, (offline ? name + " (掉线)" : name).c_str());
}

void DrawWithPen(CTableView& view, const char* pen, CLmCanvas* box, int x, int y, int value, bool sign)
{
    // The pen is an object of the view found by its name; if it is absent or not a bitmap text,
    // the figure is left out.
    auto* digits = dynamic_cast<CLmBitmapText*>(view.FindObjectByName(pen));
    if (digits == nullptr)
        return;
    char text[16];
    // Only values from 1 up get a plus sign; 0 is written bare and a negative value brings its own
    // minus. The longest 32-bit number takes 11 characters and the terminator, which fits.
    std::snprintf(text, sizeof text, sign && value >= 1 ? "+%d" : "%d", value);
    digits->DrawString(box, x, y, text, kLmDrawStringFromX);
}

// The server's figures are summed wide and clamped: two huge scores never wrap to a small one.
int TeamSum(const int32_t* values, int own, bool ownTeam)
{
    int64_t sum = 0;
    // For own chair 1, ownTeam true adds chairs 1 and 3, and false adds chairs 0 and 2. Two
    // entries of 2,000,000,000 make 4,000,000,000, which is returned as 2,147,483,647.
    for (int chair = 0; chair < kRows; ++chair)
        if ((chair % 2 == own % 2) == ownTeam)
            sum += values[chair];
    return static_cast<int>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Centred on the table's area (the scene lays the area out by its rectangle).
void Centre(CTableView& view, CLmObject* box)
{
    host::RECT area{};
    view.GetRect(&area);
    const double x = area.left + (area.right - area.left) / 2, y = area.top + (area.bottom - area.top) / 2;
    // Moving by the difference and not to a fixed place takes the attached children along and
    // brings a dragged box back to the middle.
    box->MoveBy(x - box->GetX(), y - box->GetY());
}

int OwnRowChair(CTableView& view)
{
    // Uses the same fallback as RowChairs, so the row order, the colours and the team sums agree
    // on which chair is the own one.
    const int own = view.GetOwnChair();
    return own >= 0 && own < kRows ? own : 0;
}

}  // namespace

// ---- settlement box ---------------------------------------------------------------------------

void CTableView::ShowSettlementBox()
{
    auto* box = dynamic_cast<CSettlementBox*>(settlementBox);
    // The box and its children are built the first time and kept; later calls only redraw them. If
    // building fails, settlementBox stays null and the next call tries again.
    if (box == nullptr) {
        box =
            MakeBox<CSettlementBox>(*this, "结算框_玩家_抓分_总分", kEvSettlementDrag, kEvSettlementContinue);
        if (box == nullptr)
            return;
        settlementBox = box;
        MakePortraits(*this, box, settlementPortraits, 55, 92);
        // The button sends the same event as a right click on the box and the end of the count, so
        // all three lead to ContinueAfterSettlement.
        LmEvent next{};
        MakeEvent(next, GetId(), kEvSettlementContinue, 0, 0);
        settlementButton = CreateButton("结果框继续游戏", &next, nullptr, 0, 0, 0);
        AttachToBox(box, settlementButton, 250, 253);
        auto* number = new CLmNumber;
        AddObject(number);
        // settlementNumber is set only for a registered number; otherwise the object is deleted
        // and the box works without a countdown.
        if (number->IsRegistered()) {
            number->LoadDigits("ScoreDigit", 18);
            settlementNumber = number;
            box->SetCount(number);
            AttachToBox(box, number, 320, 253);
        } else {
            delete number;
        }
        box->SetTopLayer();
    }
    const GameResult* result = StoredResult();
    const int own = OwnRowChair(*this);
    int rows[kRows];
    RowChairs(own, rows);
    // The canvas still holds the previous game's drawing, so it is cleared and the background
    // drawn before the rows and figures go on top.
    box->Clear();
    LmFrameInfo picture{};
    GetResFrame(&picture, "结算框_玩家_抓分_总分", 0);
    box->DrawFrame(&picture, 0, 0, picture.width, picture.height, 0, 1.0);
    for (int row = 0; row < kRows; ++row) {
        DrawRow(*this, box, result, rows[row], own, 80, 85 + row * kRowStep);
        DrawPortrait(*this, settlementPortraits[row], rows[row]);
    }
    if (result) {
        // The left column at 290 shows the captured sums and the right one at 415 the carried
        // sums, own team above and opponents below.
        DrawWithPen(*this, "DigitPen2", box, 290, 104, TeamSum(result->captured, own, true), false);
        DrawWithPen(*this, "DigitPen2", box, 290, 182, TeamSum(result->captured, own, false), false);
        DrawWithPen(*this, "DigitPen2", box, 415, 104, TeamSum(result->carried, own, true), false);
        DrawWithPen(*this, "DigitPen2", box, 415, 182, TeamSum(result->carried, own, false), false);
    }
    Centre(*this, box);
    box->Show();
    box->Update();
    RequestSnapshot("result.png");
    if (settlementNumber) {
        // A count left over from an earlier showing is stopped before the new value is set, so it
        // cannot run on into this one.
        settlementNumber->StopCounting();
        const int seconds = result ? result->nextStepSeconds : 0;
        settlementNumber->SetValue(seconds > 0 ? seconds : 0);
        // Without seconds the box waits for its button.
        if (seconds > 0) {
            LmEvent next{};
            // With nextStepSeconds 10 the number goes from 10 down to 0 in steps of one every 1000
            // ms, and then the continue event is sent.
            settlementNumber->CountTo(0, 1, kCountStepMs,
                                      &MakeEvent(next, GetId(), kEvSettlementContinue, 0, 0));
        }
    }
}

void CTableView::HideSettlementBox()
{
    // The count is not stopped here; if its event still arrives, ContinueAfterSettlement finds the
    // box hidden and ignores it.
    if (settlementBox) {
        settlementBox->Hide();
        settlementBox->Update();
    }
}

void CTableView::MoveSettlementBox(const LmEvent* event)
{
    // The drag event carries a pointer to the input state in p2; without one the box stays where
    // it is.
    const auto* input = event ? reinterpret_cast<const LmInputState*>(event->p2) : nullptr;
    if (settlementBox == nullptr || input == nullptr)
        return;
    settlementBox->MoveBy(input->dx, input->dy);
    settlementBox->Update();
}

void CTableView::ContinueAfterSettlement()
{
    // The count's end and the button both land here; once the box is gone the game was asked for.
    if (settlementBox == nullptr || !settlementBox->IsShown())
        return;
    // Hiding comes before posting the start, so a second continue event fails the test above and
    // cannot ask for another game.
    HideSettlementBox();
    LmEvent start{};
    PostEvent(&MakeEvent(start, GetId(), kTvEvStartGame, 0, 0));
}

// ---- result box -------------------------------------------------------------------------------

void CTableView::ShowResultBox()
{
    // Built once like the settlement box, and left null on failure so that a later call can try
    // again.
    if (resultBox == nullptr) {
        resultBox = MakeBox<CLmCanvas>(*this, "游戏结果_玩家_抓分_积分", kEvResultDrag, kEvResultClose);
        if (resultBox == nullptr)
            return;
        MakePortraits(*this, resultBox, resultPortraits, 34, 94);
        // Both buttons and the right click send the same close event, so there is one way out of
        // the box.
        LmEvent close{};
        MakeEvent(close, GetId(), kEvResultClose, 0, 0);
        resultCloseButton = CreateButton("结果框关闭按钮", &close, nullptr, 0, 0, 0);
        AttachToBox(resultBox, resultCloseButton, 465, 21);
        resultOkButton = CreateButton("结果框确定", &close, nullptr, 0, 0, 0);
        AttachToBox(resultBox, resultOkButton, 250, 280);
        resultBox->SetTopLayer();
        // The base moves and toggles it as its result panel.
        resultPanel = resultBox;
        resultPanelButton = resultOkButton;
    }
    CLmCanvas* box = resultBox;
    const GameResult* result = StoredResult();
    CGameFrameApp* app = GetFrameApp();
    // The room kind decides three things together: which change is listed per seat, which label is
    // drawn and which stake stands beside it. Without the app the score figures are used.
    const bool silver = app && app->IsSilverRoom();
    const int own = OwnRowChair(*this);
    int rows[kRows];
    RowChairs(own, rows);
    box->Clear();
    LmFrameInfo picture{};
    GetResFrame(&picture, "游戏结果_玩家_抓分_积分", 0);
    box->DrawFrame(&picture, 0, 0, picture.width, picture.height, 0, 1.0);
    for (int row = 0; row < kRows; ++row) {
        const int chair = rows[row], y = 87 + row * kRowStep;
        DrawRow(*this, box, result, chair, own, 61, y);
        DrawPortrait(*this, resultPortraits[row], chair);
        // The name and portrait do not need a result; everything after this line reads from it.
        if (result == nullptr)
            continue;
        const int change = silver ? result->base.silverChange[chair] : result->base.scoreChange[chair];
        DrawWithPen(*this, "DigitPen", box, 405, y, change, true);
        // A nonzero entry for the chair puts the mark to the right of its change figure, raised 12
        // pixels above the row's text.
        if (result->reserved1860[chair] != 0) {
            LmFrameInfo mark{};
            GetResFrame(&mark, "签", 0);
            if (mark.image)
                box->DrawFrame(&mark, 435, y - 12, mark.width, mark.height, 0, 1.0);
        }
    }
    if (result) {
        DrawWithPen(*this, "DigitPen2", box, 290, 106, TeamSum(result->carried, own, true), false);
        DrawWithPen(*this, "DigitPen2", box, 290, 189, TeamSum(result->carried, own, false), false);
        LmFrameInfo next{};
        GetResFrame(&next, silver ? "下局基础银" : "下局基础分", 0);
        if (next.image)
            box->DrawFrame(&next, 31, 241, next.width, next.height, 0, 1.0);
        // The figure is drawn even when the label picture before it is absent.
        DrawWithPen(*this, "DigitPen2", box, 130, 241, silver ? result->base.stakeValue : result->baseScore,
                    false);
    }
    Centre(*this, box);
    box->Show();
    box->Update();
}

void CTableView::HideResultBox()
{
    // Before the first ShowResultBox there is nothing to hide; afterwards the portraits and
    // buttons disappear with the box through the child mask.
    if (resultBox == nullptr)
        return;
    resultBox->Hide();
    resultBox->Update();
}
