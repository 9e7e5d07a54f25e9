/*
 * Builds package images with BuildResPackage and reads them back through CLmResPackMemory and
 * CLmResPackFile. An image is a 176-byte header with the entry count at byte 104, then 32-byte
 * directory entries, then the entries' bytes. A reader keeps a current entry: GetEntry reads it,
 * NextEntry moves on and Rewind returns to the start, while ReadEntry takes an index of its own. A
 * malformed image leaves the reader closed with a count of 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/LmResKey.h"
#include "engine/core/LmResPack.h"
#include "engine/core/LmResPackWriter.h"
#include "host/Paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

// The entries have 9, 4 and 12 bytes in this order; the tests rely on these sizes and on the
// indexes 0 to 2.
Bytes ThreeEntryPackage()
{
    return BuildResPackage({
        MakePackSource("Btn", ".PNG", Text("png bytes")),
        MakePackSource("Back", ".pps", Text("pps!")),
        MakePackSource("Snd_HitCard", ".wav", Text("RIFF....WAVE")),
    });
}

// Copies with memcpy because a field may lie at an address not aligned for T. Nothing checks the
// range: at + sizeof(T) must stay inside the file.
template <class T>
void Put(Bytes* file, size_t at, T value)
{
    std::memcpy(file->data() + at, &value, sizeof(T));
}

std::string WritePackage(const std::string& name, const Bytes& bytes)
{
    const std::string path = host::JoinPath(host::GetDataFolder(), name);
    EXPECT_TRUE(host::WriteWholeFile(path, bytes.data(), bytes.size()));
    return path;
}

// GetEntry does not move, so the first entry has to be taken before the loop; starting with
// NextEntry would skip it. For a package with no entries GetEntry fails and the list stays empty.
// The filter 0 accepts every extension.
std::vector<LmPackEntry> Walk(CLmResPackFile& pack)
{
    std::vector<LmPackEntry> entries;
    pack.Rewind();
    LmPackEntry entry;
    if (!pack.GetEntry(&entry))
        return entries;
    entries.push_back(entry);
    while (pack.NextEntry(0)) {
        pack.GetEntry(&entry);
        entries.push_back(entry);
    }
    return entries;
}

TEST(Zvr, DirectoryWalkInOrder)
{
    const Bytes image = ThreeEntryPackage();
    CLmResPackMemory pack(image.data(), image.size());
    ASSERT_TRUE(pack.IsOpen());
    const std::vector<LmPackEntry> entries = Walk(pack);
    ASSERT_EQ(entries.size(), 3u);
    const LmResKey btn = MakeResKey("Btn.imge");
    EXPECT_EQ(entries[0].rsHash, btn.rs);
    EXPECT_EQ(entries[0].jsHash, btn.js);
    EXPECT_EQ(entries[0].hash31, btn.h31);
    // The source was given as ".PNG", so the directory stores the hash of the lower-case form.
    EXPECT_EQ(entries[0].extensionHash, HashExtension(".png"));
    EXPECT_EQ(entries[1].rsHash, MakeResKey("Back.imge").rs);
    EXPECT_EQ(entries[2].rsHash, MakeResKey("Snd_HitCard.sound").rs);
    EXPECT_EQ(entries[2].size, 12u);
    // After the last entry NextEntry answers 0 and the index stays on the last entry.
    EXPECT_EQ(pack.NextEntry(0), 0);
    EXPECT_EQ(pack.GetCurrentIndex(), 2);
}

TEST(Zvr, ExtensionFilterSkipsOtherEntries)
{
    const Bytes image = BuildResPackage({
        MakePackSource("a", ".png", Text("1")),
        MakePackSource("b", ".wav", Text("2")),
        MakePackSource("c", ".wav", Text("3")),
        MakePackSource("d", ".png", Text("4")),
    });
    CLmResPackMemory pack(image.data(), image.size());
    ASSERT_TRUE(pack.IsOpen());
    // The search begins after the current entry. Entry 0 is a .png itself but is passed over, and
    // the next match is entry 3.
    EXPECT_EQ(pack.NextEntry(HashExtension(".png")), 1);
    EXPECT_EQ(pack.GetCurrentIndex(), 3);
    pack.Rewind();
    EXPECT_EQ(pack.NextEntry(HashExtension(".gif")), 0);
    // A search without a match still moves the index to the last entry, so Rewind is needed before
    // another search.
    EXPECT_EQ(pack.GetCurrentIndex(), 3);
}

TEST(Zvr, HeaderBytesOutsideTheCountAreNotRead)
{
    Bytes image = ThreeEntryPackage();
    // The two loops overwrite the whole header except bytes 104 to 107, the entry count. The
    // package must still open, so no signature or other header field is checked.
    for (size_t i = 0; i < 104; ++i)
        image[i] = uint8_t(0xA5 ^ i);
    for (size_t i = 108; i < 176; ++i)
        image[i] = 0xFF;
    CLmResPackMemory pack(image.data(), image.size());
    ASSERT_TRUE(pack.IsOpen());
    EXPECT_EQ(Walk(pack).size(), 3u);
    // 0xA5 ^ 0 is 0xA5: the header is handed out as it stands in the image.
    EXPECT_EQ(pack.GetHeader()[0], 0xA5);
}

TEST(Zvr, ReadEntryBufferSizes)
{
    const Bytes image = ThreeEntryPackage();
    CLmResPackMemory pack(image.data(), image.size());
    // Entry 0 has 9 bytes. A buffer of exactly that size is enough, and one of 8 is refused.
    uint8_t exact[9] = {};
    EXPECT_EQ(pack.ReadEntry(0, exact, 9), 1);
    EXPECT_EQ(0, std::memcmp(exact, "png bytes", 9));
    uint8_t small[8] = {};
    EXPECT_EQ(pack.ReadEntry(0, small, 8), 0);
    EXPECT_EQ(pack.ReadEntry(3, exact, 9), 0);
    EXPECT_EQ(pack.ReadEntry(-1, exact, 9), 0);
    // The caller owns the returned block. An index outside the directory gives null, as the check
    // for 3 shows.
    std::unique_ptr<uint8_t[]> block = pack.ReadEntryAlloc(1);
    ASSERT_TRUE(block);
    EXPECT_EQ(0, std::memcmp(block.get(), "pps!", 4));
    EXPECT_FALSE(pack.ReadEntryAlloc(3));
}

TEST(Zvr, EmptyPackageHasNoEntry)
{
    const Bytes image = BuildResPackage({});
    // A package without entries is just the header. It opens normally, so a count of 0 alone does
    // not mean that it was refused.
    ASSERT_EQ(image.size(), 176u);
    CLmResPackMemory pack(image.data(), image.size());
    ASSERT_TRUE(pack.IsOpen());
    LmPackEntry entry;
    EXPECT_FALSE(pack.GetEntry(&entry));
    EXPECT_EQ(pack.NextEntry(0), 0);
    EXPECT_EQ(pack.GetCount(), 0u);
}

TEST(Zvr, FileReaderOpensSlashAndBackslashPathsAndGbkNames)
{
    const Bytes image = ThreeEntryPackage();
    const std::string path = WritePackage("皮肤.zvr", image);
    std::string backslashed = path;
    // Replacing byte by byte cannot damage the GBK name, because no GBK trail byte has the value
    // of '/'.
    for (char& c : backslashed)
        if (c == '/')
            c = '\\';
    for (const std::string& p : {path, backslashed}) {
        CLmResPackFile pack(p);
        ASSERT_TRUE(pack.IsOpen()) << p;
        EXPECT_EQ(Walk(pack).size(), 3u);
        uint8_t bytes[12];
        ASSERT_EQ(pack.ReadEntry(2, bytes, sizeof(bytes)), 1);
        EXPECT_EQ(0, std::memcmp(bytes, "RIFF....WAVE", 12));
        std::unique_ptr<uint8_t[]> block = pack.ReadEntryAlloc(0);
        ASSERT_TRUE(block);
        EXPECT_EQ(0, std::memcmp(block.get(), "png bytes", 9));
    }
    // A reader that failed to open keeps no path, and reading from it gives null.
    CLmResPackFile missing(host::JoinPath(host::GetDataFolder(), "none.zvr"));
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_TRUE(missing.GetPath().empty());
    EXPECT_FALSE(missing.ReadEntryAlloc(0));
}

TEST(Zvr, MalformedPackagesAreRefused)
{
    const Bytes good = ThreeEntryPackage();
    // Offset of the first directory entry. Entry i starts at dir + i * 32, with its data offset 12
    // bytes in and its size 16 bytes in.
    const size_t dir = 176;
    struct Case {
        const char* what;
        Bytes image;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh copy of the good image, so it is refused for its single
    // change.
    auto mutate = [&](const char* what, auto&& change) {
        Bytes image = good;
        change(&image);
        cases.push_back({what, image});
    };
    cases.push_back({"empty", {}});
    cases.push_back({"short header", Bytes(good.begin(), good.begin() + 175)});
    // 176 + 3 * 32 - 1 = 271 bytes, one short of a full directory for three entries.
    cases.push_back({"directory cut short", Bytes(good.begin(), good.begin() + dir + 3 * 32 - 1)});
    cases.push_back({"last entry's bytes cut short", Bytes(good.begin(), good.end() - 1)});
    mutate("count past the directory", [](Bytes* b) { Put<uint32_t>(b, 104, 4); });
    // In 32-bit arithmetic 176 + 0xFFFFFFFF * 32 wraps to 144, which would seem to fit, so the
    // directory's end has to be computed in a wider type or checked by division.
    mutate("count 0xFFFFFFFF", [](Bytes* b) { Put<uint32_t>(b, 104, 0xFFFFFFFFu); });
    mutate("offset past the end", [&](Bytes* b) { Put<uint32_t>(b, dir + 32 + 12, uint32_t(good.size())); });
    mutate("offset + size past the end",
           [&](Bytes* b) { Put<uint32_t>(b, dir + 16, uint32_t(good.size())); });
    // Offset plus this size wraps in 32 bits to offset - 1, which lies inside the file; a plain
    // sum would let it through.
    mutate("size 0xFFFFFFFF", [&](Bytes* b) { Put<uint32_t>(b, dir + 64 + 16, 0xFFFFFFFFu); });
    // The same trap from the other side: 0xFFFFFFFF plus the 9 bytes of entry 0 wraps to 8.
    mutate("offset 0xFFFFFFFF", [&](Bytes* b) { Put<uint32_t>(b, dir + 12, 0xFFFFFFFFu); });
    int n = 0;
    for (const Case& c : cases) {
        // For the "empty" case data() may be null, so the reader must look at the size before it
        // touches the bytes.
        CLmResPackMemory memory(c.image.data(), c.image.size());
        EXPECT_FALSE(memory.IsOpen()) << c.what;
        EXPECT_EQ(memory.GetCount(), 0u) << c.what;
        EXPECT_FALSE(memory.ReadEntryAlloc(0)) << c.what;
        // The counter gives each case its own file, bad0.zvr to bad9.zvr, and the file reader must
        // refuse the same images as the memory reader.
        const std::string path = WritePackage("bad" + std::to_string(n++) + ".zvr", c.image);
        CLmResPackFile file(path);
        EXPECT_FALSE(file.IsOpen()) << c.what;
        EXPECT_EQ(file.GetCount(), 0u) << c.what;
    }
    // An entry that ends exactly at the end of the file is fine.
    CLmResPackMemory exact(good.data(), good.size());
    EXPECT_TRUE(exact.IsOpen());
}

}  // namespace
