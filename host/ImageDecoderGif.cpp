// GIF through giflib, record by record (so that no frame's stated size is allocated before it
// is checked): frames are composed on the logical screen with their disposal methods, as
// players show them, and each composed screen is one frame.
//
// The result is paletted when every frame uses the same colour map and the transparent index
// never shows as an opaque colour; otherwise true colour, with alpha 0 where the screen is
// uncovered.

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/ImageDecoder.h"

namespace host {
namespace detail {

namespace {

// Read position over the caller's bytes, which are not copied. pos never passes size, so size -
// pos cannot wrap.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// giflib's input callback: hands over at most what is left, so at the end of the data giflib gets
// a short count, then 0, and reports an error.
int ReadGif(GifFileType* gif, GifByteType* buf, int n)
{
    Reader* r = static_cast<Reader*>(gif->UserData);
    if (n <= 0)
        return 0;
    const size_t take = std::min(size_t(n), r->size - r->pos);
    std::memcpy(buf, r->data + r->pos, take);
    r->pos += take;
    return int(take);
}

// Closes the giflib handle on each early return as well as at the end.
struct GifCloser {
    void operator()(GifFileType* g) const
    {
        int err = 0;
        DGifCloseFile(g, &err);
    }
};

// A frame's colour map as R, G, B bytes (giflib frees a local map at the next frame).
std::vector<uint8_t> CopyMap(const ColorMapObject* map)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < map->ColorCount; ++i) {
        rgb.push_back(map->Colors[i].Red);
        rgb.push_back(map->Colors[i].Green);
        rgb.push_back(map->Colors[i].Blue);
    }
    return rgb;
}

// A composed screen: palette indexes (-1 uncovered) and their colours (0xAARRGGBB).
struct Screen {
    std::vector<int16_t> index;
    std::vector<uint32_t> colour;
};

}  // namespace

// Works in two stages: the record loop draws each frame onto one running screen and keeps a copy
// per frame, then the copies are turned into palette indexes or BGRA. The form can only be chosen
// once all frames are known, and out is not written before that.
bool DecodeGif(const uint8_t* data, size_t size, DecodedImage* out, std::string* error)
{
    Reader reader{data, size, 0};
    int err = 0;
    // giflib keeps the pointer to reader as UserData, so reader is declared first and outlives the
    // handle.
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadGif, &err));
    if (!gif) {
        *error = "not a GIF picture";
        return false;
    }
    const int w = gif->SWidth, h = gif->SHeight;
    if (!FitsDecodeLimit(uint64_t(std::max(w, 0)), uint64_t(std::max(h, 0)), 1)) {
        *error = "picture too large or empty";
        return false;
    }
    const size_t area = size_t(w) * size_t(h);
    Screen screen{std::vector<int16_t>(area, -1), std::vector<uint32_t>(area, 0)};
    std::vector<Screen> shots;
    std::vector<uint32_t> delays;
    std::vector<std::vector<uint8_t>> maps;
    int firstTransparent = -1;
    // A graphics control extension comes before the image it describes, so its values wait here
    // until that image is drawn.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    std::vector<GifPixelType> line;

    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            *error = "damaged GIF";
            return false;
        }
        if (type == TERMINATE_RECORD_TYPE)
            break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) {
                *error = "damaged GIF extension";
                return false;
            }
            // ext[0] is the block's length and the payload starts after it; a shorter block leaves
            // gcb as it was.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            // Reads the remaining sub-blocks until giflib sets ext to null, so that the next
            // record starts at the right place.
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) {
                    *error = "damaged GIF extension";
                    return false;
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            *error = "damaged GIF frame";
            return false;
        }
        // Counts the copies held, the one about to be made and one more. A 1000 x 1000 screen
        // takes 4,000,000 bytes a frame and 67 of those fit 256 MiB, so the 67th image is refused.
        if (!FitsDecodeLimit(uint64_t(w), uint64_t(h), shots.size() + 2) || shots.size() >= 65535) {
            *error = "picture too large";
            return false;
        }
        const GifImageDesc& d = gif->Image;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map) {
            *error = "GIF frame without colour map";
            return false;
        }
        const int transparent = gcb.TransparentColor;
        if (firstTransparent < 0 && transparent >= 0)
            firstTransparent = transparent;
        Screen saved;
        // Must be taken before drawing, since this disposal brings back the screen as it was
        // before the frame.
        if (gcb.DisposalMode == DISPOSE_PREVIOUS)
            saved = screen;
        if (d.Width <= 0 || d.Height <= 0) {
            *error = "damaged GIF frame";
            return false;
        }
        line.resize(size_t(d.Width));
        static const int kPassStart[] = {0, 4, 2, 1}, kPassStep[] = {8, 8, 4, 2};
        int pass = 0, row = 0;
        for (int k = 0; k < d.Height; ++k) {
            if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) {
                *error = "damaged GIF frame data";
                return false;
            }
            int y = k;
            // Interlaced rows arrive in four passes: a height of 10 gives 0 8, then 4, then 2 6,
            // then 1 3 5 7 9. The loop may skip a whole pass, as row 4 does not exist at height 3.
            if (d.Interlace) {
                while (row >= d.Height && pass < 3)
                    row = kPassStart[++pass];
                y = row;
                row += kPassStep[pass];
            }
            // Frames may reach past the screen. The line has already been read, so skipping it
            // keeps the data in step.
            const int sy = d.Top + y;
            if (sy < 0 || sy >= h)
                continue;
            for (int x = 0; x < d.Width; ++x) {
                const int sx = d.Left + x, v = line[size_t(x)];
                // A transparent pixel leaves what earlier frames drew. Without a transparent index
                // the value is -1, which no pixel byte equals.
                if (sx < 0 || sx >= w || v == transparent)
                    continue;
                const size_t at = size_t(sy) * size_t(w) + size_t(sx);
                screen.index[at] = int16_t(v);
                // An index beyond the colour map is drawn as opaque black.
                const GifColorType c = v < map->ColorCount ? map->Colors[v] : GifColorType{0, 0, 0};
                screen.colour[at] = 0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
            }
        }
        // Copied before disposal, which only affects what the next frame is drawn on.
        shots.push_back(screen);
        maps.push_back(CopyMap(map));
        delays.push_back(uint32_t(std::max(gcb.DelayTime, 0)));
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = std::max(d.Top, 0); y < std::min(d.Top + d.Height, h); ++y)
                for (int x = std::max(d.Left, 0); x < std::min(d.Left + d.Width, w); ++x) {
                    const size_t at = size_t(y) * size_t(w) + size_t(x);
                    screen.index[at] = -1;
                    screen.colour[at] = 0;
                }
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            screen = std::move(saved);
        }
        // Control values hold for one image only; the next starts from the defaults.
        gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    if (shots.empty()) {
        *error = "GIF without frames";
        return false;
    }

    bool paletted = true, holes = false;
    for (size_t f = 0; f < shots.size(); ++f) {
        paletted = paletted && maps[f] == maps[0];
        for (int16_t v : shots[f].index) {
            holes = holes || v < 0;
            // If frame 1 has transparent index 5 and frame 2 draws 5 as a real colour, one palette
            // cannot express both.
            if (v >= 0 && v == firstTransparent)
                paletted = false;  // the transparent index shows as a colour somewhere
        }
    }
    // Uncovered pixels need a transparent index to stand for them.
    if (holes && firstTransparent < 0)
        paletted = false;

    out->width = w;
    out->height = h;
    if (paletted) {
        out->paletteCount = int(maps[0].size() / 3);
        out->palette = maps[0];
        out->transparent = firstTransparent >= 0;
        out->transparentIndex = firstTransparent;
    } else {
        out->alpha = holes;
    }
    for (size_t f = 0; f < shots.size(); ++f) {
        DecodedFrame frame;
        frame.delay = delays[f];
        if (paletted) {
            frame.pixels.resize(area);
            for (size_t i = 0; i < area; ++i)
                frame.pixels[i] = uint8_t(shots[f].index[i] < 0 ? firstTransparent : shots[f].index[i]);
        } else {
            frame.pixels.resize(area * 4);
            // On a little-endian machine 0xAARRGGBB lies in memory as B, G, R, A, the order
            // DecodedFrame asks for.
            std::memcpy(frame.pixels.data(), shots[f].colour.data(), area * 4);
        }
        // Frees each screen once converted, so that both forms of the whole animation are not held
        // together.
        shots[f] = Screen{};
        out->frames.push_back(std::move(frame));
    }
    return true;
}

}  // namespace detail
}  // namespace host
