#pragma once
// The image library's stand-in: decodes a picture held in memory by format code, giving what
// the paint module reads of the library - size, frames with their delays in hundredths of a
// second, the palette and its transparent index, the transparent colour, per-pixel alpha.
//
// GIF goes through giflib (frames composed on the logical screen as players show them), WBMP
// through a small reader here, BMP, PNG, JPEG, ICO, TIFF, TGA and PCX through SDL2_image.
// WMF and MNG answer "cannot decode". Rows are top-down (the library's own bottom-up order is
// not kept: the engine wants top-down rows). A picture whose sides exceed 65535 or whose
// width x height x frames x 4 bytes exceed kMaxDecodedImageBytes is refused, checked from the
// file's header before the libraries allocate where the header tells the size. Data whose
// header is not the declared format's is refused: only that format's decoder ever runs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Format codes of the image library, as the engine picks them by extension.
constexpr int kImageBmp = 1;
constexpr int kImageGif = 2;
constexpr int kImageJpeg = 3;
constexpr int kImagePng = 4;
constexpr int kImageIco = 5;
constexpr int kImageTiff = 6;
constexpr int kImageTga = 7;
constexpr int kImagePcx = 8;
constexpr int kImageWbmp = 9;
constexpr int kImageWmf = 10;
constexpr int kImageMng = 17;

constexpr uint64_t kMaxDecodedImageBytes = uint64_t(256) << 20;
constexpr int kMaxImageSide = 65535;

struct DecodedFrame {
    // Paletted: width x height palette indexes. True colour: width x height x 4 bytes B, G, R, A
    // (A is the picture's alpha when DecodedImage::alpha, else 255).
    std::vector<uint8_t> pixels;
    // Paletted with alpha: width x height alpha bytes; empty otherwise.
    std::vector<uint8_t> alphaPlane;
    uint32_t delay = 0;  // hundredths of a second; 0 when the file gives none
};

struct DecodedImage {
    int width = 0;
    int height = 0;
    // Palette entries R, G, B (paletteCount x 3 bytes); paletteCount 0 means true colour.
    int paletteCount = 0;
    std::vector<uint8_t> palette;
    bool transparent = false;        // the picture reports transparency
    int transparentIndex = -1;       // paletted: the transparent index, -1 none
    uint32_t transparentColour = 0;  // true colour: 0x00BBGGRR, when transparent
    bool alpha = false;              // a valid per-pixel alpha channel
    std::vector<DecodedFrame> frames;
};

// Decodes size bytes as the format. false, *out emptied, for WMF, MNG and unknown codes,
// damaged data, and pictures too large (see above); *error then says why.
bool DecodeImage(const uint8_t* data, size_t size, int format, DecodedImage* out,
                 std::string* error = nullptr);

// The picture's size as its header states it, for the formats whose header is read before
// decoding (PNG, BMP, GIF, JPEG, ICO, TIFF, TGA, PCX, WBMP); false when the header is cut
// short, is not that format's, or the format has no such check here.
bool PeekImageSize(const uint8_t* data, size_t size, int format, uint32_t* width, uint32_t* height);

namespace detail {
bool DecodeGif(const uint8_t* data, size_t size, DecodedImage* out, std::string* error);
bool DecodeWbmp(const uint8_t* data, size_t size, DecodedImage* out, std::string* error);
bool DecodeWithSdlImage(const uint8_t* data, size_t size, int format, DecodedImage* out, std::string* error);
// Whether frames more of width x height pixels still fit kMaxDecodedImageBytes (4 bytes each).
bool FitsDecodeLimit(uint64_t width, uint64_t height, uint64_t frames);
// WBMP type 0 header: width, height and where the rows start.
bool ParseWbmpHeader(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height, size_t* dataStart);
}  // namespace detail

}  // namespace host
