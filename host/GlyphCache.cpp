/*
 * Looks up a glyph's coverage cell by font, code and advance, and rasterises it on a miss. A list
 * holds the entries in order of use and a hash index points into it; the two change together,
 * along with the byte total. Find settles the rasteriser first, then the face index, then the key,
 * because either of the first two steps may empty the cache.
 */
#include "host/GlyphCache.h"

#include <algorithm>
#include <functional>

namespace host {
namespace {

// What an entry costs beside its cell: list node, index node, key.
constexpr std::size_t kEntryOverhead = 128;
constexpr std::size_t kMaxFaces = 256;

}  // namespace

bool GlyphCache::Key::operator==(const Key& o) const
{
    return code == o.code && size == o.size && advance == o.advance && weight == o.weight &&
           italic == o.italic && underline == o.underline && face == o.face;
}

std::size_t GlyphCache::KeyHash::operator()(const Key& k) const
{
    std::size_t h = std::size_t(k.face);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(k.code);
    mix(std::size_t(k.size) << 20 | std::size_t(k.advance) << 8 | std::size_t(k.italic) << 1 |
        std::size_t(k.underline));
    mix(std::size_t(k.weight));
    return h;
}

GlyphCache::GlyphCache(std::size_t byteLimit) : limit_(byteLimit) {}

// Keys hold positions in faces_, so names are appended and not removed singly; dropping them while
// entries remained would let old keys match another face.
int GlyphCache::FaceIndex(const std::string& face)
{
    if (lastFace_ >= 0 && faces_[std::size_t(lastFace_)] == face)
        return lastFace_;
    auto it = std::find(faces_.begin(), faces_.end(), face);
    if (it == faces_.end()) {
        // Face names can come from markup: past a bound the cache starts over.
        if (faces_.size() >= kMaxFaces)
            Clear();
        it = faces_.insert(faces_.end(), face);
    }
    lastFace_ = int(it - faces_.begin());
    return lastFace_;
}

void GlyphCache::SetRasteriser(GlyphRasteriser* rasteriser)
{
    chosen_ = rasteriser;
}

GlyphRasteriser& GlyphCache::Rasteriser()
{
    GlyphRasteriser& r = chosen_ ? *chosen_ : DefaultGlyphRasteriser();
    // Compared at each valid look-up, so a changed process-wide default is noticed as well as a
    // changed chosen_.
    if (&r != filledBy_) {
        Clear();  // cells of another rasteriser must not be mixed in
        filledBy_ = &r;
    }
    return r;
}

const std::uint8_t* GlyphCache::Find(const GlyphFont& font, std::uint32_t gbkCode, int advance)
{
    if (font.size < 1 || font.size > kGlyphMaxSize || advance < 1 || advance > kGlyphMaxSize)
        return nullptr;
    GlyphRasteriser& rasteriser = Rasteriser();
    const int face = FaceIndex(font.face);
    Key key{face, font.size, font.weight, advance, gbkCode, font.italic, font.underline};
    auto found = index_.find(key);
    if (found != index_.end()) {
        ++hits_;
        // splice relinks the node without copying it, so the iterator kept in index_ stays valid.
        entries_.splice(entries_.begin(), entries_, found->second);
        const Entry& e = *found->second;
        return e.cell.empty() ? nullptr : e.cell.data();
    }
    ++misses_;
    const std::size_t cellBytes = std::size_t(advance) * std::size_t(font.size);
    scratch_.resize(cellBytes);
    bool ink = rasteriser.RasteriseGlyph(font, gbkCode, advance, scratch_.data());
    // A glyph without ink is stored too, with an empty cell, so that a blank is not rasterised
    // again on each look-up. It costs 128 bytes plus the face name's length; a 12 x 12 glyph with
    // ink adds 144.
    Entry entry{std::move(key), {}, kEntryOverhead};
    if (ink) {
        entry.cell.assign(scratch_.begin(), scratch_.end());
        entry.bytes += cellBytes;
    }
    entry.bytes += faces_[std::size_t(face)].size();
    bytes_ += entry.bytes;
    entries_.push_front(std::move(entry));
    index_.emplace(entries_.front().key, entries_.begin());
    EvictToLimit();
    const Entry& e = entries_.front();
    return e.cell.empty() ? nullptr : e.cell.data();
}

void GlyphCache::EvictToLimit()
{
    while (bytes_ > limit_ && entries_.size() > 1) {
        const Entry& last = entries_.back();
        bytes_ -= last.bytes;
        // The index goes first: last.key lives in the list node that pop_back destroys.
        index_.erase(last.key);
        entries_.pop_back();
    }
}

// The hit and miss counters survive, and scratch_ keeps its memory.
void GlyphCache::Clear()
{
    index_.clear();
    entries_.clear();
    bytes_ = 0;
    faces_.clear();
    lastFace_ = -1;
}

void GlyphCache::SetByteLimit(std::size_t byteLimit)
{
    limit_ = byteLimit;
    EvictToLimit();
}

GlyphCache::Stats GlyphCache::GetStats() const
{
    Stats s;
    s.hits = hits_;
    s.misses = misses_;
    s.bytes = bytes_;
    s.entries = entries_.size();
    return s;
}

void GlyphCache::ResetCounters()
{
    hits_ = 0;
    misses_ = 0;
}

}  // namespace host
