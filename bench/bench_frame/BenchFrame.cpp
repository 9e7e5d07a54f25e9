// The screenshot writer next to libjpeg alone, in the same run:
//   BM_SaveScreenshot/1920x1080  a presented frame converted to bottom-up RGB rows and written
//   BM_LibjpegEncode/1920x1080   the same RGB rows encoded by plain libjpeg calls (the reference)
// Both write the same file at the same quality; the target is at most 1.3 times the reference.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "frame/core/FrameUtil.h"

#include <jpeglib.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kQuality = 80;

std::string OutputPath()
{
    return "/tmp/bench_frame_" + std::to_string(getpid()) + ".jpg";
}

// A table-like picture: smooth gradients with a little noise, as a game screen has.
const std::vector<uint32_t>& Frame()
{
    static const std::vector<uint32_t> frame = [] {
        std::vector<uint32_t> f(static_cast<std::size_t>(kWidth) * kHeight);
        std::mt19937 rng(2026);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t n = rng() & 7;
                const uint32_t r = (x * 255 / kWidth + n) & 0xFF;
                const uint32_t g = (y * 255 / kHeight + n) & 0xFF;
                const uint32_t b = ((x + y) / 12 + n) & 0xFF;
                f[static_cast<std::size_t>(y) * kWidth + x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
        }
        return f;
    }();
    return frame;
}

std::vector<uint8_t> RgbRows()
{
    const auto& f = Frame();
    std::vector<uint8_t> rgb(f.size() * 3);
    for (std::size_t i = 0; i < f.size(); ++i) {
        rgb[3 * i] = static_cast<uint8_t>(f[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(f[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(f[i]);
    }
    return rgb;
}

void BM_SaveScreenshot(benchmark::State& state)
{
    const auto& frame = Frame();
    const std::string path = OutputPath();
    for (auto _ : state) {
        if (!SaveFrameAsJpeg(frame.data(), kWidth, kHeight, path.c_str(), kQuality))
            state.SkipWithError("not written");
    }
    std::remove(path.c_str());
    state.SetLabel("vs BM_LibjpegEncode");
}
BENCHMARK(BM_SaveScreenshot)->Name("BM_SaveScreenshot/1920x1080")->Unit(benchmark::kMillisecond);

void BM_LibjpegEncode(benchmark::State& state)
{
    const std::vector<uint8_t> rgb = RgbRows();
    const std::string path = OutputPath();
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        jpeg_compress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, f);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, kQuality, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row =
                const_cast<JSAMPROW>(rgb.data() + static_cast<std::size_t>(info.next_scanline) * kWidth * 3);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::fclose(f);
    }
    std::remove(path.c_str());
    state.SetLabel("reference");
}
BENCHMARK(BM_LibjpegEncode)->Name("BM_LibjpegEncode/1920x1080")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
