/*
 * Checks the frame's small helpers for splitting text, parsing colours, naming wealth levels,
 * widening 16-bit pixels and making a machine id, and then the app settings, paths and page
 * addresses read from ini files. The pure helpers run over tables of inputs and expected results.
 * The other tests write ini files into the data or system folder and ask the helpers again, so the
 * order of writes and calls within a test matters. The machine id test also swaps a process-wide
 * source of adapter addresses for a fake one and must put the old one back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame/core/FrameUtil.h"
#include "host/Paths.h"
#include "host/Profile.h"
#include "host/SystemDir.h"
#include "tests/frame/core/FrameTestSupport.h"

namespace {

TEST(FrameUtil, SplitByBarCases)
{
    // The count returned covers the fields stored, not those left in the rest. With maximum 2,
    // "a|b|c|d" gives 2 fields and a rest of "c|d", whose own bar is left in place.
    struct Case {
        const char* name;
        std::string text;
        int maximum;
        std::vector<std::string> fields;
        const char* rest;  // null: no rest
    };
    // Builds "0|1|...|30", one field more than the maximum of 30, so the last number must come
    // back as the rest.
    std::string thirtyOne;
    for (int i = 0; i < 31; ++i)
        thirtyOne += (i ? "|" : "") + std::to_string(i);
    std::vector<std::string> firstThirty;
    for (int i = 0; i < 30; ++i)
        firstThirty.push_back(std::to_string(i));
    const Case cases[] = {
        {"empty text: one empty field", "", 30, {""}, nullptr},
        {"two fields and a bar: three", "a|b|", 30, {"a", "b", ""}, nullptr},
        {"31 fields, maximum 30", thirtyOne, 30, firstThirty, "30"},
        {"maximum reached keeps the rest whole", "a|b|c|d", 2, {"a", "b"}, "c|d"},
        {"a trail byte 0x7C is no separator", "\x81|x|y", 30, {"\x81|x", "y"}, nullptr},
        {"a lone lead byte at the end", "a|\x81", 30, {"a", "\x81"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SplitByBar takes a writable char pointer, so it works on a copy with its own NUL and the
        // table's text stays as it was.
        std::vector<char> buffer(c.text.begin(), c.text.end());
        buffer.push_back('\0');
        char* fields[30] = {};
        // Starts as a non-null marker, so a null afterwards proves that the call itself cleared
        // it. The marker must not be read as a string.
        char* rest = reinterpret_cast<char*>(1);
        const int n = SplitByBar(buffer.data(), fields, c.maximum, &rest);
        ASSERT_EQ(n, static_cast<int>(c.fields.size()));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(std::string(fields[i]), c.fields[i]);
        if (c.rest)
            EXPECT_STREQ(rest, c.rest);
        else
            EXPECT_EQ(rest, nullptr);
    }
    // Null text and a maximum of 0 both give 0 fields.
    char* fields[2];
    char* rest = nullptr;
    EXPECT_EQ(SplitByBar(nullptr, fields, 2, &rest), 0);
    char text[] = "a|b";
    EXPECT_EQ(SplitByBar(text, fields, 0, &rest), 0);
}

TEST(FrameUtil, ParseRgbColorCases)
{
    struct Case {
        const char* text;
        host::COLORREF expected;
    };
    // A COLORREF holds red in its low byte, so "0 128 255" becomes 0xFF8000. A missing channel
    // repeats the last number: "1 2" gives red 1, green 2, blue 2. A leading blank makes the first
    // number count twice, so " 10 20" reads as 10, 10, 20. Numbers out of range keep their low
    // byte: 300 becomes 0x2C and -1 becomes 0xFF. Empty text yields the fallback colour, but text
    // without digits yields 0.
    const Case cases[] = {
        {"255 0 0", 0x0000FF},    {"0 128 255", 0xFF8000}, {"7", 0x070707},      {"1 2", 0x020201},
        {"10  20 30 ", 0x1E140A}, {" 10 20", 0x140A0A},    {"-1 0 0", 0x0000FF}, {"0 -2 0", 0x00FE00},
        {"300 0 0", 0x00002C},    {"", 0x123456},          {"abc", 0x000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseRgbColor(c.text, 0x123456), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(ParseRgbColor(nullptr, 0x42), 0x42u);
}

TEST(FrameUtil, WealthTitleAtEveryBound)
{
    // Above 0 the bounds double from 100 up to 26214400, highest first. Each is the lowest amount
    // that earns its title.
    const std::pair<int, const char*> rows[] = {
        {26214400, "世界首富"}, {13107200, "超级大富豪"}, {6553600, "超级富豪"}, {3276800, "大富豪"},
        {1638400, "富豪"},      {819200, "董事长"},       {409600, "副董事长"},  {204800, "董事"},
        {102400, "总裁"},       {51200, "副总裁"},        {25600, "总经理"},     {12800, "副总经理"},
        {6400, "经理"},         {3200, "副经理"},         {1600, "主管"},        {800, "副主管"},
        {400, "正式工"},        {200, "合同工"},          {100, "临时工"},       {0, "待业"},
    };
    const char* below = "负债";
    // Walks up from the lowest bound. One less than a bound must still give the title of the row
    // before it, which is carried along in below: 100 earns its own title, 99 that of the row at
    // 0, and -1 the debt title.
    for (int i = 19; i >= 0; --i) {
        EXPECT_EQ(GetWealthTitle(rows[i].first), rows[i].second) << rows[i].first;
        EXPECT_EQ(GetWealthTitle(rows[i].first - 1), below) << rows[i].first - 1;
        below = rows[i].second;
    }
    EXPECT_EQ(GetWealthTitle(2147483647), "世界首富");
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(GetWealthTitle(-2147483647 - 1), "负债");
    char out[16];
    GetWealthTitle(99, out);
    EXPECT_STREQ(out, "待业");
}

TEST(FrameUtil, SixteenBitPixels)
{
    uint8_t rgb[3];
    Convert555ToRgb(0x7FFF, rgb);
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{255, 255, 255}));
    // 0x0421 has a 1 in each five-bit channel. The expected values follow (v + 1) * 8, so 1 gives
    // 16, 2 gives 24 and 30 gives 248, while 31 stops at 255 and 0 stays 0.
    Convert555ToRgb(0x0421, rgb);
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{16, 16, 16}));
    // Three different channel values show the order: red comes from the top five bits, green from
    // the middle and blue from the lowest.
    Convert555ToRgb(0x7C00 | (2 << 5) | 30, rgb);
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{255, 24, 248}));
    EXPECT_EQ(Expand5BitChannel(0), 0);
}

// ---- machine id ------------------------------------------------------------------------------
int g_fakeCount = 0;
// Stands in for the real adapter query and takes its answer from g_fakeCount, as a plain function
// pointer can carry no state. The count must not exceed 2, because only two addresses are held
// here.
int FakeAdapters(uint8_t* out, int capacity)
{
    const uint8_t addresses[12] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x02, 0x42, 0xAC, 0x11, 0x00, 0x02};
    // Capacity is in bytes, six to an address. The lower limit of 0 keeps a negative count from
    // becoming a huge memcpy size, while the raw count is still returned so that the caller sees
    // the failure.
    const int n = std::max(0, std::min(g_fakeCount, capacity / 6));
    std::memcpy(out, addresses, 6 * n);
    return g_fakeCount;
}

TEST(FrameUtil, MachineIdFromAdaptersIniOrNew)
{
    const MacAddressSource previous = SetMacAddressSource(&FakeAdapters);
    const std::string ini = GetLauncherIniPath();
    ASSERT_EQ(ini, host::JoinPath(host::GetSystemDirectory(), "wvtn.ini"));
    char id[32];

    // Two addresses make 24 hexadecimal digits, and zeros fill the remaining 7 places of the 31
    // that fit in id beside the NUL.
    g_fakeCount = 2;
    GetMachineUniqueId(id);
    EXPECT_STREQ(id, "001a2b3c4d5e0242ac1100020000000");  // 31 characters of the 128-byte text
    EXPECT_EQ(std::strlen(id), 31u);

    // With no adapters the id stored in the launcher ini is used, without its surrounding blanks.
    // The folder is created first so that the ini file can be written there.
    g_fakeCount = 0;
    ASSERT_TRUE(host::CreateFolders(host::GetSystemDirectory()));
    ASSERT_TRUE(host::WritePrivateProfileString("SYSTEM", "UniqueID", "  stored-id  ", ini.c_str()));
    GetMachineUniqueId(id);
    EXPECT_STREQ(id, "stored-id");

    // A negative count is handled like no adapter. Writing a null value removes the key, so
    // neither source has an id and a new one of 30 hexadecimal digits must be made and stored.
    g_fakeCount = -1;
    ASSERT_TRUE(host::WritePrivateProfileString("SYSTEM", "UniqueID", nullptr, ini.c_str()));
    GetMachineUniqueId(id);
    EXPECT_EQ(std::strlen(id), 30u);
    EXPECT_EQ(std::string(id).find_first_not_of("0123456789abcdef"), std::string::npos);
    char written[64] = {};
    host::GetPrivateProfileString("SYSTEM", "UniqueID", "", written, sizeof(written), ini.c_str());
    EXPECT_STREQ(written, id);
    char again[32];
    GetMachineUniqueId(again);
    EXPECT_STREQ(again, id);  // the written id is kept from now on
    // The source is shared by the whole process, so later callers would otherwise go on getting
    // the fake addresses.
    SetMacAddressSource(previous);
}

// ---- settings and paths ----------------------------------------------------------------------
TEST(FrameUtil, SettingsWithMissingKeysAndEmptyValues)
{
    {
        frametest::TestApp app;  // no ini files: every default
        EXPECT_EQ(app.GetAdvHeaderColor(), 0x355808u);
        EXPECT_EQ(app.GetAdvBkColor(), 0xE5F1E1u);
        EXPECT_EQ(app.GetAdvGridColor(), 0xD9E6D8u);
        EXPECT_EQ(app.GetTitleTextColor(), 0u);
        EXPECT_EQ(app.IsMatch(), 0);
        EXPECT_EQ(app.GetSkinIniPath(), "");
    }
    const std::string data = host::GetDataFolder();
    ASSERT_TRUE(host::CreateFolders(data + "/skin"));
    ASSERT_TRUE(host::WriteWholeFile(data + "/pxjt.ini", "[Test]\nIsMatch=1\n[SKIN]\nPath=skin\\s.ini\n"));
    ASSERT_TRUE(host::WriteWholeFile(data + "/skin/s.ini",
                                     "[CommColors]\nAdvHeader=1 2 3\nAdvText=\nAdvGrid=  \nTitleText=9\n"));
    // A new app is made after the files are written, so the results owe nothing to the one that
    // ran on defaults. The backslash in the skin path must also lead to skin/s.ini under the data
    // folder.
    frametest::TestApp app;
    EXPECT_EQ(app.IsMatch(), 1);
    EXPECT_EQ(app.GetAdvHeaderColor(), 0x030201u);
    EXPECT_EQ(app.GetAdvTextColor(), 0u);         // empty value
    EXPECT_EQ(app.GetAdvBkColor(), 0xE5F1E1u);    // missing key
    EXPECT_EQ(app.GetAdvGridColor(), 0xD9E6D8u);  // blanks only
    EXPECT_EQ(app.GetTitleTextColor(), 0x090909u);

    // A skin path that climbs out of the data folder is refused; the skins folder serves then.
    ASSERT_TRUE(host::WriteWholeFile(data + "/pxjt.ini", "[SKIN]\nPath=..\\..\\etc\\s.ini\n"));
    // The fallback folder is "skins", not the "skin" used above. The earlier skin file sets no
    // AdvBk, so 0x060504 can only come from the fallback file.
    ASSERT_TRUE(host::CreateFolders(data + "/skins"));
    ASSERT_TRUE(host::WriteWholeFile(data + "/skins/skin.ini", "[CommColors]\nAdvBk=4 5 6\n"));
    frametest::TestApp fallback;
    EXPECT_EQ(fallback.GetAdvBkColor(), 0x060504u);
    EXPECT_EQ(fallback.GetSkinIniPath(), data + "/skins/skin.ini");
}

TEST(FrameUtil, PathsOnThePlatformRoot)
{
    frametest::TestApp app;
    app.StartFields().userId = 1001;
    // No launcher settings: nothing is built on the platform root.
    EXPECT_EQ(GetPlatformRootDir(), "");
    EXPECT_EQ(app.GetHallIniPath(), "");
    EXPECT_EQ(app.GetUserDataFile(), "");
    EXPECT_EQ(app.GetPortraitDir(), "");
    EXPECT_EQ(GetAdvertDomainFile(), "");
    EXPECT_EQ(app.GetGameIniPath(), host::GetDataFolder() + "/pxjt.ini");
    const std::string temp = app.GetTempDir();
    EXPECT_TRUE(host::FolderExists(temp));

    // The same app gave empty paths a moment ago, so the ExePath written here must be picked up at
    // call time. The root is that path without its file name, with the slash kept:
    // "/opt/plat/Launcher.exe" gives "/opt/plat/".
    ASSERT_TRUE(host::CreateFolders(host::GetSystemDirectory()));
    ASSERT_TRUE(host::WritePrivateProfileString("SYSTEM", "ExePath", "/opt/plat/Launcher.exe",
                                                GetLauncherIniPath().c_str()));
    EXPECT_EQ(GetLauncherExePath(), "/opt/plat/Launcher.exe");
    EXPECT_EQ(GetPlatformRootDir(), "/opt/plat/");
    EXPECT_EQ(app.GetHallIniPath(), "/opt/plat/GameHall.ini");
    EXPECT_EQ(app.GetUserDataFile(), "/opt/plat/users/1001.dat");
    EXPECT_EQ(app.GetCharacterDir(12), "/opt/plat/Share/Image/Character/12/");
    EXPECT_EQ(GetAdvertDomainFile(), "/opt/plat/Share/advert/domain.dat");
    EXPECT_EQ(PlaySoundResource(128, 0), 0);
}

TEST(FrameUtil, AdvertAndPayPages)
{
    frametest::TestApp app;
    app.StartFields().gameId = 7;
    std::strcpy(app.RoomRecord().advertHost, "ad.example");
    // Without an ini entry the advert address is built from the room's host and the game id, 7
    // here. The pay page has no such substitute and stays empty.
    EXPECT_EQ(app.GetAdvertUrl(), "http://ad.example/advert/window/7/zv.htm");
    EXPECT_EQ(app.GetPayUrl(), "");
    ASSERT_TRUE(host::WriteWholeFile(host::GetDataFolder() + "/pxjt.ini",
                                     "[ADVERT]\nWWW3=  http://w.example/a  \nPay= http://pay.example/ \n"));
    // An address in the ini replaces the built one and loses its surrounding blanks. The app is
    // not recreated, so the file has to be read after the first calls.
    EXPECT_EQ(app.GetAdvertUrl(), "http://w.example/a");
    EXPECT_EQ(app.GetPayUrl(), "http://pay.example/");
}

}  // namespace
