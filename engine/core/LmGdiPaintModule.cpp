// The GDI paint module: buffers, paint jobs, blit requests, conversion and presentation.

#include "engine/core/LmGdiPaintModule.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/GameCore.h"
#include "engine/core/LmGdiPaintConvert.h"
#include "engine/core/LmGeometry.h"
#include "engine/core/LmLog.h"
#include "engine/core/LmPaintJob.h"
#include "engine/core/LmPictureFrames.h"
#include "engine/core/LmResourceModule.h"
#include "host/Window.h"

namespace {

// Stops a 64-bit sum at the ends of the int32 range, so that an extreme centre or source row
// cannot wrap round into a plausible one.
int32_t Clamp32(int64_t v)
{
    return int32_t(std::min<int64_t>(std::max<int64_t>(v, std::numeric_limits<int32_t>::min()),
                                     std::numeric_limits<int32_t>::max()));
}

host::HWND EngineWindow(const CLmModule* module)
{
    GameCore* core = module->GetCore();
    return core ? core->GetWindowHandle() : host::HWND_NONE;
}

}  // namespace

CLmGdiPaintModule::CLmGdiPaintModule() = default;
CLmGdiPaintModule::~CLmGdiPaintModule() = default;

int CLmGdiPaintModule::Init()
{
    const int result = CLmPaintModule::Init();
    if (result)
        WriteRunLog("%s", "GDI PaintModule Load!");
    if (GameCore* core = GetCore())
        core->SetIntProperty(kLmPropPaintLoaded, 1);
    return result;
}

void CLmGdiPaintModule::Shutdown()
{
    FreeBuffers();
    CLmPaintModule::Shutdown();
}

int CLmGdiPaintModule::OnMessage(int32_t message, intptr_t p1, intptr_t p2)
{
    if (message == kLmPaintPresent) {
        Present(host::HWND(p1));
        return 0;
    }
    return CLmPaintModule::OnMessage(message, p1, p2);
}

void CLmGdiPaintModule::FreeBuffers()
{
    // Assigning a new vector gives the memory back; clear() would keep the capacity.
    background_ = std::vector<uint32_t>();
    composition_ = std::vector<uint32_t>();
    output_ = std::vector<uint32_t>();
    screen_ = std::vector<uint8_t>();
    bitmap_.Destroy();
}

void CLmGdiPaintModule::Resize(int32_t width, int32_t height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == GetViewWidth() && height == GetViewHeight())
        return;
    // The view size and the buffers change together: the copies and blits use the view width as
    // the row length of every buffer.
    SetViewSize(width, height);
    FreeBuffers();
    const size_t n = size_t(width) * size_t(height);
    background_.assign(n, 0);
    composition_.assign(n, 0);
    output_.assign(n, 0);
    const int32_t depth = Depth();
    // At 32 bits the bitmap shows output_ directly and needs no converted copy. Otherwise the size
    // follows the depth: 800 x 600 at 24 bits takes 1,440,000 bytes.
    if (depth != 32 && depth > 0)
        screen_.assign(n * size_t(depth / 8), 0);
    if (n)
        bitmap_.Create(width, height, depth);
}

// The rectangle must already be clamped to the view with left not beyond right, because a negative
// width would turn into a huge size_t. Both buffers have the same layout, so one offset serves for
// source and target.
void CLmGdiPaintModule::CopyRect(const std::vector<uint32_t>& from, std::vector<uint32_t>& to,
                                 const host::RECT& r)
{
    const int32_t w = GetViewWidth();
    const size_t span = size_t(r.right - r.left);
    if (span == 0 || r.bottom <= r.top)
        return;
    // A clamped rectangle as wide as the view starts at column 0, so left can be left out of the
    // offset.
    if (span == size_t(w)) {
        // Whole rows are one block: a single copy (large copies go at memcpy's best speed).
        const size_t at = size_t(r.top) * size_t(w);
        std::copy_n(from.begin() + std::ptrdiff_t(at), span * size_t(r.bottom - r.top),
                    to.begin() + std::ptrdiff_t(at));
        return;
    }
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const size_t at = size_t(y) * size_t(w) + size_t(r.left);
        std::copy_n(from.begin() + std::ptrdiff_t(at), span, to.begin() + std::ptrdiff_t(at));
    }
}

void CLmGdiPaintModule::RenderPaintJob(LmPaintJob* job)
{
    if (!job)
        return;
    // Set before any item is drawn, since DrawObject uses the view centre to turn object positions
    // into buffer positions.
    SetViewCentre(job->viewX, job->viewY);
    const int32_t w = GetViewWidth(), h = GetViewHeight();
    // Without a rectangle array the count is 0: the items are still drawn into the composition,
    // but nothing is copied to the output or invalidated.
    const int32_t count = job->rects ? std::max(job->rectCount, 0) : 0;
    for (int32_t i = 0; i < count; ++i) {
        // A reference, so the clamped values stay in the job for the copies, dirty rectangles and
        // invalidation below.
        host::RECT& r = job->rects[i];
        r.left = std::min(std::max<host::LONG>(r.left, 0), w);
        r.top = std::min(std::max<host::LONG>(r.top, 0), h);
        r.right = std::min(std::max<host::LONG>(r.right, 0), w);
        r.bottom = std::min(std::max<host::LONG>(r.bottom, 0), h);
        // A reversed rectangle collapses to an empty one: left 700 and right 300 become 300 and
        // 300, which CopyRect skips.
        r.left = std::min(r.left, r.right);
        r.top = std::min(r.top, r.bottom);
        CopyRect(background_, composition_, r);
    }
    // Items are drawn in list order, so a later one covers an earlier one. This must come after
    // the background is restored, which would otherwise wipe them out.
    for (LmDrawItem* item = job->items; item; item = item->next)
        DrawItem(item, item->surface);
    const bool wholeView = count == 1 && job->rects[0].left == 0 && job->rects[0].top == 0 &&
                           job->rects[0].right == w && job->rects[0].bottom == h;
    if (wholeView) {
        // The whole composition is the new output; what the composition then holds outside
        // later dirty rectangles never reaches the output (each job restores its own first).
        composition_.swap(output_);
    } else {
        for (int32_t i = 0; i < count; ++i)
            CopyRect(composition_, output_, job->rects[i]);
    }
    // Has to follow the swap or the copies. After a swap output_ has other memory, so at 32 bits
    // the bitmap must be pointed at it again.
    ConvertToScreen();
    const host::HWND window = EngineWindow(this);
    for (int32_t i = 0; i < count; ++i)
        if (!host::IsRectEmpty(job->rects[i])) {
            bitmap_.AddDirtyRect(job->rects[i]);  // the next present sends only these
            host::InvalidateRect(window, &job->rects[i], host::FALSE);
        }
    // The rectangles belong to the job and are read up to here, so it is freed last.
    FreePaintJob(job);
}

void CLmGdiPaintModule::DrawItem(LmDrawItem* item, CLmPictureFrames* source)
{
    if (!item || !source)
        return;
    // An outdated image is refreshed first, and the item is skipped unless the refresh answers 1.
    if (!source->IsImageCurrent() && RefreshImageSource(source) != 1)
        return;
    if (source->Reserved() != 0)
        return;
    DrawObject(item, source);
}

void CLmGdiPaintModule::DrawObject(LmDrawItem* item, CLmPictureFrames* source)
{
    // The composition is empty until Resize has made a view with an area, so there is nothing to
    // draw into.
    if (!item || !source || composition_.empty())
        return;
    LmFrameInfo info;
    source->GetFrameInfo(&info);
    if (!info.image)
        return;
    const LmRenderState& s = item->state;
    const int32_t w = GetViewWidth(), h = GetViewHeight();
    LmBlitTarget target{composition_.data(), w, h, Depth() / 8, kLmNoColourKey};
    LmBlitParams p{};
    p.angle = s.angle;
    // From object to buffer coordinates: with a view 800 wide centred on 100, an object at x 150
    // has its centre at column 450. posX and posY keep the position without this shift.
    p.centreX = LmTruncToInt32(s.x - GetViewCentreX() + w / 2);
    p.centreY = LmTruncToInt32(s.y - GetViewCentreY() + h / 2);
    p.posX = LmTruncToInt32(s.x);
    p.posY = LmTruncToInt32(s.y);
    p.width = LmTruncToInt32(s.width);
    p.height = LmTruncToInt32(s.height);
    // Half the diagonal, the circle that holds the rectangle at any angle: 30 x 40 gives 25. A
    // side of 0 or less gives radius 0.
    p.radius =
        (s.width > 0 && s.height > 0)
            ? LmTruncToInt32(std::sqrt((s.width / 2) * (s.width / 2) + (s.height / 2) * (s.height / 2)))
            : 0;
    p.flags = s.flags;
    p.clipLeft = s.clip.left;
    p.clipTop = s.clip.top;
    p.clipRight = s.clip.right;
    p.clipBottom = s.clip.bottom;
    // Frames lie one below the other and image->height is the height of one: origin 4, frame 2 and
    // height 50 start at row 104. The product is taken in 64 bits so that it cannot overflow
    // before the clamp.
    const int32_t y = Clamp32(int64_t(info.originY) + int64_t(info.frame) * info.image->height);
    BlitImage(target, p, *info.image, info.originX, y, info.width, info.height, s.alpha, info.colourKey);
}

int CLmGdiPaintModule::LoadImage(const LmResKey& key)
{
    CLmResourceModule* resources = GetResourceModule();
    if (!resources || !resources->HasResource(key))
        return 0;
    LmResource* resource = resources->GetResource(key);
    if (!resource || !resource->data)
        return 0;
    LmImage image{};
    // Decoding reads the resource's bytes, so they may be dropped only afterwards; that happens
    // even when decoding fails.
    const int ok = DecodeImageFile(resource->data, resource->size, resource->extensionHash, &image);
    // The file's bytes go; bytes handed over in memory stay, so the picture can load again.
    DropResourceData(resource);
    if (!ok)
        return 0;
    image.serial = 0;
    image.columns = 1;
    CacheImage(key, &image);
    return 1;
}

void CLmGdiPaintModule::DrawImage(const LmFrameInfo& info, int32_t x, int32_t y, int32_t width,
                                  int32_t height, double angle)
{
    // A stale info (its image released, the block perhaps reused) draws nothing.
    if (!info.image || info.imageSerial != info.image->serial || background_.empty())
        return;
    // Draws into the background layer, so the picture stays and shows once a paint job restores a
    // rectangle over it.
    LmBlitTarget target{background_.data(), GetViewWidth(), GetViewHeight(), Depth() / 8, kLmNoColourKey};
    LmBlitParams p{};
    p.angle = angle;
    // x and y are the top left corner, while the blit wants the centre: x 10 and width 5 give 12,
    // the half being cut off.
    p.centreX = Clamp32(int64_t(x) + width / 2);
    p.centreY = Clamp32(int64_t(y) + height / 2);
    p.width = width;
    p.height = height;
    const int32_t sy = Clamp32(int64_t(info.originY) + int64_t(info.frame) * info.image->height);
    BlitImage(target, p, *info.image, info.originX, sy, info.width, info.height, 1.0, info.colourKey);
}

void CLmGdiPaintModule::FillBackground(uint32_t colour)
{
    // Swaps red and blue to reach the 0xAARRGGBB order of the buffers: 0x00112233 becomes
    // 0xFF332211.
    const uint32_t v = 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    std::fill(background_.begin(), background_.end(), v);
}

void CLmGdiPaintModule::GetBlitTarget(LmBlitTarget* out)
{
    // The pixel pointer goes straight into the background buffer and is valid only until the
    // buffers are freed by a size change or Shutdown.
    if (out)
        *out = LmBlitTarget{background_.empty() ? nullptr : background_.data(), GetViewWidth(),
                            GetViewHeight(), Depth(), kLmNoColourKey};
}

void CLmGdiPaintModule::CopyImage(LmImage* out, const LmImage* image)
{
    CopyImageRecord(image, out, true);
}

void CLmGdiPaintModule::FreeImage(LmImage* image)
{
    FreeImageRecord(image);
}

void CLmGdiPaintModule::ConvertToScreen()
{
    const size_t n = output_.size();
    switch (Depth()) {
    case 32:
        // The bitmap shows the output buffer itself: SetBitmapBits of the whole buffer without
        // the copy (the output changes only here, just before).
        bitmap_.ShareBits(output_.data());
        break;
    case 24:
        ConvertPixelsTo24(output_.data(), n, screen_.data());
        bitmap_.SetBits(screen_.data(), n * 3);
        break;
    case 16:
        ConvertPixelsTo16(output_.data(), n, screen_.data());
        bitmap_.SetBits(screen_.data(), n * 2);
        break;
    default:
        // For other depths the bitmap keeps what it had, and the notice goes out again with every
        // job.
        SendModuleMessage(kLmErrorSinkId, kLmNoticeColourDepth, 0, 0);
        break;
    }
}

void CLmGdiPaintModule::Present(host::HWND window)
{
    bitmap_.BitBltToWindow(window ? window : EngineWindow(this));
}
