/*
 * Checks the PPS encoder and reader against each other and against the byte layout of the format.
 * MakeImage builds a repeatable picture, EncodePps turns it into bytes, WalkFile reads headers and
 * frame heads straight from those bytes, and DecodePps rebuilds a picture for comparison. Going
 * through WalkFile lets a test see which coding was chosen, which a round trip alone would hide.
 * The later tests damage encoded files and expect a refusal that leaves the output record
 * untouched, or at least a consistent result. Pictures own raw buffers, so each one built or
 * decoded is released with FreeImageRecord.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/LmImage.h"
#include "engine/core/LmPps.h"
#include "engine/core/LmPpsFrame.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The pixel layouts under test; KindFlags maps each to image flags, and the buffer sizes follow
// from those.
enum class Kind { Rgb, Rgba, Indexed, IndexedAlpha, Block };

// The text appears in failure messages only, to tell which pass of a loop failed.
const char* KindName(Kind k)
{
    switch (k) {
    case Kind::Rgb:
        return "rgb";
    case Kind::Rgba:
        return "rgba";
    case Kind::Indexed:
        return "indexed";
    case Kind::IndexedAlpha:
        return "indexed+alpha";
    case Kind::Block:
        return "block";
    }
    return "?";
}

// These flags settle the pixel size MakeImage works with: 4 bytes for Rgb and Rgba, 1 for Indexed,
// 2 for IndexedAlpha. Block also carries the paletted flag, so code that tells the two apart has
// to test the block flag first.
uint32_t KindFlags(Kind k)
{
    switch (k) {
    case Kind::Rgb:
        return LM_IMG_TRANSPARENT;
    case Kind::Rgba:
        return LM_IMG_ALPHA;
    case Kind::Indexed:
        return LM_IMG_PALETTED | LM_IMG_TRANSPARENT;
    case Kind::IndexedAlpha:
        return LM_IMG_PALETTED | LM_IMG_ALPHA;
    case Kind::Block:
        return LM_IMG_BLOCK | LM_IMG_PALETTED;
    }
    return 0;
}

// A picture with runs, gradients and noise, and frames that differ a little from each other,
// so that every coding path and the delta trial get work. 32-bit pictures without alpha get
// alpha 255, which is what the reader gives back for them.
LmImage MakeImage(Kind kind, uint16_t w, uint16_t h, uint16_t frames, uint32_t seed)
{
    LmImage image{};
    image.width = w;
    image.height = h;
    image.frameCount = frames;
    image.flags = KindFlags(kind) | (frames > 1 ? LM_IMG_ANIMATED : 0);
    image.transparent = kind == Kind::Rgb ? 0xFF00FF : 7;
    const uint32_t bpp = ImageBytesPerPixel(image.flags);
    // EXPECT rather than ASSERT, because googletest's ASSERT macros need a function returning
    // void. The caller owns the buffers of the returned picture.
    EXPECT_TRUE(AllocImagePixels(&image, uint32_t(w) * h * frames * bpp));
    // The generator's sequence is fixed by its seed, so a failing picture can be built again
    // exactly.
    std::mt19937 rng(seed);
    const size_t frameBytes = size_t(w) * h * bpp;
    // Fills frame 0 only; later frames are derived from it below.
    for (size_t i = 0; i < frameBytes; ++i) {
        const size_t pixel = i / bpp;
        const size_t x = pixel % w, y = pixel / w;
        uint8_t v;
        // Integer division sets the bands: 23 rows give runs in rows 0 to 6, gradient in 7 to 14
        // and noise in 15 to 22. A one-row picture is all noise.
        if (y < h / 3)
            v = uint8_t(x / 5);  // runs
        else if (y < 2 * h / 3)
            v = uint8_t(x * 3 + y + i % bpp);  // gradient, no runs
        else
            v = uint8_t(rng());  // noise
        image.pixels[i] = v;
    }
    // Done before the frames are copied, so every later frame inherits the opaque alpha.
    if (kind == Kind::Rgb)
        for (size_t i = 3; i < frameBytes; i += 4)
            image.pixels[i] = 255;
    // Each later frame starts as a copy of the one before, then has one to five pixels changed.
    // Only the first byte of a pixel is touched, so alpha bytes stay as they are. The steps add up
    // to 15 at most, so even a pixel drawn repeatedly cannot wrap back to its old value.
    for (uint16_t f = 1; f < frames; ++f) {
        uint8_t* frame = image.pixels + f * frameBytes;
        std::memcpy(frame, frame - frameBytes, frameBytes);
        for (int k = 0; k < 5; ++k) {
            const size_t at = (rng() % (frameBytes / bpp)) * bpp;
            frame[at] = uint8_t(frame[at] + 1 + k);
        }
    }
    // Delays run 40, 50, 60 and so on, different for each frame, so a delay stored with the wrong
    // frame would show.
    if (frames > 1) {
        EXPECT_TRUE(AllocImageDelays(&image, frames));
        for (uint16_t f = 0; f < frames; ++f)
            image.frameDelays[f] = 40 + 10 * f;
    }
    if (kind == Kind::Indexed || kind == Kind::IndexedAlpha) {
        EXPECT_TRUE(AllocImagePalette(&image, 200));
        for (size_t i = 0; i < 600; ++i)
            image.palette[i] = uint8_t(i * 5);
    }
    return image;
}

// Copies of the header and frame heads, with headAt[i] giving the file offset of heads[i]. Tests
// use those offsets to damage a chosen field.
struct Walked {
    LmPpsHeader header;
    std::vector<LmPpsFrameHead> heads;
    std::vector<size_t> headAt;
};

// Steps from frame to frame by the lengths stored in the file, without comparing them with its
// size, so it must be given complete encoder output.
Walked WalkFile(const Bytes& file)
{
    Walked w{};
    std::memcpy(&w.header, file.data(), sizeof(w.header));
    size_t at = 32;
    // A block picture has both flags set but stores a fixed 32 bytes here, not three bytes per
    // palette entry, so this test has to come first. With a 200-entry palette the first frame head
    // sits at 32 + 600 = 632.
    if (w.header.flags & LM_IMG_BLOCK)
        at += 32;
    else if (w.header.flags & LM_IMG_PALETTED)
        at += w.header.paletteCount * 3;
    for (int i = 0; i < w.header.frameCount; ++i) {
        LmPpsFrameHead head;
        std::memcpy(&head, file.data() + at, sizeof(head));
        w.heads.push_back(head);
        w.headAt.push_back(at);
        // A frame is its 20-byte head, then the colour plane, then the alpha plane.
        at += 20 + head.colourLength + head.alphaLength;
    }
    return w;
}

// Takes the expected picture first, since its flags decide whether delays and palette are
// compared. A failed ASSERT leaves this helper only; the calling test goes on.
void ExpectSamePicture(const LmImage& a, const LmImage& b, const std::string& what)
{
    EXPECT_EQ(a.width, b.width) << what;
    EXPECT_EQ(a.height, b.height) << what;
    EXPECT_EQ(a.frameCount, b.frameCount) << what;
    EXPECT_EQ(a.flags, b.flags) << what;
    EXPECT_EQ(a.pixelBytes, b.pixelBytes) << what;
    ASSERT_TRUE(a.pixels && b.pixels) << what;
    EXPECT_EQ(0, std::memcmp(a.pixels, b.pixels, a.pixelBytes)) << what;
    if (a.flags & LM_IMG_ANIMATED) {
        ASSERT_TRUE(b.frameDelays) << what;
        for (int f = 0; f < a.frameCount; ++f)
            EXPECT_EQ(a.frameDelays[f], b.frameDelays[f]) << what;
    }
    // Block pictures are left out because their 32 bytes are not a list of colours; the caller
    // compares them itself.
    if ((a.flags & LM_IMG_PALETTED) && !(a.flags & LM_IMG_BLOCK)) {
        EXPECT_EQ(a.paletteCount, b.paletteCount) << what;
        EXPECT_EQ(0, std::memcmp(a.palette, b.palette, size_t(a.paletteCount) * 3)) << what;
    }
}

// Covers 5 codecs, 5 kinds and 2 frame counts, 50 files in all, checking the stored layout first
// and the decoded picture after it.
TEST(Pps, RoundTripEveryCodecKindAndFrameCount)
{
    const int codecs[] = {PPS_CODEC_RAW, PPS_CODEC_RUNS, PPS_CODEC_RUNS_ZALPHA, PPS_CODEC_ZLIB,
                          PPS_CODEC_BEST};
    const Kind kinds[] = {Kind::Rgb, Kind::Rgba, Kind::Indexed, Kind::IndexedAlpha, Kind::Block};
    for (int codec : codecs) {
        for (Kind kind : kinds) {
            for (uint16_t frames : {1, 3}) {
                const std::string what = std::string(KindName(kind)) + " codec " + std::to_string(codec) +
                                         " frames " + std::to_string(frames);
                LmImage image = MakeImage(kind, 37, 23, frames, codec * 100 + frames);
                // Kept to prove that encoding leaves the source pixels unchanged.
                const Bytes before(image.pixels, image.pixels + image.pixelBytes);
                uint8_t block[32];
                for (int i = 0; i < 32; ++i)
                    block[i] = uint8_t(0xA0 + i);
                const Bytes file = EncodePps(image, block, codec);
                ASSERT_FALSE(file.empty()) << what;
                // The image is only read.
                EXPECT_EQ(0, std::memcmp(before.data(), image.pixels, before.size())) << what;

                const Walked w = WalkFile(file);
                EXPECT_EQ(w.header.codec, codec) << what;
                EXPECT_EQ(w.header.fileLength, file.size()) << what;
                EXPECT_EQ(w.header.totalDecoded, image.pixelBytes) << what;
                EXPECT_EQ(w.heads[0].flags & PPS_FRAME_DELTA, 0u) << what << ": first frame is never a delta";
                for (const LmPpsFrameHead& head : w.heads) {
                    // Holds one-frame files to delay 0; the delays of longer ones are compared
                    // after decoding.
                    EXPECT_EQ(head.delay, frames > 1 ? head.delay : 0u);
                    if (codec == PPS_CODEC_RAW) {
                        EXPECT_EQ(head.flags & PPS_FRAME_DELTA, 0u) << what << ": raw never chooses a delta";
                        EXPECT_EQ(head.alphaLength, 0u);
                    }
                    if (codec == PPS_CODEC_BEST) {
                        // At least one of the two coding bits has to be set, so the best codec
                        // never falls back to raw storage here.
                        EXPECT_NE(head.flags & (PPS_FRAME_RUNS | PPS_FRAME_ZLIB), 0u) << what;
                    }
                }

                LmImage back{};
                // A marker value, set beforehand to see whether decoding overwrites the field.
                back.columns = 5;
                EXPECT_EQ(DecodePps(file.data(), file.size(), &back), image.pixelBytes) << what;
                EXPECT_EQ(back.columns, 5) << what << ": the reader leaves columns alone";
                ExpectSamePicture(image, back, what);
                // Block pictures read back 256 whatever the source held; MakeImage had set 7.
                EXPECT_EQ(back.transparent, kind == Kind::Block ? 256u : image.transparent) << what;
                if (kind == Kind::Block) {
                    EXPECT_EQ(0, std::memcmp(back.palette, block, 32)) << what;
                }
                FreeImageRecord(&back);
                FreeImageRecord(&image);
            }
        }
    }
}

// A delta stores the XOR with the previous frame. The first picture makes that clearly shorter,
// the second makes both forms equally long, which has to leave the frame plain.
TEST(Pps, LaterFramesAreDeltasOnlyWhenStrictlyShorter)
{
    LmImage image = MakeImage(Kind::Rgba, 64, 64, 4, 99);
    const Bytes file = EncodePps(image, nullptr, PPS_CODEC_RUNS);
    const Walked w = WalkFile(file);
    // Frames differ from their predecessor in five pixels only: the XOR is all zero runs.
    for (int f = 1; f < 4; ++f)
        EXPECT_NE(w.heads[f].flags & PPS_FRAME_DELTA, 0u) << f;
    LmImage back{};
    ASSERT_NE(DecodePps(file.data(), file.size(), &back), 0u);
    ExpectSamePicture(image, back, "deltas");
    FreeImageRecord(&back);

    // Equal frames of a uniform picture: the delta trial is no shorter, so plain coding stays.
    LmImage flat{};
    flat.width = 8;
    flat.height = 8;
    flat.frameCount = 2;
    flat.flags = LM_IMG_PALETTED;
    ASSERT_TRUE(AllocImagePixels(&flat, 128));
    // With every byte 0, frame 1 and its XOR with frame 0 are identical bytes, so the two trials
    // tie.
    std::memset(flat.pixels, 0, 128);
    ASSERT_TRUE(AllocImagePalette(&flat, 2));
    // Walked holds copies, so the temporary file may be gone once this statement ends.
    const Walked wf = WalkFile(EncodePps(flat, nullptr, PPS_CODEC_RUNS));
    EXPECT_EQ(wf.heads[1].flags & PPS_FRAME_DELTA, 0u);
    EXPECT_EQ(wf.heads[1].delay, 0u) << "no delays array: delay 0";
    FreeImageRecord(&flat);
    FreeImageRecord(&image);
}

// Changes alpha behind the format's back and expects 255 everywhere after decoding, while colour
// bytes have to survive exactly, also through an XOR with the previous frame.
TEST(Pps, RgbWithoutAlphaComesBackOpaqueEvenAsDelta)
{
    LmImage image = MakeImage(Kind::Rgb, 32, 16, 3, 5);
    // Transparent pixels (alpha 0) in every frame: the format keeps no alpha for them.
    for (uint32_t i = 3; i < image.pixelBytes; i += 4 * 7)
        image.pixels[i] = 0;
    for (int codec : {PPS_CODEC_RUNS, PPS_CODEC_ZLIB, PPS_CODEC_BEST}) {
        const Bytes file = EncodePps(image, nullptr, codec);
        const Walked w = WalkFile(file);
        EXPECT_NE(w.heads[1].flags & PPS_FRAME_DELTA, 0u) << codec;
        LmImage back{};
        ASSERT_NE(DecodePps(file.data(), file.size(), &back), 0u);
        for (uint32_t i = 0; i < back.pixelBytes; ++i) {
            if (i % 4 == 3)
                ASSERT_EQ(back.pixels[i], 255) << "codec " << codec << " byte " << i;
            else
                ASSERT_EQ(back.pixels[i], image.pixels[i]) << "codec " << codec << " byte " << i;
        }
        EXPECT_EQ(back.flags, image.flags);
        EXPECT_EQ(back.transparent, 0xFF00FFu);
        FreeImageRecord(&back);
    }
    FreeImageRecord(&image);
}

TEST(Pps, BestCodecKeepsRunsOnTieAndTakesShorterZlib)
{
    // A picture of one colour: run coding is a handful of bytes, far below zlib's header.
    LmImage flat{};
    flat.width = 100;
    flat.height = 10;
    flat.frameCount = 1;
    flat.flags = LM_IMG_PALETTED;
    ASSERT_TRUE(AllocImagePixels(&flat, 1000));
    ASSERT_TRUE(AllocImagePalette(&flat, 1));
    Walked w = WalkFile(EncodePps(flat, nullptr, PPS_CODEC_BEST));
    // The mask keeps both coding bits, so equality with one also proves that the other is clear.
    EXPECT_EQ(w.heads[0].flags & (PPS_FRAME_RUNS | PPS_FRAME_ZLIB), PPS_FRAME_RUNS);

    // A repeating pattern without neighbours alike: runs are literals, zlib wins.
    for (uint32_t i = 0; i < 1000; ++i)
        flat.pixels[i] = uint8_t(i % 3);
    w = WalkFile(EncodePps(flat, nullptr, PPS_CODEC_BEST));
    EXPECT_EQ(w.heads[0].flags & (PPS_FRAME_RUNS | PPS_FRAME_ZLIB), PPS_FRAME_ZLIB);
    FreeImageRecord(&flat);
}

TEST(Pps, HeaderTrailerAndDelays)
{
    LmImage image = MakeImage(Kind::Rgba, 5, 4, 1, 3);
    image.flags |= LM_IMG_SLICES;
    image.sliceX = -3;
    image.sliceY = -32768;
    // The array is filled although there is one frame and no animated flag, to show that the 500
    // does not reach the file.
    ASSERT_TRUE(AllocImageDelays(&image, 1));
    image.frameDelays[0] = 500;
    const Bytes file = EncodePps(image, nullptr, PPS_CODEC_RAW);
    // Header 32, frame head 20, raw pixels 5 * 4 * 4 = 80, and 4 trailer bytes for the slice
    // position.
    ASSERT_EQ(file.size(), 32u + 20u + 80u + 4u);
    EXPECT_EQ(0, std::memcmp(file.data(), "pps", 3));
    const Walked w = WalkFile(file);
    EXPECT_EQ(w.header.zero14, 0);
    EXPECT_EQ(w.header.zero30, 0);
    EXPECT_EQ(w.heads[0].delay, 0u) << "one-frame picture: delay 0 whatever the array holds";
    // Trailer: bytes 0-1 sliceY, bytes 2-3 sliceX.
    EXPECT_EQ(file[file.size() - 4], 0x00);
    EXPECT_EQ(file[file.size() - 3], 0x80);
    EXPECT_EQ(file[file.size() - 2], 0xFD);
    EXPECT_EQ(file[file.size() - 1], 0xFF);
    LmImage back{};
    ASSERT_EQ(DecodePps(file.data(), file.size(), &back), 80u);
    EXPECT_EQ(back.sliceX, -3);
    EXPECT_EQ(back.sliceY, -32768);
    EXPECT_EQ(back.frameDelays, nullptr);
    FreeImageRecord(&back);
    FreeImageRecord(&image);
}

// The writer and the reader differ here: the delay is still stored in the frame head, but without
// the animated flag the reader creates no delay array.
TEST(Pps, DelaysWithoutAnimatedFlagAreNotKept)
{
    LmImage image = MakeImage(Kind::Indexed, 6, 6, 2, 8);
    image.flags &= ~LM_IMG_ANIMATED;
    const Bytes file = EncodePps(image, nullptr, PPS_CODEC_RUNS);
    // MakeImage gave frame 1 the delay 40 + 10 * 1 = 50.
    EXPECT_EQ(WalkFile(file).heads[1].delay, 50u);
    LmImage back{};
    ASSERT_NE(DecodePps(file.data(), file.size(), &back), 0u);
    EXPECT_EQ(back.frameDelays, nullptr);
    FreeImageRecord(&back);
    FreeImageRecord(&image);
}

TEST(Pps, ShortPalettesArePaddedTo256Entries)
{
    LmImage image = MakeImage(Kind::Indexed, 4, 4, 1, 1);
    // Three entries take the place of the 200 that MakeImage set up.
    ASSERT_TRUE(AllocImagePalette(&image, 3));
    for (int i = 0; i < 9; ++i)
        image.palette[i] = uint8_t(i + 1);
    const Bytes file = EncodePps(image, nullptr, PPS_CODEC_RUNS);
    EXPECT_EQ(file.size(), WalkFile(file).header.fileLength);
    LmImage back{};
    ASSERT_NE(DecodePps(file.data(), file.size(), &back), 0u);
    EXPECT_EQ(back.paletteCount, 3);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(back.palette[i], i + 1);
    // The decoded palette spans 256 * 3 = 768 bytes however few entries are stored. Pixel value
    // 200, for example, reads bytes 600 to 602, which exist and are 0, while paletteCount still
    // says 3.
    for (int i = 9; i < 768; ++i)
        ASSERT_EQ(back.palette[i], 0) << i;  // reading any index stays inside the block
    FreeImageRecord(&back);
    FreeImageRecord(&image);
}

TEST(Pps, EncoderRefusesInconsistentImages)
{
    LmImage image = MakeImage(Kind::Rgba, 4, 4, 2, 1);
    // Neither 2 nor 7 is a codec the encoder accepts; an empty result is its way of refusing.
    EXPECT_TRUE(EncodePps(image, nullptr, 2).empty());
    EXPECT_TRUE(EncodePps(image, nullptr, 7).empty());
    // The copy shares its buffers with image, so only image is freed at the end. Assigning image
    // again before each case undoes the previous change.
    LmImage bad = image;
    bad.pixelBytes -= 1;
    EXPECT_TRUE(EncodePps(bad, nullptr, PPS_CODEC_RUNS).empty());
    bad = image;
    bad.width = 0;
    EXPECT_TRUE(EncodePps(bad, nullptr, PPS_CODEC_RUNS).empty());
    bad = image;
    bad.pixels = nullptr;
    EXPECT_TRUE(EncodePps(bad, nullptr, PPS_CODEC_RUNS).empty());
    FreeImageRecord(&image);
}

// ---- malformed files ----------------------------------------------------------------------

Bytes Sample()
{
    // Chosen so that the file has every section: palette, three frames with colour and alpha
    // planes, and a trailer. Its decoded size is 9 * 7 * 2 * 3 = 378 bytes.
    LmImage image = MakeImage(Kind::IndexedAlpha, 9, 7, 3, 42);
    image.flags |= LM_IMG_SLICES;
    Bytes file = EncodePps(image, nullptr, PPS_CODEC_RUNS);
    FreeImageRecord(&image);
    return file;
}

// Copies bytes instead of writing through a cast pointer, since fields need not be aligned for T.
// T must have the width of the stored field, and the whole value must lie inside the file.
template <class T>
void Put(Bytes* file, size_t at, T value)
{
    std::memcpy(file->data() + at, &value, sizeof(T));
}

// Compares the whole record, pointers included, so a buffer or flag left behind by a refused
// decode is noticed.
bool IsZero(const LmImage& image)
{
    LmImage zero{};
    return std::memcmp(&image, &zero, sizeof(zero)) == 0;
}

TEST(Pps, MalformedFilesAreRefusedCleanly)
{
    const Bytes good = Sample();
    const Walked w = WalkFile(good);
    // Damage in frame 1 comes after a good frame 0, so the reader may already have done work that
    // must not show in the caller's record.
    const size_t head1 = w.headAt[1];
    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    // Starts from a fresh copy each time, so a case carries its own damage and nothing from
    // earlier ones.
    auto mutate = [&](const char* what, auto&& change) {
        Bytes file = good;
        change(&file);
        cases.push_back({what, file});
    };
    cases.push_back({"empty", {}});
    cases.push_back({"magic only", {'p', 'p', 's'}});
    // One byte short of the 32-byte header.
    cases.push_back({"short header", Bytes(good.begin(), good.begin() + 31)});
    mutate("wrong magic", [](Bytes* f) { (*f)[2] = 'x'; });
    mutate("frameCount 0", [](Bytes* f) { Put<uint16_t>(f, 8, 0); });
    mutate("width 0", [](Bytes* f) { Put<uint16_t>(f, 10, 0); });
    mutate("height 0", [](Bytes* f) { Put<uint16_t>(f, 12, 0); });
    mutate("frame count past the file", [](Bytes* f) { Put<uint16_t>(f, 8, 4); });
    // States 379 bytes where the three frames decode to 378.
    mutate("total decoded bytes wrong", [](Bytes* f) { Put<uint32_t>(f, 20, 9 * 7 * 2 * 3 + 1); });
    mutate("palette past the end", [](Bytes* f) { Put<uint16_t>(f, 28, 0xFFFF); });
    // Added to an offset in 32 bits this length would wrap round to a small number and seem to
    // fit.
    mutate("colour length 0xFFFFFFFF", [&](Bytes* f) { Put<uint32_t>(f, head1 + 8, 0xFFFFFFFFu); });
    mutate("alpha length past the end", [&](Bytes* f) { Put<uint32_t>(f, head1 + 12, 0x7FFFFFF0u); });
    // States 252 bytes, the size of a 32-bit frame, where this kind decodes to 9 * 7 * 2 = 126.
    mutate("decoded length not the image kind", [&](Bytes* f) { Put<uint32_t>(f, head1 + 16, 9 * 7 * 4); });
    mutate("frame kind 32-bit in a paletted image", [&](Bytes* f) { Put<uint32_t>(f, head1, 0); });
    mutate("run past its plane", [&](Bytes* f) {
        // First item of frame 1's index plane becomes a long run of 16383 elements.
        (*f)[head1 + 20] = 0xFE;
        (*f)[head1 + 21] = 0xFF;
    });
    mutate("huge picture", [](Bytes* f) {
        Put<uint16_t>(f, 10, 0xFFFF);
        Put<uint16_t>(f, 12, 0xFFFF);
        // The product is cut to 32 bits, giving 0xFFF40006, so the stated total agrees with any
        // size worked out in 32 bits. Only wider arithmetic or the file's real length exposes it.
        Put<uint32_t>(f, 20, 0xFFFE0001u * 2 * 3);
    });
    for (const Case& c : cases) {
        LmImage image{};
        EXPECT_EQ(DecodePps(c.file.data(), c.file.size(), &image), 0u) << c.what;
        EXPECT_TRUE(IsZero(image)) << c.what << ": the image must stay untouched";
        FreeImageRecord(&image);
    }
    // Truncation at every byte: header, palette, each frame head and plane, the trailer.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        LmImage image{};
        ASSERT_EQ(DecodePps(good.data(), cut, &image), 0u) << "cut at " << cut;
        ASSERT_TRUE(IsZero(image));
    }
    // The unchanged file still decodes, so the refusals above come from the damage and not from
    // the sample.
    LmImage image{};
    EXPECT_NE(DecodePps(good.data(), good.size(), &image), 0u);
    FreeImageRecord(&image);
}

TEST(Pps, DamagedZlibPlaneIsRefused)
{
    LmImage source = MakeImage(Kind::Rgba, 20, 20, 1, 4);
    Bytes file = EncodePps(source, nullptr, PPS_CODEC_ZLIB);
    const Walked w = WalkFile(file);
    // Flips a byte halfway through the compressed colour plane, leaving the head and its lengths
    // intact. The damage can only be noticed while inflating or by the checksum that ends a zlib
    // stream.
    file[w.headAt[0] + 20 + w.heads[0].colourLength / 2] ^= 0xFF;
    LmImage image{};
    EXPECT_EQ(DecodePps(file.data(), file.size(), &image), 0u);
    EXPECT_TRUE(IsZero(image));
    FreeImageRecord(&source);
}

TEST(Pps, EveryFlippedByteIsHandledWithoutOverrun)
{
    // Each byte of a small file of each codec changed in turn: whatever the reader answers, it
    // must not read or write outside its buffers (ASan and UBSan watch).
    for (int codec : {PPS_CODEC_RAW, PPS_CODEC_RUNS, PPS_CODEC_RUNS_ZALPHA, PPS_CODEC_ZLIB, PPS_CODEC_BEST}) {
        LmImage source = MakeImage(Kind::Rgba, 6, 5, 2, 11);
        source.flags |= LM_IMG_SLICES;
        const Bytes good = EncodePps(source, nullptr, codec);
        for (size_t at = 0; at < good.size(); ++at) {
            // Flips the lowest bit, the highest bit or all bits, giving small changes, large jumps
            // and sign changes in the fields hit.
            for (uint8_t x : {0x01, 0x80, 0xFF}) {
                Bytes file = good;
                file[at] ^= x;
                LmImage image{};
                const uint32_t total = DecodePps(file.data(), file.size(), &image);
                // Success is allowed, since a changed raw pixel is still a valid picture; the
                // returned total then has to match the record.
                if (total) {
                    ASSERT_EQ(total, image.pixelBytes);
                }
                FreeImageRecord(&image);
            }
        }
        FreeImageRecord(&source);
    }
}

TEST(Pps, UndefinedCodecDecodesNothing)
{
    LmImage source = MakeImage(Kind::Rgba, 3, 3, 1, 2);
    Bytes file = EncodePps(source, nullptr, PPS_CODEC_RAW);
    // Byte 3 of the header is the codec. The encoder refuses 2, but the reader accepts it: it
    // reports the full 3 * 3 * 4 = 36 bytes and leaves the pixels at 0.
    file[3] = 2;
    LmImage image{};
    ASSERT_EQ(DecodePps(file.data(), file.size(), &image), 36u);
    for (uint32_t i = 0; i < image.pixelBytes; ++i)
        EXPECT_EQ(image.pixels[i], 0);
    FreeImageRecord(&image);
    FreeImageRecord(&source);
}

}  // namespace

namespace {

TEST(Pps, RandomPicturesRoundTripExactly)
{
    // Random kinds, sizes (1 x 1 up to runs past 16383 elements), frame counts and codecs, with
    // long runs, noise and near-copies between frames; every one must come back byte for byte.
    std::mt19937 rng(2026);
    const int codecs[] = {PPS_CODEC_RAW, PPS_CODEC_RUNS, PPS_CODEC_RUNS_ZALPHA, PPS_CODEC_ZLIB,
                          PPS_CODEC_BEST};
    const Kind kinds[] = {Kind::Rgb, Kind::Rgba, Kind::Indexed, Kind::IndexedAlpha, Kind::Block};
    for (int round = 0; round < 150; ++round) {
        const Kind kind = kinds[rng() % 5];
        const int codec = codecs[rng() % 5];
        // Every seventh round is 201 by 101, which is 20301 pixels a frame and more than one run
        // of 16383 elements can cover.
        const uint16_t w = uint16_t(1 + (round % 7 == 0 ? 200 : rng() % 40));
        const uint16_t h = uint16_t(1 + (round % 7 == 0 ? 100 : rng() % 20));
        const uint16_t frames = uint16_t(1 + rng() % 4);
        LmImage image = MakeImage(kind, w, h, frames, rng());
        if (round % 3 == 0)
            std::memset(image.pixels, int(rng() % 3), image.pixelBytes / 2);  // long runs
        // The fill above also overwrote alpha bytes. They have to be 255 again, because the reader
        // returns that for pictures without alpha.
        if (kind == Kind::Rgb)
            for (uint32_t i = 3; i < image.pixelBytes; i += 4)
                image.pixels[i] = 255;
        // No block is passed even for Block pictures, and the encoder still has to produce a file.
        const Bytes file = EncodePps(image, nullptr, codec);
        ASSERT_FALSE(file.empty());
        ASSERT_EQ(file.size(), WalkFile(file).header.fileLength);
        LmImage back{};
        ASSERT_EQ(DecodePps(file.data(), file.size(), &back), image.pixelBytes)
            << KindName(kind) << " codec " << codec << " " << w << "x" << h << "x" << frames;
        ASSERT_EQ(0, std::memcmp(back.pixels, image.pixels, image.pixelBytes))
            << KindName(kind) << " codec " << codec << " " << w << "x" << h << "x" << frames;
        FreeImageRecord(&back);
        FreeImageRecord(&image);
    }
}

}  // namespace
