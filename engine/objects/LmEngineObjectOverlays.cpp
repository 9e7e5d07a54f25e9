// CLmEngineObject: the operations that build something on screen rather than forward one call:
// the message box, the system details, the live note, the text board, the system event and
// object shadows.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/LmBlockPool.h"
#include "engine/core/LmIds.h"
#include "engine/core/LmPaintModule.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmEngineObject.h"
#include "engine/objects/LmMessageBox.h"
#include "engine/objects/LmObjectModule.h"
#include "engine/objects/LmTextButton.h"

namespace {

// Int properties of the core.
constexpr int32_t kBoxTextColour = 8;
constexpr int32_t kBoxBackColour = 9;
constexpr int32_t kBoxInnerBorder = 10;
constexpr int32_t kSystemEventTarget = 16;
constexpr int32_t kSystemEventId = 17;

// The note and the board are found again by these names, so one object is reused on every later
// call instead of a new one being created.
constexpr const char* kNoteName = "object_systemnote";
constexpr const char* kBoardName = "object-systemboard";
constexpr uint32_t kDarkGreen = 0x8000;
constexpr uint32_t kNoteInterval = 1000;

// The text board: a canvas that remembers its pending delayed hide, so that showing it again
// can drop that hide.
class CLmSystemBoard : public CLmCanvas {
public:
    // Handle of the delayed hide that ShowSystemBoard started last, or 0 when there is none to
    // drop. It may name a delay that has already fired, since nothing here resets it at that
    // moment.
    uint64_t pendingHide = 0;
};

// Null or empty text gives no lines. An empty line in the middle is kept, but a closing '\n' adds
// none: "a\n\nb" gives "a", "", "b", while "a\n" gives just "a".
std::vector<std::string> SplitLines(const char* text)
{
    std::vector<std::string> lines;
    if (!text)
        return lines;
    const std::string all(text);
    size_t at = 0;
    while (at < all.size()) {
        const size_t end = all.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(all.substr(at));
            break;
        }
        lines.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Height of a message box whose text wraps at width. The fixed 70 is 10 above the text and 60
// below it, where the buttons go. The sum runs in 64 bits and is capped, so a very long text
// cannot overflow int.
int LinesHeight(CLmCanvas* canvas, const std::vector<std::string>& lines, int width)
{
    int64_t h = 70;
    for (const std::string& line : lines)
        h += canvas->MeasureTextHeight(line.c_str(), width);
    return h > INT32_MAX ? INT32_MAX : int(h);
}

double FrameRate(CLmEngineObject* api)
{
    CLmPaintModule* paint = api->GetPaintModule();
    return paint ? paint->GetFrameRate() : 0.0;
}

// Centres the object and makes it fully transparent before showing it, so it never appears at full
// strength first. It starts no fade itself: the caller must follow with FadeTo, or the object
// stays invisible.
void FadeIn(CLmEngineObject* api, CLmObject* object)
{
    object->SetPos(api->GetEngineViewWidth() / 2, api->GetEngineViewHeight() / 2);
    object->SetAlpha(0.0);
    object->Show();
    object->Update();
}

// The live note's refresher, run every second until its action is stopped.
int RefreshNote(CLmObject* target, LmActionParams*, CLmObjectModule* module, uint32_t)
{
    auto* note = dynamic_cast<CLmCanvas*>(target);
    if (!note || !module)
        return 1;
    char line[64];
    // Clearing first keeps digits of the previous, perhaps longer, numbers from showing through.
    // Raising the note on each pass puts it back over objects brought to the front since the last
    // one.
    note->Clear();
    note->BringToFront();
    std::snprintf(line, sizeof line, "实体:%ld", long(module->ObjectCount()));
    note->DrawText(0, 0, line);
    std::snprintf(line, sizeof line, "事件:%ld", long(module->ActionCount()));
    note->DrawText(0, 20, line);
    std::snprintf(line, sizeof line, "FPS :%0.1f", FrameRate(note));
    note->DrawText(0, 40, line);
    note->Update();
    return 0;
}

}  // namespace

// ---- message box -------------------------------------------------------------------------------
uint64_t CLmEngineObject::ShowMessageBox(const char* text, const LmEvent* ok, const LmEvent* cancel,
                                         int seconds)
{
    auto* box = new CLmMessageBox;
    AddObject(box);
    // Until registration succeeds the box still belongs to this function, which must delete it;
    // afterwards it must not be deleted here.
    if (!box->IsRegistered()) {
        delete box;
        return 0;
    }
    // 10 by 10 is only a placeholder, because the text can be measured only once the canvas
    // exists. Which buttons and whether a countdown label exist depends on the arguments, so each
    // getter below may answer null.
    CLmCanvas* canvas = box->Create(10, 10, ok, cancel, seconds);
    if (!canvas)
        return 0;
    CLmTextButton* okButton = box->GetOkButton();
    CLmTextButton* cancelButton = box->GetCancelButton();
    CLmCanvas* label = box->GetCountdownLabel();

    canvas->SetTextColor(uint32_t(GetIntProperty(kBoxTextColour)), 1.0);
    canvas->SetFont(15, 400, "宋体");
    canvas->SetMargins(10, 10);
    const std::vector<std::string> lines = SplitLines(text);
    int width = 200;
    int height = LinesHeight(canvas, lines, width);
    // Widens the box in steps of 50 until it is at least as wide as it is high, or 500 wide. If
    // the heights come out as 400 at width 200, 330 at 250 and 290 at 300, it stops at 300 by 290.
    // Past width 500 only the height grows.
    while (width < height && width < 500) {
        width += 50;
        height = LinesHeight(canvas, lines, width);
    }
    canvas->ResizeBuffer(width, height);
    canvas->Resize(width, height);  // scale, not size: the buttons keep theirs
    canvas->SetBackColour(uint32_t(GetIntProperty(kBoxBackColour)));
    canvas->Clear();
    canvas->DrawBorder(0, 2);
    canvas->DrawBorder(uint32_t(GetIntProperty(kBoxInnerBorder)), 1);
    int y = 10;
    // Advances by the same measurement, at the same width, that LinesHeight used; a different one
    // would break the space kept for the buttons. Two lines of 20 give a height of 110: they start
    // at 10 and 30 and end at 50, and the button line lies at 90.
    for (const std::string& line : lines) {
        canvas->DrawTextLines(line.c_str(), y);
        y += canvas->MeasureTextHeight(line.c_str(), width);
    }
    canvas->Update();

    const double X = canvas->GetX(), Y = canvas->GetY();
    // Positions are centres, so this line is 20 above the bottom edge of the box.
    const double buttonLine = Y + height / 2 - 20;
    // A lone Cancel button takes the place a lone OK button would.
    CLmTextButton* lone =
        okButton && !cancelButton ? okButton : (!okButton && cancelButton ? cancelButton : nullptr);
    if (lone) {
        lone->SetPos(X, buttonLine);
        if (label)
            label->SetPos(canvas->GetRight() - 10, buttonLine);
    } else if (okButton && cancelButton) {
        // Each button's centre is half its own width plus 10 from the middle, which leaves a gap
        // of 20. With buttons 80 wide the centres are at X - 50 and X + 50. The label then moves
        // up to rest on the top edge of the OK button, as the button line is taken.
        okButton->SetPos(X - okButton->GetWidth() / 2 - 10, buttonLine);
        cancelButton->SetPos(X + cancelButton->GetWidth() / 2 + 10, buttonLine);
        if (label)
            label->SetPos(canvas->GetRight() - 10, okButton->GetTop() - label->GetHeight() / 2);
    } else if (label) {
        label->SetPos(X + label->GetHeight() / 2, buttonLine);
    }

    box->SetDepth(100000);
    FadeIn(this, box);
    // Alpha rises from the 0 set by FadeIn to 1 in steps of 0.1. The handle returned is that of
    // the fade and does not identify the box.
    return FadeTo(box, 0.1, 1.0, 0, nullptr);
}

// ---- diagnostics ---------------------------------------------------------------------------------
void CLmEngineObject::ShowSystemDetails()
{
    CLmObjectModule* objects = GetObjectModule();
    if (!objects)
        return;
    auto* box = new CLmMessageBox;
    AddObject(box);
    if (!box->IsRegistered()) {
        delete box;
        return;
    }
    // No events to post and -1 seconds: the box has no countdown and reports to nobody when
    // closed.
    CLmCanvas* canvas = box->Create(300, 200, nullptr, nullptr, -1);
    if (!canvas)
        return;
    canvas->SetBackColour(kDarkGreen);
    canvas->Clear();
    canvas->DrawBorder(0, 1);
    canvas->SetTextColor(0xFFFFFF, 1.0);
    canvas->SetFont(15, 400, "宋体");
    char line[96];
    canvas->DrawText(100, 0, "<size=20>系统详情");
    std::snprintf(line, sizeof line, "实体:%d", int(objects->ObjectCount()));
    canvas->DrawText(10, 20, line);
    std::snprintf(line, sizeof line, "事件:%d", int(objects->ActionCount()));
    canvas->DrawText(10, 40, line);
    std::snprintf(line, sizeof line, "内存申请:%ld Byte", long(CLmBlockPool::GetAllocatedBytes()));
    canvas->DrawText(10, 60, line);
    std::snprintf(line, sizeof line, "内存使用:%ld Byte", long(CLmBlockPool::GetUsedBytes()));
    canvas->DrawText(10, 80, line);
    std::snprintf(line, sizeof line, "FPS:%.1f 帧", FrameRate(this));
    canvas->DrawText(10, 100, line);
    canvas->Update();
    FadeIn(this, box);
    FadeTo(box, 0.1, 1.0, 0, nullptr);
}

void CLmEngineObject::ShowSystemNote(int on)
{
    CLmObjectModule* objects = GetObjectModule();
    if (!objects)
        return;
    auto* note = dynamic_cast<CLmCanvas*>(FindObjectByName(kNoteName));
    // A missing note is created even when on is 0, and is then hidden below.
    if (!note) {
        note = CreateCanvas(100, 100, kLmNoColourKey);
        if (!note)
            return;
        note->SetTopLayer();
        note->SetPos(50, 50);
        note->SetName(kNoteName);
        note->SetTextColor(255, 1.0);
        note->SetFont(15, 400, "宋体");
        note->Update();
    }
    // Dropping the old refresher first keeps repeated calls from stacking several on one note. The
    // stop and the add message below are both posted and handled in order; posted the other way
    // round, the stop would take the new refresher with it.
    StopActionsOfObject(note->GetId());
    if (!on) {
        note->Hide();
        note->Update();
        return;
    }
    note->BringToFront();
    note->Show();
    note->Update();
    // The note's text is drawn only by RefreshNote, so without an action it is shown but not
    // refreshed. The action holds the note's id, not a pointer, and the message carries the
    // action's serial.
    if (LmAction* action = objects->NewAction()) {
        action->interval = kNoteInterval;
        action->targetId = note->GetId();
        action->callback = &RefreshNote;
        objects->PostModuleMessage(kLmObjectModuleId, kLmMsgAddAction, static_cast<intptr_t>(action->serial),
                                   0);
    }
}

// Accepts any canvas of that name, whereas showing and hiding the board ask for CLmSystemBoard
// because they need pendingHide.
CLmCanvas* CLmEngineObject::FindSystemBoard()
{
    return dynamic_cast<CLmCanvas*>(FindObjectByName(kBoardName));
}

uint64_t CLmEngineObject::ShowSystemBoard(const char* text, int seconds)
{
    auto* board = dynamic_cast<CLmSystemBoard*>(FindObjectByName(kBoardName));
    if (!board) {
        CLmObjectModule* objects = GetObjectModule();
        if (!objects)
            return 0;
        // Built by hand because CreateCanvas would give a plain CLmCanvas, without pendingHide.
        board = new CLmSystemBoard;
        board->Create(10, 10, kLmNoColourKey, &objects->GetTextRenderer());
        AddObject(board);
        if (!board->IsRegistered()) {
            delete board;
            return 0;
        }
        board->SetTopLayer();
        board->SetName(kBoardName);
        board->SetTextColor(0, 1.0);
        board->SetFont(15, 400, "宋体");
        board->EnableDrag(1);
    }
    // The previous showing's hide must not cut this one short.
    if (board->pendingHide)
        StopAction(board->pendingHide);
    board->pendingHide = 0;
    // Null text keeps the board's present size and content and merely shows it again.
    if (text) {
        LmTextStyle style;
        board->GetTextStyle(&style);
        // Estimates the width as half the font size per byte, capped at half the view. At size 15,
        // 20 bytes want 150, and the buffer becomes 170 wide with the margin of 10 on each side.
        // The product is 64-bit so that long texts cannot overflow it.
        const int64_t wanted = int64_t(std::strlen(text)) * style.size / 2;
        const int w = int(std::max<int64_t>(0, std::min<int64_t>(wanted, GetEngineViewWidth() / 2)));
        const int h = board->MeasureTextHeight(text, w);
        board->ResizeBuffer(w + 20, h + 20);
        board->Resize(w + 20, h + 20);
        board->SetBackColour(kDarkGreen);
        board->SetMargins(10, 10);
        board->Clear();
        board->DrawText(0, 10, text);
        board->DrawBorder(0, 2);
        board->DrawBorder(0xFFFFFF, 1);
    }
    board->BringToFront();
    FadeIn(this, board);
    const uint64_t fade = FadeTo(board, 0.1, 1.0, 0, nullptr);
    if (seconds < 1)
        return fade;
    LmEvent hide;
    MakeEvent(hide, board->GetId(), kLmEvHide, 0, 0);
    // The cap of 2147483 seconds keeps the milliseconds within range: 5 becomes 5000, and the
    // largest value 2147483000.
    board->pendingHide = DelayEvent(uint32_t(std::min(seconds, INT32_MAX / 1000)) * 1000u, &hide);
    return board->pendingHide;
}

void CLmEngineObject::HideSystemBoard()
{
    auto* board = dynamic_cast<CLmSystemBoard*>(FindObjectByName(kBoardName));
    if (!board)
        return;
    // Stops a fade still running on the board. The delayed hide was created without a target
    // object, so it is stopped separately by its handle.
    StopActionsOfObject(board->GetId());
    if (board->pendingHide)
        StopAction(board->pendingHide);
    board->pendingHide = 0;
    // Hidden at once, without a fade. The board itself stays alive for the next ShowSystemBoard.
    board->Hide();
    board->Update();
}

// ---- system event --------------------------------------------------------------------------------
void CLmEngineObject::SendSystemEvent(intptr_t p1, intptr_t p2)
{
    const int32_t target = GetIntProperty(kSystemEventTarget);
    const int32_t id = GetIntProperty(kSystemEventId);
    if (target == 0 || id == 0)
        return;
    LmEvent e;
    MakeEvent(e, target, id, p1, p2);
    SendEvent(&e);
}

// ---- shadow --------------------------------------------------------------------------------------
CLmCanvas* CLmEngineObject::CreateShadow(CLmObject* object)
{
    CLmPictureFrames* surface = object ? object->GetSurface() : nullptr;
    if (!surface)
        return nullptr;
    // The shadow is 2 larger each way, giving the blur a rim of one pixel on every side.
    const int w = std::max(surface->GetWidth(), 0), h = std::max(surface->GetHeight(), 0);
    CLmCanvas* shadow = CreateCanvas(w + 2, h + 2, kLmNoColourKey);
    if (!shadow)
        return nullptr;
    // Turns the left and top edges into a centre, moved by 2. For left 100 and w 40 the centre is
    // 122; the 42 wide shadow starts at 101, and the mask, one pixel in, at 102.
    shadow->SetPos(object->GetLeft() + w / 2 + 2, object->GetTop() + h / 2 + 2);
    shadow->SetDepth(object->GetDepth() - 0.0000001);
    if (object->IsShown())
        shadow->Show();
    object->AttachChild(shadow, kLmControlContentMask);

    uint32_t* out = shadow->GetPixels();
    const int W = w + 2, H = h + 2;
    // The loops below write out as exactly W by H pixels, so a buffer of another size must not
    // reach them.
    if (!out || shadow->GetPixelWidth() != W || shadow->GetPixelHeight() != H) {
        shadow->Update();
        return shadow;  // too large a picture: an empty shadow
    }
    // The mask: the picture's alpha one pixel in; colour bytes stay 0, so only alpha is blurred.
    std::vector<uint8_t> alpha(size_t(W) * size_t(H), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            alpha[size_t(y + 1) * W + size_t(x + 1)] = uint8_t(surface->GetPixelAlpha(x, y));
    // A summed-area table in 64 bits: (W + 1) x (H + 1), row and column 0 empty.
    std::vector<uint64_t> sum(size_t(W + 1) * size_t(H + 1), 0);
    // Each entry is the total of all mask cells above and to the left, its own included: the cell,
    // plus the sums above and to the left, minus the corner counted twice. For a 2 by 2 block of
    // ones the last entry is 1 + 2 + 2 - 1 = 4.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            sum[size_t(y + 1) * (W + 1) + size_t(x + 1)] =
                alpha[size_t(y) * W + size_t(x)] + sum[size_t(y) * (W + 1) + size_t(x + 1)] +
                sum[size_t(y + 1) * (W + 1) + size_t(x)] - sum[size_t(y) * (W + 1) + size_t(x)];
    // Replaces each pixel by the mean of its 3 by 3 neighbourhood, read from four table entries.
    // At the border the window is clipped and count shrinks with it, to 6 on an edge and 4 in a
    // corner. For an opaque picture of at least 2 by 2, pixel (0, 0) gets 255 / 4 = 63 and pixel
    // (1, 1) gets 4 * 255 / 9 = 113.
    for (int y = 0; y < H; ++y) {
        const int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, H - 1);
        for (int x = 0; x < W; ++x) {
            const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, W - 1);
            const uint64_t total =
                sum[size_t(y1 + 1) * (W + 1) + size_t(x1 + 1)] - sum[size_t(y0) * (W + 1) + size_t(x1 + 1)] -
                sum[size_t(y1 + 1) * (W + 1) + size_t(x0)] + sum[size_t(y0) * (W + 1) + size_t(x0)];
            const uint64_t count = uint64_t(y1 - y0 + 1) * uint64_t(x1 - x0 + 1);
            // A mean of bytes is at most 255, so it fits the top byte; the colour stays black.
            out[size_t(y) * W + size_t(x)] = uint32_t(total / count) << 24;
        }
    }
    // The pixels were written straight into the buffer, so the surface has to be told of the
    // change before the update.
    shadow->GetSurface()->MarkImageChanged();
    shadow->Update();
    return shadow;
}
