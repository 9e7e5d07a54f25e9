/*
 * Builds byte-exact MIDI data in memory. MidiFileBuilder holds one MidiTrackBuilder per track; the
 * calls that append bytes return the track, so they chain, and Build puts the header and each
 * track's length around the result. Nothing is validated or completed, so a test calls End itself
 * and can produce malformed files on purpose.
 */
#pragma once
// Writes standard MIDI files for the tests: a header and tracks of timed events.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace lmtest {

class MidiTrackBuilder {
public:
    // Writes a variable-length quantity: 7 bits a byte, highest group first, the top bit set on
    // all but the last byte. The groups are collected lowest first and then emitted in reverse:
    // 200 is collected as 0x48, 0x81 and written as 0x81 0x48. Five groups cover 32 bits.
    MidiTrackBuilder& Delta(uint32_t ticks)
    {
        uint8_t bytes[5];
        int n = 0;
        bytes[n++] = ticks & 0x7F;
        while (ticks >>= 7)
            bytes[n++] = 0x80 | (ticks & 0x7F);
        while (n)
            data_.push_back(bytes[--n]);
        return *this;
    }
    // An event after delta ticks: its bytes as given (a status byte may be left out for
    // running status).
    MidiTrackBuilder& Event(uint32_t delta, std::initializer_list<uint8_t> bytes)
    {
        Delta(delta);
        data_.insert(data_.end(), bytes);
        return *this;
    }
    // The tempo is three bytes, high byte first: 500000 becomes 07 A1 20. Bits above the 24th are
    // lost.
    MidiTrackBuilder& Tempo(uint32_t delta, uint32_t micros)
    {
        return Event(delta, {0xFF, 0x51, 0x03, uint8_t(micros >> 16), uint8_t(micros >> 8), uint8_t(micros)});
    }
    MidiTrackBuilder& Text(uint32_t delta, const char* text)
    {
        Delta(delta);
        const size_t n = std::strlen(text);
        // The length is a single byte, so the text must stay within 127 bytes; a set top bit would
        // announce another length byte.
        data_.insert(data_.end(), {0xFF, 0x01, uint8_t(n)});
        data_.insert(data_.end(), text, text + n);
        return *this;
    }
    // The body must include its closing 0xF7 if one is wanted, and has the same 127-byte limit as
    // Text.
    MidiTrackBuilder& SysEx(uint32_t delta, std::initializer_list<uint8_t> body)
    {
        Delta(delta);
        data_.push_back(0xF0);
        data_.push_back(uint8_t(body.size()));
        data_.insert(data_.end(), body);
        return *this;
    }
    MidiTrackBuilder& End(uint32_t delta = 0) { return Event(delta, {0xFF, 0x2F, 0x00}); }
    MidiTrackBuilder& Raw(std::initializer_list<uint8_t> bytes)
    {
        data_.insert(data_.end(), bytes);
        return *this;
    }
    const std::vector<uint8_t>& Data() const { return data_; }

private:
    std::vector<uint8_t> data_;
};

class MidiFileBuilder {
public:
    explicit MidiFileBuilder(uint16_t division, uint16_t format = 1) : division_(division), format_(format) {}
    // The reference points into tracks_, and adding another track may move the elements, so finish
    // one track before calling this again.
    MidiTrackBuilder& AddTrack()
    {
        tracks_.emplace_back();
        return tracks_.back();
    }
    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
        Put16(out, format_);
        Put16(out, static_cast<uint16_t>(tracks_.size()));
        Put16(out, division_);
        for (const MidiTrackBuilder& t : tracks_) {
            out.insert(out.end(), {'M', 'T', 'r', 'k'});
            Put32(out, static_cast<uint32_t>(t.Data().size()));
            out.insert(out.end(), t.Data().begin(), t.Data().end());
        }
        return out;
    }
    static void Put16(std::vector<uint8_t>& out, uint16_t v)
    {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }
    static void Put32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(uint8_t(v >> s));
    }

private:
    uint16_t division_;
    uint16_t format_;
    std::vector<MidiTrackBuilder> tracks_;
};

// A std::malloc copy, as the resource module hands out bytes (with a NUL after them).
inline uint8_t* MallocCopy(const std::vector<uint8_t>& bytes)
{
    // The caller owns the block and releases it with std::free. The extra NUL is not part of the
    // file's size.
    auto* p = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
    std::memcpy(p, bytes.data(), bytes.size());
    p[bytes.size()] = 0;
    return p;
}

}  // namespace lmtest
