#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/Display.h"
#include "host/ImageDecoder.h"
#include "tests/game/TableViewFixture.h"
#include "tests/support/ChildProcess.h"

namespace {

using tabletest::TableViewFixture;

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TableSnapshotTest : public TableViewFixture {
public:
    TableSnapshotTest()
    {
        dir = lmtest::TestDataFolder() + "snap-" + lmtest::RandomHex(4);
        app.SetSnapshotDir(dir);
    }
    ~TableSnapshotTest() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // Ticks as the program's loop does, which presents each drawn frame to the window.
    void PlayFor(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 20) {
            Tick(20);
            paint->Present(window);
        }
    }
    std::string dir;
};

TEST_F(TableSnapshotTest, WritesTheNextPresentedFrameOncePerName)
{
    ASSERT_TRUE(std::filesystem::create_directories(dir));
    PlayFor(100);
    const uint32_t before = host::GetPresentedSerial(window);
    view->RequestSnapshot("deal.png");
    // The shown frame predates the request; ticks that present nothing write nothing.
    RunFor(300, 20);
    EXPECT_TRUE(ReadFile(dir + "/deal.png").empty()) << "written before a newer frame was shown";
    PlayFor(400);
    EXPECT_GT(host::GetPresentedSerial(window), before);
    const std::vector<uint8_t> png = ReadFile(dir + "/deal.png");
    host::DecodedImage image;
    std::string why;
    ASSERT_TRUE(host::DecodeImage(png.data(), png.size(), host::kImagePng, &image, &why)) << why;
    EXPECT_EQ(kViewWidth, image.width);
    EXPECT_EQ(kViewHeight, image.height);

    // A second request of the name writes nothing more; another name is its own picture.
    std::remove((dir + "/deal.png").c_str());
    view->RequestSnapshot("deal.png");
    view->RequestSnapshot("trick.png");
    PlayFor(400);
    EXPECT_TRUE(ReadFile(dir + "/deal.png").empty());
    EXPECT_FALSE(ReadFile(dir + "/trick.png").empty());
}

TEST_F(TableSnapshotTest, NamesLeadingOutOfTheFolderAndMissingFoldersWriteNothing)
{
    // No folder made: the request is logged as failed, and nothing crashes.
    view->RequestSnapshot("deal.png");
    view->RequestSnapshot("/../snap-escape.png");
    view->RequestSnapshot("");
    view->RequestSnapshot(nullptr);
    PlayFor(400);
    EXPECT_TRUE(ReadFile(dir + "/deal.png").empty());
    EXPECT_TRUE(ReadFile(lmtest::TestDataFolder() + "snap-escape.png").empty());
}

}  // namespace
