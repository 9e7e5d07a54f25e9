// The frame scene's player details and table messages.
//
// Index: records - the details panel - ordinary and match details - placing - showing and
// hiding - events - character pictures - table messages and popup boxes - automatic play and
// the match welcome.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/FrameUtil.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/PlayerText.h"
#include "frame/panels/GameFrameScene.h"
#include "frame/panels/MatchPlayerRecord.h"
#include "frame/panels/SystemInfoBox.h"
#include "host/Display.h"
#include "host/Paths.h"
#include "util/KvxFlash.h"

namespace {

// Draws one player's details on a shared canvas, places or fades it, and also opens message boxes,
// popups, the automatic-play animation and the match welcome line. A request enters through
// ShowUserDetails: match details are built from the local chair record, while ordinary ones come
// from the local player record offline or are asked of the hall. The drawing methods fill the
// panel but leave it hidden if it was hidden, so a placing method has to follow them.
// detailsUserId_ and detailsClothesId_ remember whose details were drawn last, and the hide,
// refresh and shop steps depend on them. Boxes share one counter, which sets their depth.
constexpr int32_t kEvDetailsEnter = 80000049;
constexpr int32_t kEvDetailsLeave = 80000050;
constexpr int32_t kEvDetailsClose = 80000051;
constexpr int32_t kPopupCounterProperty = 50012;
// Lies between the automatic-play animation at 52000 and the message and popup boxes, whose depths
// start from 90000.
constexpr double kDetailsDepth = 70000;
constexpr uint32_t kDetailsButtonMask = 0x1BC0EB;
constexpr uint32_t kNameColour = 0x38D8E6;
constexpr uint32_t kTextColour = 0xCDECD1;
constexpr uint32_t kWealthColour = 0x5BE8D6;
const char kFace[] = "宋体";
const char kDefaultOkPicture[] = "系统信息框_确定";
const char kDefaultCancelPicture[] = "系统信息框_取消";

int32_t IntAt(const void* record, std::size_t at)
{
    // Copying the bytes avoids a misaligned read, since the offset need not suit an int32_t. The
    // caller must make sure that four bytes exist at that offset.
    int32_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + at, sizeof(value));
    return value;
}

std::string Format(const char* format, int value)
{
    // The format must take exactly one int. Results longer than 127 bytes are cut, so keep the
    // labels passed in short.
    char text[128];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// part / whole as a percentage with two decimals; a whole of 0 or less gives the empty text.
std::string Rate(int part, int whole, const char* empty)
{
    // This test also keeps the division below away from zero. Callers choose the empty text to
    // suit the figure, such as "0.00%" for disconnects and "100%" for wins.
    if (whole <= 0)
        return empty;
    char text[32];
    // The cast comes before the division so that it isn't done in whole numbers: 1 of 3 gives
    // "33.33%", where int division would give 0.
    std::snprintf(text, sizeof(text), "%.2f%%", static_cast<double>(part) / whole * 100.0);
    return text;
}

// A fixed-width text field as a string (it need not end in a zero byte).
std::string Field(const char* text, std::size_t size)
{
    // strnlen stops at the field's size, so a field filled to its last byte is not read past its
    // end.
    return std::string(text, strnlen(text, size));
}

}  // namespace

// ---- records -----------------------------------------------------------------------------------
MatchPlayerRecord MatchPlayerFromChair(const GameChairRecord& chair)
{
    // Clearing the record first matters because the copies below leave gaps: bytes 67 and 100 to
    // 103 of the result are not written by them and stay zero.
    MatchPlayerRecord r;
    std::memset(&r, 0, sizeof(r));
    const auto* c = reinterpret_cast<const uint8_t*>(&chair);
    auto* out = reinterpret_cast<uint8_t*>(&r);
    // Each row gives the target offset, the chair record's offset and the byte count. For example
    // {68, 96, 8} moves chair bytes 96 to 103 into result bytes 68 to 75. A change to the layout
    // of either record must be matched here, as the compiler can't check these numbers.
    const struct {
        std::size_t to, from, size;
    } copies[] = {{0, 0, 20},    {20, 20, 32},   {52, 52, 15},   {68, 96, 8},  {76, 264, 4},
                  {80, 108, 20}, {104, 184, 12}, {116, 196, 12}, {128, 208, 8}};
    for (const auto& copy : copies)
        std::memcpy(out + copy.to, c + copy.from, copy.size);
    // The copied name may fill its array, so its last byte is given up for the terminator.
    r.nickname[sizeof(r.nickname) - 1] = '\0';
    return r;
}

// ---- the details panel -------------------------------------------------------------------------
void CGameFrameScene::PrepareDetailsPanel(bool match)
{
    // The background frame is fetched on every call, because it gives the size of a new canvas and
    // is also redrawn at the end for an existing one.
    LmFrameInfo picture{};
    GetResFrame(&picture, "bit_playerdetail", 0);
    // The canvas, its event bindings and its buttons are made once and then reused. The match flag
    // therefore matters just on the call that creates them, where it sets the place of the buy
    // button.
    if (detailsPanel_ == nullptr) {
        detailsPanel_ = CreateCanvas(picture.width, picture.height, kLmNoColourKey);
        if (detailsPanel_ == nullptr)
            return;
        CLmCanvas* panel = detailsPanel_;
        panel->SetTopLayer();
        panel->SetDepth(kDetailsDepth);
        panel->EnableDrag(1);
        // The three bindings send their events to the scene rather than the canvas, and
        // OnDetailsEvent handles them there.
        panel->BindEvent(kLmEvMouseEnter, GetId(), kEvDetailsEnter, 0, 0);
        panel->BindEvent(kLmEvMouseLeave, GetId(), kEvDetailsLeave, 0, 0);
        panel->BindEvent(kLmEvRightClick, GetId(), kEvDetailsClose, 0, 0);
        const struct {
            const char* picture;
            int32_t event;
        } buttons[] = {{"btn_redcrossEx", kEvDetailsClose}, {"btn_buycharacter", kEvBuyCharacter}};
        for (const auto& made : buttons) {
            auto* button = new CLmButton;
            AddObject(button);
            // An object that failed to register is still owned here and must be deleted. The panel
            // then goes on without that one button.
            if (!button->IsRegistered()) {
                delete button;
                continue;
            }
            LmFrameInfo face{};
            GetResFrame(&face, made.picture, 0);
            LmEvent click;
            MakeEvent(click, GetId(), made.event, 0, 0);
            button->Create(&face, &click, 0, LM_OBJ_PIXEL_HIT);
            button->SetSound(CLmButton::kSoundHover, "SndTouchButton");
            button->SetSound(CLmButton::kSoundPress, "SndHitButton");
            // Taken from the panel's own depth, so the buttons keep just above it if that value
            // changes.
            button->SetDepth(panel->GetDepth() + 0.1);
            // Positions are object centres. With a button 20 wide, its centre lies 20 left of the
            // panel's right edge, which leaves a 10-pixel gap beside it.
            if (made.event == kEvDetailsClose)
                button->SetPos(panel->GetRight() - button->GetWidth() / 2 - 10, panel->GetTop() + 19);
            else if (match)
                button->SetPos(panel->GetLeft() + 75, panel->GetTop() + 290);
            else
                button->SetPos(panel->GetX(), panel->GetTop() + 290);
            panel->AttachChild(button, kDetailsButtonMask);
        }
    }
    // The previous player's text and picture are wiped before the background goes down. Callers
    // draw over it and then call Update themselves.
    detailsPanel_->Clear();
    detailsPanel_->DrawFrame(&picture, 0, 0, -1, -1, 0, 1.0);
}

// Draws the character's large picture, its top-left 135 x 270, at (10, 10).
static void DrawCharacter(CGameFrameScene* scene, CLmCanvas* panel, int characterId)
{
    // Size 3 asks for the 135x270 picture. If neither this character nor character 0 has one, the
    // name is empty and the area keeps its background.
    const std::string name = scene->GetCharacterImage(characterId, 3);
    if (name.empty())
        return;
    LmFrameInfo info{};
    scene->GetResFrame(&info, name.c_str(), 0);
    if (info.image == nullptr)
        return;
    // Shrinking the frame's size cuts the picture instead of scaling it. One 200 wide is cut to
    // 135, while one 100 wide keeps its 100.
    info.width = std::min(info.width, 135);
    info.height = std::min(info.height, 270);
    panel->DrawFrame(&info, 10, 10, -1, -1, 0, 1.0);
}

// ---- ordinary and match details ----------------------------------------------------------------
void CGameFrameScene::ShowPlayerDetails(const GamePlayerRecord* record)
{
    // A null record leaves the current details untouched. This method neither shows nor moves the
    // panel, so its caller has to place it.
    if (record == nullptr)
        return;
    // Both ids are stored before drawing, so that later hide, refresh and buy events refer to this
    // player.
    detailsUserId_ = record->userId;
    detailsClothesId_ = record->characterNo;
    PrepareDetailsPanel(false);
    CLmCanvas* panel = detailsPanel_;
    if (panel == nullptr)
        return;
    CGameFrameApp* app = GetFrameApp();

    panel->SetFont(14, 700, kFace);
    panel->SetTextColor(kNameColour, 1.0);
    // Field bounds the nickname first, as the record's array may have no zero byte at its end.
    panel->DrawTextCentred(195, 46,
                           PlainCanvasText(Field(record->nickname, sizeof(record->nickname))).c_str());

    panel->SetFont(12, 400, kFace);
    const std::string silver[2] = {Format("   银 子 ： %d 两", record->silver),
                                   "财富等级 ： " + GetWealthTitle(record->silver)};
    const std::string score[2] = {Format("   积 分 ： %d", record->score),
                                  "   级 别 ： " + Field(record->levelTitle, sizeof(record->levelTitle))};
    const bool silverRoom = app != nullptr && app->IsSilverRoom();
    // The pair that matters in this room goes first and gets the highlight colour. Without an app
    // the room counts as a score room, so the score pair leads.
    const std::string* first = silverRoom ? silver : score;
    const std::string* second = silverRoom ? score : silver;
    panel->SetTextColor(kWealthColour, 1.0);
    panel->DrawText(145, 70, first[0].c_str());
    panel->DrawText(145, 88, first[1].c_str());
    panel->SetTextColor(kTextColour, 1.0);
    panel->DrawText(145, 106, second[0].c_str());
    panel->DrawText(145, 124, second[1].c_str());

    // Both rates below are taken over finished games. With 6 won, 3 lost and 1 drawn, the win rate
    // is "60.00%"; with no games at all it reads "100%" and the disconnect rate "0.00%".
    const int total = record->won + record->lost + record->drawn;
    const std::string rest[] = {
        Format("   经 验 ： %d", record->experienceMinutes),
        "断 线 率 ： " + Rate(record->disconnectCount, total, "0.00%"),
        Format("   网 速 ： %d", record->netSpeed),
        Format("   赢 局 ： %d", record->won),
        Format("   输 局 ： %d", record->lost),
        Format("   和 局 ： %d", record->drawn),
        "   胜 率 ： " + Rate(record->won, total, "100%"),
    };
    // Continues the 18-pixel spacing of the four lines above, which end at 124. The seven lines
    // here run from 142 to 250.
    int y = 142;
    for (const std::string& line : rest) {
        panel->DrawText(145, y, line.c_str());
        y += 18;
    }
    // The picture starts at x 10 and is cut to 135 wide, so it ends at 145, just where the text
    // column begins.
    DrawCharacter(this, panel, record->characterNo);
    panel->Update();
}

void CGameFrameScene::ShowMatchPlayerDetails(const MatchPlayerRecord* record)
{
    // Works like ShowPlayerDetails but draws from a match record, with its own rows and rank
    // picture. It too leaves showing and placing to the caller.
    if (record == nullptr)
        return;
    detailsUserId_ = record->userId;
    detailsClothesId_ = record->characterNo;
    PrepareDetailsPanel(true);
    CLmCanvas* panel = detailsPanel_;
    if (panel == nullptr)
        return;
    DrawCharacter(this, panel, record->characterNo);

    panel->SetFont(14, 700, kFace);
    panel->SetTextColor(kNameColour, 1.0);
    panel->DrawTextCentred(190, 45,
                           PlainCanvasText(Field(record->nickname, sizeof(record->nickname))).c_str());

    panel->SetFont(12, 400, kFace);
    panel->SetTextColor(kTextColour, 1.0);
    panel->DrawText(155, 70, "段位");
    LmFrameInfo duan{};
    // The rank level is used directly as the frame number within bit_Duan, so the picture's frames
    // must follow the order of the levels.
    GetResFrame(&duan, "bit_Duan", record->duanLevel);
    panel->DrawFrame(&duan, 205, 65, -1, -1, 0, 1.0);
    char points[64];
    std::snprintf(points, sizeof(points), "%d/%d", record->duanPoints, record->nextDuanPoints);
    const int total = record->won + record->lost + record->drawn;
    char match[160];
    // The <c=...> tags change the colour partway through one string, which lets a single DrawText
    // call show three colours. Two wins, one loss and no draw give
    // "<c=255>2胜<c=65280>1负<c=1892862>0平".
    std::snprintf(match, sizeof(match), "<c=%d>%d胜<c=%d>%d负<c=%d>%d平", 255, record->matchWon, 65280,
                  record->matchLost, 1892862, record->matchDrawn);
    const struct {
        int y;
        const char* label;
        std::string value;
    } lines[] = {
        {100, "段位分", points},
        {130, "赢", Format("%d", record->won)},
        {150, "输", Format("%d", record->lost)},
        {170, "和", Format("%d", record->drawn)},
        {190, "胜率", Rate(record->won, total, "100%")},
        {220, "本场", match},
    };
    for (const auto& line : lines) {
        panel->DrawText(155, line.y, line.label);
        panel->DrawText(205, line.y, line.value.c_str());
    }
    panel->Update();
}

void CGameFrameScene::ShowMatchDetailsBesideList(const void* body)
{
    if (body == nullptr)
        return;
    // The body is copied into a local record, so it need not be aligned. No length is passed in,
    // so the caller must supply at least a whole MatchPlayerRecord.
    MatchPlayerRecord record;
    std::memcpy(&record, body, sizeof(record));
    ShowMatchPlayerDetails(&record);
    // The 1 pins the panel, so moving the mouse off it does not fade it out.
    PlaceDetailsBesideUserList(record.userId, 1);
}

// ---- placing -----------------------------------------------------------------------------------
void CGameFrameScene::PlaceDetailsBesideUserList(int /*userId*/, int pinned)
{
    CLmCanvas* panel = detailsPanel_;
    if (panel == nullptr)
        return;
    host::RECT r;
    GetMainGameRect(&r);
    const int w = static_cast<int>(panel->GetWidth());
    const int h = static_cast<int>(panel->GetHeight());
    // While this is set, OnDetailsEvent ignores the mouse entering and leaving. Closing the panel
    // clears it again.
    detailsPinned_ = pinned;
    StopActionsOfObject(panel->GetId());
    panel->SetDepth(kDetailsDepth);
    panel->Show();
    // A fade stopped halfway leaves the panel partly transparent, so full opacity has to be
    // restored.
    panel->SetAlpha(1.0);
    // Used when no UserListBar exists: the panel's centre then goes a third of the way down the
    // game area.
    int y = r.top + (r.bottom - r.top) / 3;
    // Lines up the panel's top with the list's top, but keeps its bottom inside the game area. For
    // a panel 300 high and an area ending at 600, a list top of 100 gives a centre of 250, while
    // 400 gives 450 instead of 550.
    if (CLmObject* list = FindObjectByName("UserListBar"))
        y = std::min(static_cast<int>(list->GetTop()) + h / 2, static_cast<int>(r.bottom) - h / 2);
    panel->SetPos(r.right - w / 2, y);
    panel->Update();
}

void CGameFrameScene::PlaceDetailsNearPoint(int /*userId*/, int x, int y)
{
    CLmCanvas* panel = detailsPanel_;
    if (panel == nullptr)
        return;
    host::RECT r;
    GetMainGameRect(&r);
    const int w = static_cast<int>(panel->GetWidth());
    const int h = static_cast<int>(panel->GetHeight());
    // The panel opens away from the nearer side. In an area from 0 to 1000, a point at x 800 puts
    // a panel 200 wide at centre 700, so it covers 600 to 800.
    const int px = x > (r.left + r.right) / 2 ? x - w / 2 : x + w / 2;
    const int py = y > (r.top + r.bottom) / 2 ? y - h / 2 : y + h / 2;
    LmFrameInfo board{};
    GetResFrame(&board, "PlayerBoardSmall", 0);
    // The small player board's height serves as the margin kept at the left, top and bottom edges.
    const int hb = board.height;
    const int fx = std::max(px, static_cast<int>(r.left) + w / 2 + hb);
    // The top limit is applied last and so wins when both can't be met. With an area from 0 to
    // 400, a panel 300 high and a margin of 60, the bottom limit is 190 and the top limit 210, so
    // y becomes 210.
    const int fy =
        std::max(std::min(py, static_cast<int>(r.bottom) - h / 2 - hb), static_cast<int>(r.top) + h / 2 + hb);
    // A fade-out still running would hide the panel again.
    StopActionsOfObject(panel->GetId());
    panel->SetDepth(kDetailsDepth);
    panel->Show();
    panel->SetAlpha(1.0);
    panel->SetPos(fx, fy);
    panel->Update();
}

// ---- showing and hiding ------------------------------------------------------------------------
void CGameFrameScene::ShowUserDetails(int userId)
{
    CGameFrameApp* app = GetFrameApp();
    if (app == nullptr)
        return;
    // In a random-seat room a seated player may open just their own details, while an onlooker may
    // open anyone's.
    if (app->IsRandomSeatRoom() && !app->IsLookOn() && userId != app->GetMyUserId())
        return;
    if (!app->IsMatch()) {
        ShowPlayerDetailsFor(userId, 1);
        return;
    }
    const GameChairRecord* chair = app->FindChairRecord(userId);
    if (chair == nullptr) {
        // With no chair record there is nothing to draw. The -1 marks that no player is shown, and
        // RefreshPlayerDetails skips negative ids.
        detailsUserId_ = -1;
        detailsClothesId_ = -1;
        if (detailsPanel_ != nullptr)
            detailsPanel_->Hide();
        return;
    }
    const MatchPlayerRecord record = MatchPlayerFromChair(*chair);
    // A panel already on view is redrawn where it stands, keeping its place and its pinned state.
    ShowMatchPlayerDetails(&record);
    // Drawn into a hidden panel the details would never be seen.
    if (detailsPanel_ != nullptr && !detailsPanel_->IsShown())
        PlaceDetailsBesideUserList(userId, 0);
}

void CGameFrameScene::ShowPlayerDetailsFor(int userId, int hideFirst)
{
    CGameFrameApp* app = GetFrameApp();
    if (app == nullptr)
        return;
    // Offline the record is at hand, so the details are drawn at once beside the cursor. Otherwise
    // nothing is drawn here and the request is posted to the hall.
    if (app->IsOfflineMode()) {
        const GamePlayerRecord* record = app->FindPlayer(userId);
        if (record == nullptr)
            return;
        ShowPlayerDetails(record);
        host::POINT cursor{0, 0};
        host::GetCursorPos(&cursor);
        // The cursor comes in screen coordinates, while the panel is placed in those of the main
        // window.
        if (CLumetraWnd* main = app->GetMainWindow())
            host::ScreenToClient(main->GetSafeHwnd(), &cursor);
        PlaceDetailsNearPoint(userId, cursor.x, cursor.y);
        return;
    }
    // Hiding first keeps the previous player's details from staying up while the hall is asked. A
    // refresh passes 0, so its panel stays visible.
    if (hideFirst && detailsPanel_ != nullptr)
        detailsPanel_->Hide();
    app->PostToHall(kHallMsgShowPlayer, userId);
}

void CGameFrameScene::HideUserDetails(int userId)
{
    // A late request for a player whose details have since been replaced must not close the newer
    // ones.
    if (detailsPanel_ == nullptr || userId != detailsUserId_)
        return;
    StopActionsOfObject(detailsPanel_->GetId());
    // The hide event is handed to the fade, so the panel stays shown while it fades. Stopping the
    // panel's actions, as entering or placing it does, cancels both.
    LmEvent hidden;
    MakeEvent(hidden, detailsPanel_->GetId(), kLmEvHide, 0, 0);
    FadeTo(detailsPanel_, -0.2, 0.0, 0, &hidden);
}

void CGameFrameScene::RefreshPlayerDetails()
{
    if (IsDetailsVisible() && detailsUserId_ >= 0)
        ShowPlayerDetailsFor(detailsUserId_, 0);
}

void CGameFrameScene::RefreshShownDetails()
{
    if (!IsDetailsVisible())
        return;
    CGameFrameApp* app = GetFrameApp();
    // Goes straight to the game connection, unlike RefreshPlayerDetails, which goes through
    // ShowPlayerDetailsFor. Without an app or a connection nothing is requested.
    if (CGameConnection* connection = app != nullptr ? app->GetConnection() : nullptr)
        connection->RequestPlayerInfo(detailsUserId_);
}

int CGameFrameScene::IsDetailsVisible()
{
    return detailsPanel_ != nullptr && detailsPanel_->IsShown() ? 1 : 0;
}

// ---- events ------------------------------------------------------------------------------------
int CGameFrameScene::OnDetailsEvent(LmEvent* event)
{
    switch (event->eventId) {
    case kEvDetailsEnter:
        // Coming back onto the panel stops a fade-out in progress and raises the opacity to full
        // again.
        if (!detailsPinned_ && detailsPanel_ != nullptr) {
            StopActionsOfObject(detailsPanel_->GetId());
            FadeTo(detailsPanel_, 0.2, 1.0, 0, nullptr);
        }
        return 1;
    case kEvDetailsLeave:
        if (!detailsPinned_ && detailsPanel_ != nullptr) {
            // p2 carries the mouse state. A leave event can arrive with the cursor still within
            // the panel's area, and then the panel stays. A missing state counts as outside.
            const auto* state = reinterpret_cast<const LmInputState*>(event->p2);
            if (state == nullptr || !detailsPanel_->ContainsPoint(state->x, state->y))
                HideUserDetails(detailsUserId_);
        }
        return 1;
    case kEvDetailsClose:
        // Unpinned here so that the next unpinned showing reacts to the mouse again. Closing hides
        // at once, without a fade.
        detailsPinned_ = 0;
        if (detailsPanel_ != nullptr) {
            detailsPanel_->Hide();
            detailsPanel_->Update();
        }
        return 1;
    case kEvBuyCharacter:
        // Opens the shop at the character drawn last, or at -1 if the last match lookup found no
        // chair.
        OpenShopForClothes(detailsClothesId_);
        return 1;
    default:
        return 0;
    }
}

// ---- character pictures ------------------------------------------------------------------------
std::string CGameFrameScene::GetCharacterImage(int characterId, int size)
{
    if (!IsRegistered())
        return "";
    // Tries the requested character and then falls back to character 0. Because id 0 returns
    // whether or not it finds a picture, the loop runs at most twice.
    for (int id = characterId;; id = 0) {
        char name[64];
        // The result is a resource name such as "Character7Type3", not a file path. Once loaded,
        // it is found by this name and the file isn't touched again.
        std::snprintf(name, sizeof(name), "Character%dType%d", id, size);
        if (IsResLoaded(name) != nullptr)
            return name;
        CGameFrameApp* app = GetFrameApp();
        const std::string dir = app != nullptr ? app->GetCharacterDir(id) : std::string();
        if (!dir.empty()) {
            // Sizes other than 1 and 2 all use the large file, though each still gets a resource
            // name of its own.
            const std::string file = dir + (size == 1   ? "32x32.png"
                                            : size == 2 ? "48x48.png"
                                                        : "135x270.png");
            if (host::FileExists(file) && AddResourceFile(file.c_str(), name) != 0)
                return name;
        }
        if (id == 0)
            return "";
    }
}

// ---- table messages and popup boxes ------------------------------------------------------------
CSystemInfoBox* CGameFrameScene::NewInfoBox()
{
    return new CSystemInfoBox;
}

int CGameFrameScene::NextPopupCounter(CLmObject* box)
{
    // Closed boxes don't report back here, so ids that no longer match an object are dropped
    // before counting.
    openBoxIds_.erase(std::remove_if(openBoxIds_.begin(), openBoxIds_.end(),
                                     [this](int32_t id) { return FindObjectById(id) == nullptr; }),
                      openBoxIds_.end());
    // Counting restarts when no box is left open; otherwise it goes on from the last value. With
    // boxes 1 and 2 open the next gets 3, even if box 1 has since closed, so the number stays
    // above those in use.
    int counter = openBoxIds_.empty() ? 0 : GetIntProperty(kPopupCounterProperty);
    counter = std::max(counter, 0) + 1;
    SetIntProperty(kPopupCounterProperty, counter);
    // The box must already be registered, or the next call would take its id for a closed box and
    // drop it.
    openBoxIds_.push_back(box->GetId());
    return counter;
}

CSystemInfoBox* CGameFrameScene::OpenTableBox(const char* text, const LmEvent* ok, const LmEvent* cancel,
                                              int count, int style, const char* picture,
                                              const char* okPicture, const char* cancelPicture)
{
    CSystemInfoBox* box = NewInfoBox();
    if (box == nullptr)
        return nullptr;
    AddObject(box);
    // On failure the box is deleted here and the caller gets null, before the popup counter has
    // been touched.
    if (!box->IsRegistered()) {
        delete box;
        return nullptr;
    }
    const int counter = NextPopupCounter(box);
    // The long call fills in the text, buttons and events; the plain call after it makes the
    // finished box visible.
    box->Show(text != nullptr ? text : "", ok, cancel, count, style, picture, okPicture, cancelPicture);
    box->Show();
    box->EnableDrag(1);
    box->SetPos(GetViewWidth() / 2, GetViewHeight() / 2);
    // The first box gets depth 90002 and the second 90004, so a newer message lies over an older
    // one.
    box->SetDepth(90000 + 2 * counter);
    box->Update();
    PlaySound("Snd_msg", 1, nullptr);
    return box;
}

void CGameFrameScene::ShowTableMessage(const char* text, const LmEvent* ok, const LmEvent* cancel, int count,
                                       int style, const char* picture)
{
    OpenTableBox(text, ok, cancel, count, style, picture, kDefaultOkPicture, kDefaultCancelPicture);
}

void CGameFrameScene::ShowTableNotice(const char* text, int count, int style, const char* picture)
{
    ShowTableNoticeEx(text, nullptr, 0, count, style, picture, kDefaultOkPicture, kDefaultCancelPicture);
}

void CGameFrameScene::ShowTableNoticeEx(const char* text, const char* link, int sign, int count, int style,
                                        const char* picture, const char* okPicture, const char* cancelPicture)
{
    LmEvent ok;
    LmEvent cancel;
    // OK leads to ForceQuit. Cancel asks for the window to be closed with p1 as 0, so
    // OnLeavingEvent does not take it for the match board's OK.
    MakeEvent(ok, GetId(), kFrEvForceQuit, 0, 0);
    MakeEvent(cancel, GetId(), kFrEvCloseWindow, 0, 0);
    CSystemInfoBox* box = OpenTableBox(text, &ok, &cancel, count, style, picture,
                                       okPicture != nullptr ? okPicture : kDefaultOkPicture,
                                       cancelPicture != nullptr ? cancelPicture : kDefaultCancelPicture);
    // The box is null when it could not be opened, and an empty link counts as no link.
    if (box != nullptr && link != nullptr && link[0] != '\0')
        box->SetLink(link, sign);
}

void CGameFrameScene::ShowPopupBox(CLmObject* box)
{
    if (box == nullptr)
        return;
    // The caller must have registered the box already, since its id is recorded here.
    const int counter = NextPopupCounter(box);
    const int vw = GetViewWidth();
    const int vh = GetViewHeight();
    const int w = static_cast<int>(box->GetWidth());
    const int h = static_cast<int>(box->GetHeight());
    box->SetDepth(90000 + 10 * counter);
    // Starts just below the view and slides up to 4 pixels from the corner. In an 800 x 600 view,
    // a 200 x 100 box moves from (696, 650) to (696, 546).
    box->SetPos(vw - w / 2 - 4, vh + h / 2);
    box->Show();
    box->Update();
    MoveTo(box, vw - w / 2 - 4, vh - h / 2 - 4, 15, 0, 0, nullptr);
    FlashMainWindow();
}

// ---- automatic play and the match welcome ------------------------------------------------------
void CGameFrameScene::ShowAutoPlayAnimation(int on)
{
    // Made on the first call, even one that turns it off, and then kept for later calls. If
    // creation fails, the next call tries again.
    if (autoPlayAnimation_ == nullptr) {
        LmFrameInfo info{};
        GetResFrame(&info, "animation_autoplaying", 0);
        autoPlayAnimation_ = CreateAnimation(&info);
        if (autoPlayAnimation_ == nullptr)
            return;
        host::RECT r;
        GetMainGameRect(&r);
        autoPlayAnimation_->SetDepth(52000);
        autoPlayAnimation_->SetPos((r.left + r.right) / 2, r.top + (r.bottom - r.top) / 2);
        autoPlayAnimation_->Update();
    }
    if (on) {
        PlayFrames(autoPlayAnimation_, 0, -1, 0, 0, nullptr);
        autoPlayAnimation_->Show();
    } else {
        // The frames are stopped before hiding, so a hidden animation does not keep running.
        StopActionsOfObject(autoPlayAnimation_->GetId());
        autoPlayAnimation_->Hide();
    }
    autoPlayAnimation_->Update();
}

void CGameFrameScene::ShowMatchWelcome()
{
    CGameFrameApp* app = GetFrameApp();
    if (app == nullptr)
        return;
    const GamePlayerRecord* own = app->FindPlayer(app->GetMyUserId());
    if (own == nullptr)
        return;
    const GameChairRecord* chair = app->FindChairRecord(app->GetMyUserId());
    // Without a chair record the zeroed one stands in, giving 0 points and level 0, so the line
    // then states the full requirement and shows level 1.
    const MatchPlayerRecord record = chair != nullptr ? MatchPlayerFromChair(*chair) : MatchPlayerRecord{};
    // The points target sits at byte 36 of the match state. A target of 500 with 120 points held
    // gives 380 still needed.
    const int needed = IntAt(&app->MatchState(), 36) - record.duanPoints;
    char text[400];
    // The last number is the level after the player's own, so at level 3 the line shows picture 4.
    // The tags must stay in step with the five arguments that follow.
    std::snprintf(text, sizeof(text),
                  " <z=qz系统通知><c=%d> "
                  "欢迎加入比赛,您还需要获得:\r\n<c=%d>%d段位分<c=%d>升入<z=bit_Duan,%d><m=zvf加油>\r\n",
                  0x080DE5, 0xFF0000, needed, 0x080DE5, record.duanLevel + 1);
    app->AddChatText(text);
}
