/*
 * Encodes pixel rows to a JPEG file through libjpeg, with one shared path for three kinds of
 * source. Each public function wraps its pixels in a RowSource; Write then owns the file and the
 * compressor, and Encode runs the library calls. A fatal library error jumps from JumpBack to the
 * setjmp in Encode, which returns false so that Write can clean up. Every path out of Write
 * destroys the compressor, and a failure after the file was opened also removes it.
 */
#include "host/JpegWriter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "host/Paths.h"

// After the host headers: the library defines TRUE and FALSE as macros.
#include <jpeglib.h>

namespace host {

namespace {

// The manager must stay the first member: the library knows only its address, and JumpBack casts
// that back to the whole struct.
struct JumpingError {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires error_exit not to return. The text is formatted before the jump, while the
// library's error state is at hand.
[[noreturn]] void JumpBack(j_common_ptr info)
{
    auto* error = reinterpret_cast<JumpingError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->back, 1);
}

// Keeps the library's warnings off stderr.
void Quiet(j_common_ptr) {}

// Everything that must survive the longjmp lives here, outside the function that sets it.
constexpr int kBunch = 16;

struct Encoder {
    jpeg_compress_struct info;
    JumpingError error;
    std::FILE* file = nullptr;
    bool created = false;
};

// Row y of the image, for y in [y0, y0 + n): either a pointer into the caller's pixels or a row
// of scratch filled on demand.
using RowSource = std::function<const std::uint8_t*(int y)>;

// The caller must have created the compressor and opened the file. Objects with destructors should
// not be added as locals here, because longjmp would skip them.
bool Encode(Encoder& e, int width, int height, int quality, bool bgrx, const RowSource& rowAt)
{
    // Returns 0 when set up and 1 when JumpBack lands here, so any failure in the calls below
    // comes out as false.
    if (setjmp(e.error.back))
        return false;
    jpeg_stdio_dest(&e.info, e.file);
    e.info.image_width = static_cast<JDIMENSION>(width);
    e.info.image_height = static_cast<JDIMENSION>(height);
#ifdef JCS_EXTENSIONS
    e.info.input_components = bgrx ? 4 : 3;
    e.info.in_color_space = bgrx ? JCS_EXT_BGRX : JCS_RGB;
#else
    (void)bgrx;
    e.info.input_components = 3;
    e.info.in_color_space = JCS_RGB;
#endif
    // Needs in_color_space set already, since the defaults are chosen from it; the quality must
    // follow, or the defaults would overwrite it.
    jpeg_set_defaults(&e.info);
    jpeg_set_quality(&e.info, quality, TRUE);
    jpeg_start_compress(&e.info, TRUE);
    // Hand the library row pointers in bunches.
    JSAMPROW rows[kBunch];
    while (e.info.next_scanline < e.info.image_height) {
        const int y0 = static_cast<int>(e.info.next_scanline);
        // The last bunch may be short: a height of 40 gives 16, 16 and 8 rows.
        const int n = std::min(kBunch, height - y0);
        for (int i = 0; i < n; ++i)
            rows[i] = const_cast<JSAMPROW>(rowAt(y0 + i));
        jpeg_write_scanlines(&e.info, rows, static_cast<JDIMENSION>(n));
    }
    jpeg_finish_compress(&e.info);
    return true;
}

JpegResult Write(const std::string& path, int width, int height, int quality, bool havePixels, bool bgrx,
                 const RowSource& rowAt, std::string* error)
{
    // Lives in this frame, not in Encode's, so its fields are still valid after the jump.
    Encoder e;
    std::memset(&e.info, 0, sizeof(e.info));
    // The error manager goes in before jpeg_create_compress, which can already report errors
    // through it.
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
    const bool ok = havePixels && Encode(e, width, height, quality, bgrx, rowAt);
    jpeg_destroy_compress(&e.info);
    // The close counts as part of the write, because buffered data may fail to reach the disk only
    // now.
    const bool closed = std::fclose(e.file) == 0;
    if (!ok || !closed) {
        std::remove(native.c_str());
        if (error)
            *error = !havePixels ? "no pixels" : (e.error.message[0] ? e.error.message : "cannot write");
        return JpegResult::kEncodeFailed;
    }
    return JpegResult::kOk;
}

}  // namespace

// Hands out pointers into the caller's pixels, so nothing is copied and the pixels must stay valid
// until the return.
JpegResult WriteJpegFile(const std::string& path, const std::uint8_t* firstRow, int width, int height,
                         std::ptrdiff_t stride, int quality, std::string* error)
{
    return Write(
        path, width, height, quality, firstRow != nullptr, false,
        [&](int y) { return firstRow + static_cast<std::ptrdiff_t>(y) * stride; }, error);
}

JpegResult WriteJpegRows(const std::string& path, int width, int height, int quality, const JpegRowFill& fill,
                         std::string* error)
{
    // One bunch of scratch rows, refilled as the library asks (rows come in order, kBunch at a
    // time, and each bunch is consumed before the next is asked for).
    std::vector<std::uint8_t> scratch;
    // For sizes outside these limits no scratch is made; jpeg_start_compress refuses such an image
    // before a row is asked for.
    if (fill && width > 0 && height > 0 && width <= 65500)
        scratch.resize(static_cast<std::size_t>(width) * 3 * kBunch);
    return Write(
        path, width, height, quality, static_cast<bool>(fill), false,
        [&](int y) -> const std::uint8_t* {
            if (scratch.empty())
                return nullptr;
            // Row y uses slot y % 16, so row 17 reuses slot 1, at byte width * 3.
            std::uint8_t* row = scratch.data() + static_cast<std::size_t>(y % kBunch) * width * 3;
            fill(y, row);
            return row;
        },
        error);
}

JpegResult WriteJpegBgrx(const std::string& path, const std::uint8_t* firstRow, int width, int height,
                         std::ptrdiff_t stride, int quality, std::string* error)
{
#ifdef JCS_EXTENSIONS
    return Write(
        path, width, height, quality, firstRow != nullptr, true,
        [&](int y) { return firstRow + static_cast<std::ptrdiff_t>(y) * stride; }, error);
#else
    // Passing no fill function lets Write report the missing pixels as it does elsewhere.
    if (!firstRow)
        return WriteJpegRows(path, width, height, quality, nullptr, error);
    return WriteJpegRows(
        path, width, height, quality,
        [&](int y, std::uint8_t* row) {
            const std::uint8_t* src = firstRow + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x, src += 4, row += 3) {
                row[0] = src[2];
                row[1] = src[1];
                row[2] = src[0];
            }
        },
        error);
#endif
}

}  // namespace host
