#pragma once
// Resource names: the three string hashes that make a resource key, the kind suffix a file
// extension adds to a name, and the table that maps an extension hash to its kind hash.
//
// Names are GBK byte strings. The RS and JS hashes take every byte as a signed 8-bit value
// (GBK bytes count as negative), the times-31 hash takes them unsigned; packages store keys
// made this way, so the sign rules belong to the file format.

#include <cstdint>
#include <string>

uint32_t RsHash(const char* text);
uint32_t JsHash(const char* text);
uint32_t Hash31(const char* text);
// Hash of an extension (".png") or a kind suffix (".imge"); the RS hash.
uint32_t HashExtension(const char* text);

// The key of a resource: the three hashes of its name followed by the kind suffix.
// All three 0 stands for no resource.
struct LmResKey {
    uint32_t rs;
    uint32_t js;
    uint32_t h31;
};

LmResKey MakeResKey(const char* name);
inline LmResKey MakeResKey(const std::string& name)
{
    return MakeResKey(name.c_str());
}
inline bool IsZeroResKey(const LmResKey& k)
{
    return k.rs == 0 && k.js == 0 && k.h31 == 0;
}

// Orders keys by the RS hash, then the JS hash, then the times-31 hash, each unsigned.
bool LmResKeyLess(const LmResKey& a, const LmResKey& b);
inline bool operator==(const LmResKey& a, const LmResKey& b)
{
    return a.rs == b.rs && a.js == b.js && a.h31 == b.h31;
}
inline bool operator!=(const LmResKey& a, const LmResKey& b)
{
    return !(a == b);
}

// Comparator for ordered maps keyed by LmResKey.
struct LmResKeyCompare {
    bool operator()(const LmResKey& a, const LmResKey& b) const { return LmResKeyLess(a, b); }
};

// Appends the kind suffix of a lower-cased extension (".png" -> ".imge") to name and answers 1;
// an extension that is not listed is appended itself and 0 is answered. Exact, case-sensitive.
int ResKindSuffix(std::string* name, const char* extension);

// The kind hash of an extension hash (HashExtension(".png") -> HashExtension(".imge")); an
// extension outside the table is its own kind. The table is built once, on first use.
void InitExtKindTable();
uint32_t LookupExtKind(uint32_t extensionHash);
