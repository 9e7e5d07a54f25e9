/*
 * Saves an encoded picture with SavePps and reads the file back, to show that just the length
 * stated in the header reaches the disk. The same bytes are then damaged in turn, and each refusal
 * has to return 0 and, where the folder exists, leave no file behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/LmImage.h"
#include "engine/core/LmPps.h"
#include "host/Paths.h"

namespace {

TEST(PpsSave, WritesTheStatedLengthAndRefusesOtherBytes)
{
    LmImage image{};
    image.width = 3;
    image.height = 2;
    image.frameCount = 1;
    ASSERT_TRUE(AllocImagePixels(&image, 24));
    // Alpha is 255 because a picture without the alpha flag reads back opaque; other values would
    // break the byte comparison below.
    for (int i = 0; i < 24; ++i)
        image.pixels[i] = uint8_t(i % 4 == 3 ? 255 : i);
    std::vector<uint8_t> file = EncodePps(image, nullptr, PPS_CODEC_BEST);
    ASSERT_FALSE(file.empty());
    const size_t length = file.size();
    file.resize(length + 10, 0xEE);  // bytes after the stated length are not written

    const std::string folder = host::GetDataFolder();
    std::string path = folder + "\\GameIcon.pps";
    ASSERT_EQ(SavePps(file, path), 1);
    std::vector<uint8_t> written;
    ASSERT_TRUE(host::ReadWholeFile(host::JoinPath(folder, "GameIcon.pps"), &written));
    ASSERT_EQ(written.size(), length);
    LmImage back{};
    ASSERT_EQ(DecodePps(written.data(), written.size(), &back), 24u);
    EXPECT_EQ(0, std::memcmp(back.pixels, image.pixels, 24));
    FreeImageRecord(&back);

    std::vector<uint8_t> wrong = file;
    wrong[0] = 'P';
    EXPECT_EQ(SavePps(wrong, folder + "/wrong.pps"), 0);
    EXPECT_FALSE(host::FileExists(host::JoinPath(folder, "wrong.pps")));
    // One byte fewer than the header states, so the picture is incomplete.
    std::vector<uint8_t> cut(file.begin(), file.begin() + length - 1);
    EXPECT_EQ(SavePps(cut, folder + "/cut.pps"), 0);
    EXPECT_FALSE(host::FileExists(host::JoinPath(folder, "cut.pps")));
    EXPECT_EQ(SavePps(file, folder + "/no/such/folder/x.pps"), 0);
    // A stated length shorter than the header names no picture: nothing is written (an empty
    // or cut file would stand in for the picture at that path).
    for (uint32_t stated : {0u, 1u, 31u}) {
        std::vector<uint8_t> small = file;
        // Offset 24 holds the stated length; 31 is one less than the 32-byte header.
        std::memcpy(small.data() + 24, &stated, 4);
        EXPECT_EQ(SavePps(small, folder + "/small.pps"), 0) << stated;
        EXPECT_FALSE(host::FileExists(host::JoinPath(folder, "small.pps"))) << stated;
    }
    FreeImageRecord(&image);
}

}  // namespace
