// The face-name table and its fontconfig look-ups against the installed Debian fonts.
#include "host/FontFaceTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the path from a face name to a font file that can draw the text. LookupFontFace turns a
// name into an entry with a normal and a half-width family, FindFontFile finds the file of a
// family, and FindFontFileForChar looks further when that family lacks a character. The tests that
// need WenQuanYi Micro Hei ask CjkFontInstalled first and skip without it.
bool CjkFontInstalled()
{
    host::FontFile file;
    // Fontconfig can answer an unknown family with its nearest match, so success alone proves
    // nothing; the family found must be compared too.
    return host::FindFontFile("WenQuanYi Micro Hei", &file) && file.family == "WenQuanYi Micro Hei";
}

TEST(FontFaceTable, NamesMapToTheirEntryWhateverTheirCase)
{
    struct Case {
        std::string name;
        std::string expected;  // the entry's own name
    };
    const Case cases[] = {
        {"宋体", "宋体"},
        {"新宋体", "新宋体"},
        {"SimSun", "SimSun"},
        {"simsun", "SimSun"},
        {"SIMSUN", "SimSun"},
        {"黑体", "黑体"},
        {"SimHei", "SimHei"},
        {"幼圆", "幼圆"},
        {"微软雅黑", "微软雅黑"},
        {"Arial", ""},
        {"", ""},
        {"宋", ""},
        {"宋体x", ""},
        {"\xCB", ""},  // a lone lead byte
    };
    for (const Case& c : cases) {
        const host::FontFaceEntry& e = host::LookupFontFace(c.name);
        // Names without an entry, a part or an extension of a known one included, get the entry
        // with the empty name, which still carries usable families.
        EXPECT_EQ(std::string(e.name), c.expected) << c.name;
        EXPECT_STREQ(e.family, "WenQuanYi Micro Hei") << c.name;
        EXPECT_STREQ(e.halfWidthFamily, "WenQuanYi Micro Hei Mono") << c.name;
    }
}

TEST(FontFaceTable, EveryMappedFaceResolvesToAFileThatCoversZhong)
{
    if (!CjkFontInstalled())
        GTEST_SKIP() << "fonts-wqy-microhei is not installed";
    std::size_t count = 0;
    const host::FontFaceEntry* entries = host::FontFaceEntries(&count);
    ASSERT_GT(count, 7u);
    // The nameless default entry stands last and is counted, so the loop below checks its families
    // as well.
    EXPECT_STREQ(entries[count - 1].name, "");
    for (std::size_t i = 0; i < count; ++i) {
        for (const char* family : {entries[i].family, entries[i].halfWidthFamily}) {
            host::FontFile file;
            ASSERT_TRUE(host::FindFontFile(family, &file)) << family;
            // Guards against a substitute font that happens to cover both characters.
            EXPECT_EQ(file.family, family);
            EXPECT_TRUE(host::FontFileCoversChar(file, 0x4E2D)) << family << " " << file.path;
            EXPECT_TRUE(host::FontFileCoversChar(file, 'A')) << family << " " << file.path;
        }
    }
}

TEST(FontFaceTable, FallbackFindsAFontForACharacterTheFamilyLacks)
{
    if (!CjkFontInstalled())
        GTEST_SKIP() << "fonts-wqy-microhei is not installed";
    host::FontFile own;
    ASSERT_TRUE(host::FindFontFile("WenQuanYi Micro Hei", &own));
    // U+2609 (GBK A8 91) is one of the few GBK characters the CJK font does not draw.
    ASSERT_FALSE(host::FontFileCoversChar(own, 0x2609));
    host::FontFile other;
    // This look-up may fail on a machine with few fonts, so failure skips the test.
    if (!host::FindFontFileForChar("WenQuanYi Micro Hei", 0x2609, &other))
        GTEST_SKIP() << "no installed font covers U+2609 (fonts-dejavu-core is missing)";
    EXPECT_TRUE(host::FontFileCoversChar(other, 0x2609)) << other.path;

    // A character the family has is answered by the family itself.
    host::FontFile same;
    ASSERT_TRUE(host::FindFontFileForChar("WenQuanYi Micro Hei", 0x4E2D, &same));
    EXPECT_EQ(same.path, own.path);
    // One font file can hold several faces, so the path alone does not identify the font.
    EXPECT_EQ(same.index, own.index);
}

TEST(FontFaceTable, NoFontCoversAnUnassignedCodePoint)
{
    host::FontFile file;
    // U+10FFFE is a noncharacter, which fonts have no reason to map.
    EXPECT_FALSE(host::FindFontFileForChar("WenQuanYi Micro Hei", 0x10FFFE, &file));
    EXPECT_FALSE(host::FindFontFileForChar("WenQuanYi Micro Hei", 0, &file));
}

}  // namespace
