#pragma once
// The engine's font face names ("宋体", "SimSun", "黑体" ...) mapped to the fonts installed here,
// and fontconfig's look-ups of their files. The Debian CJK font's own fontconfig rules alias none
// of the Windows names, so the table names its families explicitly; any name it does not know
// gets the default entry. Half-width (single-byte) characters take the entry's half-width family,
// whose Latin letters suit a half-em cell.
//
// Index: table - font files - coverage.

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// ---- table ---------------------------------------------------------------------------------
struct FontFaceEntry {
    const char* name;             // GBK face name, compared without regard to A-Z case
    const char* family;           // fontconfig family for double-byte characters
    const char* halfWidthFamily;  // fontconfig family for single-byte characters
};

// The entry for a GBK face name; an unknown or empty name answers the default entry.
const FontFaceEntry& LookupFontFace(const std::string& gbkFace);
// Every named entry followed by the default one (its name is ""), for tests and tools.
const FontFaceEntry* FontFaceEntries(std::size_t* count);

// ---- font files ----------------------------------------------------------------------------
struct FontFile {
    std::string path;
    int index = 0;       // face index inside a collection (.ttc)
    std::string family;  // the family fontconfig answered (may differ from the one asked for)

    bool operator<(const FontFile& o) const { return path < o.path || (path == o.path && index < o.index); }
};

// fontconfig's best file for a family. False only when fontconfig has no font at all.
bool FindFontFile(const std::string& family, FontFile* out);
// A file that covers the Unicode code point, the family's own first: the per-glyph fallback.
// False when no installed font covers it.
bool FindFontFileForChar(const std::string& family, std::uint32_t codepoint, FontFile* out);

// ---- coverage ------------------------------------------------------------------------------
// Whether the font file's character map holds the code point (fontconfig's reading of the file).
bool FontFileCoversChar(const FontFile& file, std::uint32_t codepoint);

}  // namespace host
