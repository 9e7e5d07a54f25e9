#pragma once
// The Windows MIDI stream functions (WINMM): a stream takes buffers of timed MIDI events, plays
// them by its tempo and time division and hands each buffer back to its callback when done.
//
// Index: records and values - the stream functions - settings - test hooks.
//
// The stream renders through FluidSynth with a General MIDI soundfont into the audio device of
// host/AudioLibrary.h (its post-mix hook, which keeps the time by the samples it plays). Without
// the audio device or a soundfont the stream still keeps time by itself and calls back, silently.
//
// Callbacks (MOM_OPEN, MOM_POSITIONCB, MOM_DONE, MOM_CLOSE) run on the stream's own callback
// thread, in order, never under the audio device's lock or a lock of the stream: a callback may
// call midiStreamOut, midiStreamRestart and midiStreamPause, but midiStreamStop, midiOutReset
// and midiStreamClose are refused there (MMSYSERR_HANDLEBUSY), as Windows forbids them.
// Differences from Windows: events scheduled late (a buffer sent after its time) play at once
// and the stream's timeline moves on from there; pausing silences the sounding notes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/Win32Types.h"

namespace host {

// ---- records and values ------------------------------------------------------------------------
struct MidiStreamObject;
using HMIDISTRM = MidiStreamObject*;
using HMIDIOUT = HMIDISTRM;  // the midiOut functions accept a stream handle
using MMRESULT = UINT;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MMSYSERR_HANDLEBUSY = 12;
constexpr MMRESULT MIDIERR_UNPREPARED = 64;
constexpr MMRESULT MIDIERR_STILLPLAYING = 65;

constexpr UINT MIDI_MAPPER = 0xFFFFFFFFu;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;

constexpr UINT MOM_OPEN = 0x3C7;        // 967
constexpr UINT MOM_CLOSE = 0x3C8;       // 968
constexpr UINT MOM_DONE = 0x3C9;        // 969
constexpr UINT MOM_POSITIONCB = 0x3CA;  // 970

constexpr DWORD MHDR_DONE = 0x1;
constexpr DWORD MHDR_PREPARED = 0x2;
constexpr DWORD MHDR_INQUEUE = 0x4;
constexpr DWORD MHDR_ISSTRM = 0x8;

constexpr DWORD MIDIPROP_SET = 0x80000000u;
constexpr DWORD MIDIPROP_GET = 0x40000000u;
constexpr DWORD MIDIPROP_TIMEDIV = 0x1;
constexpr DWORD MIDIPROP_TEMPO = 0x2;

// The event word: type in the high byte, parameters in the low 24 bits.
constexpr DWORD MEVT_F_SHORT = 0x00000000u;
constexpr DWORD MEVT_F_LONG = 0x80000000u;
constexpr DWORD MEVT_F_CALLBACK = 0x40000000u;
constexpr BYTE MEVT_SHORTMSG = 0x00;
constexpr BYTE MEVT_TEMPO = 0x01;
constexpr BYTE MEVT_NOP = 0x02;
constexpr BYTE MEVT_LONGMSG = 0x80;
constexpr BYTE MEVT_COMMENT = 0x82;
constexpr BYTE MEVT_VERSION = 0x84;
constexpr DWORD MevtEventType(DWORD event)
{
    return (event >> 24) & 0xBF;
}  // without the callback flag
constexpr DWORD MevtEventParm(DWORD event)
{
    return event & 0x00FFFFFF;
}

// The default tempo of a stream: 500000 microseconds per quarter note (120 beats a minute).
constexpr DWORD kMidiDefaultTempo = 500000;
constexpr DWORD kMidiDefaultTimeDiv = 96;

struct MIDIHDR {
    char* lpData = nullptr;
    DWORD dwBufferLength = 0;
    DWORD dwBytesRecorded = 0;
    DWORD_PTR dwUser = 0;
    DWORD dwFlags = 0;
    MIDIHDR* lpNext = nullptr;
    DWORD_PTR reserved = 0;
    DWORD dwOffset = 0;  // for MOM_POSITIONCB: the offset of the event that asked for it
    DWORD_PTR dwReserved[8] = {};
};

// One event in a stream buffer; long events (MEVT_F_LONG) are followed by their parameter bytes,
// padded to 4.
struct MIDIEVENT {
    DWORD dwDeltaTime;
    DWORD dwStreamID;
    DWORD dwEvent;
};
static_assert(sizeof(MIDIEVENT) == 12, "MIDIEVENT is 12 bytes in a stream buffer");

struct MIDIPROPTIMEDIV {
    DWORD cbStruct;
    DWORD dwTimeDiv;
};
struct MIDIPROPTEMPO {
    DWORD cbStruct;
    DWORD dwTempo;
};

using MidiOutProc = void (*)(HMIDIOUT stream, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                             DWORD_PTR param2);

// ---- the stream functions ----------------------------------------------------------------------
// Device MIDI_MAPPER or 0, one stream, a CALLBACK_FUNCTION callback (or none: flags 0). The
// stream starts paused at the default tempo and time division.
MMRESULT midiStreamOpen(HMIDISTRM* stream, UINT* deviceId, DWORD count, DWORD_PTR callback,
                        DWORD_PTR instance, DWORD flags);
// Waits for the callbacks already queued, delivers MOM_CLOSE and frees the handle.
// MIDIERR_STILLPLAYING while buffers are queued.
MMRESULT midiStreamClose(HMIDISTRM stream);
// MIDIPROP_SET or MIDIPROP_GET with MIDIPROP_TIMEDIV (MIDIPROPTIMEDIV) or MIDIPROP_TEMPO
// (MIDIPROPTEMPO). A time division must be 1 to 0x7FFF ticks per quarter note, a tempo above 0.
MMRESULT midiStreamProperty(HMIDISTRM stream, void* property, DWORD flags);
MMRESULT midiOutPrepareHeader(HMIDIOUT stream, MIDIHDR* header, UINT size);
MMRESULT midiOutUnprepareHeader(HMIDIOUT stream, MIDIHDR* header, UINT size);
// Queues a prepared buffer; its bytes must stay untouched until MOM_DONE.
MMRESULT midiStreamOut(HMIDISTRM stream, MIDIHDR* header, UINT size);
MMRESULT midiStreamRestart(HMIDISTRM stream);
MMRESULT midiStreamPause(HMIDISTRM stream);
// Stops the stream, silences it and hands every queued buffer back (MOM_DONE); the position goes
// back to 0 and the stream stays stopped until midiStreamRestart.
MMRESULT midiStreamStop(HMIDISTRM stream);
// Silences the stream and hands every queued buffer back.
MMRESULT midiOutReset(HMIDIOUT stream);

// ---- settings ------------------------------------------------------------------------------------
// The soundfont streams opened later load (once per path). Default: env LM_SOUNDFONT, else
// /usr/share/sounds/sf2/default-GM.sf2, else /usr/share/sounds/sf2/TimGM6mb.sf2.
void SetMidiSoundFontPath(const std::string& path);
std::string GetMidiSoundFontPath();

// ---- test hooks ----------------------------------------------------------------------------------
// Where a stream's timed messages go, with their sample time on the stream's own timeline (0 at
// open, advancing only while it runs, 44100 samples a second).
class MidiEventSink {
public:
    virtual ~MidiEventSink() = default;
    // A channel message: status | data1 << 8 | data2 << 16.
    virtual void ShortMessage(uint64_t sampleTime, DWORD message) = 0;
    // All notes off (stop, reset, pause).
    virtual void AllNotesOff(uint64_t sampleTime) = 0;
};
// With a sink set, streams opened afterwards run in manual time: nothing drives them but
// AdvanceManualMidiStreams, and their messages go to the sink. nullptr ends manual time for
// streams opened later.
void SetManualMidiSink(MidiEventSink* sink);
// Advances every running manual stream by frames samples, then waits until the callbacks this
// caused (and any queued before) have returned. Call it from the test's thread, never a callback.
void AdvanceManualMidiStreams(uint32_t frames);
constexpr int kMidiManualSampleRate = 44100;

}  // namespace host
