/*
 * Maps Windows face names to font families through a fixed table, and asks fontconfig which file
 * serves a family or a character. The two file searches share one path: take the lock, get the
 * configuration, build a family pattern, match or sort, then copy the answer out before the
 * fontconfig objects are destroyed. The coverage test reads a given file directly and needs no
 * family pattern.
 */
#include "host/FontFaceTable.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <iterator>
#include <mutex>

#include "host/Gbk.h"

namespace host {
namespace {

// ---- constants -----------------------------------------------------------------------------
constexpr const char* kCjkFamily = "WenQuanYi Micro Hei";
constexpr const char* kCjkHalfWidthFamily = "WenQuanYi Micro Hei Mono";

// Only one CJK family is installed (fonts-wqy-microhei); the table keeps one row per Windows
// name so that another font can take a name without touching the callers.
const FontFaceEntry kEntries[] = {
    {"宋体", kCjkFamily, kCjkHalfWidthFamily},     {"新宋体", kCjkFamily, kCjkHalfWidthFamily},
    {"SimSun", kCjkFamily, kCjkHalfWidthFamily},   {"NSimSun", kCjkFamily, kCjkHalfWidthFamily},
    {"黑体", kCjkFamily, kCjkHalfWidthFamily},     {"SimHei", kCjkFamily, kCjkHalfWidthFamily},
    {"幼圆", kCjkFamily, kCjkHalfWidthFamily},     {"YouYuan", kCjkFamily, kCjkHalfWidthFamily},
    {"微软雅黑", kCjkFamily, kCjkHalfWidthFamily}, {"Microsoft YaHei", kCjkFamily, kCjkHalfWidthFamily},
    {"", kCjkFamily, kCjkHalfWidthFamily},  // default: unknown and empty names
};

// One lock serialises the fontconfig work done here, including the clean-up at exit. Being local
// to the function, the mutex is constructed on first use, whatever the order of static
// initialisation.
std::mutex& FontconfigMutex()
{
    static std::mutex m;
    return m;
}

// ---- private helpers -----------------------------------------------------------------------
// GBK-aware case-insensitive equality: A-Z fold, trail bytes are compared as they are.
bool SameFaceName(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // A double-byte character is compared as a unit and skipped whole. Folding its trail byte
        // would confuse two different characters whose trails are, say, 0x41 and 0x61.
        if (IsGbkLead(x)) {
            if (x != y || i + 1 >= a.size() || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    // Both names must end together, so a mere prefix such as "Sim" does not match "SimSun".
    return i == a.size() && b[i] == '\0';
}

// fontconfig's set-up keeps blocks that only FcFini releases; without it every process that
// drew a glyph would end with a leak report.
void FinishFontconfig()
{
    std::lock_guard<std::mutex> lock(FontconfigMutex());
    FcFini();
}

// Must be called under FontconfigMutex.
FcConfig* Config()
{
    // tried is kept apart from config so that a failed start is remembered: later calls return
    // null at once instead of running FcInit again.
    static FcConfig* config = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (FcInit()) {
            config = FcConfigGetCurrent();
            // Callers hold FontconfigMutex, so the mutex was constructed before this registration
            // and still exists when the handler locks it at exit.
            std::atexit(FinishFontconfig);
        }
    }
    return config;
}

// Copies the file, face index and family out of the pattern, whose strings die with it. A pattern
// without a file name fails and leaves out untouched; a missing index or family falls back to 0 or
// "".
bool FileOfPattern(FcPattern* font, FontFile* out)
{
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
        return false;
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FcChar8* family = nullptr;
    FcPatternGetString(font, FC_FAMILY, 0, &family);
    out->path = reinterpret_cast<const char*>(file);
    out->index = index;
    out->family = family ? reinterpret_cast<const char*>(family) : "";
    return true;
}

// Builds the search pattern, which the caller must destroy. The configuration's own rules are
// applied first and the defaults then fill what is still unset; fontconfig expects both steps
// before a match or sort.
FcPattern* FamilyPattern(FcConfig* config, const std::string& family)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

}  // namespace

// ---- public operations ---------------------------------------------------------------------
const FontFaceEntry& LookupFontFace(const std::string& gbkFace)
{
    // The default row is last and left out of the loop, so an empty name also reaches it by
    // falling through.
    const std::size_t named = std::size(kEntries) - 1;
    for (std::size_t i = 0; i < named; ++i) {
        if (SameFaceName(gbkFace, kEntries[i].name))
            return kEntries[i];
    }
    return kEntries[named];
}

const FontFaceEntry* FontFaceEntries(std::size_t* count)
{
    *count = std::size(kEntries);
    return kEntries;
}

bool FindFontFile(const std::string& family, FontFile* out)
{
    std::lock_guard<std::mutex> lock(FontconfigMutex());
    FcConfig* config = Config();
    if (!config)
        return false;
    FcPattern* pattern = FamilyPattern(config, family);
    if (!pattern)
        return false;
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(config, pattern, &result);
    // The copy must come before FcPatternDestroy, which frees the strings it reads. Any font is
    // accepted here, even one of another family, since fontconfig answers with the closest it has.
    bool found = font && FileOfPattern(font, out);
    if (font)
        FcPatternDestroy(font);
    FcPatternDestroy(pattern);
    return found;
}

bool FindFontFileForChar(const std::string& family, std::uint32_t codepoint, FontFile* out)
{
    std::lock_guard<std::mutex> lock(FontconfigMutex());
    FcConfig* config = Config();
    if (!config || codepoint == 0)
        return false;
    FcPattern* pattern = FamilyPattern(config, family);
    if (!pattern)
        return false;
    FcResult result = FcResultNoMatch;
    // Fonts come back ordered by closeness to the family, so the first one that has the character
    // is the best choice. FcFalse asks for the untrimmed list, including fonts that add no new
    // characters.
    FcFontSet* fonts = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    bool found = false;
    for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
        FcCharSet* chars = nullptr;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch &&
            FcCharSetHasChar(chars, codepoint)) {
            found = FileOfPattern(fonts->fonts[i], out);
        }
    }
    // The set owns its patterns, so they are not destroyed one by one.
    if (fonts)
        FcFontSetDestroy(fonts);
    FcPatternDestroy(pattern);
    return found;
}

bool FontFileCoversChar(const FontFile& file, std::uint32_t codepoint)
{
    std::lock_guard<std::mutex> lock(FontconfigMutex());
    int count = 0;
    // Queries the file itself at the given face index, so it need not be among the configured
    // fonts. A file that cannot be read as a font counts as not covering the character.
    FcPattern* font =
        FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.path.c_str()), file.index, nullptr, &count);
    if (!font)
        return false;
    FcCharSet* chars = nullptr;
    bool covers = FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) == FcResultMatch &&
                  FcCharSetHasChar(chars, codepoint);
    // chars belongs to this pattern, so covers has to be settled before it is destroyed.
    FcPatternDestroy(font);
    return covers;
}

}  // namespace host
