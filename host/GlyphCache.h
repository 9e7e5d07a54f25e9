#pragma once
// Rasterised glyphs kept for reuse, least recently used first out, bounded in bytes. A chat line
// redrawn on every scroll costs one hash look-up per character instead of an outline render.
// Not thread-safe: its owner (the text renderer) serialises its users.

#include "host/GlyphRasteriser.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

class GlyphCache {
public:
    static constexpr std::size_t kDefaultByteLimit = std::size_t(4) << 20;

    struct Stats {
        std::uint64_t hits = 0;
        std::uint64_t misses = 0;
        std::size_t bytes = 0;  // cells plus bookkeeping
        std::size_t entries = 0;
    };

    explicit GlyphCache(std::size_t byteLimit = kDefaultByteLimit);

    // The rasteriser that fills misses; nullptr follows DefaultGlyphRasteriser(). A change of
    // rasteriser empties the cache.
    void SetRasteriser(GlyphRasteriser* rasteriser);

    // The coverage cell (advance x font.size bytes, rows top down) of a GBK character,
    // rasterised on a miss; nullptr when the glyph has no ink. The pointer stays valid until
    // the next Find, Clear or limit change.
    const std::uint8_t* Find(const GlyphFont& font, std::uint32_t gbkCode, int advance);

    void Clear();
    // Evicts down to the new limit at once. The newest glyph is kept even when it alone is
    // larger than the limit, so that the pointer Find answered stays usable.
    void SetByteLimit(std::size_t byteLimit);
    std::size_t ByteLimit() const { return limit_; }

    Stats GetStats() const;
    void ResetCounters();

private:
    struct Key {
        int face;  // index into faces_
        int size;
        int weight;
        int advance;
        std::uint32_t code;
        bool italic;
        bool underline;
        bool operator==(const Key& o) const;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Entry {
        Key key;
        std::vector<std::uint8_t> cell;  // empty when the glyph has no ink
        std::size_t bytes;
    };

    void EvictToLimit();
    GlyphRasteriser& Rasteriser();
    // The face's index in faces_ (added when new); the last face asked for is remembered, so a
    // run of glyphs of one style compares the name once instead of hashing it per glyph.
    int FaceIndex(const std::string& face);

    std::size_t limit_;
    std::size_t bytes_ = 0;
    std::uint64_t hits_ = 0;
    std::uint64_t misses_ = 0;
    GlyphRasteriser* chosen_ = nullptr;  // nullptr: the default
    GlyphRasteriser* filledBy_ = nullptr;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
    std::vector<std::uint8_t> scratch_;
    std::vector<std::string> faces_;
    int lastFace_ = -1;
};

}  // namespace host
