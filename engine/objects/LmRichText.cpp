/*
 * Keeps text and embedded objects as one linked list of glyph nodes, gives each node a place in
 * document coordinates and draws the part in view onto a canvas. New nodes gather in a batch;
 * CommitBatch links it at the end or before the caret, LayoutNodes places it, and Redraw paints
 * from the scroll position. Deleting cuts the list, frees a range and lays the rest out again.
 * These steps share the layout cursor, the open line and the line and node counts, which must
 * change together with the list. After Clear no earlier node pointer may be used.
 */
#include "engine/objects/LmRichText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/LmIds.h"
#include "engine/core/LmLog.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LmLinkLabel.h"
#include "engine/objects/LmScrollBar.h"
#include "engine/objects/LmSprite.h"
#include "engine/objects/LmTextRenderer.h"
#include "host/Process.h"

namespace {

constexpr uint32_t kFrameMask = 0x1BC0EB;
constexpr uint32_t kTextMask = 0x1980A3;
constexpr uint32_t kSelectionMask = 0x19C0A2;
constexpr uint32_t kSelectionColour = 0x7CA781;
// Both the back colour and the transparent colour of the text canvas, so the frame shows wherever
// no glyph is drawn.
constexpr uint32_t kTextKey = 0xFF00FF;
constexpr int kRedrawDelayMs = 5;
constexpr int kPoolItemsPerChunk = 1024;

// Node sizes are 16 bits wide: -3 becomes 0 and 70000 becomes 65535, where a plain cast would wrap
// it to 4464.
uint16_t ClampSize(int64_t v)
{
    return uint16_t(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

}  // namespace

// ---- construction ------------------------------------------------------------------------------
CLmRichText::CLmRichText() : pool_(uint32_t(sizeof(LmGlyphNode)), kPoolItemsPerChunk) {}

CLmRichText::~CLmRichText() = default;  // the pool frees every node; the module owns the objects

// Gives 0 when the frame canvas cannot be made. A missing text canvas does not stop the creation,
// which is why the other methods test textCanvas_ before they use it.
int CLmRichText::Create(int width, int height, uint32_t style, int32_t tag)
{
    width_ = width;
    height_ = height;
    CLmObject::Resize(width, height);
    // Where the view stands now: once it has content, its position is the content's.
    const double x = GetX(), y = GetY();
    frameCanvas_ = CreateCanvas(width, height, 0xFFFFFF);
    if (!frameCanvas_)
        return 0;
    frameCanvas_->SetPos(x, y);
    SetContent(frameCanvas_, kFrameMask);
    textCanvas_ = CreateCanvas(width, height, kTextKey);
    if (textCanvas_) {
        textCanvas_->SetDepth(frameCanvas_->GetDepth() + 0.01);
        frameCanvas_->AttachChild(textCanvas_, kTextMask);
        textCanvas_->SetTransparentColour(kTextKey);
        textCanvas_->SetBackColour(kTextKey);
        textCanvas_->Enable(1);  // the pointer events of the view land on it
    }
    tag_ = tag;
    // The canvases have to exist by now: SetStyle hangs the selection canvas and the scroll bar on
    // them, and SetSelectable binds the pointer events of the text canvas.
    SetStyle(style);
    SetViewSize(width, height);
    AddFace("宋体");
    AddFace("黑体");
    AddFace("幼圆");
    const int32_t size = GetIntProperty(5);
    SetFontSize(size > 0 ? size : 14);
    return Clear();
}

// May be called again: the triggers are unbound before they are bound, and the selection canvas
// and the scroll bar are made only when not there yet.
void CLmRichText::SetStyle(uint32_t style)
{
    style_ = style;
    SetInputTarget(1);
    for (int32_t trigger : {kLmEvMouseMove, kLmEvLostFocus, kLmEvWheelAway, kLmEvWheelTowards, kLmEvKeyUp}) {
        UnbindEvent(trigger);
        BindEventToSelf(trigger);
    }
    if (style & kLmRichSelectable) {
        SetSelectable(1);
        if (!selCanvas_ && textCanvas_) {
            selCanvas_ = CreateCanvas(10, 10, kTextKey);
            if (selCanvas_) {
                selCanvas_->SetTextColor(kSelectionColour, 1.0);
                selCanvas_->SetBackColour(kTextKey);
                // The highlight lies over the text: the pointer passes through to it.
                selCanvas_->AddFlags(0x800 | LM_OBJ_MOUSE_TRANSPARENT);
                selCanvas_->SetDepth(textCanvas_->GetDepth() + 0.01);
                textCanvas_->AttachChild(selCanvas_, kSelectionMask);
                selCanvas_->Hide();
            }
        }
        if (style & kLmRichEdit)
            CreateCaret();
    }
    if (style & kLmRichScrollBars) {
        CreateScrollBar();
        UpdateScrollBars();
    } else {
        DeleteScrollBars();
    }
    if (style & kLmRichHook)
        StyleHook();
}

// Pointer events land on the text canvas, so they are bound there and forwarded to this view under
// the same ids. The key event is bound on the view itself.
void CLmRichText::SetSelectable(int flag)
{
    const int32_t triggers[] = {kLmEvLeftDown, kLmEvLeftUp, kLmEvLeftDrag, kLmEvDoubleClick};
    if (textCanvas_) {
        for (int32_t t : triggers) {
            textCanvas_->UnbindEvent(t);
            if (flag)
                textCanvas_->BindEvent(t, GetId(), t, 0, 0);
        }
    }
    UnbindEvent(kLmEvKeyDown);
    if (flag) {
        BindEventToSelf(kLmEvKeyDown);
        style_ |= kLmRichSelectable;
    } else {
        style_ &= ~kLmRichSelectable;
    }
}

// ---- scroll bars ---------------------------------------------------------------------------------
CLmScrollBar* CLmRichText::Bar(bool horizontal)
{
    // Only the id is kept, so a bar that has been deleted elsewhere gives null here instead of a
    // stale pointer.
    const int32_t id = horizontal ? hBar_ : vBar_;
    return id ? dynamic_cast<CLmScrollBar*>(FindObjectById(id)) : nullptr;
}

int CLmRichText::BarThickness(bool horizontal)
{
    // The picture of the track names the bar's thickness; without it the bar takes no room.
    LmFrameInfo info{};
    const char* name = GetStringProperty(horizontal ? 27 : 22);
    if (!name || !*name)
        return 0;
    GetResFrame(&info, name, 0);
    if (!info.image)
        return 0;
    return std::max(0, horizontal ? info.height : info.width);
}

// Makes the one bar that suits the style, horizontal or vertical, and keeps a bar that is already
// there.
void CLmRichText::CreateScrollBar()
{
    const bool horizontal = (style_ & kLmRichHorizontal) != 0;
    if (Bar(horizontal) || !frameCanvas_)
        return;
    // The bar object is at least 1 thick, but the stored size stays as measured: with no track
    // picture it is 0 and the layout gives up no room.
    const int thickness = BarThickness(horizontal);
    auto* bar = new CLmScrollBar;
    AddObject(bar);
    // A bar that was not registered has no id to be found or deleted by, so it is deleted here.
    if (!bar->IsRegistered()) {
        delete bar;
        return;
    }
    if (horizontal)
        bar->Create(GetId(), 100, std::max(1, thickness), CLmScrollBar::kHorizontal, 0);
    else
        bar->Create(GetId(), std::max(1, thickness), 100, CLmScrollBar::kVertical, 0);
    frameCanvas_->AttachChild(bar, 0x190A3);
    // Properties 27 to 31 name the pictures of the horizontal bar and 22 to 26 those of the
    // vertical one, in the order track, thumb, pattern, first arrow, second arrow. A part without
    // a picture is left unset.
    const int first = horizontal ? 27 : 22;
    LmFrameInfo skins[5] = {};
    for (int i = 0; i < 5; ++i) {
        const char* name = GetStringProperty(first + i);
        if (name && *name)
            GetResFrame(&skins[i], name, 0);
    }
    if (skins[0].image)
        bar->SetTrackFrames(skins[0]);
    if (skins[1].image)
        bar->SetThumbFrames(skins[1]);
    if (skins[2].image)
        bar->SetPatternFrames(skins[2]);
    if (horizontal) {
        if (skins[3].image)
            bar->CreateLeftArrow(skins[3]);
        if (skins[4].image)
            bar->CreateRightArrow(skins[4]);
    } else {
        if (skins[3].image)
            bar->CreateUpArrow(skins[3]);
        if (skins[4].image)
            bar->CreateDownArrow(skins[4]);
    }
    // Starts hidden; UpdateScrollBars shows it once the content outgrows the view.
    bar->Hide();
    (horizontal ? hBar_ : vBar_) = bar->GetId();
    (horizontal ? hBarSize_ : vBarSize_) = thickness;
    (horizontal ? hShown_ : vShown_) = 0;
}

void CLmRichText::DeleteScrollBars()
{
    for (bool horizontal : {false, true}) {
        if (CLmScrollBar* bar = Bar(horizontal))
            DeleteObject(bar, 0);
        (horizontal ? hBar_ : vBar_) = 0;
        (horizontal ? hShown_ : vShown_) = 0;
    }
}

// Showing or hiding a bar changes the room for the text, so SetViewSize lays it out again. That
// ends in Redraw, which calls back here; inBarUpdate_ stops the circle.
void CLmRichText::UpdateScrollBars()
{
    if (!(style_ & kLmRichScrollBars) || inBarUpdate_)
        return;
    inBarUpdate_ = true;
    const double step = fontSize_;
    if (CLmScrollBar* bar = Bar(false)) {
        // The bar counts from 0 while scrollY_ counts from documentTop_, which grows as old lines
        // are dropped: top 200 and scroll 260 give 60. OnEvent adds the top again when the bar
        // reports a position.
        const double position = scrollY_ - documentTop_;
        if (contentHeight_ <= viewHeight_) {
            if (vShown_) {
                vShown_ = 0;
                // The flag changes before SetViewSize, which reads it to decide whether the bar
                // takes room.
                bar->Hide();
                SetViewSize(width_, height_);
            }
            // Looked up again because the layout just run notifies other objects and redraws.
            // Content and page are given the same length here, so the bar stands for a document
            // that is wholly in view.
            if ((bar = Bar(false)))
                bar->SetScrollInfo(position, contentHeight_, contentHeight_, step);
        } else {
            if (!vShown_) {
                vShown_ = 1;
                bar->SetDepth(frameCanvas_ ? frameCanvas_->GetDepth() + 0.2 : GetDepth());
                bar->Show();
                SetViewSize(width_, height_);
            }
            if ((bar = Bar(false)))
                bar->SetScrollInfo(position, viewHeight_, contentHeight_, step);
        }
    }
    if (CLmScrollBar* bar = Bar(true)) {
        const double position = scrollX_;
        if (contentWidth_ <= int(viewWidth_)) {
            if (hShown_) {
                hShown_ = 0;
                bar->Hide();
                SetViewSize(width_, height_);
            }
            if ((bar = Bar(true)))
                bar->SetScrollInfo(position, contentWidth_, contentWidth_, step);
        } else {
            if (!hShown_) {
                hShown_ = 1;
                bar->SetDepth(frameCanvas_ ? frameCanvas_->GetDepth() + 0.2 : GetDepth());
                bar->Show();
                SetViewSize(width_, height_);
            }
            if ((bar = Bar(true)))
                bar->SetScrollInfo(position, viewWidth_, contentWidth_, step);
        }
    }
    inBarUpdate_ = false;
}

// Nodes already made keep their colour; the new one goes to the nodes made from now on and to the
// caret.
void CLmRichText::SetTextColor(uint32_t colour)
{
    colour_ = colour;
    SetCaretColor(colour);
}

void CLmRichText::SetCaretColor(uint32_t colour)
{
    if (!caretCanvas_)
        return;
    caretCanvas_->SetTextColor(colour, 1.0);
    FillCaret();
}

void CLmRichText::SetLineSpacing(int n)
{
    lineSpacing_ = n;
    // Stored as a negative factor, which LineAdvance and LineGap read as a fixed number of pixels.
    // The sign of n makes no difference.
    lineFactor_ = -std::abs(double(n));
}

void CLmRichText::SetMaxLines(int n)
{
    lineLimit_ = n < 1 ? 1 : n;
    TrimLines();
}

void CLmRichText::EnableLinkObjects(int flag)
{
    style_ = flag ? (style_ | kLmRichLinks) : (style_ & ~kLmRichLinks);
}

void CLmRichText::SetTextOrigin(int x, int y)
{
    textOffsetX_ = x;
    textOffsetY_ = y;
    SetViewSize(width_, height_);
}

void CLmRichText::AddFace(const char* name)
{
    if (faceCount_ >= kFaceCount || !name)
        return;
    std::strncpy(faces_[faceCount_], name, kFaceBytes - 1);
    // strncpy writes no terminator when the name fills the field.
    faces_[faceCount_][kFaceBytes - 1] = 0;
    ++faceCount_;
}

const char* CLmRichText::FindFace(const char* name)
{
    if (!name)
        return nullptr;
    for (int i = 0; i < faceCount_; ++i)
        if (std::strcmp(faces_[i], name) == 0)
            return faces_[i];
    if (faceCount_ >= kFaceCount)
        return nullptr;
    std::strncpy(faces_[faceCount_], name, kFaceBytes - 1);
    faces_[faceCount_][kFaceBytes - 1] = 0;
    return faces_[faceCount_];
}

void CLmRichText::SetFaceName(const char* name)
{
    std::memset(face_, 0, sizeof face_);
    if (!name)
        return;
    // Cut on a whole character so that a face name never ends in half a GBK character.
    size_t n = 0;
    const size_t len = std::strlen(name);
    while (n < len) {
        const size_t step = (uint8_t(name[n]) >= 0x81 && uint8_t(name[n]) <= 0xFE && n + 1 < len) ? 2 : 1;
        // If 5 bytes fit, a name of three double-byte characters keeps two, 4 bytes, and the
        // zeroed rest of the field ends it.
        if (n + step > size_t(kFaceBytes - 1))
            break;
        n += step;
    }
    std::memcpy(face_, name, n);
}

// ---- frame -------------------------------------------------------------------------------------
void CLmRichText::SetFrameSize(int w, int h)
{
    if (frameCanvas_ && w > 0 && h > 0) {
        frameCanvas_->ResizeBuffer(w, h);
        frameCanvas_->CLmObject::Resize(w, h);
    }
    RedrawFrame();
}

// Colour and image exclude each other: each setter turns the other's flag off, so RedrawFrame has
// one case to draw.
void CLmRichText::SetFrameColor(uint32_t colour)
{
    style_ = (style_ | kLmRichFrameColour) & ~kLmRichFrameImage;
    frameColour_ = colour;
    RedrawFrame();
}

void CLmRichText::SetFrameImage(const char* name)
{
    style_ = (style_ | kLmRichFrameImage) & ~kLmRichFrameColour;
    frameColour_ = 0xFF00FF;
    frameImage_ = name ? name : "";
    RedrawFrame();
}

// The rectangle is drawn first so that the image, when there is one, lies on it. Both corners
// belong to it, so a canvas 200 wide is covered from 0 to 199.
void CLmRichText::RedrawFrame()
{
    if (!frameCanvas_)
        return;
    frameCanvas_->SetTextColor(frameColour_, 1.0);
    frameCanvas_->DrawRect(0, 0, frameCanvas_->GetPixelWidth() - 1, frameCanvas_->GetPixelHeight() - 1, 1, 0);
    if ((style_ & kLmRichFrameImage) && !frameImage_.empty()) {
        LmFrameInfo info{};
        GetResFrame(&info, frameImage_.c_str(), 0);
        DrawFrameImage(&info, 0, 0, 0, 0);
    }
    frameCanvas_->Update();
}

void CLmRichText::DrawFrameImage(const LmFrameInfo* info, int x, int y, int w, int h)
{
    if (frameCanvas_ && info)
        frameCanvas_->DrawFrame(info, x, y, w, h, 0.0, 1.0);
}

// ---- geometry ----------------------------------------------------------------------------------
void CLmRichText::SetPos(double x, double y)
{
    // The clip rectangle is worked out from the position of the text canvas, so it must be set
    // again after each move.
    CLmWidget::SetPos(x, y);
    UpdateView();
}

void CLmRichText::MoveBy(double dx, double dy)
{
    CLmWidget::MoveBy(dx, dy);
    UpdateView();
}

// The text area follows the scaled size: the view is laid out again for it.
void CLmRichText::ScaleBy(double sx, double sy)
{
    CLmWidget::ScaleBy(sx, sy);
    const int w = int(width_ * sx), h = int(height_ * sy);
    if (w >= 1 && h >= 1) {
        width_ = w;
        height_ = h;
        SetViewSize(w, h);
    }
}

void CLmRichText::EnableDrag(int)
{
    if (frameCanvas_) {
        frameCanvas_->UnbindEvent(kLmEvLeftDrag);
        frameCanvas_->BindEvent(kLmEvLeftDrag, GetId(), kLmEvDragStep, 0, 0);
    }
}

double CLmRichText::GetObjectDepth()
{
    return textCanvas_ ? textCanvas_->GetDepth() + 0.01 : GetDepth() + 0.02;
}

// Positions are centres, so half the view goes to each side, rounded up for an odd size: centre
// 100 and width 51 give 74 to 126.
host::RECT CLmRichText::GetTextRect()
{
    host::RECT r{};
    if (!textCanvas_)
        return r;
    const int cx = int(textCanvas_->GetX()), cy = int(textCanvas_->GetY());
    const int hw = int((viewWidth_ + 1) / 2), hh = int((viewHeight_ + 1) / 2);
    r.left = cx - hw;
    r.top = cy - hh;
    r.right = cx + hw;
    r.bottom = cy + hh;
    return r;
}

// Attached objects get the same clip as the text, so that a picture half scrolled out does not
// stick out of the view.
void CLmRichText::UpdateView()
{
    if (!textCanvas_)
        return;
    const host::RECT r = GetTextRect();
    textCanvas_->SetClipRect(r.left, r.top, r.right, r.bottom);
    for (int32_t id : attached_)
        if (CLmObject* o = FindObjectById(id))
            o->SetClipRect(r.left, r.top, r.right, r.bottom);
}

// Fits everything to a new size: room for a shown bar, the buffers, the embedded objects, then the
// place of each node. It ends with a full redraw. Nothing happens for a size under 1. Since it
// draws and updates the scroll bars, callers that can be reached from there need a guard of their
// own.
void CLmRichText::SetViewSize(int width, int height)
{
    if (!textCanvas_ || width < 1 || height < 1)
        return;
    // The size given stays: the bar toggles and the text origin lay out from it again.
    width_ = width;
    height_ = height;
    // A bar takes room only while it is marked as shown.
    CLmScrollBar* vBar = (style_ & kLmRichScrollBars) && vShown_ ? Bar(false) : nullptr;
    CLmScrollBar* hBar = (style_ & kLmRichScrollBars) && hShown_ ? Bar(true) : nullptr;
    // With width 200, a bar of 16 and no text offset, the view is 184 wide and its centre moves 8
    // to the left. The bar's centre is then 92 right of the whole view's centre, so its outer edge
    // meets the edge at 100.
    if (vBar && width - vBarSize_ >= 1) {
        viewWidth_ = uint32_t(width - vBarSize_);
        viewHeight_ = uint32_t(height);
        textCanvas_->SetPos(GetX() + textOffsetX_ - vBarSize_ / 2.0, GetY() + textOffsetY_);
        vBar->SetPos(textCanvas_->GetX() + viewWidth_ / 2.0 + vBarSize_ / 2.0, textCanvas_->GetY());
        vBar->Resize(vBarSize_, height);
        vBar->Update();
    } else if (hBar && height - hBarSize_ >= 1) {
        viewWidth_ = uint32_t(width);
        viewHeight_ = uint32_t(height - hBarSize_);
        textCanvas_->SetPos(GetX(), GetY() - hBarSize_ / 2.0);
        hBar->SetPos(textCanvas_->GetX(), textCanvas_->GetY() + viewHeight_ / 2.0 + hBarSize_ / 2.0);
        hBar->Resize(width, hBarSize_);
        hBar->Update();
    } else {
        viewWidth_ = uint32_t(width);
        viewHeight_ = uint32_t(height);
        textCanvas_->SetPos(GetX() + textOffsetX_, GetY() + textOffsetY_);
    }
    width = int(viewWidth_);
    height = int(viewHeight_);
    textCanvas_->ResizeBuffer(width, height);
    // The qualified call runs CLmObject's own Resize and no override; the pixel buffer has been
    // resized by the call before it.
    textCanvas_->CLmObject::Resize(width, height);
    textCanvas_->Clear();
    if (selCanvas_) {
        selCanvas_->ResizeBuffer(width, height);
        selCanvas_->CLmObject::Resize(width, height);
        selCanvas_->SetPos(textCanvas_->GetX(), textCanvas_->GetY());
        selCanvas_->Clear();
    }
    // Must come before the layout: it brings the sizes in the object nodes up to date, and the
    // layout reads them.
    NotifyEmbeddedObjects();
    UpdateView();
    cacheWidth_ = width;
    cacheHeight_ = height;
    cache_.assign(size_t(width) * size_t(height) * 4, 0);
    // An extent of -1 matches no node, so DrawGlyph copies nothing from the emptied cache.
    cacheExtent_ = {-1, -1};
    if (head_) {
        // Wrapping at another width changes the y of the nodes, so the top of the view is
        // remembered by its node and turned back into a position after the layout.
        LmGlyphNode* keep = FindNodeAt(scrollY_);
        lineCount_ = 0;
        contentWidth_ = 0;
        openLineHeight_ = 0;
        // The whole list is laid out anew, so there is no open line left from before. It starts at
        // documentTop_ and not at 0, as dropped lines have moved the top.
        openLineFirst_ = head_;
        cursor_ = LayoutNodes(0, documentTop_, head_, nodeCount_);
        scrollY_ = keep ? keep->y : documentTop_;
        contentHeight_ = uint32_t(std::max(0, tail_->y + tail_->height - documentTop_));
        // A view that wraps reports its own width as the content's, so no sideways scrolling is
        // called for.
        if (style_ & kLmRichHorizontal)
            contentWidth_ = std::max(contentWidth_, tail_->x + tail_->width);
        else
            contentWidth_ = int(viewWidth_);
        TrimLines();
        ScrollAfterAppend();
    } else {
        contentWidth_ = 0;
        contentHeight_ = 0;
        scrollY_ = documentTop_;
    }
    UpdateView();
    Redraw(0);
}

// The event is handed to the object directly and not queued, so the size read right after it is
// already the object's answer to the new room.
void CLmRichText::NotifyEmbeddedObjects()
{
    for (LmGlyphNode* n = head_; n; n = n->next) {
        if (!(n->flags & kLmNodeObject))
            continue;
        CLmObject* o = FindObjectById(CodeId(n));
        if (!o)
            continue;
        LmEvent e{};
        e.targetId = CodeId(n);
        e.eventId = kLmEvContainerSize;
        e.p1 = intptr_t(viewWidth_);
        e.p2 = intptr_t(viewHeight_);
        o->OnEvent(&e);
        n->width = ClampSize(int64_t(o->GetWidth()));
        n->height = ClampSize(int64_t(o->GetHeight()));
    }
}

// ---- nodes and batches ---------------------------------------------------------------------------
int32_t CLmRichText::CodeId(const LmGlyphNode* node)
{
    int32_t id = 0;
    // The id lies in a byte array, which promises no alignment for a 32-bit read, so it is copied
    // out.
    std::memcpy(&id, node->code, sizeof id);
    return id;
}

LmGlyphNode* CLmRichText::NewNode()
{
    // Freed nodes are taken again first: a chat view at its line limit frees a line for every
    // line it adds, and this keeps that at one step each way.
    LmGlyphNode* node = freeNodes_;
    if (node)
        freeNodes_ = node->next;
    else
        node = static_cast<LmGlyphNode*>(pool_.Alloc(sizeof(LmGlyphNode)));
    // Cleared for both sources, since a node taken back from the free list still has its old text,
    // colour and link.
    if (node)
        std::memset(node, 0, sizeof *node);
    return node;
}

// Adds to the batch, which is no part of the document until CommitBatch. Null is accepted, so the
// result of a failed EmbedObject can be passed straight in.
void CLmRichText::AppendNode(LmGlyphNode* node)
{
    if (!node)
        return;
    node->next = nullptr;
    if (!batchHead_)
        batchHead_ = node;
    else
        batchTail_->next = node;
    batchTail_ = node;
    ++batchCount_;
}

// Returns the number of bytes used, 1 or 2, even when no node could be had, so that a caller
// stepping through the text still moves on.
int CLmRichText::MakeGlyphNode(const char* text, int pos)
{
    const auto b = uint8_t(text[pos]);
    // A lead byte at the very end has no trail: it stays one single-byte glyph.
    const bool dbl = b >= 0x81 && b <= 0xFE && text[pos + 1] != 0;
    LmGlyphNode* node = NewNode();
    if (!node)
        return dbl ? 2 : 1;
    const int size = fontSize_;
    node->width = ClampSize(dbl ? size : size / 2);
    node->height = ClampSize(size);
    // Doubled so that one double-byte character is as wide as two single ones: at size 16 and
    // spacing 1, 16 + 2 equals twice 8 + 1.
    node->spacing = dbl ? charSpacing_ * 2 : charSpacing_;
    node->flags = attributes_ | (dbl ? kLmNodeDouble : (kLmNodeSingle | (b == 10 ? kLmNodeLineFeed : 0)));
    node->code[0] = b;
    if (dbl)
        node->code[1] = uint8_t(text[pos + 1]);
    node->colour = colour_;
    node->face = face_[0] ? FindFace(face_) : nullptr;
    AppendNode(node);
    return dbl ? 2 : 1;
}

// Prepares the object for this view and makes a node that holds only its id. From then on the
// object lives as long as the node: FreeNode and Clear delete it, unless RemoveEmbeddedObject has
// wiped the id first. The node is not linked yet.
LmGlyphNode* CLmRichText::EmbedObject(CLmObject* object)
{
    if (GetFlags() & LM_OBJ_TOP)
        object->SetTopLayer();
    const host::RECT r = GetTextRect();
    object->SetClipRect(r.left, r.top, r.right, r.bottom);
    object->SetDepth(GetObjectDepth());
    object->Update();
    LmGlyphNode* node = NewNode();
    if (!node)
        return nullptr;
    node->flags = kLmNodeObject;
    int w = int(object->GetWidth()), h = int(object->GetHeight());
    // A sprite is measured by its content rather than by its object size.
    if (auto* sprite = dynamic_cast<CLmSprite*>(object)) {
        w = sprite->GetContentWidth();
        h = sprite->GetContentHeight();
    }
    node->width = ClampSize(w);
    node->height = ClampSize(h);
    const int32_t id = object->GetId();
    std::memcpy(node->code, &id, sizeof id);
    node->spacing = charSpacing_ * 2;
    node->colour = colour_;
    return node;
}

// Moves the batch into the document. Without a caret node it goes to the end, and only the new
// nodes and, if need be, the open line are placed, so a long document does not slow the appending.
void CLmRichText::CommitBatch()
{
    if (!batchHead_)
        return;
    LmGlyphNode* chain = batchHead_;
    const int count = batchCount_;
    // Emptied before the linking, so that a later call cannot link the same nodes again.
    batchHead_ = batchTail_ = nullptr;
    batchCount_ = 0;
    // The list is cut at the caret, the batch follows the first part and the cut part follows the
    // batch. With the caret on C in "AC", adding B gives "ABC" with the caret still on C, so the
    // next text lands after B.
    if (caretNode_ && head_) {
        LmGlyphNode* caret = caretNode_;
        TruncateAt(caret);
        Reattach(chain);
        Reattach(caret);
        caretNode_ = caret;
        return;
    }
    if (!head_) {
        head_ = chain;
        openLineFirst_ = chain;
    } else {
        tail_->next = chain;
    }
    LmGlyphNode* last = chain;
    while (last->next)
        last = last->next;
    tail_ = last;
    cursor_ = LayoutNodes(cursor_.x, cursor_.y, chain, count);
    nodeCount_ += count;
    // Measured before TrimLines, which works on from this height.
    contentHeight_ = uint32_t(std::max(0, tail_->y + tail_->height - documentTop_));
    TrimLines();
}

// Cuts the list before first and puts the layout back to where first stood, so that Reattach can
// go on from there. The cut part stays linked from first and is the caller's: it must be attached
// again or freed, or it is lost to the document.
void CLmRichText::TruncateAt(LmGlyphNode* first)
{
    LmGlyphNode* prev = PreviousNode(first);
    if (!prev) {
        head_ = nullptr;
        tail_ = nullptr;
        cursor_ = {0, documentTop_};
        openLineHeight_ = 0;
        openLineFirst_ = nullptr;
    } else {
        prev->next = nullptr;
        tail_ = prev;
        // Holds when prev and first share a line: the next node goes exactly where first was. When
        // first began a line, the block below sets x to 0 and closes the open line.
        cursor_ = {first->x, first->lineTop};
        // Nodes of a line share their bottom edge, so any of them gives the line's height: line
        // top 100, y 104 and height 16 give 20.
        openLineHeight_ = prev->lineTop == first->lineTop ? prev->y + prev->height - prev->lineTop : 0;
        if (prev->lineTop != first->lineTop || (prev->flags & kLmNodeLineFeed)) {
            cursor_ = {0, first->lineTop};
            openLineHeight_ = 0;
        }
        // The open line now ends at prev: find where it starts.
        openLineFirst_ = nullptr;
        if (openLineHeight_ > 0) {
            for (LmGlyphNode* n = head_; n; n = n->next)
                if (n->lineTop == prev->lineTop && !(n->flags & kLmNodeHidden)) {
                    openLineFirst_ = n;
                    break;
                }
        }
    }
    int n = 0;
    for (LmGlyphNode* p = head_; p; p = p->next)
        ++n;
    nodeCount_ = n;
    cacheExtent_ = {-1, -1};
}

// Appends a chain and lays all of it out from the cursor that TruncateAt left. Null does nothing,
// not even a recount, so a caller that cuts to the end must recount itself.
void CLmRichText::Reattach(LmGlyphNode* chain)
{
    if (!chain)
        return;
    int count = 0;
    LmGlyphNode* last = chain;
    for (LmGlyphNode* p = chain; p; p = p->next) {
        ++count;
        last = p;
    }
    if (!head_) {
        head_ = chain;
        openLineFirst_ = chain;
    } else {
        tail_->next = chain;
    }
    // After a cut at the start of a line there is no open line, so the chain begins one.
    if (!openLineFirst_)
        openLineFirst_ = chain;
    tail_ = last;
    cursor_ = LayoutNodes(cursor_.x, cursor_.y, chain, count);
    nodeCount_ += count;
    // LayoutNodes adds its line breaks to lineCount_, but the lines of the cut part were counted
    // before; counting afresh avoids having them twice.
    RecountLines();
}

// The list has links in one direction only, so this walks from the head. A node that is not in the
// list yields the last node, not null; DeleteRange checks membership first for that reason.
LmGlyphNode* CLmRichText::PreviousNode(LmGlyphNode* node)
{
    LmGlyphNode* prev = nullptr;
    for (LmGlyphNode* p = head_; p && p != node; p = p->next)
        prev = p;
    return node == head_ ? nullptr : prev;
}

// A null b stands for the end of the list and so comes after any a. Equal nodes count as before.
bool CLmRichText::Before(LmGlyphNode* a, LmGlyphNode* b)
{
    if (!a)
        return false;
    if (!b)
        return true;
    for (LmGlyphNode* p = a; p; p = p->next)
        if (p == b)
            return true;
    return false;
}

// ---- layout --------------------------------------------------------------------------------------
int CLmRichText::LineAdvance(int h) const
{
    return lineFactor_ >= 0 ? int((lineFactor_ + 1.0) * h) : int(h - lineFactor_);
}

int CLmRichText::LineGap(const LmGlyphNode* node) const
{
    return lineFactor_ >= 0 ? int(lineFactor_ * (node->y + node->height - node->lineTop)) : int(-lineFactor_);
}

// Besides finding the next visible node it gives the hidden ones on the way the place of their
// predecessor. They so carry its line top, by which DropFirstLine frees them with the line.
LmGlyphNode* CLmRichText::NextVisible(LmGlyphNode* node)
{
    LmGlyphNode* prev = node;
    LmGlyphNode* n = node ? node->next : nullptr;
    while (n && (n->flags & kLmNodeHidden)) {
        n->x = prev->x;
        n->y = prev->y;
        n->lineTop = prev->lineTop;
        prev = n;
        n = n->next;
    }
    return n;
}

void CLmRichText::PlaceLine(LmGlyphNode* from, LmGlyphNode* stop, int startX, int y, int lineHeight)
{
    int x = startX;
    for (LmGlyphNode* n = from; n && n != stop; n = n->next) {
        if (n->flags & kLmNodeHidden) {
            n->x = x;
            n->lineTop = y;
            n->y = y + lineHeight - n->height;
            continue;
        }
        n->x = x;
        n->lineTop = y;
        n->y = y + lineHeight - n->height;
        x += n->width + n->spacing;
    }
}

// Places the nodes from (x, y) on and returns where the next one would go. Finished lines are
// added to lineCount_; the last line stays open, with its height in openLineHeight_ and its first
// node in openLineFirst_, so that the next call can go on with it.
CLmRichText::Point CLmRichText::LayoutNodes(int x, int y, LmGlyphNode* first, int count)
{
    if (!first)
        return {x, y};
    if (first->flags & kLmNodeHidden) {
        // A hidden first node takes the place where the next visible one would go.
        first->x = x;
        first->lineTop = y;
        first->y = y;
        LmGlyphNode* v = NextVisible(first);
        if (!v)
            return {x, y};
        int skipped = 0;
        for (LmGlyphNode* p = first; p != v; p = p->next)
            ++skipped;
        return LayoutNodes(x, y, v, count - skipped);
    }
    // A horizontal view is one endless line: nothing wraps, and the glyphs end one pixel above the
    // bottom. With a view 20 high and y 0, a glyph of 16 starts at 3.
    if (style_ & kLmRichHorizontal) {
        openLineHeight_ = int(viewHeight_);
        int runX = x;
        for (LmGlyphNode* n = first; n; n = NextVisible(n)) {
            n->x = runX;
            n->lineTop = y;
            n->y = std::max(0, y + int(viewHeight_) - n->height - 1);
            runX += n->width + n->spacing;
            contentWidth_ = std::max(contentWidth_, runX);
        }
        return {runX, y};
    }
    // Signed and 64 bits wide, so that a negative spacing is compared as such and not as a huge
    // unsigned number.
    const int64_t viewW = viewWidth_;
    int runX = x;
    int lineHeight = openLineHeight_;
    const int openHeight = openLineHeight_;
    // An x other than 0 means that the first nodes continue a line an earlier call has placed.
    bool lineFromEarlier = x != 0;
    LmGlyphNode* lineFirst = lineFromEarlier && openLineFirst_ ? openLineFirst_ : first;
    LmGlyphNode* pending = first;
    int pendingX = x;
    auto finishLine = [&](LmGlyphNode* stop) {
        // A new node taller than the open line moves the shared bottom edge, so the nodes placed
        // earlier have to move as well. When a picture of 40 joins text of 16, that text goes from
        // the line top to 24 below it. Otherwise placing the pending nodes is enough.
        if (lineFromEarlier && lineHeight > openHeight && lineFirst != pending) {
            PlaceLine(lineFirst, stop, 0, y, lineHeight);
            // The moved glyphs no longer match the old pixels, so what may be copied from the
            // cache ends above this line.
            cacheExtent_ = {0, y - 1};
        } else {
            PlaceLine(pending, stop, pendingX, y, lineHeight);
        }
        ++lineCount_;
        y += LineAdvance(lineHeight);
        runX = 0;
        pendingX = 0;
        lineHeight = 0;
        lineFromEarlier = false;
        pending = stop;
        lineFirst = stop;
    };
    LmGlyphNode* n = first;
    for (int i = 0; i < count && n; ++i) {
        const int64_t a = int64_t(n->width) + n->spacing;
        // The test for runX keeps a node wider than the view at the start of its line; wrapping it
        // there would only leave an empty line behind.
        if (runX > 0 && runX + a > viewW)
            finishLine(n);
        runX += int(a);
        lineHeight = std::max(lineHeight, int(n->height));
        const bool feed = (n->flags & kLmNodeLineFeed) != 0;
        LmGlyphNode* next = NextVisible(n);
        // The node after the last of this call is not looked at. Whether it still fits is decided
        // by the first test of the loop when it is laid out itself.
        const bool lastOfCall = i + 1 >= count || !next;
        // Looks ahead: in a view of 100 with 90 used, a next node of 16 would end at 106, so the
        // line closes before it. A line feed closes the line in any case.
        if (feed || (!lastOfCall && runX + int64_t(next->width) + next->spacing > viewW)) {
            finishLine(next);
        }
        n = next;
    }
    // The open line: placed, but not counted as a break.
    if (pending) {
        if (lineFromEarlier && lineHeight > openHeight && lineFirst != pending) {
            PlaceLine(lineFirst, n, 0, y, lineHeight);
            cacheExtent_ = {0, y - 1};
        } else {
            PlaceLine(pending, n, pendingX, y, lineHeight);
        }
    }
    openLineFirst_ = lineFirst;
    contentWidth_ = std::max(contentWidth_, runX);
    openLineHeight_ = lineHeight;
    return {runX, y};
}

// Takes the totals from the places the nodes have now. Lines are counted as changes of the line
// top between visible nodes, so a single line gives 0, just as the layout leaves out the open
// line.
void CLmRichText::RecountLines()
{
    int lines = 0, nodes = 0, width = 0;
    LmGlyphNode* lastVisible = nullptr;
    for (LmGlyphNode* n = head_; n; n = n->next) {
        ++nodes;
        if (n->flags & kLmNodeHidden)
            continue;
        if (lastVisible && lastVisible->lineTop != n->lineTop)
            ++lines;
        width = std::max(width, n->x + n->width + n->spacing);
        lastVisible = n;
    }
    lineCount_ = lines;
    nodeCount_ = nodes;
    contentWidth_ = width;
    contentHeight_ =
        lastVisible ? uint32_t(std::max(0, lastVisible->y + lastVisible->height - documentTop_)) : 0;
}

void CLmRichText::TrimLines()
{
    // The open line is not in lineCount_, so a limit of 100 keeps 100 finished lines and the one
    // being written.
    while (lineCount_ > lineLimit_ && lineCount_ >= 2 && head_)
        DropFirstLine();
    if (contentHeight_ > viewHeight_ && tail_) {
        int pad = lineSpacing_;
        if (style_ & kLmRichEdit) {
            const int h = tail_->y + tail_->height - tail_->lineTop;
            // An edit box gets room for at least one more line below the last, where the caret can
            // stand after a line break.
            pad = std::max(lineSpacing_, LineAdvance(h));
        }
        contentHeight_ += uint32_t(std::max(0, pad));
    } else if (contentHeight_ < viewHeight_) {
        scrollY_ = 0;
    }
}

// The remaining nodes keep their coordinates and the top of the document moves down instead, which
// saves a new layout. With lines at 0, 20 and 40 and a height of 60, the top becomes 20 and the
// height 40. The list must not be empty on entry.
void CLmRichText::DropFirstLine()
{
    const int bottom = head_->y + head_->height;
    const int top = head_->lineTop;
    LmGlyphNode* n = head_;
    while (n && n->lineTop == top) {
        // Read before FreeNode, which uses the link for its free list.
        LmGlyphNode* next = n->next;
        head_ = next;
        FreeNode(n);
        --nodeCount_;
        n = next;
    }
    if (!head_)
        tail_ = nullptr;
    const int newTop = head_ ? head_->lineTop : bottom;
    contentHeight_ = uint32_t(std::max<int64_t>(0, int64_t(contentHeight_) + documentTop_ - newTop));
    documentTop_ = newTop;
    // A view that still showed the dropped line moves to the new first one.
    scrollY_ = std::max(scrollY_, documentTop_);
    --lineCount_;
    cacheExtent_ = {-1, -1};
}

// ---- content -------------------------------------------------------------------------------------
int CLmRichText::AppendText(const char* text)
{
    if (!text || !*text)
        return 0;
    // New nodes go in before caretNode_, and null means the end. So an edit box replaces its
    // selection and inserts at the caret, while a view that is not edited drops the caret node and
    // appends at the end, whatever is selected.
    if (selFirst_) {
        if (style_ & kLmRichEdit) {
            DeleteForward();
            ClearSelection();
        } else {
            caretNode_ = nullptr;
        }
    } else if (!(style_ & kLmRichEdit)) {
        caretNode_ = nullptr;
    }
    ParseMarkup(text);
    ScrollAfterAppend();
    RequestRedraw();
    return 1;
}

// Takes over the block and frees it whether or not anything was added; text must come from the
// event block allocator.
int CLmRichText::AppendTextAndFree(char* text)
{
    const int r = AppendText(text);
    LmFreeEventBlock(text);
    return r;
}

void CLmRichText::AppendObject(CLmObject* object)
{
    if (!object)
        return;
    // An object larger than the view hears of the room before EmbedObject reads its size, so that
    // it can shrink first.
    if (object->GetWidth() > viewWidth_ || object->GetHeight() > viewHeight_) {
        LmEvent e{};
        e.eventId = kLmEvContainerSize;
        e.p1 = intptr_t(viewWidth_);
        e.p2 = intptr_t(viewHeight_);
        object->OnEvent(&e);
    }
    if (selFirst_) {
        if (style_ & kLmRichEdit) {
            DeleteForward();
            ClearSelection();
        } else {
            caretNode_ = nullptr;
        }
    } else if (!(style_ & kLmRichEdit)) {
        caretNode_ = nullptr;
    }
    AppendNode(EmbedObject(object));
    CommitBatch();
    ScrollAfterAppend();
    RequestRedraw();
}

// Deletes the embedded objects and link labels while the nodes can still name them, then drops the
// list and resets the pool in one step. Each pointer to a node has to be emptied here too: caret,
// selection, batch, open line and free list.
int CLmRichText::Clear()
{
    DetachAttached();
    ClearSelection();
    for (LmGlyphNode* n = head_; n; n = n->next)
        if ((n->flags & kLmNodeObject) && CodeId(n))
            DeleteObject(FindObjectById(CodeId(n)), 1);
    for (const auto& link : links_)
        DeleteObject(FindObjectById(link.second), 1);
    links_.clear();
    cursor_ = {0, 0};
    documentTop_ = scrollX_ = scrollY_ = 0;
    contentHeight_ = 0;
    contentWidth_ = 0;
    openLineHeight_ = 0;
    openLineFirst_ = nullptr;
    lineCount_ = nodeCount_ = 0;
    // Far away from any scroll position in use, so the next Redraw finds no overlap and takes
    // nothing from the old pixels.
    lastDrawnScrollY_ = 0xF000000;
    caretNode_ = head_ = tail_ = nullptr;
    batchHead_ = batchTail_ = nullptr;
    batchCount_ = 0;
    hoveredLink_ = 0;
    cacheExtent_ = {-1, -1};
    faceCount_ = std::min(faceCount_, 2);
    if (textCanvas_) {
        textCanvas_->Clear();
        textCanvas_->Update();
    }
    pool_.Reset();
    // The free list points into the pool that was just reset; kept, it would let NewNode hand out
    // the same memory twice.
    freeNodes_ = nullptr;
    UpdateScrollBars();
    if (IsCaretShown())
        PlaceCaret(nullptr);
    return 1;
}

// ---- deleting ------------------------------------------------------------------------------------
void CLmRichText::ForgetNode(LmGlyphNode* node)
{
    // Has to run while next is still the link in the document: the caret and the open line pass to
    // the following node, and a selection that begins or ends at this one is dropped.
    if (caretNode_ == node)
        caretNode_ = node->next;
    if (selFirst_ == node || selEnd_ == node)
        ClearSelection();
    if (openLineFirst_ == node)
        openLineFirst_ = node->next;
    cacheExtent_ = {-1, -1};
}

// Returns a node to the free list together with what hangs on it. The caller must have read next
// before and must take the node out of the list itself.
void CLmRichText::FreeNode(LmGlyphNode* node)
{
    if (!node)
        return;
    // First, since it follows node->next, which is overwritten at the end.
    ForgetNode(node);
    if (node->flags & kLmNodeObject) {
        const int32_t id = CodeId(node);
        if (id) {
            DeleteObject(FindObjectById(id), 1);
            attached_.erase(std::remove(attached_.begin(), attached_.end(), id), attached_.end());
        }
        links_.erase(node);
    }
    // The label of a text link is filed under the node that carries both flags, so it is deleted
    // with that node.
    if ((node->flags & kLmNodeLabelLink) && (node->flags & kLmNodeLabelFirst)) {
        auto it = links_.find(node);
        if (it != links_.end()) {
            if (hoveredLink_ == it->second)
                hoveredLink_ = 0;
            DeleteObject(FindObjectById(it->second), 1);
            links_.erase(it);
        }
    }
    node->next = freeNodes_;
    node->flags = 0;
    freeNodes_ = node;
}

// Removes from first up to, but not including, end; a null end reaches to the end of the list, and
// an end equal to first means that one node. The part after the gap is laid out again, so its
// lines may wrap differently.
void CLmRichText::DeleteRange(LmGlyphNode* first, LmGlyphNode* end)
{
    if (!first)
        return;
    if (end == first)
        end = first->next;
    // An end that does not follow first would free the rest and then link a kept node twice.
    if (end && !Before(first, end))
        return;
    // A node from elsewhere would make TruncateAt take the cursor from a place that is not in this
    // list, so nothing is done for it.
    bool inList = false;
    for (LmGlyphNode* p = head_; p && !inList; p = p->next)
        inList = p == first;
    if (!inList)
        return;
    // Remembered before the cut: first is freed below, and its predecessor is then the only way to
    // the gap.
    LmGlyphNode* prev = PreviousNode(first);
    TruncateAt(first);
    LmGlyphNode* n = first;
    while (n && n != end) {
        LmGlyphNode* next = n->next;
        FreeNode(n);
        n = next;
    }
    Reattach(end);
    // Reattach returns at once for null, so the totals are brought up to date here.
    if (!end)
        RecountLines();
    // The caret goes to the node after the gap: removing BC from "ABCD" puts it on D, and removing
    // CD gives null, the end.
    caretNode_ = prev ? prev->next : head_;
    if (!head_)
        tail_ = nullptr;
}

void CLmRichText::DeleteNode(LmGlyphNode* node)
{
    if (node)
        DeleteRange(node, node->next);
}

void CLmRichText::DeleteNodeAt(int index)
{
    if (index < 0 || index >= nodeCount_)
        return;
    LmGlyphNode* n = head_;
    for (int i = 0; i < index && n; ++i)
        n = n->next;
    DeleteNode(n);
}

// A selection goes as a whole; otherwise the node before the caret goes, and nothing when the
// caret is at the start or not shown.
void CLmRichText::DeleteBackward()
{
    if (!head_)
        return;
    if (selFirst_) {
        DeleteRange(selFirst_, selEnd_ ? selEnd_ : nullptr);
        ClearSelection();
        PlaceCaret(caretNode_);
        RecountLines();
        RequestRedraw();
        return;
    }
    if (!IsCaretShown() || caretNode_ == head_)
        return;
    // A null caret node means the end of the list, so the node to delete is the tail.
    LmGlyphNode* prev = caretNode_ ? PreviousNode(caretNode_) : tail_;
    if (!prev)
        return;
    // Scrolls back by the width that goes, so that in a view scrolled sideways the text before the
    // caret comes into sight.
    if (scrollX_ > 0)
        scrollX_ = std::max(0, scrollX_ - prev->width);
    DeleteRange(prev, prev->next);
    PlaceCaret(caretNode_);
    RequestRedraw();
}

void CLmRichText::DeleteForward()
{
    if (!head_)
        return;
    if (selFirst_) {
        // Kept in locals, as the members are emptied before the range is deleted.
        LmGlyphNode* first = selFirst_;
        LmGlyphNode* end = selEnd_;
        ClearSelection();
        if (end == first)
            end = first->next;
        DeleteRange(first, end ? end : nullptr);
        if (!end) {
            // To the list end: nothing is left after first's predecessor.
            caretNode_ = nullptr;
        }
        PlaceCaret(caretNode_);
        RecountLines();
        RequestRedraw();
        return;
    }
    // With the caret at the end there is nothing behind it to delete.
    if (!IsCaretShown() || !caretNode_)
        return;
    DeleteRange(caretNode_, caretNode_->next);
    PlaceCaret(caretNode_);
    RequestRedraw();
}

// Takes the object's node out of the text. With deleteObject 0 the object itself lives on, hidden
// and detached from the text canvas. The search ends with the first match, also because that node
// is freed by then and its link may not be followed.
void CLmRichText::RemoveEmbeddedObject(int32_t id, int deleteObject)
{
    for (LmGlyphNode* n = head_; n; n = n->next) {
        if ((n->flags & kLmNodeObject) && CodeId(n) == id) {
            if (!deleteObject) {
                // With the id wiped, FreeNode finds 0 and leaves the object alone.
                std::memset(n->code, 0, sizeof n->code);
                links_.erase(n);
                // The object leaves the text now, as a redraw would have taken it off.
                const auto at = std::find(attached_.begin(), attached_.end(), id);
                if (at != attached_.end()) {
                    attached_.erase(at);
                    if (CLmObject* o = FindObjectById(id)) {
                        o->Hide();
                        if (textCanvas_)
                            textCanvas_->DetachChild(id);
                    }
                }
            }
            DeleteNode(n);
            RequestRedraw();
            return;
        }
    }
}

// Sets only the flag: the glyph is no longer drawn, but the gap closes with the next layout.
void CLmRichText::HideNodeAt(int index)
{
    LmGlyphNode* n = head_;
    for (int i = 0; i < index && n; ++i)
        n = n->next;
    // The loop does not run for a negative index and n would be the head, so such an index is
    // refused here.
    if (!n || index < 0)
        return;
    n->flags |= kLmNodeHidden;
    if (n->flags & kLmNodeObject)
        if (CLmObject* o = FindObjectById(CodeId(n)))
            o->Hide();
}

void CLmRichText::ShowNodeAt(int index)
{
    LmGlyphNode* n = head_;
    for (int i = 0; i < index && n; ++i)
        n = n->next;
    if (n && index >= 0)
        n->flags &= ~kLmNodeHidden;
}

void CLmRichText::ShowAllNodes()
{
    for (LmGlyphNode* n = head_; n; n = n->next)
        n->flags &= ~kLmNodeHidden;
}

// ---- queries -------------------------------------------------------------------------------------
LmGlyphNode* CLmRichText::FindNodeAt(int y)
{
    // The first visible node whose bottom lies below y; for a scroll position this is the first
    // one at least partly in view. Null when y is past the last.
    for (LmGlyphNode* n = head_; n; n = n->next)
        if (!(n->flags & kLmNodeHidden) && n->y + n->height > y)
            return n;
    return nullptr;
}

// Bytes from first up to, but not including, end. A sprite gives its kind text; other embedded
// objects give nothing.
std::string CLmRichText::TextOf(LmGlyphNode* first, LmGlyphNode* end)
{
    std::string out;
    for (LmGlyphNode* n = first; n && n != end; n = n->next) {
        if (n->flags & kLmNodeObject) {
            if (auto* sprite = dynamic_cast<CLmSprite*>(FindObjectById(CodeId(n))))
                out += sprite->GetKindText();
        } else if (n->flags & kLmNodeDouble) {
            out.append(reinterpret_cast<const char*>(n->code), 2);
        } else {
            out += char(n->code[0]);
        }
    }
    return out;
}

// ---- scrolling -----------------------------------------------------------------------------------
void CLmRichText::ScrollTo(int p)
{
    // Sideways positions start at 0, vertical ones at documentTop_. With top 200, content 500 and
    // a view of 300, p is held to 200..400.
    if (style_ & kLmRichHorizontal) {
        const int maxX = contentWidth_ > int(viewWidth_) ? contentWidth_ - int(viewWidth_) : 0;
        scrollX_ = std::clamp(p, 0, maxX);
    } else {
        // In 64 bits, because content shorter than the view would otherwise wrap around in
        // unsigned arithmetic instead of going negative.
        const int64_t last = int64_t(documentTop_) + contentHeight_ - viewHeight_;
        const int maxY = last > documentTop_ ? int(last) : documentTop_;
        scrollY_ = std::clamp(p, documentTop_, maxY);
    }
    RequestRedraw();
    // The highlight belongs to the window and not to the document, so it is laid out again for the
    // new position.
    if (selFirst_)
        HighlightRange(selFirst_, selEnd_);
}

void CLmRichText::ScrollUp()
{
    if (style_ & kLmRichHorizontal) {
        if (scrollX_ > 0)
            ScrollTo(scrollX_ - int(viewWidth_));
        return;
    }
    LmGlyphNode* n = FindNodeAt(scrollY_);
    if (!n || scrollY_ <= documentTop_)
        return;
    // Three times the height of the line at the top of the view: lines of 20 give a step of 60.
    const int step = 3 * (n->y + n->height - n->lineTop);
    scrollY_ = std::max(documentTop_, scrollY_ - step);
    RequestRedraw();
    if (selFirst_)
        HighlightRange(selFirst_, selEnd_);
}

void CLmRichText::ScrollDown()
{
    if (style_ & kLmRichHorizontal) {
        if (contentWidth_ >= int(viewWidth_))
            ScrollTo(scrollX_ + int(viewWidth_));
        return;
    }
    LmGlyphNode* n = FindNodeAt(scrollY_);
    // Without enough content the last position below would lie above the top.
    if (!n || contentHeight_ < viewHeight_)
        return;
    const int step = 3 * (n->y + n->height - n->lineTop);
    const int last = int(int64_t(documentTop_) + contentHeight_ - viewHeight_);
    scrollY_ = std::min(last, scrollY_ + step);
    RequestRedraw();
    if (selFirst_)
        HighlightRange(selFirst_, selEnd_);
}

void CLmRichText::ScrollToTop()
{
    if (scrollY_ != documentTop_) {
        scrollY_ = documentTop_;
        RequestRedraw();
    }
}

void CLmRichText::ScrollToEnd()
{
    if (style_ & kLmRichHorizontal) {
        if (contentWidth_ >= int(viewWidth_)) {
            scrollX_ = contentWidth_ - int(viewWidth_);
            RequestRedraw();
        }
    } else if (contentHeight_ >= viewHeight_) {
        scrollY_ = int(int64_t(documentTop_) + contentHeight_ - viewHeight_);
        RequestRedraw();
    }
}

// Brings the view to the new content in one of three ways: it grows with the content while the
// engine view has room, it scrolls down to the end or the caret, or it scrolls sideways.
void CLmRichText::ScrollAfterAppend()
{
    // SetViewSize calls back here: one pass is enough.
    if (inScrollAfterAppend_)
        return;
    inScrollAfterAppend_ = true;
    if (style_ & kLmRichGrow) {
        const int room = GetEngineViewHeight() - int(GetHeight());
        if (room > int(contentHeight_) && viewHeight_ != contentHeight_ && contentHeight_ > 0) {
            // Growing must not move the upper edge. As the position is the centre, it is set again
            // from the old top: top 50 and height 120 give 110.
            const double top = GetTop();
            SetViewSize(int(viewWidth_), int(contentHeight_));
            height_ = int(contentHeight_);
            CLmObject::Resize(GetWidth(), contentHeight_);
            SetPos(GetX(), top + contentHeight_ / 2.0);
        }
    } else if ((style_ & kLmRichAutoScroll) && !(style_ & kLmRichHorizontal)) {
        // Without a caret node the view follows the end. With one it scrolls only when the caret's
        // line has left the window, so typing in the middle does not make it jump.
        if (!caretNode_) {
            ScrollToEnd();
        } else if (caretNode_->lineTop + caretNode_->height >= scrollY_ + int(viewHeight_) ||
                   caretNode_->lineTop < scrollY_) {
            ScrollTo(caretNode_->lineTop);
        }
    } else if (style_ & kLmRichAutoScroll) {
        // The caret's right edge, or the end of the text, is kept in sight with 2 pixels to spare:
        // an edge at 250 in a view of 200 scrolls to 52.
        const int r = caretNode_ ? caretNode_->x + caretNode_->width : contentWidth_;
        if (r - scrollX_ >= int(viewWidth_))
            scrollX_ = r - int(viewWidth_) + 2;
    }
    inScrollAfterAppend_ = false;
}

// ---- drawing -------------------------------------------------------------------------------------
void CLmRichText::RequestRedraw()
{
    // Requests that come while one is waiting share its redraw, so a burst of appended text is
    // painted once.
    if (redrawPending_)
        return;
    if (style_ & kLmRichImmediate) {
        Redraw(1);
        return;
    }
    redrawPending_ = 1;
    LmEvent e{};
    e.targetId = GetId();
    e.eventId = kLmEvRichRedraw;
    // If the event cannot be scheduled, the flag must fall again, or each later request would wait
    // for a redraw that never comes.
    if (!DelayEvent(kRedrawDelayMs, &e))
        redrawPending_ = 0;
}

// Takes the objects off the canvas without deleting them; DrawNode puts those in view back during
// the same redraw.
void CLmRichText::DetachAttached()
{
    if (textCanvas_)
        textCanvas_->Clear();
    for (int32_t id : attached_) {
        if (CLmObject* o = FindObjectById(id)) {
            o->Hide();
            if (textCanvas_)
                textCanvas_->DetachChild(id);
        }
    }
    attached_.clear();
}

void CLmRichText::Redraw(int useCache)
{
    // Cleared at the start, so that a request made while drawing is not swallowed.
    redrawPending_ = 0;
    // Edits change glyphs in the middle of the window, so an edit box is painted afresh each time.
    if (style_ & kLmRichEdit)
        useCache = 0;
    redrawTime_ = GetTime();
    if (!textCanvas_)
        return;
    if (IsCaretShown())
        PlaceCaret(caretNode_);
    const int w = textCanvas_->GetPixelWidth(), h = textCanvas_->GetPixelHeight();
    // A horizontal view scrolls sideways: its old pixels stand in other columns, never reused.
    const bool cacheUsable = useCache && !(style_ & kLmRichHorizontal) &&
                             std::abs(int64_t(scrollY_) - lastDrawnScrollY_) < int64_t(viewHeight_) &&
                             w == cacheWidth_ && h == cacheHeight_ && textCanvas_->GetPixels();
    // Saved before DetachAttached clears the canvas. It helps only when the old and new windows
    // overlap: with a view of 300, going from 100 to 160 leaves 240 rows in common.
    if (cacheUsable)
        std::memcpy(cache_.data(), textCanvas_->GetPixels(), size_t(w) * size_t(h) * 4);
    DetachAttached();
    // One hold of the renderer for every glyph of the window; embedded objects are placed
    // after it, as showing an object may reach the renderer itself.
    CLmTextRenderer* renderer = textCanvas_->GetTextRenderer();
    LmTextStyle saved{};
    if (renderer) {
        renderer->LockRenderer();
        // The renderer's style is put back after the loop, so the settings made for these glyphs
        // do not reach its next user.
        renderer->GetStyle(&saved);
        LmTextStyle base{};
        textCanvas_->GetTextStyle(&base);
        base.alpha = 255;
        // Each glyph has its place from the layout, so wrapping, pitch and margins of the canvas
        // style would only shift it.
        base.wrap = 0;
        base.pitch = base.rowspace = base.leftMargin = base.rightMargin = 0;
        renderer->SetStyle(&base);
        std::memcpy(defaultFace_, base.face, sizeof defaultFace_);
    }
    // What the renderer was set to before this hold is not known, so the first glyph sets both
    // font and colour.
    drawnFontValid_ = false;
    drawnColourValid_ = false;
    embeddedToDraw_.clear();
    Point extent{-1, -1};
    for (LmGlyphNode* n = FindNodeAt(scrollY_); n && n->y < scrollY_ + int(viewHeight_); n = n->next) {
        // Nodes outside the visible columns are skipped, which matters for a horizontal view.
        if (n->x + n->width >= scrollX_ && n->x < scrollX_ + int(viewWidth_)) {
            if (n->flags & kLmNodeObject)
                embeddedToDraw_.push_back(n);
            else if (renderer)
                DrawGlyph(n, cacheUsable ? 1 : 0, renderer);
        }
        extent = {n->x, n->y};
    }
    if (renderer) {
        renderer->SetStyle(&saved);
        renderer->UnlockRenderer();
    }
    // The glyphs were written straight into the pixels, so the surface has to be told that its
    // image has changed.
    textCanvas_->GetSurface()->MarkImageChanged();
    for (LmGlyphNode* n : embeddedToDraw_)
        DrawNode(n, 0);
    embeddedToDraw_.clear();
    cacheExtent_ = extent;
    textCanvas_->Update();
    lastDrawnScrollY_ = scrollY_;
    if (selFirst_)
        SelectRange();
    // At the end, since a bar that appears or goes starts a new layout and a redraw of its own.
    UpdateScrollBars();
}

void CLmRichText::DrawGlyph(LmGlyphNode* n, int useCache, CLmTextRenderer* renderer)
{
    if (!renderer || (n->flags & kLmNodeHidden))
        return;
    const uint8_t c = n->code[0];
    // Line breaks have a node and a width in the layout but no picture.
    if (c == '\n' || c == '\r')
        return;
    const int dx = n->x - scrollX_, dy = n->y - scrollY_;
    // A glyph is copied only if the last pass reached it and it stood wholly inside the old window
    // and stands wholly inside the new one. Any other is drawn. With the old scroll 100, the new
    // one 160 and y 200, row 100 of the cache goes to row 40.
    if (useCache && n->x <= cacheExtent_.x && n->y <= cacheExtent_.y && n->y >= lastDrawnScrollY_ &&
        n->y + n->height < lastDrawnScrollY_ + int(viewHeight_) && n->y >= scrollY_ &&
        n->y + n->height < scrollY_ + int(viewHeight_)) {
        // Clip the copy to both buffers: glyphs may stand partly outside the columns.
        const int w = cacheWidth_;
        const int srcRow = n->y - lastDrawnScrollY_;
        // A glyph at -4 with width 16 copies columns 0 to 11, and the same columns serve both
        // buffers because the cache is used only without sideways scrolling.
        const int col0 = std::max(0, dx), col1 = std::min(w, dx + int(n->width));
        uint32_t* dst = textCanvas_->GetPixels();
        if (col1 > col0 && dst) {
            for (int r = 0; r < n->height; ++r) {
                const int sr = srcRow + r, dr = dy + r;
                if (sr < 0 || sr >= cacheHeight_ || dr < 0 || dr >= cacheHeight_)
                    continue;
                std::memcpy(dst + size_t(dr) * w + col0, cache_.data() + (size_t(sr) * w + col0) * 4,
                            size_t(col1 - col0) * 4);
            }
            return;
        }
    }
    // Most neighbours share a font and a colour: each is set only when it changes.
    const int weight = (n->flags & kLmNodeBold) ? 700 : 400;
    const uint32_t looks = n->flags & (kLmNodeItalic | kLmNodeUnderline);
    if (!drawnFontValid_ || drawnFontSize_ != n->height || drawnFontWeight_ != weight ||
        drawnFontFace_ != n->face || drawnLooks_ != looks) {
        renderer->SetFont(n->height, weight, n->face ? n->face : defaultFace_,
                          (looks & kLmNodeItalic) ? 1 : 0, (looks & kLmNodeUnderline) ? 1 : 0);
        drawnFontValid_ = true;
        drawnFontSize_ = n->height;
        drawnFontWeight_ = weight;
        drawnFontFace_ = n->face;
        drawnLooks_ = looks;
    }
    if (!drawnColourValid_ || drawnColour_ != n->colour) {
        renderer->SetColor(n->colour);
        drawnColourValid_ = true;
        drawnColour_ = n->colour;
    }
    char text[3] = {0, 0, 0};
    // A double-byte character shows two asterisks, so that it fills the two single widths the
    // layout gave it.
    if (style_ & kLmRichPassword) {
        text[0] = '*';
        if (n->flags & kLmNodeDouble)
            text[1] = '*';
    } else {
        text[0] = char(c);
        if (n->flags & kLmNodeDouble)
            text[1] = char(n->code[1]);
    }
    renderer->DrawStyledText(textCanvas_->GetPixels(), textCanvas_->GetPixelWidth(),
                             textCanvas_->GetPixelHeight(), dx, dy, text);
}

// Places an embedded object over its node. Its id goes into attached_, by which UpdateView clips
// it and the next redraw takes it off again.
void CLmRichText::DrawNode(LmGlyphNode* n, int useCache)
{
    if (n->flags & kLmNodeHidden)
        return;
    if (n->flags & kLmNodeObject) {
        const int32_t id = CodeId(n);
        CLmObject* o = id ? FindObjectById(id) : nullptr;
        if (!o)
            return;
        const host::RECT r = GetTextRect();
        o->SetClipRect(r.left, r.top, r.right, r.bottom);
        o->Show();
        o->SetDepth(textCanvas_->GetDepth() + 0.001);
        // The node holds the upper left corner and the object wants its centre, so half the size
        // is added, rounded up: a width of 31 adds 16.
        o->SetPos(r.left + n->x - scrollX_ + (n->width + 1) / 2,
                  r.top + n->y - scrollY_ + (n->height + 1) / 2);
        o->Update();
        textCanvas_->AttachChild(o, kTextMask);
        attached_.push_back(id);
        return;
    }
    // Characters are drawn by DrawGlyph while Redraw holds the renderer.
    (void)useCache;
}

// ---- links and events ----------------------------------------------------------------------------
void CLmRichText::OpenLink(const char* target)
{
    if (!target || !*target)
        return;
    // A refused link is only logged, cut to 200 bytes.
    if (!host::OpenWebLink(target))
        WriteRunLog("rich text: link refused: %.200s", target);
}

int CLmRichText::LoadUrl(const char*, const char*, int, const char*)
{
    return 0;
}

void CLmRichText::OnChildDetached(CLmObject* child)
{
    // The canvas can leave without this view asking for it; the null then makes the methods that
    // draw on the frame do nothing.
    if (child == frameCanvas_)
        frameCanvas_ = nullptr;
    CLmWidget::OnChildDetached(child);
}

int CLmRichText::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    // Only cast here. It is read in the pointer and key cases, where a null leaves out the action
    // or stands for key 0.
    const auto* input = reinterpret_cast<const LmInputState*>(event->p2);
    switch (event->eventId) {
    case kLmEvMouseMove:
        if (input)
            OnMouseMove(input->x, input->y);
        return 1;
    case kLmEvLeftDown:
        if (input)
            OnLButtonDown(input->x, input->y);
        return 1;
    case kLmEvLeftUp:
        if (input)
            OnLButtonUp(input->x, input->y);
        return 1;
    case kLmEvLeftDrag:
        if (input && (style_ & kLmRichSelectable))
            OnDrag(input->x, input->y);
        return 1;
    case kLmEvDoubleClick:
        if (input)
            OnDoubleClick(input->x, input->y);
        return 1;
    case kLmEvWheelAway:
    case kLmEvScrollUp:
    case kLmEvScrollLeft:
        ScrollUp();
        return 1;
    case kLmEvWheelTowards:
    case kLmEvScrollDown:
    case kLmEvScrollRight:
        ScrollDown();
        return 1;
    case kLmEvKeyDown:
        NoteKey(input ? input->keyDown : 0, true);
        OnKeyDown(input ? input->keyDown : 0, 0);
        return 1;
    case kLmEvKeyUp:
        NoteKey(input ? input->keyUp : 0, false);
        return 1;
    case kLmEvLostFocus:
        // The release of Ctrl may go to another object once the focus is gone, so it would
        // otherwise seem to be held for good.
        ctrlDown_ = false;
        OnFocusLost();
        return 1;
    case kLmEvScrollPosition: {
        const auto* value = reinterpret_cast<const double*>(event->p1);
        // The bar counts from 0, so the document top is added. NaN and infinity are ignored, and
        // the sum is held to the int range first, because converting a double outside it is
        // undefined.
        if (value && std::isfinite(*value))
            ScrollTo(int(std::clamp(documentTop_ + *value, -2147483648.0, 2147483647.0)));
        return 0;
    }
    case kLmEvFreeBlock:
    case kLmEvRichAppend:
        // The block in p1 belongs to this view from here on and is freed after the append.
        AppendTextAndFree(reinterpret_cast<char*>(event->p1));
        return 1;
    case kLmEvRichRedraw:
        Redraw(1);
        return 1;
    case kLmEvRichCopy:
        CopySelection();
        return 1;
    case kLmEvRichScrollBarPress:
        OnScrollBarPress(input ? input->x : 0, input ? input->y : 0);
        return 1;
    case kLmEvRichClear:
        Clear();
        return 1;
    case kLmEvRichOpenTextLink: {
        // The node may have been freed since the event was sent, so the pointer is only compared
        // until the list proves to hold it.
        auto* node = reinterpret_cast<LmGlyphNode*>(event->p1);
        for (LmGlyphNode* n = head_; n; n = n->next)
            if (n == node) {
                OpenTextLink(n);
                break;
            }
        return 0;
    }
    case kLmEvRichOpenLink: {
        CLmObject* sender = FindObjectById(int32_t(event->p1));
        if (auto* label = dynamic_cast<CLmLinkLabel*>(sender)) {
            // A label answers only for the view that owns it. A web-only target goes straight to
            // the host, the others through OpenLink.
            if (label->GetOwner() != GetId())
                return 0;
            if (label->IsWebOnly()) {
                if (!host::OpenWebLink(label->GetTarget()))
                    WriteRunLog("rich text: link refused: %.200s", label->GetTarget());
            } else {
                OpenLink(label->GetTarget());
            }
        } else if (auto* sprite = dynamic_cast<CLmSprite*>(sender); sprite && sprite->GetOwnerId() == GetId())
            OpenLink(sprite->GetClickText());
        return 0;
    }
    default:
        return CLmWidget::OnEvent(event);
    }
}
