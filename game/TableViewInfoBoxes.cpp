// The information boxes in the table's top-left corner: the base score of the game, or in match
// mode the round's game, the base score and the match's rule.
//
// Index: constants and helpers | the match data's rule | game box | match box | placing, hiding, pens

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/LmEvent.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmAction.h"
#include "engine/objects/LmBitmapText.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmNumber.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameFrameApp.h"
#include "game/TableView.h"
#include "game/base/TableStateStore.h"
#include "host/Gbk.h"

namespace {

// ---- constants and helpers ------------------------------------------------------------------------

constexpr uint32_t kColourKey = 0xFF00FF;
constexpr uint32_t kBaseScoreStyle = 18;
constexpr double kFadeInStep = 0.1;
constexpr int kGameBoxInset = 10;
constexpr uint32_t kMatchTextColour = 0x81C593;
constexpr int kExplanationColour = 655045;
constexpr const char* kFace = "宋体";
constexpr const char* kWashoutRule = "定局淘汰";

static_assert(CTableView::kMatchRuleNameAt + CTableView::kMatchRuleNameSize <= CTableView::kMatchRuleTextAt,
              "the rule's name and explanation do not overlap");
static_assert(CTableView::kMatchRuleTextAt + CTableView::kMatchRuleTextSize <= sizeof(MatchInfoBlock),
              "the rule lies inside the match block");

// The block's field up to its zero or its last byte (which stays free for one), whole
// characters only.
std::string BlockText(size_t at, size_t size)
{
    CGameFrameApp* app = GetFrameApp();
    if (app == nullptr)
        return std::string();
    const char* field = reinterpret_cast<const char*>(&app->MatchBlock()) + at;
    const std::string_view text(field, strnlen(field, size - 1));
    // A lead byte whose trail the field's end cut off is dropped with it.
    size_t n = 0;
    while (n < text.size()) {
        const size_t length = host::GbkCharLength(text, n);
        if (length == 1 && n + 1 == text.size() && host::IsGbkLead(uint8_t(text[n])))
            break;
        n += length;
    }
    return std::string(text.substr(0, n));
}

// The box's canvas the picture's size, on the top layer and hidden; null without the picture.
CLmCanvas* MakeBox(CTableView& view, const char* picture)
{
    LmFrameInfo frame{};
    view.GetResFrame(&frame, picture, 0);
    if (frame.image == nullptr)
        return nullptr;
    CLmCanvas* box = view.CreateCanvas(frame.width, frame.height, kColourKey);
    if (box == nullptr)
        return nullptr;
    box->SetTopLayer();
    box->Hide();
    return box;
}

void DrawPicture(CTableView& view, CLmCanvas* box, const char* picture, int x, int y)
{
    LmFrameInfo frame{};
    view.GetResFrame(&frame, picture, 0);
    if (frame.image)
        box->DrawFrame(&frame, x, y, frame.width, frame.height, 0, 1.0);
}

// Shown at once, or transparent and fading in.
void Reveal(CTableView& view, CLmCanvas* box, bool atOnce)
{
    view.StopActionsOfObject(box->GetId());
    box->SetAlpha(atOnce ? 1.0 : 0.0);
    box->Show();
    box->Update();
    if (!atOnce)
        view.FadeTo(box, kFadeInStep, 1.0, kLmMinActionInterval, nullptr);
}

int BaseScore(CTableStateStore* store)
{
    return store ? store->GetBaseScore() : 0;
}

}  // namespace

// ---- the match data's rule --------------------------------------------------------------------

std::string CTableView::GetMatchRuleName()
{
    return BlockText(kMatchRuleNameAt, kMatchRuleNameSize);
}

std::string CTableView::GetMatchRuleText()
{
    return BlockText(kMatchRuleTextAt, kMatchRuleTextSize);
}

// ---- game box -----------------------------------------------------------------------------------

void CTableView::ShowGameInfoBox()
{
    CGameFrameApp* app = GetFrameApp();
    if (app && app->IsMatch())
        return;
    if (gameInfoBox == nullptr) {
        gameInfoBox = MakeBox(*this, "游戏信息框");
        if (gameInfoBox == nullptr)
            return;
        gameInfoNumber = MakeNumberPen("digit_basescore", kBaseScoreStyle, "分", "str_分");
    }
    gameInfoBox->Clear();
    DrawPicture(*this, gameInfoBox, "游戏信息框", 0, 0);
    DrawPicture(*this, gameInfoBox, "str_基础分", 10, 10);
    if (gameInfoNumber) {
        char text[24];
        std::snprintf(text, sizeof text, "%d分", BaseScore(GetGameData()));
        gameInfoNumber->DrawString(gameInfoBox, 80, 11, text, kLmDrawStringFromX);
    }
    PlaceInfoBoxes();
    Reveal(*this, gameInfoBox, false);
}

// ---- match box ----------------------------------------------------------------------------------

void CTableView::ShowMatchInfoBox()
{
    if (matchInfoBox == nullptr) {
        matchInfoBox = MakeBox(*this, "比赛信息框");
        if (matchInfoBox == nullptr)
            return;
    }
    CLmCanvas* box = matchInfoBox;
    box->Clear();
    DrawPicture(*this, box, "比赛信息框", 0, 0);
    box->SetTextColor(kMatchTextColour, 1.0);
    CGameFrameApp* app = GetFrameApp();
    if (app && app->FindChairRecord(app->GetMyUserId())) {
        const std::string rule = GetMatchRuleName();
        const bool washout = rule == kWashoutRule;
        int y = 30;
        if (washout) {
            CTableStateStore* store = GetGameData();
            char title[32];
            std::snprintf(title, sizeof title, "本轮第%d局", store ? store->GetGameNumber() : 0);
            box->SetFont(20, 400, kFace);
            box->DrawTextCentred(box->GetPixelWidth() / 2, 25, title);
            y = 40;
        }
        box->SetFont(12, 400, kFace);
        char line[400];
        std::snprintf(line, sizeof line, "基础分  : %d分", BaseScore(GetGameData()));
        box->DrawText(20, y, line);
        std::snprintf(line, sizeof line, "赛制    : %s", rule.c_str());
        box->DrawText(20, y + 20, line);
        std::snprintf(line, sizeof line, "赛制说明: <color=%d>%s", kExplanationColour,
                      GetMatchRuleText().c_str());
        box->DrawText(20, y + 40, line);
    }
    PlaceInfoBoxes();
    Reveal(*this, box, app && app->IsReplayMode());
}

// ---- placing, hiding, pens -------------------------------------------------------------------------

void CTableView::PlaceInfoBoxes()
{
    const host::RECT area = GetTableRect();
    // Positions are centres: the corners go where the table's corner (or 10 inside it) is.
    if (gameInfoBox)
        gameInfoBox->SetPos(area.left + kGameBoxInset + gameInfoBox->GetWidth() / 2,
                            area.top + kGameBoxInset + gameInfoBox->GetHeight() / 2);
    if (matchInfoBox)
        matchInfoBox->SetPos(area.left + matchInfoBox->GetWidth() / 2,
                             area.top + matchInfoBox->GetHeight() / 2);
}

void CTableView::HideInfoBoxes()
{
    for (CLmCanvas* box : {gameInfoBox, matchInfoBox}) {
        if (box == nullptr)
            continue;
        StopActionsOfObject(box->GetId());
        box->Hide();
        box->Update();
    }
}

CLmNumber* CTableView::MakeNumberPen(const char* digits, uint32_t style, const char* glyph,
                                     const char* picture)
{
    auto* number = new CLmNumber;
    AddObject(number);
    if (!number->IsRegistered()) {
        delete number;
        return nullptr;
    }
    number->LoadDigits(digits, style);
    LmFrameInfo frame{};
    GetResFrame(&frame, picture, 0);
    number->SetGlyph(glyph, &frame);
    // It draws into a box; never shown itself.
    number->Hide();
    return number;
}
