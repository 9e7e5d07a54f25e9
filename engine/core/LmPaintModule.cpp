// The paint module base: messages, the frame-rate meter and the image cache.

#include "engine/core/LmPaintModule.h"

#include <cstring>
#include <string>

#include "engine/core/GameCore.h"
#include "engine/core/LmPaintJob.h"
#include "engine/core/LmPictureFrames.h"
#include "engine/core/LmResourceModule.h"
#include "host/PresentBitmap.h"

namespace {

constexpr const char* kImageSuffix = ".imge";
constexpr size_t kMaxRefreshEntries = 1024;

LmResKey ImageKeyOf(const char* name)
{
    return MakeResKey(std::string(name) + kImageSuffix);
}

}  // namespace

CLmPaintModule::CLmPaintModule() = default;

CLmPaintModule::~CLmPaintModule()
{
    // Shutdown has normally run; a module deleted without it must not leak its pictures.
    for (auto& entry : cache_)
        FreeImageRecord(entry.second);
    cache_.clear();
}

// ---- the module ------------------------------------------------------------------------------

int CLmPaintModule::Init()
{
    GameCore* core = GetCore();
    colourDepth_ = host::GetScreenBitsPerPixel(core ? core->GetWindowHandle() : host::HWND_NONE);
    resources_ = dynamic_cast<CLmResourceModule*>(GetModule(kLmResourceModuleId));
    if (!resources_)
        return 0;
    imagePool_ = std::make_unique<CLmBlockPool>(uint32_t(sizeof(LmImage)), kImagesPerChunk);
    return 1;
}

void CLmPaintModule::Shutdown()
{
    FreeCache();
    imagePool_.reset();
    lastRefresh_.clear();
}

void CLmPaintModule::FreeCache()
{
    for (auto& entry : cache_) {
        FreeImage(entry.second);
        if (imagePool_)
            imagePool_->Free(entry.second);
    }
    cache_.clear();
}

void CLmPaintModule::Run()
{
    DrainMessages();
    const uint32_t now = GetLastRunTime();
    ++runCount_;
    const double sample = now == lastFrameTime_ ? 999.99 : 1000.0 / double(uint32_t(now - lastFrameTime_));
    if (runCount_ <= 99)
        rateSum_ += sample;
    else
        rateSum_ = rateSum_ - rateSum_ * 0.01 + sample;
    lastFrameTime_ = now;
}

int CLmPaintModule::OnMessage(int32_t message, intptr_t p1, intptr_t)
{
    switch (message) {
    case kLmPaintRenderJob:
        RenderPaintJob(reinterpret_cast<LmPaintJob*>(p1));
        break;
    case kLmPaintFreeImage:
        if (LmImage* image = reinterpret_cast<LmImage*>(p1)) {
            FreeImage(image);
            delete image;
        }
        break;
    default:
        break;
    }
    return 0;
}

double CLmPaintModule::GetFrameRate()
{
    if (runCount_ == 0)
        return 0.0;
    if (runCount_ < 100)
        return rateSum_ / runCount_;
    return rateSum_ * 0.01;
}

// ---- image cache -------------------------------------------------------------------------------

LmImage* CLmPaintModule::FindCachedImage(const LmResKey& key) const
{
    auto it = cache_.find(key);
    return it == cache_.end() ? nullptr : it->second;
}

void CLmPaintModule::GetResFrame(LmFrameInfo* out, const char* name, int32_t frame)
{
    if (!out)
        return;
    *out = LmFrameInfo{};
    if (!name)
        return;
    const std::string full = std::string(name) + kImageSuffix;
    LmImage* image = GetImage(full.c_str());
    if (!image)
        return;
    out->imageSerial = image->serial;
    out->image = image;
    out->width = image->width;
    out->height = image->height;
    out->frame = frame % int32_t(image->frameCount ? image->frameCount : 1);
    out->colourKey = kLmNoColourKey;
    out->resKey = MakeResKey(full);
}

LmImage* CLmPaintModule::GetImage(const char* nameWithSuffix)
{
    if (!nameWithSuffix)
        return nullptr;
    const LmResKey key = MakeResKey(nameWithSuffix);
    if (LmImage* image = FindCachedImage(key))
        return image;
    if (!LoadImage(key))
        return nullptr;
    return FindCachedImage(key);
}

int CLmPaintModule::LoadImageByName(const char* nameWithSuffix)
{
    return nameWithSuffix ? LoadImage(MakeResKey(nameWithSuffix)) : 0;
}

int CLmPaintModule::StoreImageAs(const LmFrameInfo& info, const char* name)
{
    if (!info.image || !name)
        return 0;
    LmImage copy{};
    CopyImageRecord(info.image, &copy, true);
    if (info.image->pixels && !copy.pixels) {
        FreeImageRecord(&copy);
        return 0;
    }
    return CacheImage(ImageKeyOf(name), &copy);
}

int CLmPaintModule::CacheImage(const LmResKey& key, LmImage* image)
{
    if (!image)
        return 0;
    lastSerial_ += 1;
    image->serial = lastSerial_;
    image->timeStamp = GetLastRunTime();
    if (!imagePool_ || cache_.count(key)) {
        FreeImage(image);
        return 0;
    }
    void* block = imagePool_->Alloc(sizeof(LmImage));
    if (!block) {
        FreeImage(image);
        return 0;
    }
    LmImage* record = static_cast<LmImage*>(block);
    *record = *image;  // the block now owns the image's pixel, palette and delay blocks
    std::memset(image, 0, sizeof(*image));
    cache_.emplace(key, record);
    return 1;
}

void CLmPaintModule::ReleaseImage(const char* name)
{
    if (!name)
        return;
    auto it = cache_.find(ImageKeyOf(name));
    if (it == cache_.end())
        return;
    // The record stays zero in its block, so stale frame infos read serial 0 through it.
    FreeImage(it->second);
    if (imagePool_)
        imagePool_->Free(it->second);
    cache_.erase(it);
}

// A source whose image is not current: at most once a second, look its key up in the cache (a
// hit re-attaches it, nothing is drawn from it in this pass), else load the picture anew (1).
// A re-attached source takes the serial of the image it now shows, so that it counts as current
// and is drawn from the next pass on.
int CLmPaintModule::RefreshImageSource(CLmPictureFrames* source)
{
    if (!source)
        return 0;
    const uint32_t serial = source->GetImageSerial();
    if (serial == 0 || serial == 1)
        return 0;
    const uint32_t now = GetLastRunTime();
    auto last = lastRefresh_.find(source);
    if (last != lastRefresh_.end() && uint32_t(now - last->second) < kRefreshIntervalMs)
        return 0;
    if (lastRefresh_.size() >= kMaxRefreshEntries) {
        for (auto it = lastRefresh_.begin(); it != lastRefresh_.end();)
            it = uint32_t(now - it->second) >= kRefreshIntervalMs ? lastRefresh_.erase(it) : std::next(it);
    }
    lastRefresh_[source] = now;

    LmFrameInfo info;
    source->GetFrameInfo(&info);
    int answer = 0;
    LmImage* image = FindCachedImage(info.resKey);
    if (!image) {
        if (!LoadImage(info.resKey))
            return 0;
        image = FindCachedImage(info.resKey);
        if (!image)
            return 0;
        answer = 1;
    }
    info.image = image;
    info.imageSerial = image->serial;
    source->SetFrameInfo(info);
    return answer;
}
