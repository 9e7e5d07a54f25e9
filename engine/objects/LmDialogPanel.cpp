/*
 * Cuts a skin picture into a three by three grid and paints it on a background canvas around a
 * client area. SetSkin finds the source rectangles, SetSize derives the destination rectangles
 * from their border widths, and Redraw sizes the canvases and paints from both sets. The
 * rectangles must therefore be set before Redraw runs, and changes of skin or size end in it once
 * the background exists. Caption and client are looked up by id at each use.
 */
#include "engine/objects/LmDialogPanel.h"

#include <cstdint>

#include "engine/core/LmPictureFrames.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"

namespace {

constexpr uint32_t kMagentaKey = 0xFF00FF;
constexpr double kAbove = 0.01;

// Callers compute in 64 bits, and the values are narrowed only here.
host::RECT Rect(int64_t l, int64_t t, int64_t r, int64_t b)
{
    host::RECT out;
    out.left = host::LONG(l);
    out.top = host::LONG(t);
    out.right = host::LONG(r);
    out.bottom = host::LONG(b);
    return out;
}

int Width(const host::RECT& r)
{
    return int(r.right - r.left);
}
int Height(const host::RECT& r)
{
    return int(r.bottom - r.top);
}
bool Empty(const host::RECT& r)
{
    return Width(r) <= 0 || Height(r) <= 0;
}

// The skin's alpha, read only inside its frame.
class SkinScan {
public:
    // x3_ and y3_ lie one past the last column and row. The origin is widened before the size is
    // added, so the sum cannot overflow.
    explicit SkinScan(const LmFrameInfo& skin)
        : x0_(skin.originX),
          y0_(skin.originY),
          x3_(int64_t(skin.originX) + skin.width),
          y3_(int64_t(skin.originY) + skin.height)
    {
        frames_.SetFrameInfo(skin);
    }
    bool Solid(int64_t x, int64_t y) const
    {
        // Pixels outside the frame count as transparent, which keeps neighbouring frames of the
        // same image out of the scan.
        if (x < x0_ || y < y0_ || x >= x3_ || y >= y3_)
            return false;
        return frames_.GetPixelAlpha(int32_t(x), int32_t(y)) != 0;
    }
    int64_t x0_, y0_, x3_, y3_;

private:
    CLmPictureFrames frames_;
};

}  // namespace

CLmCanvas* CLmDialogPanel::FindCanvas(int32_t id)
{
    return id ? dynamic_cast<CLmCanvas*>(FindObjectById(id)) : nullptr;
}

CLmCanvas* CLmDialogPanel::GetBackgroundCanvas()
{
    CLmObject* content = GetContent();
    return content == this ? nullptr : dynamic_cast<CLmCanvas*>(content);
}

CLmCanvas* CLmDialogPanel::GetCaptionCanvas()
{
    return FindCanvas(captionId_);
}

void CLmDialogPanel::Create(const LmFrameInfo* skin, const LmFrameInfo* clientFrames, int clientWidth,
                            int clientHeight)
{
    clientFrames_ = clientFrames ? *clientFrames : LmFrameInfo{};
    Build(skin, clientWidth, clientHeight);
}

void CLmDialogPanel::CreatePlain(const LmFrameInfo* skin, uint32_t colour, int clientWidth, int clientHeight)
{
    clientColour_ = colour;
    Build(skin, clientWidth, clientHeight);
}

void CLmDialogPanel::Build(const LmFrameInfo* skin, int clientWidth, int clientHeight)
{
    // On a first build there is no background yet, so SetSkin skips its resize and SetSize only
    // fills the destination rectangles. The Redraw further down does the first painting.
    SetSkin(skin);
    SetSize(clientWidth, clientHeight);
    // The 100 by 100 size is provisional: Redraw resizes the background to the whole panel.
    CLmCanvas* background = CreateCanvas(100, 100, kMagentaKey);
    CLmCanvas* caption = CreateCanvas(0, 0, kMagentaKey);
    if (!background) {
        // A caption without a background would belong to no panel, so it is deleted at once.
        if (caption)
            DeleteObject(caption, 0);
        return;
    }
    background->SetTopLayer();
    SetContent(background, kLmControlContentMask);
    if (caption) {
        caption->SetTopLayer();
        captionId_ = caption->GetId();
    }
    Redraw();
    if (caption) {
        caption->SetDepth(background->GetDepth() + kAbove);
        background->AttachChild(caption, kLmControlContentMask);
    }
}

void CLmDialogPanel::SetCaption(const char* text)
{
    caption_ = text ? text : "";
    DrawCaption();
}

// Scans the middle column and one row through the hole for the four cuts. A 30 by 30 skin at
// origin 0 with a solid border of 5 gives x1 = y1 = 5 and x2 = y2 = 25, so the centre is (5, 5,
// 25, 25).
void CLmDialogPanel::SetSkin(const LmFrameInfo* skin)
{
    skin_ = skin ? *skin : LmFrameInfo{};
    const SkinScan scan(skin_);
    const int64_t x0 = scan.x0_, y0 = scan.y0_, x3 = scan.x3_, y3 = scan.y3_;
    const int64_t c = x0 + skin_.width / 2;

    // r and s step over transparent rows at the top and bottom, so an outer margin is not taken
    // for the hole.
    int64_t r = y0;
    while (r < y3 && !scan.Solid(c, r))
        ++r;
    int64_t s = y3;
    while (s > r && !scan.Solid(c, s - 1))
        --s;
    int64_t hole = r;
    while (hole < s && scan.Solid(c, hole))
        ++hole;
    // No clear row between the edges: the scan starts from half the height. A fully solid skin
    // then gets an empty centre and four corner patches, a fully transparent one is all centre.
    if (hole >= s)
        hole = y0 + skin_.height / 2;

    int64_t x1 = c;
    while (x1 - 1 >= x0 && !scan.Solid(x1 - 1, hole))
        --x1;
    int64_t x2 = c;
    while (x2 < x3 && !scan.Solid(x2, hole))
        ++x2;
    // The cuts above and below are searched outwards from the hole's first row, along the same
    // middle column.
    int64_t y1 = hole;
    while (y1 - 1 >= y0 && !scan.Solid(c, y1 - 1))
        --y1;
    int64_t y2 = hole;
    while (y2 < y3 && !scan.Solid(c, y2))
        ++y2;

    source_[0] = Rect(x0, y0, x3, y3);
    source_[1] = Rect(x0, y0, x1, y1);
    source_[2] = Rect(x1, y0, x2, y1);
    source_[3] = Rect(x2, y0, x3, y1);
    source_[4] = Rect(x0, y1, x1, y2);
    source_[5] = Rect(x1, y1, x2, y2);
    source_[6] = Rect(x2, y1, x3, y2);
    source_[7] = Rect(x0, y2, x1, y3);
    source_[8] = Rect(x1, y2, x2, y3);
    source_[9] = Rect(x2, y2, x3, y3);

    // The new borders are taken off the present outer size: a background 200 wide with borders of
    // 5 and 5 gets a client width of 190.
    if (CLmCanvas* background = GetBackgroundCanvas()) {
        const int borderX = int(x1 - x0) + int(x3 - x2);
        const int borderY = int(y1 - y0) + int(y3 - y2);
        SetSize(int(background->GetWidth()) - borderX, int(background->GetHeight()) - borderY);
    }
}

void CLmDialogPanel::SetSize(int clientWidth, int clientHeight)
{
    // Borders wider than the outer size leave no client area, never a negative one.
    const int64_t cw = clientWidth < 0 ? 0 : clientWidth;
    const int64_t ch = clientHeight < 0 ? 0 : clientHeight;
    // Border sizes come from the corner patches, so SetSkin must have run. Borders of 5 around a
    // 100 by 50 client give a 110 by 60 panel with its centre at (5, 5, 105, 55).
    const int64_t lw = source_[1].right - source_[1].left;
    const int64_t rw = source_[3].right - source_[3].left;
    const int64_t th = source_[1].bottom - source_[1].top;
    const int64_t bh = source_[7].bottom - source_[7].top;
    const int64_t w = lw + cw + rw;
    const int64_t h = th + ch + bh;
    destination_[0] = Rect(0, 0, w, h);
    destination_[1] = Rect(0, 0, lw, th);
    destination_[2] = Rect(lw, 0, lw + cw, th);
    destination_[3] = Rect(lw + cw, 0, w, th);
    destination_[4] = Rect(0, th, lw, th + ch);
    destination_[5] = Rect(lw, th, lw + cw, th + ch);
    destination_[6] = Rect(lw + cw, th, w, th + ch);
    destination_[7] = Rect(0, th + ch, lw, h);
    destination_[8] = Rect(lw, th + ch, lw + cw, h);
    destination_[9] = Rect(lw + cw, th + ch, w, h);
    Redraw();
}

void CLmDialogPanel::PlaceOnBackground(CLmCanvas* canvas, const host::RECT& rect, bool resizeBuffer)
{
    CLmCanvas* background = GetBackgroundCanvas();
    if (!canvas || !background)
        return;
    const int w = Width(rect), h = Height(rect);
    if (resizeBuffer) {
        canvas->Resize(w, h);
        canvas->ResizeBuffer(w, h);
    }
    // SetPos takes the middle of the canvas, hence the half sizes: the rectangle (5, 5, 105, 55)
    // on a background at (0, 0) gives (55, 30).
    canvas->SetPos(background->GetLeft() + rect.left + w * 0.5, background->GetTop() + rect.top + h * 0.5);
}

void CLmDialogPanel::Redraw()
{
    CLmCanvas* background = GetBackgroundCanvas();
    CLmCanvas* caption = GetCaptionCanvas();
    // Before both canvases exist nothing is painted, but the rectangles stay set for the next
    // call.
    if (!background || !caption)
        return;
    const host::RECT& whole = destination_[0];
    // The background is sized first, because the client and caption are then placed from its left
    // and top.
    background->Resize(Width(whole), Height(whole));
    background->ResizeBuffer(Width(whole), Height(whole));
    caption->Resize(Width(destination_[2]), Height(destination_[2]));
    caption->ResizeBuffer(Width(destination_[2]), Height(destination_[2]));
    if (CLmCanvas* client = FindCanvas(clientId_))
        PlaceOnBackground(client, destination_[5], true);
    DrawCaption();
    // The caption's buffer was already sized before DrawCaption drew into it, so it is only moved
    // here.
    PlaceOnBackground(caption, destination_[2], false);

    background->Clear();
    for (int i = 1; i <= 9; ++i) {
        // An empty patch would read as "the whole canvas" to DrawFrame: it is skipped.
        if (i == 5 || Empty(source_[i]) || Empty(destination_[i]))
            continue;
        // The copy keeps the skin's image, and only origin and size are narrowed to the patch.
        // Source rectangles are already in image coordinates, so they go in unchanged.
        LmFrameInfo patch = skin_;
        patch.originX = source_[i].left;
        patch.originY = source_[i].top;
        patch.width = Width(source_[i]);
        patch.height = Height(source_[i]);
        background->DrawFrame(&patch, destination_[i].left, destination_[i].top, Width(destination_[i]),
                              Height(destination_[i]), 0.0, 1.0);
    }
    const host::RECT& centre = destination_[5];
    if (!Empty(centre)) {
        // A client picture takes precedence over the colour.
        if (clientFrames_.image) {
            background->DrawFrame(&clientFrames_, centre.left, centre.top, Width(centre), Height(centre), 0.0,
                                  1.0);
        } else {
            const uint32_t kept = background->GetTextColor();
            background->SetTextColor(clientColour_, 1.0);
            // The rectangle's right and bottom are exclusive while the last column and row are
            // passed here: a right of 105 becomes 104.
            background->DrawRect(centre.left, centre.top, centre.right - 1, centre.bottom - 1, 1, 0);
            background->SetTextColor(kept, 1.0);
        }
    }
    background->Update();
}

void CLmDialogPanel::DrawCaption()
{
    CLmCanvas* caption = GetCaptionCanvas();
    if (!caption)
        return;
    caption->Clear();
    caption->SetFont(14, 400, "宋体");
    caption->DrawText(7, 5, caption_.c_str());
    caption->Update();
}

void CLmDialogPanel::SetClientObject(CLmCanvas* canvas)
{
    CLmCanvas* previous = FindCanvas(clientId_);
    // Setting the present client again must stop here, or the canvas would be deleted and then
    // used as its own successor.
    if (canvas == previous && canvas)
        return;
    if (previous)
        DeleteObject(previous, 1);
    clientId_ = 0;
    CLmCanvas* background = GetBackgroundCanvas();
    if (!canvas)
        return;
    // The id is stored before the Redraw below, which finds the client by it and fits it to the
    // centre.
    clientId_ = canvas->GetId();
    if (background)
        canvas->SetDepth(background->GetDepth() + kAbove);
    // The client joins a panel that may already be visible, so it is shown to match.
    if (IsShown())
        canvas->Show();
    canvas->Update();
    if (background)
        background->AttachChild(canvas, kLmControlContentMask);
    Redraw();
}

void CLmDialogPanel::GetClientRect(host::RECT* out) const
{
    if (out)
        *out = destination_[5];
}

CLmCanvas* CLmDialogPanel::GetClientCanvas()
{
    if (CLmCanvas* client = FindCanvas(clientId_))
        return client;
    CLmCanvas* background = GetBackgroundCanvas();
    const host::RECT& centre = destination_[5];
    // The canvas is created at the centre's size, so it needs placing but no resize and no full
    // Redraw.
    CLmCanvas* client = CreateCanvas(Width(centre), Height(centre), kMagentaKey);
    if (!client)
        return nullptr;
    clientId_ = client->GetId();
    client->SetTopLayer();
    PlaceOnBackground(client, centre, false);
    if (background)
        client->SetDepth(background->GetDepth() + kAbove);
    if (IsShown())
        client->Show();
    client->Update();
    if (background)
        background->AttachChild(client, kLmControlContentMask);
    return client;
}
