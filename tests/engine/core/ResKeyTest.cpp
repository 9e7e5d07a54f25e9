#include <gtest/gtest.h>

#include <string>

#include "engine/core/LmResKey.h"

namespace {

TEST(ResKey, HashVectorsOfAbc)
{
    EXPECT_EQ(RsHash("abc"), 822160044u);
    EXPECT_EQ(JsHash("abc"), 446371745u);
    EXPECT_EQ(Hash31("abc"), 96354u);
    EXPECT_EQ(HashExtension("abc"), RsHash("abc"));
}

TEST(ResKey, EmptyNameHashes)
{
    EXPECT_EQ(RsHash(""), 0u);
    EXPECT_EQ(JsHash(""), 1315423911u & 0x7FFFFFFFu);
    EXPECT_EQ(Hash31(""), 0u);
}

// Reference forms written straight from the rules, byte by byte, to check the sign handling
// of GBK bytes (0x80 and above are negative in the RS and JS hashes only).
uint32_t RefRs(const std::string& s)
{
    uint32_t h = 0, a = 63689;
    for (unsigned char u : s) {
        int c = u >= 0x80 ? int(u) - 256 : int(u);
        h = h * a + uint32_t(c);
        a = a * 378551u;
    }
    return h & 0x7FFFFFFF;
}
uint32_t RefJs(const std::string& s)
{
    uint32_t h = 1315423911u;
    for (unsigned char u : s) {
        int c = u >= 0x80 ? int(u) - 256 : int(u);
        h ^= (h << 5) + uint32_t(c) + (h >> 2);
    }
    return h & 0x7FFFFFFF;
}

TEST(ResKey, GbkNameBytesAreSignedInRsAndJsUnsignedIn31)
{
    // "牌局" in GBK: C5 C6 BE D6.
    const std::string name = "\xC5\xC6\xBE\xD6.imge";
    EXPECT_EQ(RsHash(name.c_str()), RefRs(name));
    EXPECT_EQ(JsHash(name.c_str()), RefJs(name));
    uint32_t h31 = 0;
    for (unsigned char u : name)
        h31 = h31 * 31 + u;
    EXPECT_EQ(Hash31(name.c_str()), h31);
    // A single byte 0xFF: RS = -1 as unsigned, masked.
    EXPECT_EQ(RsHash("\xFF"), 0x7FFFFFFFu);
    EXPECT_EQ(Hash31("\xFF"), 255u);
    // The plain literal is GBK in this build (the literal's bytes match the escape form).
    EXPECT_EQ(MakeResKey("牌局.imge"), MakeResKey(name));
}

TEST(ResKey, FixedVectorsOfGbkNames)
{
    // Worked out from the rules outside this code (python3, bytes >= 0x80 as c - 256 in the
    // RS and JS hashes): a sign slip in either shows here, not only against a twin reference.
    struct Case {
        const char* name;
        uint32_t rs, js, h31;
    };
    const Case cases[] = {
        {"\xB1\xB3\xBE\xB0.imge", 0x060D88A4u, 0x3AC04C72u, 0x97B1A15Cu},  // 背景.imge
        {"\xB0\xB4\xC5\xA5.imge", 0x431BDE90u, 0x5AE31A6Eu, 0xCAD4AF2Cu},  // 按钮.imge
        {"Btn.imge", 0x5E149528u, 0x4DD3BA13u, 0x7ECF1974u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RsHash(c.name), c.rs) << c.name;
        EXPECT_EQ(JsHash(c.name), c.js) << c.name;
        EXPECT_EQ(Hash31(c.name), c.h31) << c.name;
    }
    EXPECT_EQ(MakeResKey("背景.imge"), (LmResKey{0x060D88A4u, 0x3AC04C72u, 0x97B1A15Cu}));
}

TEST(ResKey, KeyOrderIsRsThenJsThen31)
{
    const LmResKey a{1, 9, 9}, b{2, 0, 0}, c{2, 1, 0}, d{2, 1, 1}, e{0x80000000u, 0, 0};
    EXPECT_TRUE(LmResKeyLess(a, b));
    EXPECT_TRUE(LmResKeyLess(b, c));
    EXPECT_TRUE(LmResKeyLess(c, d));
    EXPECT_TRUE(LmResKeyLess(d, e));  // unsigned comparison
    EXPECT_FALSE(LmResKeyLess(d, d));
    EXPECT_TRUE(IsZeroResKey(LmResKey{0, 0, 0}));
    EXPECT_FALSE(IsZeroResKey(a));
}

TEST(ResKey, KindSuffixTable)
{
    struct Case {
        const char* extension;
        const char* expected;
        int listed;
    };
    const Case cases[] = {
        {".pps", "Btn.imge", 1},
        {".png", "Btn.imge", 1},
        {".wmf", "Btn.imge", 1},
        {".jpeg", "Btn.imge", 1},
        {".mp3", "Btn.sound", 1},
        {".sound", "Btn.sound", 1},
        {".txt", "Btn.text", 1},
        {".doc", "Btn.text", 1},
        {".ini", "Btn.ini", 1},
        {".zvi", "Btn.ini", 1},
        {".rmvb", "Btn.vedio", 1},
        {".lua", "Btn.script", 1},
        {".flv", "Btn.flash", 1},
        {".cgi", "Btn.http", 1},
        {".dat", "Btn.dat", 0},
        {".PNG", "Btn.PNG", 0},
        {"", "Btn", 0},
    };
    for (const Case& c : cases) {
        std::string name = "Btn";
        EXPECT_EQ(ResKindSuffix(&name, c.extension), c.listed) << c.extension;
        EXPECT_EQ(name, c.expected) << c.extension;
    }
}

TEST(ResKey, ExtensionKindTable)
{
    const uint32_t image = HashExtension(".imge");
    const uint32_t sound = HashExtension(".sound");
    for (const char* e : {".pps", ".png", ".jpg", ".jpeg", ".gif", ".bmp", ".mng", ".ico", ".tga", ".tif",
                          ".pcx", ".wbmp", ".wmf"})
        EXPECT_EQ(LookupExtKind(HashExtension(e)), image) << e;
    for (const char* e : {".mp3", ".wav", ".ogg", ".mid"})
        EXPECT_EQ(LookupExtKind(HashExtension(e)), sound) << e;
    EXPECT_EQ(LookupExtKind(HashExtension(".zvs")), HashExtension(".script"));
    EXPECT_EQ(LookupExtKind(HashExtension(".swf")), HashExtension(".flash"));
    EXPECT_EQ(LookupExtKind(HashExtension(".mpeg")), HashExtension(".vedio"));
    EXPECT_EQ(LookupExtKind(HashExtension(".aspx")), HashExtension(".http"));
    // Not in the kind table (unlike the suffix table): each is its own kind.
    for (const char* e : {".txt", ".ini", ".sound", ".doc", ".dat"})
        EXPECT_EQ(LookupExtKind(HashExtension(e)), HashExtension(e)) << e;
}

}  // namespace
