// JPEG files through libjpeg: the screenshot writer's encoder. The library's error handler is
// replaced by one that jumps back and reports the failure, so a bad image never ends the
// program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace host {

enum class JpegResult { kOk, kOpenFailed, kEncodeFailed };

// Writes width x height pixels of red, green, blue bytes as a baseline JPEG of the quality
// (1..100, libjpeg's scale) to path (a system path). Row y of the image starts at
// firstRow + y * stride; stride may be negative (rows stored bottom-up). The message of a
// failure goes to *error when given. A file left by a failed encode is removed.
JpegResult WriteJpegFile(const std::string& path, const std::uint8_t* firstRow, int width, int height,
                         std::ptrdiff_t stride, int quality, std::string* error = nullptr);
// The same with rows made on demand: fill(y, row) writes the width * 3 bytes of image row y
// (top first) into row. For pixels that need converting, row by row stays in the cache where a
// whole converted copy would not.
using JpegRowFill = std::function<void(int y, std::uint8_t* row)>;
// Rows of 32-bit pixels as the display keeps them (bytes blue, green, red and one ignored),
// row y at firstRow + y * stride: encoded without a converted copy where the library reads
// that order itself, else converted a bunch of rows at a time.
JpegResult WriteJpegBgrx(const std::string& path, const std::uint8_t* firstRow, int width, int height,
                         std::ptrdiff_t stride, int quality, std::string* error = nullptr);
JpegResult WriteJpegRows(const std::string& path, int width, int height, int quality, const JpegRowFill& fill,
                         std::string* error = nullptr);

}  // namespace host
