#include "host/JpegWriter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "host/Paths.h"

// After the host headers: the library defines TRUE and FALSE as macros.
#include <jpeglib.h>

namespace host {

namespace {

struct JumpingError {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpBack(j_common_ptr info)
{
    auto* error = reinterpret_cast<JumpingError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->back, 1);
}

void Quiet(j_common_ptr) {}

// Everything that must survive the longjmp lives here, outside the function that sets it.
struct Encoder {
    jpeg_compress_struct info;
    JumpingError error;
    std::FILE* file = nullptr;
    bool created = false;
};

bool Encode(Encoder& e, const std::uint8_t* firstRow, int width, int height, std::ptrdiff_t stride,
            int quality)
{
    if (setjmp(e.error.back))
        return false;
    jpeg_stdio_dest(&e.info, e.file);
    e.info.image_width = static_cast<JDIMENSION>(width);
    e.info.image_height = static_cast<JDIMENSION>(height);
    e.info.input_components = 3;
    e.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&e.info);
    jpeg_set_quality(&e.info, quality, TRUE);
    jpeg_start_compress(&e.info, TRUE);
    // Hand the library row pointers in bunches; no pixel is copied.
    constexpr int kBunch = 64;
    JSAMPROW rows[kBunch];
    while (e.info.next_scanline < e.info.image_height) {
        const int y0 = static_cast<int>(e.info.next_scanline);
        const int n = std::min(kBunch, height - y0);
        for (int i = 0; i < n; ++i)
            rows[i] = const_cast<JSAMPROW>(firstRow + static_cast<std::ptrdiff_t>(y0 + i) * stride);
        jpeg_write_scanlines(&e.info, rows, static_cast<JDIMENSION>(n));
    }
    jpeg_finish_compress(&e.info);
    return true;
}

}  // namespace

JpegResult WriteJpegFile(const std::string& path, const std::uint8_t* firstRow, int width, int height,
                         std::ptrdiff_t stride, int quality, std::string* error)
{
    Encoder e;
    std::memset(&e.info, 0, sizeof(e.info));
    e.info.err = jpeg_std_error(&e.error.manager);
    e.error.manager.error_exit = JumpBack;
    e.error.manager.output_message = Quiet;
    e.error.message[0] = '\0';
    jpeg_create_compress(&e.info);

    const std::string native = ToNativePath(path);
    e.file = std::fopen(native.c_str(), "wb");
    if (!e.file) {
        jpeg_destroy_compress(&e.info);
        if (error)
            *error = "cannot open " + path;
        return JpegResult::kOpenFailed;
    }
    const bool ok = firstRow && Encode(e, firstRow, width, height, stride, quality);
    jpeg_destroy_compress(&e.info);
    const bool closed = std::fclose(e.file) == 0;
    if (!ok || !closed) {
        std::remove(native.c_str());
        if (error)
            *error = !firstRow ? "no pixels" : (e.error.message[0] ? e.error.message : "cannot write");
        return JpegResult::kEncodeFailed;
    }
    return JpegResult::kOk;
}

}  // namespace host
