/*
 * Turns queued MIDI buffers into events placed on exact samples. Advance covers the samples from
 * now_ up to, but not including, now_ + frames: it reads events from the head buffer, finds each
 * due time with SampleAt and passes short messages to the sink. Changes of tempo, rate or division
 * first move the base point with Rebase, so time already passed keeps its samples. Callbacks are
 * only collected as notices for the caller.
 */
#include "host/MidiScheduler.h"

#include <cstring>

namespace host {

MidiScheduler::MidiScheduler(int sampleRate) : rate_(sampleRate > 0 ? sampleRate : kMidiManualSampleRate) {}

uint64_t MidiScheduler::SampleAt(uint64_t tick) const
{
    using u128 = unsigned __int128;
    // At 480 ticks per quarter, tempo 500000 and rate 44100, 240 ticks give 11025 samples. The
    // product is formed in 128 bits and divided last, so rounding does not build up.
    const u128 span = static_cast<u128>(tick - baseTick_) * tempo_ * static_cast<u128>(rate_);
    return baseSample_ + static_cast<uint64_t>(span / (static_cast<u128>(division_) * 1000000u));
}

void MidiScheduler::Rebase(uint64_t tick, uint64_t sample)
{
    baseTick_ = tick;
    baseSample_ = sample;
}

void MidiScheduler::SetSampleRate(int sampleRate)
{
    if (sampleRate <= 0 || sampleRate == rate_)
        return;
    // Must come before the new rate is stored, as SampleAt still has to use the old one.
    Rebase(tick_, SampleAt(tick_));
    rate_ = sampleRate;
}

void MidiScheduler::SetTimeDiv(DWORD ticksPerQuarter)
{
    if (ticksPerQuarter == 0)
        return;
    Rebase(tick_, SampleAt(tick_));
    division_ = ticksPerQuarter;
}

void MidiScheduler::SetTempo(DWORD microsPerQuarter)
{
    if (microsPerQuarter == 0)
        return;
    Rebase(tick_, SampleAt(tick_));
    tempo_ = microsPerQuarter;
}

void MidiScheduler::ReturnAll(std::vector<Notice>* notices)
{
    while (!queue_.empty())
        FinishHead(notices);
}

void MidiScheduler::ResetPosition()
{
    tick_ = 0;
    // now_ keeps running; only the tick count restarts.
    Rebase(0, now_);
}

void MidiScheduler::FinishHead(std::vector<Notice>* notices)
{
    MIDIHDR* header = queue_.front();
    queue_.pop_front();
    headOffset_ = 0;
    header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    notices->push_back({MOM_DONE, header, 0});
}

void MidiScheduler::Advance(uint32_t frames, MidiEventSink* sink, std::vector<Notice>* notices)
{
    const uint64_t end = now_ + frames;
    while (!queue_.empty()) {
        MIDIHDR* header = queue_.front();
        const DWORD recorded = header->dwBytesRecorded;
        if (headOffset_ + sizeof(MIDIEVENT) > recorded) {
            FinishHead(notices);
            continue;
        }
        MIDIEVENT event;
        std::memcpy(&event, header->lpData + headOffset_, sizeof(event));
        DWORD size = sizeof(MIDIEVENT);
        if (event.dwEvent & MEVT_F_LONG) {
            const DWORD length = MevtEventParm(event.dwEvent);
            // Long data is padded to four bytes: a length of 5 takes up 8.
            size += (length + 3) & ~3u;
            if (size > recorded - headOffset_) {  // a long event that runs past the data
                FinishHead(notices);
                continue;
            }
        }
        const uint64_t tick = tick_ + event.dwDeltaTime;
        uint64_t due = SampleAt(tick);
        if (due < now_) {  // sent late: play it now and keep time from here
            Rebase(tick, now_);
            due = now_;
        }
        // Neither tick_ nor headOffset_ has moved yet, so the next call reads this event again.
        if (due >= end)
            break;
        tick_ = tick;
        const DWORD type = MevtEventType(event.dwEvent);
        if (!(event.dwEvent & MEVT_F_LONG)) {
            if (type == MEVT_SHORTMSG) {
                if (sink)
                    sink->ShortMessage(due, MevtEventParm(event.dwEvent));
            } else if (type == MEVT_TEMPO) {
                const DWORD tempo = MevtEventParm(event.dwEvent);
                if (tempo != 0) {
                    Rebase(tick, due);
                    tempo_ = tempo;
                }
            }
        }
        // Long messages (system exclusive), comments and versions play no note here.
        const DWORD offset = headOffset_;
        headOffset_ += size;
        if (event.dwEvent & MEVT_F_CALLBACK)
            notices->push_back({MOM_POSITIONCB, header, offset});
    }
    now_ = end;
}

}  // namespace host
