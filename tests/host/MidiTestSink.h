#pragma once
// For the MIDI tests: a sink that records what a manual-time stream plays, and a writer of
// stream buffers (12-byte events).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "host/MidiStream.h"

namespace lmtest {

constexpr host::DWORD kNotesOff = 0xFFFFFFFFu;  // how AllNotesOff is recorded

struct TimedMidi {
    uint64_t sample;
    host::DWORD message;
    bool operator==(const TimedMidi& o) const { return sample == o.sample && message == o.message; }
};

class RecordingMidiSink : public host::MidiEventSink {
public:
    void ShortMessage(uint64_t sampleTime, host::DWORD message) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({sampleTime, message});
    }
    void AllNotesOff(uint64_t sampleTime) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({sampleTime, kNotesOff});
    }
    std::vector<TimedMidi> Events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    // The recorded channel messages only (no notes-off marks).
    std::vector<TimedMidi> Messages() const
    {
        std::vector<TimedMidi> out;
        for (const TimedMidi& e : Events())
            if (e.message != kNotesOff)
                out.push_back(e);
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<TimedMidi> events_;
};

// Manual time for the streams a test opens; undone at the end of the scope.
class ManualMidiTime {
public:
    explicit ManualMidiTime(host::MidiEventSink* sink) { host::SetManualMidiSink(sink); }
    ~ManualMidiTime() { host::SetManualMidiSink(nullptr); }
};

// A stream buffer under construction; Header() points at the bytes once they are complete.
class StreamBufferWriter {
public:
    void Short(host::DWORD delta, host::DWORD message, bool callback = false)
    {
        Put(delta, message | (callback ? host::MEVT_F_CALLBACK : 0));
    }
    void Tempo(host::DWORD delta, host::DWORD tempo)
    {
        Put(delta, (host::DWORD(host::MEVT_TEMPO) << 24) | tempo);
    }
    void Nop(host::DWORD delta, bool callback = false)
    {
        Put(delta, (host::DWORD(host::MEVT_NOP) << 24) | (callback ? host::MEVT_F_CALLBACK : 0));
    }
    // A long event with its bytes padded to 4; lengthWord overrides the length it claims.
    void Long(host::DWORD delta, const std::vector<uint8_t>& data, int64_t lengthWord = -1)
    {
        const host::DWORD claimed =
            lengthWord < 0 ? static_cast<host::DWORD>(data.size()) : static_cast<host::DWORD>(lengthWord);
        Put(delta, host::MEVT_F_LONG | (host::DWORD(host::MEVT_LONGMSG) << 24) | claimed);
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        while (bytes_.size() % 4)
            bytes_.push_back(0);
    }
    size_t Size() const { return bytes_.size(); }
    host::MIDIHDR* Header()
    {
        storage_ = bytes_;
        storage_.resize(std::max<size_t>(storage_.size(), 1024));
        header_ = host::MIDIHDR();
        header_.lpData = reinterpret_cast<char*>(storage_.data());
        header_.dwBufferLength = static_cast<host::DWORD>(storage_.size());
        header_.dwBytesRecorded = static_cast<host::DWORD>(bytes_.size());
        return &header_;
    }

private:
    void Put(host::DWORD delta, host::DWORD event)
    {
        host::MIDIEVENT e{delta, 0, event};
        const auto* p = reinterpret_cast<const uint8_t*>(&e);
        bytes_.insert(bytes_.end(), p, p + sizeof(e));
    }
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> storage_;
    host::MIDIHDR header_;
};

}  // namespace lmtest
