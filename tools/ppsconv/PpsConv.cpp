// ppsconv: writes .pps pictures from raw pixels through the engine's own EncodePps, and shows
// or decodes existing ones.
//
//   ppsconv -s WxH [-f FRAMES] [-k KIND] [-c CODEC] [-p PALETTE] [-b BLOCK] [-t TRANSPARENT]
//           [-d DELAYS] [--slices X,Y] IN.raw OUT.pps
//   ppsconv -i FILE.pps                 header and frame heads
//   ppsconv -x FILE.pps OUT.raw         the decoded pixels, as the engine keeps them
//   ppsconv -x FILE.pps OUT.png         the decoded picture as PNG (frames one below the other)
//
// IN.raw holds the pixels as the engine keeps them, frames one below the other: KIND rgba and
// rgb 4 bytes per pixel B, G, R, A (rgb stores no alpha plane); indexed 1 byte; indexed-alpha
// 2 bytes (index, alpha); block 1 byte with a 32-byte BLOCK file in place of a palette.
// PALETTE holds R, G, B triples. DELAYS is a comma list in ms (one per frame; frames > 1 get
// 100 ms each by default). CODEC is 1, 3, 4, 5 or 6 (default 6). TRANSPARENT is a colour
// 0x00BBGGRR or an index, and sets the transparent flag.
//
//   ppsconv [-c CODEC] [--slices X,Y] IN.png OUT.pps
//
// An input that is a picture file (.png, .bmp, .gif, .jpg, .tga ...; any other name is raw
// pixels) is decoded as the paint module decodes it (size, kind, frames and delays from the
// file); -s, -f, -k, -p, -b, -t and -d belong to raw input only.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/LmFiles.h"
#include "engine/core/LmGdiPaintModule.h"
#include "engine/core/LmImage.h"
#include "engine/core/LmPps.h"
#include "engine/core/LmPpsFile.h"
#include "engine/core/LmResKey.h"
#include "host/Display.h"
#include "host/Paths.h"

namespace {

// Hands back the given code so that main can print the text and leave in one statement; --help
// passes stdout and 0 to count as a success.
int Usage(std::FILE* to = stderr, int code = 2)
{
    // The text is itself the format string, so a percent sign added to it has to be doubled.
    std::fprintf(
        to,
        "usage: ppsconv -s WxH [-f FRAMES] [-k rgba|rgb|indexed|indexed-alpha|block] [-c CODEC]\n"
        "               [-p PALETTE] [-b BLOCK] [-t TRANSPARENT] [-d DELAYS] [--slices X,Y]\n"
        "               IN.raw OUT.pps\n"
        "       ppsconv [-c CODEC] [--slices X,Y] IN.png OUT.pps\n"
        "       ppsconv -i FILE.pps\n"
        "       ppsconv -x FILE.pps OUT.raw|OUT.png\n"
        "  -s WxH  size of raw input; -f frames; -k kind (default rgba); -c codec 1, 3, 4, 5, 6\n"
        "  -p PALETTE (R, G, B triples), -b BLOCK (32 bytes), -t TRANSPARENT colour or index,\n"
        "  -d DELAYS (ms, comma list); a picture file input (.png, .bmp, .gif ...) brings its own\n"
        "  size, kind, frames and delays, so -s, -f, -k, -p, -b, -t and -d are for raw input only.\n");
    return code;
}

// A bad option value: what is wrong, and where the usage is.
int Bad(const std::string& message)
{
    std::fprintf(stderr, "ppsconv: %s (see ppsconv --help)\n", message.c_str());
    // 2 is the exit code for each option error that comes through here, while Info, Extract and
    // the file steps in main return 1.
    return 2;
}

// The quotes keep an empty or blank value visible in a message: an empty -s shows as ''.
std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Gives the cause for an error message. A call can fail without setting errno, and strerror(0)
// would then report no error at all, so the fallback stands in. It works only if the caller set
// errno to 0 before the call; otherwise an older failure would be reported.
int ErrnoOr(int fallback)
{
    return errno != 0 ? errno : fallback;
}

// Loads a whole file into out and prints the reason itself on failure, so callers just return. The
// path is converted for the host call, but the message shows it as it was typed.
bool ReadFile(const char* nativePath, std::vector<uint8_t>* out)
{
    errno = 0;
    if (host::ReadWholeFile(host::FromNativePath(nativePath), out))
        return true;
    std::fprintf(stderr, "ppsconv: cannot read %s: %s\n", nativePath, std::strerror(ErrnoOr(EIO)));
    return false;
}

// The counterpart of ReadFile for output, with the same errno handling and its own message on
// failure.
bool WriteFile(const char* nativePath, const void* data, size_t size)
{
    errno = 0;
    if (host::WriteWholeFile(host::FromNativePath(nativePath), data, size))
        return true;
    std::fprintf(stderr, "ppsconv: cannot write %s: %s\n", nativePath, std::strerror(ErrnoOr(EIO)));
    return false;
}

// Whether the input is a picture file (an extension of the picture kind, .pps aside) rather
// than raw pixels.
bool IsPictureInput(const char* nativePath)
{
    // The extension keeps its dot and is in lower case, so "A.PNG" is looked up as ".png". A .pps
    // given as conversion input fails this test and is therefore taken as raw pixels.
    const std::string ext = GetFileExtLower(host::FromNativePath(nativePath));
    return ext != ".pps" && LookupExtKind(HashExtension(ext.c_str())) == HashExtension(".imge");
}

// Accepts text only if all of it is one number within min to max, both included, and leaves *out
// alone otherwise, so a default set by the caller survives a failure.
bool ParseNumber(const std::string& text, long long min, long long max, long long* out)
{
    char* end = nullptr;
    // Base 0 takes decimal, 0x hex and leading-0 octal, so "0x10" is 16 and "010" is 8. A number
    // too large for long long is clamped to its limit, which the range test then rejects for the
    // ranges used here.
    const long long v = std::strtoll(text.c_str(), &end, 0);
    // The empty test is needed because strtoll also stops at the terminator for "", which would
    // pass as 0. The *end test rejects trailing characters, as in "12px".
    if (text.empty() || *end != '\0' || v < min || v > max)
        return false;
    *out = v;
    return true;
}

// Keeps empty parts, so the result has one part more than there are separators: "10,,20" gives
// "10", "" and "20", and an empty text gives one empty part. Callers count the parts to check the
// form of a value, and ParseNumber then rejects the empty ones.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Decodes the picture first, though it prints no pixels: the decode decides whether the file is
// readable, and the walk over the frame heads below relies on that.
int Info(const char* nativePath)
{
    std::vector<uint8_t> file;
    if (!ReadFile(nativePath, &file))
        return 1;
    LmImage image{};
    const uint32_t total = DecodePps(file.data(), file.size(), &image);
    if (!total) {
        if (IsPictureInput(nativePath))
            std::fprintf(stderr,
                         "ppsconv: %s is a picture file, not a .pps (ppsconv %s OUT.pps converts it)\n",
                         nativePath, nativePath);
        else
            std::fprintf(stderr, "ppsconv: %s is not a readable .pps picture\n", nativePath);
        return 1;
    }
    {
        LmPpsHeader h;
        // The copy has no length check of its own, so it must stay behind the successful decode.
        // Copying into a struct also avoids reading header fields through a misaligned pointer.
        std::memcpy(&h, file.data(), sizeof(h));
        std::printf(
            "codec %u flags 0x%x frames %u size %ux%u transparent 0x%x decoded %u file %u palette %u\n",
            h.codec, h.flags, h.frameCount, h.width, h.height, h.transparent, h.totalDecoded, h.fileLength,
            h.paletteCount);
    }
    // Finds the first frame head: it follows the header and either the block or the palette. A
    // palette of 256 colours takes 256 * 3 = 768 bytes; a picture with neither has its first head
    // right behind the header.
    size_t at = sizeof(LmPpsHeader);
    if (image.flags & LM_IMG_BLOCK)
        at += kPpsBlockBytes;
    else if (image.flags & LM_IMG_PALETTED)
        at += size_t(image.paletteCount) * 3;
    for (uint32_t f = 0; f < image.frameCount; ++f) {
        LmPpsFrameHead head;
        std::memcpy(&head, file.data() + at, sizeof(head));
        std::printf("frame %u: flags 0x%02x delay %u colour %u alpha %u decoded %u\n", f, head.flags,
                    head.delay, head.colourLength, head.alphaLength, head.decodedLength);
        // Each head is followed by its colour data and then its alpha data. With lengths 100 and
        // 20, the next head starts 120 bytes after the end of this one. The size_t cast keeps the
        // sum from wrapping in 32 bits where size_t is wider.
        at += sizeof(head) + size_t(head.colourLength) + head.alphaLength;
    }
    if (image.flags & LM_IMG_SLICES)
        std::printf("slices %d,%d\n", image.sliceX, image.sliceY);
    FreeImageRecord(&image);
    return 0;
}

// The decoded pixels as 0xAARRGGBB values, frames one below the other; false for block
// pictures, whose colours live outside the file.
bool ToArgb(const LmImage& image, std::vector<uint32_t>* out)
{
    if (image.flags & LM_IMG_BLOCK)
        return false;
    // Widening the first factor makes the whole product 64-bit; three 16-bit sizes can multiply to
    // far more than 32 bits hold.
    const uint64_t count = uint64_t(image.width) * image.height * image.frameCount;
    const uint32_t bpp = ImageBytesPerPixel(image.flags);
    // The loop reads count * bpp bytes without further checks, so this test is what keeps it
    // inside the pixel buffer.
    if (image.pixels == nullptr || count * bpp > image.pixelBytes)
        return false;
    out->resize(static_cast<size_t>(count));
    const bool paletted = (image.flags & LM_IMG_PALETTED) != 0;
    const bool alpha = (image.flags & LM_IMG_ALPHA) != 0;
    const bool keyed = (image.flags & LM_IMG_TRANSPARENT) != 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* p = image.pixels + i * bpp;
        uint32_t r = 0, g = 0, b = 0, a = 255;
        if (paletted) {
            // An index beyond the palette is not an error: the pixel stays black, and its alpha is
            // still worked out below.
            if (p[0] < image.paletteCount && image.palette != nullptr) {
                r = image.palette[p[0] * 3];
                g = image.palette[p[0] * 3 + 1];
                b = image.palette[p[0] * 3 + 2];
            }
            if (alpha)
                a = p[1];
            // The key comes after the alpha byte and overrides it, so a pixel with the transparent
            // index ends up fully clear whatever alpha it carries. The direct colours below follow
            // the same order.
            if (keyed && p[0] == image.transparent)
                a = 0;
        } else {
            b = p[0];
            g = p[1];
            r = p[2];
            if (alpha)
                a = p[3];
            // The key is 0x00BBGGRR while the output is 0xAARRGGBB, so the channels are packed
            // again for the comparison. Stored bytes 0x10, 0x20, 0x30 (B, G, R) give the key
            // 0x00102030 but the output 0xFF302010 when opaque.
            if (keyed && (r | g << 8 | b << 16) == image.transparent)
                a = 0;
        }
        (*out)[static_cast<size_t>(i)] = a << 24 | r << 16 | g << 8 | b;
    }
    return true;
}

// The extension of outPath picks the format: .png goes through ToArgb, and any other name gets the
// pixel buffer unchanged. After a successful decode both ways run on to the single
// FreeImageRecord, with ok carrying the result.
int Extract(const char* nativePath, const char* outPath)
{
    std::vector<uint8_t> file;
    if (!ReadFile(nativePath, &file))
        return 1;
    LmImage image{};
    if (!DecodePps(file.data(), file.size(), &image)) {
        std::fprintf(stderr, "ppsconv: %s is not a readable .pps picture\n", nativePath);
        return 1;
    }
    bool ok = true;
    if (GetFileExtLower(host::FromNativePath(outPath)) == ".png") {
        std::vector<uint32_t> argb;
        if (!ToArgb(image, &argb)) {
            std::fprintf(stderr,
                         "ppsconv: a block picture has no colours of its own; extract it as raw pixels\n");
            ok = false;
        } else {
            errno = 0;
            // The frames become one tall still picture: four frames of 64x32 are saved as 64x128.
            // Frame delays are not passed on.
            ok = host::SavePngFile(outPath, argb.data(), image.width, image.height * image.frameCount);
            if (!ok)
                std::fprintf(stderr, "ppsconv: cannot write %s: %s\n", outPath, std::strerror(ErrnoOr(EIO)));
        }
    } else {
        ok = WriteFile(outPath, image.pixels, image.pixelBytes);
    }
    FreeImageRecord(&image);
    return ok ? 0 : 1;
}

// Decodes a picture file into image through the paint module's decoder.
bool DecodePictureInput(const char* nativePath, LmImage* image)
{
    std::vector<uint8_t> file;
    if (!ReadFile(nativePath, &file))
        return false;
    const std::string ext = GetFileExtLower(host::FromNativePath(nativePath));
    CLmGdiPaintModule decoder;
    // The decoder takes a 32-bit size, so the length is tested before the cast could cut it short.
    // The extension hash tells it the format. On success the caller owns image and has to free it.
    if (file.size() > UINT32_MAX || !decoder.DecodeImageFile(file.data(), static_cast<uint32_t>(file.size()),
                                                             HashExtension(ext.c_str()), image)) {
        std::fprintf(stderr, "ppsconv: %s is not a picture this engine decodes\n", nativePath);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Usage(stdout, 0);
    // Checks the argument count here so that a wrong one gets its own message instead of falling
    // into the option loop, where -i and -x are unknown. The counts include the program name: 3
    // for -i FILE, 4 for -x FILE OUT.
    if (argc >= 2 && (std::strcmp(argv[1], "-i") == 0 || std::strcmp(argv[1], "-x") == 0) &&
        argc != (argv[1][1] == 'i' ? 3 : 4))
        return Bad(argv[1][1] == 'i' ? "-i takes one .pps file" : "-x takes a .pps file and an output file");
    if (argc == 3 && std::strcmp(argv[1], "-i") == 0)
        return Info(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "-x") == 0)
        return Extract(argv[2], argv[3]);

    // A width or height of 0 and a transparent of -1 mean "not given". Neither can come from the
    // command line, since -s starts at 1 and -t at 0; 0 is a real colour and index, so it could
    // not serve as the mark for -t.
    long long width = 0, height = 0, frames = 1, codec = PPS_CODEC_BEST, transparent = -1;
    std::string kind = "rgba", palettePath, blockPath, delays, slices;
    std::vector<const char*> files;
    std::vector<std::string> rawOnly;  // options given that a picture file input cannot take
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool takesValue = arg == "-s" || arg == "-f" || arg == "-k" || arg == "-c" || arg == "-p" ||
                                arg == "-b" || arg == "-t" || arg == "-d" || arg == "--slices";
        // Must precede any use of value(), which steps to the next argument without looking at
        // argc.
        if (takesValue && i + 1 >= argc)
            return Bad(arg + " needs a value");
        if (takesValue && arg != "-c" && arg != "--slices")
            rawOnly.push_back(arg);
        // Moves i past the value, so the loop never takes it for an option or a file, and a value
        // may begin with a minus, as in --slices -4,8. Call it once per option; a second call
        // would swallow the next argument.
        auto value = [&]() -> std::string { return argv[++i]; };
        if (arg == "-s") {
            const std::string text = value();
            const std::vector<std::string> wh = Split(text, 'x');
            if (wh.size() != 2 || !ParseNumber(wh[0], 1, 65535, &width) ||
                !ParseNumber(wh[1], 1, 65535, &height))
                return Bad("-s wants WIDTHxHEIGHT, each 1 to 65535, not " + Quoted(text));
        } else if (arg == "-f") {
            const std::string text = value();
            if (!ParseNumber(text, 1, 65535, &frames))
                return Bad("-f wants a frame count from 1 to 65535, not " + Quoted(text));
        } else if (arg == "-k") {
            kind = value();
            if (kind != "rgba" && kind != "rgb" && kind != "indexed" && kind != "indexed-alpha" &&
                kind != "block")
                return Bad("-k wants rgba, rgb, indexed, indexed-alpha or block, not " + Quoted(kind));
        } else if (arg == "-c") {
            const std::string text = value();
            // 2 lies inside the range but is not an accepted codec, so it is excluded separately.
            if (!ParseNumber(text, 1, 6, &codec) || codec == 2)
                return Bad("-c wants codec 1, 3, 4, 5 or 6, not " + Quoted(text));
        } else if (arg == "-p") {
            palettePath = value();
        } else if (arg == "-b") {
            blockPath = value();
        } else if (arg == "-t") {
            const std::string text = value();
            if (!ParseNumber(text, 0, 0xFFFFFFFFll, &transparent))
                return Bad("-t wants a colour 0x00BBGGRR or a palette index, not " + Quoted(text));
        } else if (arg == "-d") {
            delays = value();
        } else if (arg == "--slices") {
            slices = value();
        } else if (!arg.empty() && arg[0] == '-') {
            return Bad("unknown option " + Quoted(arg));
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2)
        return Bad(files.size() < 2 ? "give an input and an output file"
                                    : "only one input and one output file");
    // Decided only after the loop, because options may stand before or after the file names.
    const bool picture = IsPictureInput(files[0]);
    if (picture && !rawOnly.empty()) {
        std::string given;
        for (const std::string& o : rawOnly)
            given += (given.empty() ? "" : ", ") + o;
        return Bad(std::string(files[0]) +
                   " is a picture file, which brings its own size, kind, frames and delays: " + given +
                   (rawOnly.size() == 1 ? " is" : " are") + " for raw input only");
    }
    if (!picture && (width == 0 || height == 0))
        return Bad(std::string(files[0]) + " is read as raw pixels, which need their size (-s WIDTHxHEIGHT)");

    LmImage image{};
    // EncodePps gets this buffer for every kind of picture, so it has its full size even when no
    // -b is given.
    std::vector<uint8_t> block(kPpsBlockBytes, 0);
    if (picture) {
        if (!DecodePictureInput(files[0], &image))
            return 1;
    } else {
        image.width = static_cast<uint16_t>(width);
        image.height = static_cast<uint16_t>(height);
        image.frameCount = static_cast<uint16_t>(frames);
        // Only a starting value: ToArgb looks at transparent just when LM_IMG_TRANSPARENT is set,
        // which for raw input happens with -t below.
        image.transparent = kind == "rgba" || kind == "rgb" ? 0 : kLmNoTransparentIndex;
        if (kind == "rgba")
            image.flags = LM_IMG_ALPHA;
        else if (kind == "rgb")
            image.flags = 0;
        else if (kind == "indexed")
            image.flags = LM_IMG_PALETTED;
        else if (kind == "indexed-alpha")
            image.flags = LM_IMG_PALETTED | LM_IMG_ALPHA;
        else
            image.flags = LM_IMG_BLOCK;
        if (transparent >= 0) {
            image.flags |= LM_IMG_TRANSPARENT;
            image.transparent = static_cast<uint32_t>(transparent);
        }

        std::vector<uint8_t> raw;
        if (!ReadFile(files[0], &raw))
            return 1;
        // Works from the record, so size and kind flags have to be filled in before. A 4x2 rgba
        // picture with 3 frames needs 4 * 2 * 4 * 3 = 96 bytes; a longer file is refused just like
        // a shorter one.
        const uint64_t needed = ImageFrameBytes(image) * image.frameCount;
        if (raw.size() != needed) {
            std::fprintf(
                stderr, "ppsconv: %s holds %zu bytes, a %s picture of %lldx%lld x %lld frames needs %llu\n",
                files[0], raw.size(), kind.c_str(), width, height, frames, (unsigned long long)needed);
            return 1;
        }
        // The limit is tested before the cast to 32 bits. The copy that follows fits because
        // raw.size() equals needed.
        if (needed > UINT32_MAX || !AllocImagePixels(&image, static_cast<uint32_t>(needed)))
            return 1;
        std::memcpy(image.pixels, raw.data(), raw.size());

        if (image.flags & LM_IMG_PALETTED) {
            std::vector<uint8_t> palette;
            // The order matters: the path is tested before the read, and the size after it. The
            // upper limit lets the colour count fit the uint16_t passed to AllocImagePalette.
            if (palettePath.empty() || !ReadFile(palettePath.c_str(), &palette) || palette.size() % 3 != 0 ||
                palette.size() / 3 > 65535) {
                std::fprintf(stderr, "ppsconv: %s pictures need a palette file of R, G, B triples (-p)\n",
                             kind.c_str());
                return 1;
            }
            if (!AllocImagePalette(&image, static_cast<uint16_t>(palette.size() / 3)))
                return 1;
            if (!palette.empty())
                std::memcpy(image.palette, palette.data(), palette.size());
        }
        // Without -b the read is skipped and the buffer keeps its initial content. ReadFile
        // replaces the whole vector, so its size has to be checked again before EncodePps uses it.
        if (!blockPath.empty() && (!ReadFile(blockPath.c_str(), &block) || block.size() != kPpsBlockBytes)) {
            std::fprintf(stderr, "ppsconv: a block file holds exactly 32 bytes\n");
            return 1;
        }
        if (frames > 1) {
            image.flags |= LM_IMG_ANIMATED;
            if (!AllocImageDelays(&image, image.frameCount))
                return 1;
            // The guard is needed because Split turns an empty text into one empty part, which
            // would count as a list of one bad delay instead of no list.
            const std::vector<std::string> list =
                delays.empty() ? std::vector<std::string>() : Split(delays, ',');
            if (!list.empty() && list.size() != size_t(frames)) {
                std::fprintf(stderr, "ppsconv: %zu delays for %lld frames\n", list.size(), frames);
                return 1;
            }
            for (long long f = 0; f < frames; ++f) {
                // Stays at 100 when no list was given, as ParseNumber is then not called.
                long long d = 100;
                if (!list.empty() && !ParseNumber(list[f], 0, 0xFFFFFFFFll, &d))
                    return Bad("-d wants delays in ms, not " + Quoted(list[f]));
                image.frameDelays[f] = static_cast<uint32_t>(d);
            }
        }
    }
    // Applies to both kinds of input, unlike the raw-only options. The limits are those of
    // int16_t, so the casts below keep the value.
    if (!slices.empty()) {
        const std::vector<std::string> xy = Split(slices, ',');
        long long x = 0, y = 0;
        if (xy.size() != 2 || !ParseNumber(xy[0], -32768, 32767, &x) ||
            !ParseNumber(xy[1], -32768, 32767, &y))
            return Bad("--slices wants X,Y, each -32768 to 32767, not " + Quoted(slices));
        image.flags |= LM_IMG_SLICES;
        image.sliceX = static_cast<int16_t>(x);
        image.sliceY = static_cast<int16_t>(y);
    }

    const std::vector<uint8_t> file = EncodePps(image, block.data(), static_cast<int>(codec));
    // The encoded bytes are in a vector of their own, so the pixels can go before the result is
    // tested, and the error return below needs no cleanup.
    FreeImageRecord(&image);
    if (file.empty()) {
        std::fprintf(stderr, "ppsconv: codec %lld cannot write this picture\n", codec);
        return 1;
    }
    errno = 0;
    if (!SavePps(file, host::FromNativePath(files[1]))) {
        std::fprintf(stderr, "ppsconv: cannot write %s: %s\n", files[1], std::strerror(ErrnoOr(EIO)));
        return 1;
    }
    std::printf("%s: %zu bytes\n", files[1], file.size());
    return 0;
}
