/*
 * Helpers that trim and split text in place, parse colours, produce a machine id, derive paths
 * from the launcher settings, name an amount of silver and widen 5-bit pixels. The launcher's ini
 * file links the middle part: the machine id can be read from it and saved to it, and the platform
 * paths start from the program named there. When that program is unknown, the empty result is
 * passed along the chain. The address source is the one piece of state kept between calls.
 */
#include "frame/core/FrameUtil.h"

#include <cstdio>
#include <cstring>

#include "engine/core/LmTextValues.h"
#include "host/Gbk.h"
#include "host/Paths.h"
#include "host/Profile.h"
#include "host/SystemDir.h"
#include "util/KvxLog.h"
#include "util/KvxNetUtil.h"
#include "util/KvxPath.h"
#include "util/KvxRandom.h"
#include "util/KvxText.h"

namespace {

MacAddressSource g_macSource = &GetMacAddresses;

struct WealthRow {
    int atLeast;
    const char* title;
};

// Sorted from the highest bound down, because GetWealthTitle takes the first row reached; a row
// placed too early would hide higher titles after it. The last bound, 0, leaves only negative
// amounts unmatched.
const WealthRow kWealthRows[] = {
    {26214400, "世界首富"}, {13107200, "超级大富豪"}, {6553600, "超级富豪"}, {3276800, "大富豪"},
    {1638400, "富豪"},      {819200, "董事长"},       {409600, "副董事长"},  {204800, "董事"},
    {102400, "总裁"},       {51200, "副总裁"},        {25600, "总经理"},     {12800, "副总经理"},
    {6400, "经理"},         {3200, "副经理"},         {1600, "主管"},        {800, "副主管"},
    {400, "正式工"},        {200, "合同工"},          {100, "临时工"},       {0, "待业"},
};

// What follows the first blank, trimmed; null when there is no blank.
const char* AfterBlank(const char* text, std::string& holder)
{
    // The result points into holder, so it lasts only while holder is alive and unchanged. "10  20
    // 30" gives "20 30": the cut is at the first blank, and the trim removes the second.
    const char* blank = std::strchr(text, ' ');
    if (!blank)
        return nullptr;
    holder.assign(blank + 1);
    TrimSpaces(holder);
    return holder.c_str();
}

}  // namespace

// ---- text ------------------------------------------------------------------------------------
char* TrimSpaces(char* text)
{
    if (!text)
        return text;
    std::size_t len = std::strlen(text);
    while (len > 0 && text[len - 1] == ' ')
        text[--len] = '\0';
    std::size_t start = 0;
    while (text[start] == ' ')
        ++start;
    // len already excludes the trailing blanks, and the extra byte carries the NUL: "  ab " has
    // len 4 and start 2, so 3 bytes move.
    if (start > 0)
        std::memmove(text, text + start, len - start + 1);
    return text;
}

std::string& TrimSpaces(std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return text;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
    return text;
}

int SplitByBar(char* text, char** fields, int maximum, char** rest)
{
    if (rest)
        *rest = nullptr;
    if (!text || !fields || maximum < 1)
        return 0;
    const std::string_view view(text);
    std::size_t pos = 0;
    int count = 0;
    for (;;) {
        fields[count++] = text + pos;
        std::size_t bar = pos;
        while (bar < view.size() && view[bar] != '|')
            bar += host::GbkCharLength(view, bar);
        if (bar >= view.size())
            return count;
        text[bar] = '\0';
        // The limit is tested only after a bar was found and cut, so the last field still ends at
        // its own bar: "a|b|c" with maximum 2 gives "a" and "b", and rest points at "c".
        if (count == maximum) {
            if (rest)
                *rest = text + bar + 1;
            return count;
        }
        pos = bar + 1;
    }
}

host::COLORREF ParseRgbColor(const char* text, host::COLORREF defaultColour)
{
    if (!text || !*text)
        return defaultColour;
    const int32_t red = TextToInt(text);
    std::string holder1;
    std::string holder2;
    // A missing part reuses the text before it: "10 20" gives green 20, finds no further blank,
    // takes blue 20 as well and returns 0x14140A.
    const char* greenText = AfterBlank(text, holder1);
    if (!greenText)
        greenText = text;
    const int32_t green = TextToInt(greenText);
    const char* blueText = AfterBlank(greenText, holder2);
    if (!blueText)
        blueText = greenText;
    const int32_t blue = TextToInt(blueText);
    // & 0xFF: a negative number keeps its sign bits out of the other channels.
    return (static_cast<uint32_t>(red) & 0xFF) | ((static_cast<uint32_t>(green) & 0xFF) << 8) |
           ((static_cast<uint32_t>(blue) & 0xFF) << 16);
}

std::string IntToText(int value)
{
    return std::to_string(value);
}

// ---- machine id ------------------------------------------------------------------------------
MacAddressSource SetMacAddressSource(MacAddressSource source)
{
    MacAddressSource previous = g_macSource;
    g_macSource = source ? source : &GetMacAddresses;
    return previous;
}

void GetMachineUniqueId(char* out)
{
    if (!out)
        return;
    out[0] = '\0';
    uint8_t addresses[128] = {};
    const int count = g_macSource(addresses, sizeof(addresses));
    if (count >= 1) {
        std::string hex;
        // The whole zero-filled buffer is converted, whatever the count; 31 characters and the NUL
        // then fill the 32 bytes of out.
        KvxBytesToHex(addresses, sizeof(addresses), hex);
        std::snprintf(out, 32, "%.31s", hex.c_str());
    } else {
        const std::string ini = GetLauncherIniPath();
        host::GetPrivateProfileString("SYSTEM", "UniqueID", "", out, 32, ini.c_str());
    }
    TrimSpaces(out);
    // After the trim, a stored value made of blanks counts as missing too. A failed write is only
    // logged, and the caller still gets the new id.
    if (!out[0] && KvxMakeUniqueId(out)) {
        const std::string ini = GetLauncherIniPath();
        host::CreateFolders(host::FolderOf(ini));
        if (!host::WritePrivateProfileString("SYSTEM", "UniqueID", out, ini.c_str()))
            KvxLog("machine id: cannot write %s", ini.c_str());
    }
}

// ---- launcher paths --------------------------------------------------------------------------
std::string GetLauncherIniPath()
{
    return host::JoinPath(host::GetSystemDirectory(), "wvtn.ini");
}

std::string GetLauncherExePath()
{
    char path[260] = {};
    const std::string ini = GetLauncherIniPath();
    host::GetPrivateProfileString("SYSTEM", "ExePath", "", path, sizeof(path), ini.c_str());
    return path;
}

std::string GetPlatformRootDir()
{
    const std::string exe = GetLauncherExePath();
    if (exe.empty())
        return std::string();
    std::string root;
    KvxSplitPath(exe.c_str(), kKvxPathDrive | kKvxPathDirectory, root);
    return root;
}

std::string GetAdvertDomainFile()
{
    const std::string root = GetPlatformRootDir();
    return root.empty() ? std::string() : root + "Share/advert/domain.dat";
}

// ---- sound -----------------------------------------------------------------------------------
int PlaySoundResource(int /*id*/, int /*flags*/)
{
    return 0;
}

// ---- wealth ----------------------------------------------------------------------------------
void GetWealthTitle(int silver, char* out)
{
    if (!out)
        return;
    // The copy has no bound: the longest title is five characters, 15 bytes in UTF-8, so check the
    // 16 bytes callers must provide before adding a longer one.
    std::strcpy(out, GetWealthTitle(silver).c_str());
}

std::string GetWealthTitle(int silver)
{
    for (const WealthRow& row : kWealthRows) {
        if (silver >= row.atLeast)
            return row.title;
    }
    return "负债";
}

// ---- screenshots: the pixel conversion -------------------------------------------------------
uint8_t Expand5BitChannel(unsigned v)
{
    // The mask lets callers pass a shifted pixel with higher channels still in it. 31 needs its
    // own answer, as 8 * 31 + 8 is 256 and would wrap to 0 in a byte.
    v &= 0x1F;
    if (v == 0)
        return 0;
    if (v == 1)
        return 16;
    if (v == 31)
        return 255;
    return static_cast<uint8_t>(8 * v + 8);
}

void Convert555ToRgb(uint16_t pixel, uint8_t* rgb)
{
    rgb[0] = Expand5BitChannel(pixel >> 10);
    rgb[1] = Expand5BitChannel(pixel >> 5);
    rgb[2] = Expand5BitChannel(pixel);
}
