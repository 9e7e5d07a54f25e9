// ppsconv: writes .pps pictures from raw pixels through the engine's own EncodePps, and shows
// or decodes existing ones.
//
//   ppsconv -s WxH [-f FRAMES] [-k KIND] [-c CODEC] [-p PALETTE] [-b BLOCK] [-t TRANSPARENT]
//           [-d DELAYS] [--slices X,Y] IN.raw OUT.pps
//   ppsconv -i FILE.pps                 header and frame heads
//   ppsconv -x FILE.pps OUT.raw         the decoded pixels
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/LmFiles.h"
#include "engine/core/LmImage.h"
#include "engine/core/LmGdiPaintModule.h"
#include "engine/core/LmPps.h"
#include "engine/core/LmPpsFile.h"
#include "engine/core/LmResKey.h"
#include "host/Paths.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: ppsconv -s WxH [-f FRAMES] [-k rgba|rgb|indexed|indexed-alpha|block] [-c CODEC]\n"
                 "               [-p PALETTE] [-b BLOCK] [-t TRANSPARENT] [-d DELAYS] [--slices X,Y]\n"
                 "               IN.raw OUT.pps\n"
                 "       ppsconv [-c CODEC] [--slices X,Y] IN.png OUT.pps\n"
                 "       ppsconv -i FILE.pps\n"
                 "       ppsconv -x FILE.pps OUT.raw\n");
    return 2;
}

bool ReadFile(const char* nativePath, std::vector<uint8_t>* out)
{
    if (host::ReadWholeFile(host::FromNativePath(nativePath), out))
        return true;
    std::fprintf(stderr, "ppsconv: cannot read %s\n", nativePath);
    return false;
}

bool ParseNumber(const std::string& text, long long min, long long max, long long* out)
{
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || v < min || v > max)
        return false;
    *out = v;
    return true;
}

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

int Info(const char* nativePath)
{
    std::vector<uint8_t> file;
    if (!ReadFile(nativePath, &file))
        return 1;
    LmImage image{};
    const uint32_t total = DecodePps(file.data(), file.size(), &image);
    if (file.size() >= sizeof(LmPpsHeader)) {
        LmPpsHeader h;
        std::memcpy(&h, file.data(), sizeof(h));
        std::printf("codec %u flags 0x%x frames %u size %ux%u transparent 0x%x decoded %u file %u palette %u\n",
                    h.codec, h.flags, h.frameCount, h.width, h.height, h.transparent, h.totalDecoded,
                    h.fileLength, h.paletteCount);
    }
    if (!total) {
        std::printf("not a readable picture\n");
        return 1;
    }
    size_t at = sizeof(LmPpsHeader);
    if (image.flags & LM_IMG_BLOCK)
        at += kPpsBlockBytes;
    else if (image.flags & LM_IMG_PALETTED)
        at += size_t(image.paletteCount) * 3;
    for (uint32_t f = 0; f < image.frameCount; ++f) {
        LmPpsFrameHead head;
        std::memcpy(&head, file.data() + at, sizeof(head));
        std::printf("frame %u: flags 0x%02x delay %u colour %u alpha %u decoded %u\n", f, head.flags, head.delay,
                    head.colourLength, head.alphaLength, head.decodedLength);
        at += sizeof(head) + size_t(head.colourLength) + head.alphaLength;
    }
    if (image.flags & LM_IMG_SLICES)
        std::printf("slices %d,%d\n", image.sliceX, image.sliceY);
    FreeImageRecord(&image);
    return 0;
}

int Extract(const char* nativePath, const char* outPath)
{
    std::vector<uint8_t> file;
    if (!ReadFile(nativePath, &file))
        return 1;
    LmImage image{};
    if (!DecodePps(file.data(), file.size(), &image)) {
        std::fprintf(stderr, "ppsconv: %s is not a readable picture\n", nativePath);
        return 1;
    }
    const bool ok = host::WriteWholeFile(host::FromNativePath(outPath), image.pixels, image.pixelBytes);
    FreeImageRecord(&image);
    if (!ok) {
        std::fprintf(stderr, "ppsconv: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}

// Whether the input is a picture file (an extension of the picture kind, .pps aside) rather
// than raw pixels.
bool IsPictureInput(const char* nativePath)
{
    const std::string ext = GetFileExtLower(host::FromNativePath(nativePath));
    return ext != ".pps" && LookupExtKind(HashExtension(ext.c_str())) == HashExtension(".imge");
}

// Decodes a picture file into image through the paint module's decoder.
bool DecodePictureInput(const char* nativePath, LmImage* image)
{
    std::vector<uint8_t> file;
    if (!ReadFile(nativePath, &file))
        return false;
    const std::string ext = GetFileExtLower(host::FromNativePath(nativePath));
    CLmGdiPaintModule decoder;
    if (file.size() > UINT32_MAX ||
        !decoder.DecodeImageFile(file.data(), static_cast<uint32_t>(file.size()), HashExtension(ext.c_str()), image)) {
        std::fprintf(stderr, "ppsconv: %s is not a picture this engine decodes\n", nativePath);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "-i") == 0)
        return Info(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "-x") == 0)
        return Extract(argv[2], argv[3]);

    long long width = 0, height = 0, frames = 1, codec = PPS_CODEC_BEST, transparent = -1;
    std::string kind = "rgba", palettePath, blockPath, delays, slices;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (arg == "-s") {
            const std::vector<std::string> wh = Split(value(), 'x');
            if (wh.size() != 2 || !ParseNumber(wh[0], 1, 65535, &width) || !ParseNumber(wh[1], 1, 65535, &height))
                return Usage();
        } else if (arg == "-f") {
            if (!ParseNumber(value(), 1, 65535, &frames))
                return Usage();
        } else if (arg == "-k") {
            kind = value();
        } else if (arg == "-c") {
            if (!ParseNumber(value(), 1, 6, &codec))
                return Usage();
        } else if (arg == "-p") {
            palettePath = value();
        } else if (arg == "-b") {
            blockPath = value();
        } else if (arg == "-t") {
            if (!ParseNumber(value(), 0, 0xFFFFFFFFll, &transparent))
                return Usage();
        } else if (arg == "-d") {
            delays = value();
        } else if (arg == "--slices") {
            slices = value();
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2)
        return Usage();
    const bool picture = IsPictureInput(files[0]);
    if (!picture && (width == 0 || height == 0))
        return Usage();

    LmImage image{};
    std::vector<uint8_t> block(kPpsBlockBytes, 0);
    if (picture) {
        if (!DecodePictureInput(files[0], &image))
            return 1;
    } else {
        image.width = static_cast<uint16_t>(width);
        image.height = static_cast<uint16_t>(height);
        image.frameCount = static_cast<uint16_t>(frames);
        image.transparent = kind == "rgba" || kind == "rgb" ? 0 : kLmNoTransparentIndex;
        if (kind == "rgba")
            image.flags = LM_IMG_ALPHA;
        else if (kind == "rgb")
            image.flags = 0;
        else if (kind == "indexed")
            image.flags = LM_IMG_PALETTED;
        else if (kind == "indexed-alpha")
            image.flags = LM_IMG_PALETTED | LM_IMG_ALPHA;
        else if (kind == "block")
            image.flags = LM_IMG_BLOCK;
        else
            return Usage();
        if (transparent >= 0) {
            image.flags |= LM_IMG_TRANSPARENT;
            image.transparent = static_cast<uint32_t>(transparent);
        }

        std::vector<uint8_t> raw;
        if (!ReadFile(files[0], &raw))
            return 1;
        const uint64_t needed = ImageFrameBytes(image) * image.frameCount;
        if (raw.size() != needed) {
            std::fprintf(stderr, "ppsconv: %s holds %zu bytes, a %s picture of %lldx%lld x %lld frames needs %llu\n",
                         files[0], raw.size(), kind.c_str(), width, height, frames, (unsigned long long)needed);
            return 1;
        }
        if (needed > UINT32_MAX || !AllocImagePixels(&image, static_cast<uint32_t>(needed)))
            return 1;
        std::memcpy(image.pixels, raw.data(), raw.size());

        if (image.flags & LM_IMG_PALETTED) {
            std::vector<uint8_t> palette;
            if (palettePath.empty() || !ReadFile(palettePath.c_str(), &palette) || palette.size() % 3 != 0 ||
                palette.size() / 3 > 65535) {
                std::fprintf(stderr, "ppsconv: %s pictures need a palette file of R, G, B triples (-p)\n", kind.c_str());
                return 1;
            }
            if (!AllocImagePalette(&image, static_cast<uint16_t>(palette.size() / 3)))
                return 1;
            if (!palette.empty())
                std::memcpy(image.palette, palette.data(), palette.size());
        }
        if (!blockPath.empty() && (!ReadFile(blockPath.c_str(), &block) || block.size() != kPpsBlockBytes)) {
            std::fprintf(stderr, "ppsconv: a block file holds exactly 32 bytes\n");
            return 1;
        }
        if (frames > 1) {
            image.flags |= LM_IMG_ANIMATED;
            if (!AllocImageDelays(&image, image.frameCount))
                return 1;
            const std::vector<std::string> list = delays.empty() ? std::vector<std::string>() : Split(delays, ',');
            if (!list.empty() && list.size() != size_t(frames)) {
                std::fprintf(stderr, "ppsconv: %zu delays for %lld frames\n", list.size(), frames);
                return 1;
            }
            for (long long f = 0; f < frames; ++f) {
                long long d = 100;
                if (!list.empty() && !ParseNumber(list[f], 0, 0xFFFFFFFFll, &d))
                    return Usage();
                image.frameDelays[f] = static_cast<uint32_t>(d);
            }
        }
    }
    if (!slices.empty()) {
        const std::vector<std::string> xy = Split(slices, ',');
        long long x = 0, y = 0;
        if (xy.size() != 2 || !ParseNumber(xy[0], -32768, 32767, &x) || !ParseNumber(xy[1], -32768, 32767, &y))
            return Usage();
        image.flags |= LM_IMG_SLICES;
        image.sliceX = static_cast<int16_t>(x);
        image.sliceY = static_cast<int16_t>(y);
    }

    const std::vector<uint8_t> file = EncodePps(image, block.data(), static_cast<int>(codec));
    FreeImageRecord(&image);
    if (file.empty()) {
        std::fprintf(stderr, "ppsconv: codec %lld cannot write this picture\n", codec);
        return 1;
    }
    if (!SavePps(file, host::FromNativePath(files[1]))) {
        std::fprintf(stderr, "ppsconv: cannot write %s\n", files[1]);
        return 1;
    }
    std::printf("%s: %zu bytes\n", files[1], file.size());
    return 0;
}
