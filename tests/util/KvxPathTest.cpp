#include "util/KvxPath.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/util/ExternalTool.h"

namespace {

TEST(KvxPath, SplitPathSelectsParts)
{
    struct Case {
        const char* path;
        int flags;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\a\\b.txt", 3, "C:\\a\\"},
        {"C:\\a\\b.txt", 12, "b.txt"},
        {"C:\\a\\b.txt", 4, "b"},
        {"C:\\a\\b.txt", 8, ".txt"},
        {"C:\\a\\b.txt", 1, "C:"},
        {"C:\\a\\b.txt", 15, "C:\\a\\b.txt"},
        {"/home/u/replay.qzrep", 2, "/home/u/"},
        {"/home/u/replay.qzrep", 4, "replay"},
        {"dir.v2/file", 8, ""},  // a dot in a folder is no extension
        {"dir.v2/file", 4, "file"},
        {"archive.tar.gz", 8, ".gz"},
        {"noext", 12, "noext"},
        {"", 15, ""},
        // 0x95 0x5C is one double-byte character: its trail byte is not a separator.
        {"C:\\\x95\\.txt", 4, "\x95\\"},
        {"C:\\\x95\\.txt", 2, "\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " flags " << c.flags);
        std::string out = "stale";
        KvxSplitPath(c.path, c.flags, out);
        EXPECT_EQ(out, c.expected);
    }
    // Long paths do not overflow anything.
    const std::string longPath = std::string(2000, 'd') + "/" + std::string(600, 'n') + ".ext";
    std::string out;
    KvxSplitPath(longPath.c_str(), 2, out);
    EXPECT_EQ(out.size(), 2001u);
    KvxSplitPath(longPath.c_str(), 12, out);
    EXPECT_EQ(out, std::string(600, 'n') + ".ext");
}

TEST(KvxPath, FileExistsWithKindsAndWildcards)
{
    const std::string folder = utiltest::TestFolder();
    ASSERT_TRUE(utiltest::WriteFile(folder + "game.ini", {'x'}));
    ASSERT_EQ(mkdir((folder + "skins").c_str(), 0700), 0);
    struct Case {
        std::string path;
        int kind;
        int expected;
    };
    const Case cases[] = {
        {folder + "game.ini", 0, 1},
        {folder + "game.ini", 1, 0},
        {folder + "skins", 1, 1},
        {folder + "skins", 0, 0},
        {folder + "missing.ini", 0, 0},
        {folder + "*.ini", 0, 1},
        {folder + "g?me.ini", 0, 1},
        {folder + "*.dat", 0, 0},
        {folder + "sk*", 1, 1},
        {folder + "sk*", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(KvxFileExists(c.path.c_str(), c.kind), c.expected);
    }
    EXPECT_EQ(KvxFileExists(nullptr, 0), 0);
}

TEST(KvxPath, ExeDirIsTheDataFolder)
{
    std::string dir;
    EXPECT_EQ(KvxGetExeDir(dir), 1);
    EXPECT_EQ(dir, utiltest::TestFolder());
    EXPECT_EQ(dir.back(), '/');
}

}  // namespace
