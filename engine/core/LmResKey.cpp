/*
 * Turns resource names into keys and file extensions into kinds. A name first gets its kind suffix
 * from ResKindSuffix, then MakeResKey hashes the result three ways. LookupExtKind does the
 * matching step for callers that hold just an extension's hash, using a table built from the same
 * hash function. The hashes must stay bit-exact, because keys stored in packages are compared with
 * keys computed here.
 */
#include "engine/core/LmResKey.h"

#include <cstring>

namespace {

struct ExtKindPair {
    uint32_t extension;
    uint32_t kind;
};

// Must equal the number of rows in kTexts, as the constructor hashes every slot; a slot without
// text would pass null to the hash.
constexpr int kExtKindCount = 32;

struct ExtKindTable {
    ExtKindPair pairs[kExtKindCount];

    ExtKindTable()
    {
        static const char* const kTexts[kExtKindCount][2] = {
            {".pps", ".imge"},   {".png", ".imge"},   {".jpg", ".imge"},   {".jpeg", ".imge"},
            {".gif", ".imge"},   {".bmp", ".imge"},   {".mng", ".imge"},   {".ico", ".imge"},
            {".tga", ".imge"},   {".tif", ".imge"},   {".pcx", ".imge"},   {".wbmp", ".imge"},
            {".wmf", ".imge"},   {".mp3", ".sound"},  {".wav", ".sound"},  {".ogg", ".sound"},
            {".mid", ".sound"},  {".lua", ".script"}, {".zvs", ".script"}, {".swf", ".flash"},
            {".flv", ".flash"},  {".avi", ".vedio"},  {".rm", ".vedio"},   {".rmvb", ".vedio"},
            {".mpeg", ".vedio"}, {".htm", ".http"},   {".asp", ".http"},   {".html", ".http"},
            {".aspx", ".http"},  {".jsp", ".http"},   {".php", ".http"},   {".cgi", ".http"},
        };
        for (int i = 0; i < kExtKindCount; ++i)
            pairs[i] = {HashExtension(kTexts[i][0]), HashExtension(kTexts[i][1])};
    }
};

const ExtKindTable& Table()
{
    // The local static is constructed on the first call, and C++ makes that safe when several
    // threads arrive together.
    static const ExtKindTable table;
    return table;
}

// Each extension list ends with nullptr, which is how ResKindSuffix finds its end.
struct SuffixGroup {
    const char* suffix;
    const char* const* extensions;
};

const char* const kImageExts[] = {".pps", ".bmp", ".png", ".gif", ".jpg",  ".jpeg", ".ico",
                                  ".tga", ".tif", ".mng", ".pcx", ".wbmp", ".wmf",  nullptr};
const char* const kSoundExts[] = {".mp3", ".wav", ".mid", ".ogg", ".sound", nullptr};
const char* const kTextExts[] = {".txt", ".doc", nullptr};
const char* const kIniExts[] = {".ini", ".zvi", nullptr};
const char* const kVideoExts[] = {".avi", ".rm", ".rmvb", ".mpeg", nullptr};
const char* const kScriptExts[] = {".zvs", ".lua", nullptr};
const char* const kFlashExts[] = {".swf", ".flv", nullptr};
const char* const kHttpExts[] = {".htm", ".html", ".asp", ".aspx", ".jsp", ".php", ".cgi", nullptr};

const SuffixGroup kSuffixGroups[] = {
    {".imge", kImageExts},  {".sound", kSoundExts},   {".text", kTextExts},   {".ini", kIniExts},
    {".vedio", kVideoExts}, {".script", kScriptExts}, {".flash", kFlashExts}, {".http", kHttpExts},
};

}  // namespace

uint32_t RsHash(const char* text)
{
    uint32_t h = 0;
    uint32_t a = 63689;
    for (const char* p = text; *p; ++p) {
        // The multiplier changes after every byte, so position matters. The casts sign-extend:
        // byte 0xB0 adds 0xFFFFFFB0, not 0xB0. The unsigned arithmetic wraps modulo 2^32, and the
        // mask on return clears the top bit.
        h = h * a + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
        a *= 378551u;
    }
    return h & 0x7FFFFFFFu;
}

uint32_t JsHash(const char* text)
{
    uint32_t h = 1315423911u;
    for (const char* p = text; *p; ++p) {
        uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
        h ^= (h << 5) + (h >> 2) + c;
    }
    return h & 0x7FFFFFFFu;
}

uint32_t Hash31(const char* text)
{
    uint32_t h = 0;
    // "ab" gives 97 * 31 + 98 = 3105. Unlike the other two hashes, this one keeps all 32 bits.
    for (const char* p = text; *p; ++p)
        h = h * 31u + static_cast<uint8_t>(*p);
    return h;
}

uint32_t HashExtension(const char* text)
{
    return RsHash(text);
}

LmResKey MakeResKey(const char* name)
{
    return {RsHash(name), JsHash(name), Hash31(name)};
}

bool LmResKeyLess(const LmResKey& a, const LmResKey& b)
{
    if (a.rs != b.rs)
        return a.rs < b.rs;
    if (a.js != b.js)
        return a.js < b.js;
    return a.h31 < b.h31;
}

int ResKindSuffix(std::string* name, const char* extension)
{
    // Extensions of one kind lead to one name: "logo" with ".png" or ".jpg" becomes "logo.imge",
    // so both files share a key.
    for (const SuffixGroup& group : kSuffixGroups) {
        for (const char* const* e = group.extensions; *e; ++e) {
            if (std::strcmp(*e, extension) == 0) {
                name->append(group.suffix);
                return 1;
            }
        }
    }
    name->append(extension);
    return 0;
}

void InitExtKindTable()
{
    (void)Table();
}

uint32_t LookupExtKind(uint32_t extensionHash)
{
    for (const ExtKindPair& pair : Table().pairs) {
        if (pair.extension == extensionHash)
            return pair.kind;
    }
    return extensionHash;
}
