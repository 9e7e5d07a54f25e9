#include "host/Clock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace host {
namespace {

std::atomic<SteadyClockSource> g_steadySource{nullptr};
std::atomic<LocalTimeSource> g_localSource{nullptr};

// The process start, taken at static initialisation so that the first reading is near 0.
const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

// The clock beneath the scale: a test's source or the real one.
std::uint64_t BaseNanoseconds()
{
    if (SteadyClockSource source = g_steadySource.load(std::memory_order_acquire)) {
        return source();
    }
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - g_start)
            .count());
}

// A scale with the point it took over at: out = outAt + (base - baseAt) * scale. Readers load
// the state through one pointer; a change writes the next slot of a ring, so a reader that
// still holds the old state reads whole values (changes are rare: start-up and tests).
struct ScaleState {
    int scale = 1;
    std::uint64_t baseAt = 0;
    std::uint64_t outAt = 0;
};
constexpr int kScaleSlots = 64;
ScaleState g_scaleSlots[kScaleSlots];
std::atomic<ScaleState*> g_scaleState{&g_scaleSlots[0]};
std::atomic<int> g_nextScaleSlot{1};
std::mutex g_scaleChange;

std::uint64_t Scaled(const ScaleState& state, std::uint64_t base)
{
    if (state.scale <= 1 && state.baseAt == 0 && state.outAt == 0) {
        return base;
    }
    const std::uint64_t since = base >= state.baseAt ? base - state.baseAt : 0;
    return state.outAt + since * static_cast<std::uint64_t>(state.scale);
}

std::uint64_t NowNanoseconds()
{
    return Scaled(*g_scaleState.load(std::memory_order_acquire), BaseNanoseconds());
}

// Under g_scaleChange: the clock continues from its present reading at the new scale; at scale
// 1 the clock is its base again (a test going back to 1 sees its own source's readings).
void Reanchor(int scale, std::uint64_t outNow, std::uint64_t baseNow)
{
    ScaleState& next = g_scaleSlots[g_nextScaleSlot.fetch_add(1) % kScaleSlots];
    next.scale = scale;
    if (scale <= 1) {
        next.baseAt = 0;
        next.outAt = 0;
    } else {
        next.baseAt = baseNow;
        next.outAt = outNow;
    }
    g_scaleState.store(&next, std::memory_order_release);
}

}  // namespace

bool SetTimeScale(int scale)
{
    if (scale < 1 || scale > kMaxTimeScale) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_scaleChange);
    const std::uint64_t base = BaseNanoseconds();
    Reanchor(scale, Scaled(*g_scaleState.load(std::memory_order_acquire), base), base);
    return true;
}

int TimeScale()
{
    return g_scaleState.load(std::memory_order_acquire)->scale;
}

std::uint64_t RealWaitFor(std::uint64_t clockMs)
{
    const auto scale = static_cast<std::uint64_t>(TimeScale());
    return scale <= 1 ? clockMs : (clockMs + scale - 1) / scale;
}

int ParseTimeScale(const char* text, std::string* why)
{
    if (text == nullptr || *text == '\0') {
        return 1;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > kMaxTimeScale) {
        if (why) {
            *why = std::string("time scale \"") + text + "\" is not a whole number from 1 to " +
                   std::to_string(kMaxTimeScale) + ": the clock runs at 1";
        }
        return 1;
    }
    return static_cast<int>(value);
}

int SetTimeScaleFromEnvironment(std::string* why)
{
    const int scale = ParseTimeScale(std::getenv("LM_TIME_SCALE"), why);
    SetTimeScale(scale);
    return scale;
}

std::uint64_t RealMilliseconds()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start)
            .count());
}

std::uint64_t GetTickCount64()
{
    return NowNanoseconds() / 1000000u;
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(GetTickCount64());
}

DWORD timeGetTime()
{
    return GetTickCount();
}

BOOL QueryPerformanceCounter(std::int64_t* count)
{
    if (!count) {
        return FALSE;
    }
    *count = static_cast<std::int64_t>(NowNanoseconds());
    return TRUE;
}

BOOL QueryPerformanceFrequency(std::int64_t* frequency)
{
    if (!frequency) {
        return FALSE;
    }
    *frequency = 1000000000;
    return TRUE;
}

void GetLocalTime(SYSTEMTIME* out)
{
    if (!out) {
        return;
    }
    if (LocalTimeSource source = g_localSource.load(std::memory_order_acquire)) {
        source(out);
        return;
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    // A leap second shows as :59, as Windows never reports :60.
    out->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    out->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

void SetSteadyClockSource(SteadyClockSource source)
{
    std::lock_guard<std::mutex> lock(g_scaleChange);
    const ScaleState& state = *g_scaleState.load(std::memory_order_acquire);
    if (state.scale <= 1 && state.baseAt == 0 && state.outAt == 0) {
        g_steadySource.store(source, std::memory_order_release);
        return;
    }
    // A scaled clock goes on from its reading over the new base.
    const std::uint64_t out = Scaled(state, BaseNanoseconds());
    g_steadySource.store(source, std::memory_order_release);
    Reanchor(state.scale, out, BaseNanoseconds());
}

bool IsSteadyClockReplaced()
{
    return g_steadySource.load(std::memory_order_acquire) != nullptr;
}

void SetLocalTimeSource(LocalTimeSource source)
{
    g_localSource.store(source, std::memory_order_release);
}

}  // namespace host
