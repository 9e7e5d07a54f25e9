#pragma once
// CLmPaintModule: the abstract base of the paint module (kLmPaintModuleId, "PaintModule"). It knows the
// screen's colour depth, measures how often it runs, and owns the image cache: every picture
// engine objects show is decoded once from its resource into an LmImage, stamped with a serial
// (from 2: the counter starts at 1) and kept under its resource key until released. Objects
// hold LmFrameInfo records pointing into the cache.
//
// Index: messages - the module - frame rate - image cache - decoding.
//
// Cache records live in blocks of the image pool, which are never handed back to the heap
// while the module is loaded: an object's IsImageCurrent reads the serial through its image
// pointer after the image was released (the record is then zero, or another image with a newer
// serial). Serials only grow. UI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/LmBlit.h"
#include "engine/core/LmBlockPool.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmIds.h"
#include "engine/core/LmImage.h"
#include "engine/core/LmModule.h"
#include "engine/core/LmResKey.h"

class CLmPictureFrames;
class CLmResourceModule;
struct LmDrawItem;
struct LmPaintJob;

// Messages (SendModuleMessage to kLmPaintModuleId; OnMessage answers 0 to all, so the send reports 0).

// The int property the GDI paint module sets to 1 when it initialises.
constexpr int32_t kLmPropPaintLoaded = 18;

class CLmPaintModule : public CLmModule {
public:
    // Blocks of the image pool, records per chunk.
    static constexpr uint32_t kImagesPerChunk = 64;
    // A picture source whose image went missing asks the cache at most this often.
    static constexpr uint32_t kRefreshIntervalMs = 1000;

    CLmPaintModule();
    ~CLmPaintModule() override;

    // ---- the module ------------------------------------------------------------------------
    // Colour depth of the engine window's screen, the resource module (without it: 0), the
    // image pool; 1.
    int Init() override;
    // Frees every cached image and the image pool.
    void Shutdown() override;
    // Drains the posted messages, then counts the frame rate.
    void Run() override;
    int32_t GetID() const override { return kLmPaintModuleId; }
    const char* GetName() const override { return "PaintModule"; }
    int OnMessage(int32_t message, intptr_t p1, intptr_t p2) override;
    int GetQueueLimit() const override { return 999999; }

    // ---- slots, in order -------------------------------------------------------------------
    // Mean of the samples while fewer than 100 runs were counted, then a hundredth of the
    // decayed sum; 0 before the first run.
    virtual double GetFrameRate();
    virtual void Resize(int32_t width, int32_t height) = 0;
    virtual void RenderPaintJob(LmPaintJob* job) = 0;
    virtual void DrawItem(LmDrawItem* item, CLmPictureFrames* source) = 0;
    // The frame info of the picture named name (".imge" is added): serial, image, the whole
    // image, frame mod frameCount, no colour key, the key. All zero when there is no such
    // picture; nothing is logged here (the engine-object API logs).
    virtual void GetResFrame(LmFrameInfo* out, const char* name, int32_t frame);
    // The cached image of the name (with its suffix), loaded when absent; null on failure.
    virtual LmImage* GetImage(const char* nameWithSuffix);
    virtual int LoadImage(const LmResKey& key) = 0;
    virtual int LoadImageByName(const char* nameWithSuffix);
    // Caches a full copy of the info's image under name + ".imge"; CacheImage's answer.
    virtual int StoreImageAs(const LmFrameInfo& info, const char* name);
    virtual void DrawImage(const LmFrameInfo& info, int32_t x, int32_t y, int32_t width, int32_t height,
                           double angle) = 0;
    virtual void FillBackground(uint32_t colour) = 0;
    virtual void GetBlitTarget(LmBlitTarget* out) = 0;
    virtual int32_t GetViewWidth() { return viewWidth_; }
    virtual int32_t GetViewHeight() { return viewHeight_; }
    // Decodes a picture file by its extension hash (".pps" goes to DecodePpsImage); 1 on
    // success with *out filled (the caller passes it zeroed), 0 otherwise.
    virtual int DecodeImageFile(const uint8_t* data, uint32_t size, uint32_t extensionHash, LmImage* out);
    // DecodePps, refusing LM_IMG_BLOCK pictures; 0 for null data.
    virtual int DecodePpsImage(const uint8_t* data, uint32_t size, LmImage* out);
    virtual void CopyImage(LmImage* out, const LmImage* image) = 0;
    virtual uint32_t GetLastSerial() { return lastSerial_; }
    // Gives the image the next serial and the run time, moves the record into a pool block and
    // caches it under key: 1. When the key is cached already the cache keeps its image, the
    // offered image is freed and 0 is answered.
    virtual int CacheImage(const LmResKey& key, LmImage* image);
    // Frees the image cached under name + ".imge" and forgets it.
    virtual void ReleaseImage(const char* name);
    // Re-attaches a source whose image is not current (see the .cpp); 1 when the picture was
    // loaded anew in this call.
    virtual int RefreshImageSource(CLmPictureFrames* source);
    virtual void FreeImage(LmImage* image) = 0;

    // ---- for the GDI module, the overlay and tests -----------------------------------------
    int32_t GetColourDepth() const { return colourDepth_; }
    LmImage* FindCachedImage(const LmResKey& key) const;
    size_t GetCachedImageCount() const { return cache_.size(); }
    uint32_t GetRunCount() const { return runCount_; }

protected:
    CLmResourceModule* GetResourceModule() const { return resources_; }
    void SetViewSize(int32_t width, int32_t height) { viewWidth_ = width, viewHeight_ = height; }
    int32_t GetViewCentreX() const { return viewCentreX_; }
    int32_t GetViewCentreY() const { return viewCentreY_; }
    void SetViewCentre(int32_t x, int32_t y) { viewCentreX_ = x, viewCentreY_ = y; }

private:
    void FreeCache();

    int32_t colourDepth_ = 32;
    int32_t viewWidth_ = 0;
    int32_t viewHeight_ = 0;
    CLmResourceModule* resources_ = nullptr;
    uint32_t lastFrameTime_ = 0;
    double rateSum_ = 0.0;
    uint32_t runCount_ = 0;
    int32_t viewCentreX_ = 0;
    int32_t viewCentreY_ = 0;
    uint32_t lastSerial_ = 1;
    std::map<LmResKey, LmImage*, LmResKeyCompare> cache_;
    std::unique_ptr<CLmBlockPool> imagePool_;
    // The time of each source's last refresh (entries older than the interval are dropped, as
    // they no longer hold anything back).
    std::unordered_map<const CLmPictureFrames*, uint32_t> lastRefresh_;
};
