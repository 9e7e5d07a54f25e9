/*
 * Tests the file helpers on real files in the host's data folder: path building, name splitting,
 * lower-casing of double-byte text, whole-file reading and writing, existence checks and folder
 * creation. Paths are given with both kinds of separator, since the helpers accept backslashes
 * while the host functions are called with forward slashes. Setup goes through the host functions
 * where possible, so a helper is not checked only against itself.
 */
#include "engine/core/LmFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Clock.h"
#include "host/MessageBox.h"
#include "host/Paths.h"

namespace {

std::string Data(const std::string& name)
{
    return host::GetDataFolder() + "/" + name;
}

TEST(LmFiles, ExePathsLieInTheDataFolderAndNeverOutsideIt)
{
    EXPECT_EQ(GetExeDir(), host::GetDataFolder() + "/");
    EXPECT_EQ(MakeExePath("GameRun.log"), Data("GameRun.log"));
    EXPECT_EQ(MakeExePath("Skins\\Default\\a.zvr"), Data("Skins/Default/a.zvr"));
    // A path that climbs out of the folder, or an absolute one, gives an empty string, which
    // callers have to check for.
    EXPECT_EQ(MakeExePath("..\\outside.ini"), "");
    EXPECT_EQ(MakeExePath("/etc/passwd"), "");
}

TEST(LmFiles, FileNamePartsTable)
{
    // ext includes its dot and is lower-cased, title keeps its case and drops only the last
    // extension, and name is the two joined.
    struct Case {
        const char* path;
        const char* ext;
        const char* title;
        const char* name;
    };
    // A dot counts only in the last path component, so "dir.d\noext" has no extension, and only
    // the last dot splits, so "archive.TAR.GZ" keeps ".TAR" in its title.
    const Case cases[] = {
        {"C:\\Game\\Replay\\Round1.QZREP", ".qzrep", "Round1", "Round1.qzrep"},
        {"skins/a.b/Pic.PPS", ".pps", "Pic", "Pic.pps"},
        {"noext", "", "noext", "noext"},
        {"dir.d\\noext", "", "noext", "noext"},
        {"archive.TAR.GZ", ".gz", "archive.TAR", "archive.TAR.gz"},
        // "\x95\x5C" is one GBK character whose second byte is '\': not a separator.
        {"a\\\x95\x5C"
         "B.ZVR",
         ".zvr",
         "\x95\x5C"
         "B",
         "\x95\x5C"
         "B.zvr"},
        // The extension is lower-cased, the GBK character inside it is kept whole.
        {"x.\x81"
         "A"
         "B",
         ".\x81"
         "Ab",
         "x",
         "x.\x81"
         "Ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileExtLower(c.path), c.ext) << c.path;
        EXPECT_EQ(GetFileTitle(c.path), c.title) << c.path;
        EXPECT_EQ(GetFileNameLowerExt(c.path), c.name) << c.path;
    }
}

TEST(LmFiles, MakeLowerDbcsLeavesDoubleByteCharactersAlone)
{
    std::string text = "ABc";
    MakeLowerDbcs(text);
    EXPECT_EQ(text, "abc");

    std::string gbk =
        "X\x81"
        "AY";  // 0x81 0x41 is one character: its 'A' stays
    MakeLowerDbcs(gbk);
    EXPECT_EQ(gbk,
              "x\x81"
              "Ay");

    char buffer[] =
        "RGB=\xB0"
        "A\x81";  // a lead byte just before the end ends the scan
    MakeLowerDbcs(buffer);
    EXPECT_STREQ(buffer,
                 "rgb=\xB0"
                 "A\x81");
}

TEST(LmFiles, ReadWholeFileAddsANulAndReportsWhatItCannotOpen)
{
    ASSERT_TRUE(host::WriteWholeFile(Data("empty.bin"), "", 0));
    // Must be overwritten with 0, so success with an empty file differs from an untouched length.
    uint32_t length = 99;
    auto empty = ReadWholeFile(Data("empty.bin"), length);
    ASSERT_TRUE(empty);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(empty[0], 0);

    // The explicit count keeps the NUL in the middle, which would otherwise end the string after
    // one byte.
    const std::string bytes("a\0b\xFF", 4);
    ASSERT_TRUE(host::CreateFolders(Data("sub")));
    ASSERT_TRUE(WriteWholeFile(Data("sub\\four.bin"), bytes.data(), 4)) << "'\\' is a separator";
    auto four = ReadWholeFile(Data("sub/four.bin"), length);
    ASSERT_TRUE(four);
    EXPECT_EQ(length, 4u);
    // Compares five bytes, one more than the reported length, to include the NUL added after the
    // data.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(four.get()), 5), bytes + std::string(1, '\0'));

    EXPECT_FALSE(ReadWholeFile("", length));
    EXPECT_EQ(length, 0u);

    const std::string missing = Data("missing.pps");
    EXPECT_FALSE(ReadWholeFile(missing, length));
    std::string log;
    host::SYSTEMTIME now;
    host::GetLocalTime(&now);
    char name[32];
    // The error log is named after the current date, so the name is built from the same host
    // clock.
    std::snprintf(name, sizeof name, "Game%d%02d%02d.log", now.wYear, now.wMonth, now.wDay);
    ASSERT_TRUE(host::ReadWholeFile(Data(name), &log));
    // Only a substring is searched, because the line starts with a time that the test does not
    // fix.
    EXPECT_NE(log.find("      文件" + missing + " 打开失败!\r\n"), std::string::npos) << log;
}

TEST(LmFiles, WriteWholeFileFailsWithoutAFolder)
{
    EXPECT_FALSE(WriteWholeFile(Data("no/such/folder/x.bin"), "x", 1));
    EXPECT_FALSE(WriteWholeFile("", "x", 1));
    // Null data is fine with a length of zero and makes an empty file.
    EXPECT_TRUE(WriteWholeFile(Data("zero.bin"), nullptr, 0));
}

TEST(LmFiles, FileExistsFindsFilesFoldersAndWildcards)
{
    ASSERT_TRUE(host::CreateFolders(Data("Skins/Default")));
    ASSERT_TRUE(host::WriteWholeFile(Data("Skins/Default/Table.zvr"), "z"));
    EXPECT_TRUE(FileExists(Data("Skins\\Default\\Table.zvr")));
    EXPECT_TRUE(FileExists(Data("skins\\default\\TABLE.ZVR"))) << "letter case ignored";
    EXPECT_TRUE(FileExists(Data("Skins\\Default"))) << "a folder is an entry too";
    EXPECT_TRUE(FileExists(Data("Skins\\Default\\*.zvr")));
    EXPECT_FALSE(FileExists(Data("Skins\\Default\\*.pps")));
    EXPECT_FALSE(FileExists(Data("Skins\\Other")));
    EXPECT_FALSE(FileExists(""));
    // Takes a path relative to the data folder, unlike FileExists above, which gets the full one.
    EXPECT_TRUE(ExeFileExists("Skins\\Default\\Table.zvr"));
    EXPECT_FALSE(ExeFileExists("bass.dll"));
}

TEST(LmFiles, CreateDirectoryChainMakesEachMissingFolder)
{
    // The doubled and the trailing backslash produce empty components, which must be skipped
    // rather than treated as folders.
    const std::string path = host::GetDataFolder() + "\\a\\\\b\\c\\";
    EXPECT_FALSE(CreateDirectoryChain(path, false)) << "create 0 answers 0 at the first missing";
    // With create off, the check must leave the disk as it was.
    EXPECT_FALSE(host::FolderExists(Data("a")));

    EXPECT_TRUE(CreateDirectoryChain(path, true));
    EXPECT_TRUE(host::FolderExists(Data("a")));
    EXPECT_TRUE(host::FolderExists(Data("a/b")));
    EXPECT_TRUE(host::FolderExists(Data("a/b/c")));
    EXPECT_TRUE(CreateDirectoryChain(path, false)) << "now all exist";
    EXPECT_TRUE(CreateDirectoryChain("C:", false)) << "nothing but a drive";
    EXPECT_TRUE(CreateDirectoryChain("/", false));
}

TEST(LmFiles, CreateDirectoryChainReportsAFolderItCannotMake)
{
    // A plain file stands where the parent folder would be, so creating anything below it has to
    // fail.
    ASSERT_TRUE(host::WriteWholeFile(Data("file"), "x"));
    std::vector<std::string> shown;
    host::MessageBoxHook previous = host::SetMessageBoxHook(
        [&](host::HWND, const std::string& text, const std::string&, host::UINT type) {
            EXPECT_EQ(type & host::MB_TYPEMASK, host::MB_OK);
            shown.push_back(text);
            // Answers in place of the user, so no real box holds up the test.
            return host::IDOK;
        });
    EXPECT_FALSE(CreateDirectoryChain(Data("file/sub"), true));
    // Put back before the ASSERT, which may leave the test early: the hook refers to the local
    // vector and must not outlive it.
    host::SetMessageBoxHook(previous);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Build   Directory" + Data("file/sub") + "   Fail!");
}

}  // namespace
