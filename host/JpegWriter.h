// JPEG files through libjpeg: the screenshot writer's encoder. The library's error handler is
// replaced by one that jumps back and reports the failure, so a bad image never ends the
// program.
#pragma once

#include <cstdint>
#include <string>

namespace host {

enum class JpegResult { kOk, kOpenFailed, kEncodeFailed };

// Writes width x height pixels of red, green, blue bytes as a baseline JPEG of the quality
// (1..100, libjpeg's scale) to path (a system path). Row y of the image starts at
// firstRow + y * stride; stride may be negative (rows stored bottom-up). The message of a
// failure goes to *error when given. A file left by a failed encode is removed.
JpegResult WriteJpegFile(const std::string& path, const std::uint8_t* firstRow, int width, int height,
                         std::ptrdiff_t stride, int quality, std::string* error = nullptr);

}  // namespace host
