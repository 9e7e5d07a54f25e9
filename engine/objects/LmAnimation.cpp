/*
 * Passes frame queries and changes on to the embedded picture frames, keeping only the low 16 bits
 * of a frame number, and sums frame delays over a stretch of playback.
 */
#include "engine/objects/LmAnimation.h"

#include <cstdint>
#include <cstring>

CLmAnimation::CLmAnimation()
{
    LmFrameInfo zero;
    std::memset(&zero, 0, sizeof(zero));
    frames_.SetFrameInfo(zero);
}

CLmAnimation::~CLmAnimation() = default;

void CLmAnimation::SetFrames(const LmFrameInfo* info, int resize)
{
    if (!info)
        return;
    frames_.SetFrameInfo(*info);
    if (resize)
        Resize(static_cast<double>(info->width), static_cast<double>(info->height));
    Update();
}

LmFrameInfo* CLmAnimation::GetFrameInfo(LmFrameInfo* out) const
{
    if (out)
        frames_.GetFrameInfo(out);
    return out;
}

int CLmAnimation::GetFrameDelay(int n) const
{
    return static_cast<int>(frames_.GetFrameDelay(n & 0xFFFF));
}

int CLmAnimation::SetFrame(int n)
{
    return static_cast<int>(frames_.SetFrame(n & 0xFFFF));
}

int CLmAnimation::DelayBetween(int a, int b) const
{
    const int64_t count = GetFrameCount();
    if (a == b || count <= 0)
        return 0;
    // With 4 frames, a = 3 and b = 1 give end = 5, so the loop adds frames 3 and 0.
    int64_t end = b;
    if (a > b)
        end += count;
    // Whole turns at once: a caller's frame count may be large.
    const int64_t n = end - a;
    const int64_t turns = n / count;
    int64_t sum = turns > 0 ? turns * static_cast<int64_t>(frames_.GetTotalDelay()) : 0;
    // Continues after the whole turns: 3 frames, a = 0 and n = 2 give no turn, so frames 0 and 1
    // are added.
    for (int64_t i = a + turns * count; i < end; ++i)
        sum += frames_.GetFrameDelay(static_cast<int32_t>(i % count));
    return sum > INT32_MAX ? INT32_MAX : static_cast<int>(sum);
}
