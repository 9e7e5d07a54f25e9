/*
 * Plays sounds from the resource module, either as audio library streams or through the single
 * MIDI player, and posts an event when a sound has finished. A play request looks up or loads the
 * sound, starts it and appends a record to the channel list; Run polls that list, replays what has
 * repeats left and retires the rest. A stream's handle doubles as its channel number, and channel
 * 0 stands for the MIDI player. Init must have succeeded before anything plays, since library_ is
 * null until then.
 */
#include "engine/core/LmMusicModule.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/core/GameCore.h"
#include "engine/core/LmFiles.h"
#include "engine/core/LmLog.h"
#include "engine/core/LmMidiSequencer.h"
#include "engine/core/LmResourceModule.h"
#include "host/AudioLibrary.h"

// Index: construction - module operations - sounds - channels - helpers.

namespace {

// Shared by all instances. Relaxed access is enough because the flag only switches a log line and
// guards no other data.
std::atomic<bool> g_playLog{false};

constexpr uint32_t kChannelsPerChunk = 32;

// The resource's bytes for a new owner, or null. Bytes that can be read again are taken from
// the resource (it reads them anew when asked); bytes handed over in memory have no other
// source, so the owner gets a copy and the resource keeps them.
uint8_t* BorrowResourceBytes(LmResource* resource, bool* copied)
{
    *copied = resource->file == nullptr && resource->path.empty();
    // The resource still holds this pointer too; LoadSound clears it once the new owner has
    // accepted the bytes.
    if (!*copied)
        return resource->data;
    auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(resource->size) + 1));
    // One byte beyond size is copied as well, so the resource's block must be at least size + 1
    // bytes long.
    if (copy)
        std::memcpy(copy, resource->data, static_cast<size_t>(resource->size) + 1);
    return copy;
}

}  // namespace

// ---- construction --------------------------------------------------------------------------------
CLmMusicModule::CLmMusicModule()
    : channelPool_(sizeof(LmSoundChannel), kChannelsPerChunk), lastFound_(sounds_.end())
{
}

CLmMusicModule::~CLmMusicModule()
{
    delete midiPlayer_;
    midiPlayer_ = nullptr;
    // Records go back to the pool without OnChannelDone, so no events are posted during
    // destruction.
    while (channels_) {
        LmSoundChannel* next = channels_->next;
        FreeChannel(channels_);
        channels_ = next;
    }
    // library_ is still set only if Shutdown has not run; after Shutdown the streams are already
    // gone.
    FreeSounds(library_ != nullptr);
}

// ---- module operations ---------------------------------------------------------------------------
int CLmMusicModule::Init()
{
    // The cast gives null for a module of another type as well as for an absent one, so the
    // resource module has to be loaded before this one.
    resourceModule_ = dynamic_cast<CLmResourceModule*>(GetModule(kLmResourceModuleId));
    if (!resourceModule_)
        return 0;
    host::AudioLibrary& library = host::GetAudioLibrary();
    // Without an audio device there is no library, as without bass.dll.
    const host::HWND window = GetCore() ? GetCore()->GetWindowHandle() : host::HWND_NONE;
    // On failure library_ stays null, which the play, load and release methods test before doing
    // anything.
    if (!library.Init(host::kAudioDefaultDevice, kSampleRate, 0, window))
        return 0;
    library_ = &library;
    library_->Start();
    volume_ = library_->GetVolume();
    SetInterval(kRunInterval);
    return 1;
}

void CLmMusicModule::Shutdown()
{
    if (!library_)
        return;
    library_->Stop();
    library_->Free();
    // The sound bytes are freed after the streams that were created over them, never before. The
    // MIDI player is left to the destructor.
    FreeSounds(false);  // Free has released every stream
    library_ = nullptr;
}

void CLmMusicModule::Run()
{
    LmSoundChannel* previous = nullptr;
    LmSoundChannel* record = channels_;
    while (record) {
        LmSoundChannel* next = record->next;
        if (IsChannelActive(record->channel) == 0) {
            // The count includes the first playing: 3 goes to 2 and 1 with a restart each time,
            // then to 0 and the record is retired. A count that starts at 0 becomes -1, so the
            // sound is started again instead of ending.
            if (--record->repeat == 0) {
                if (previous)
                    previous->next = next;
                else
                    channels_ = next;
                // The event is copied out because the record is gone by the time it is posted.
                // previous stays as it is, since it now precedes next.
                const LmEvent event = record->event;
                FreeChannel(record);
                OnChannelDone(&event);
                record = next;
                continue;
            }
            ResumeChannel(record->channel, 1);
        }
        previous = record;
        record = next;
    }
}

// ---- sounds --------------------------------------------------------------------------------------
uint32_t CLmMusicModule::PlaySound(LmResKey key, int repeat, const LmEvent* event)
{
    if (!library_)
        return 0;
    lastFound_ = sounds_.find(key);
    // Only streams are kept in sounds_, so a MIDI file misses here and is loaded again for each
    // request.
    if (lastFound_ != sounds_.end())
        return PlayStream(lastFound_->second.stream, repeat, event);
    uint32_t stream = 0;
    if (!LoadSound(key, &stream))
        return 0;
    // LoadSound leaves stream at 0 when it filled the MIDI player instead. The answer is then 0
    // too, so callers cannot take 0 as proof of failure.
    if (stream != 0)
        return PlayStream(stream, repeat, event);
    PlayMidi(repeat, event);
    return 0;
}

uint32_t CLmMusicModule::PlaySoundFile(const char* path, int repeat, const LmEvent* event)
{
    if (!library_ || muted_ || !path)
        return 0;
    const LmResKey key = SoundKeyOfPath(path);
    const uint32_t channel = PlaySound(key, repeat, event);
    if (channel != 0 && g_playLog.load(std::memory_order_relaxed))
        WriteRunLog("sound \"%s\" plays", path);
    // A clip the packages lack is named once, as a missing picture is.
    if (channel == 0 && resourceModule_ && !resourceModule_->HasResource(key) &&
        reportedMissing_.size() < kMaxReported && reportedMissing_.insert(path).second)
        WriteRunLog("res \"%s\" does not exists!", path);
    return channel;
}

void CLmMusicModule::SetPlayLog(bool on)
{
    g_playLog.store(on, std::memory_order_relaxed);
}

void CLmMusicModule::SetVolume(float volume)
{
    // Kept even without a library, so GetVolume can answer; a later Init replaces it with the
    // library's own value.
    volume_ = volume;
    if (library_)
        library_->SetVolume(volume);
}

float CLmMusicModule::GetVolume()
{
    return library_ ? library_->GetVolume() : volume_;
}

void CLmMusicModule::ReleaseSound(const char* path)
{
    if (!library_ || muted_ || !path)
        return;
    auto found = sounds_.find(SoundKeyOfPath(path));
    if (found != sounds_.end()) {
        // The stream goes before the bytes it was created over, and lastFound_ is reset before the
        // erase would leave it dangling.
        library_->StreamFree(found->second.stream);
        std::free(found->second.data);
        if (lastFound_ == found)
            lastFound_ = sounds_.end();
        sounds_.erase(found);
        return;
    }
    // A MIDI file has no entry in sounds_, so its release ends up here.
    delete midiPlayer_;
    midiPlayer_ = nullptr;
}

// Hands the bytes of a resource to a new owner: the MIDI player, or an entry in sounds_. Returns 1
// on success and writes stream only for a non-MIDI sound. Until the player or the library has
// accepted the bytes, this method remains responsible for them.
int CLmMusicModule::LoadSound(LmResKey key, uint32_t* stream)
{
    if (!library_ || !resourceModule_ || !resourceModule_->HasResource(key))
        return 0;
    LmResource* resource = resourceModule_->GetResource(key);
    if (!resource || !resource->data)
        return 0;
    const uint32_t extension = resource->extensionHash;
    const bool midi = extension == HashExtension(".mid") || extension == HashExtension(".midi");
    bool copied = false;
    uint8_t* bytes = BorrowResourceBytes(resource, &copied);
    if (!bytes)
        return 0;
    const uint32_t size = resource->size;

    bool made;
    uint32_t madeStream = 0;
    if (midi) {
        // The old player goes before the new file is tried, so a failed load leaves no MIDI player
        // at all.
        delete midiPlayer_;
        midiPlayer_ = new CLmMidiSequencer();
        made = midiPlayer_->Load(bytes, size, nullptr) != 0;
        if (!made) {
            delete midiPlayer_;
            midiPlayer_ = nullptr;
        }
    } else {
        madeStream = library_->StreamCreateFile(1, bytes, 0, size, 0);
        made = madeStream != 0;
    }
    if (!made) {
        // A file that cannot be played: its bytes are freed and nothing is stored.
        if (copied)
            std::free(bytes);
        else
            DropResourceData(resource);
        return 0;
    }
    // Without this both the resource and the new owner would free the same block.
    if (!copied)
        resource->data = nullptr;  // given up: the new owner frees it
    if (!midi) {
        *stream = madeStream;
        // PlaySound gets here only after its lookup failed, so this adds an entry and does not
        // overwrite one whose stream and bytes would be lost.
        sounds_[key] = SoundEntry{madeStream, bytes};
    }
    return 1;
}

// ---- channels ------------------------------------------------------------------------------------
uint32_t CLmMusicModule::PlayStream(uint32_t stream, int repeat, const LmEvent* event)
{
    library_->ChannelPlay(stream, 0);
    // If no record can be allocated the sound still plays, but Run does not know it: no repeats
    // and no event at the end.
    if (LmSoundChannel* record = NewChannel(stream, repeat, event))
        AppendChannel(record);
    return stream;
}

int CLmMusicModule::PlayMidi(int repeat, const LmEvent* event)
{
    if (!midiPlayer_)
        return 0;
    // The sequencer's own loop stays off so that it reports an end; Run then counts the repeats as
    // it does for streams.
    midiPlayer_->Play(0);
    if (LmSoundChannel* record = NewChannel(0, repeat, event))
        AppendChannel(record);
    return 1;
}

void CLmMusicModule::PauseChannel(uint32_t channel)
{
    if (channel != 0) {
        if (library_)
            library_->ChannelPause(channel);
    } else if (midiPlayer_) {
        midiPlayer_->Pause();
    }
}

void CLmMusicModule::ResumeChannel(uint32_t channel, int restart)
{
    if (channel != 0) {
        if (library_)
            library_->ChannelPlay(channel, restart);
    } else if (midiPlayer_) {
        // restart has no effect on MIDI: Play continues a paused tune and otherwise starts from
        // where the buffers stand.
        midiPlayer_->Play(0);
    }
}

void CLmMusicModule::StopChannel(uint32_t channel)
{
    if (channel == 0) {
        if (midiPlayer_)
            midiPlayer_->Stop(1);
        return;
    }
    LmSoundChannel* previous = nullptr;
    for (LmSoundChannel* record = channels_; record; previous = record, record = record->next) {
        if (record->channel != channel)
            continue;
        if (previous)
            previous->next = record->next;
        else
            channels_ = record->next;
        const LmEvent event = record->event;
        FreeChannel(record);
        // A sound that is stopped early posts its event just like one that played to its end.
        OnChannelDone(&event);
        // Leaving here is required, as the loop step would read the freed record. Only the first
        // record of the channel is removed.
        break;
    }
    if (library_)
        library_->ChannelStop(channel);
}

void CLmMusicModule::StopAllChannels()
{
    while (channels_) {
        LmSoundChannel* record = channels_;
        if (record->channel != 0) {
            if (library_)
                library_->ChannelStop(record->channel);
        } else if (midiPlayer_) {
            midiPlayer_->Stop(1);
        }
        // The record is unlinked before it is freed, so the list is intact at every turn. Events
        // are posted in the order the sounds were started.
        channels_ = record->next;
        const LmEvent event = record->event;
        FreeChannel(record);
        OnChannelDone(&event);
    }
}

int CLmMusicModule::IsChannelActive(uint32_t channel)
{
    if (channel != 0)
        return library_ ? static_cast<int>(library_->ChannelIsActive(channel)) : 0;
    // IsPlaying also does the stop and re-arm after the end of the data, so Run's polling is what
    // readies the player for a repeat.
    return midiPlayer_ ? midiPlayer_->IsPlaying() : 0;
}

void CLmMusicModule::OnChannelDone(const LmEvent* event)
{
    if (!event || event->eventId == 0)
        return;
    // The message is handled after the caller's event has gone out of scope, so a heap copy
    // travels as p1 and nothing here frees it once posted. If the allocation fails the event is
    // dropped.
    auto* copy = new (std::nothrow) LmEvent(*event);
    if (copy)
        PostModuleMessage(kLmObjectModuleId, kLmMsgHeapEvent, reinterpret_cast<intptr_t>(copy), 0);
}

size_t CLmMusicModule::GetChannelCount() const
{
    size_t n = 0;
    for (const LmSoundChannel* record = channels_; record; record = record->next)
        ++n;
    return n;
}

// ---- helpers -------------------------------------------------------------------------------------
LmSoundChannel* CLmMusicModule::NewChannel(uint32_t channel, int repeat, const LmEvent* event)
{
    void* block = channelPool_.Alloc(sizeof(LmSoundChannel));
    if (!block)
        return nullptr;
    // The pool gives raw memory, so the record is constructed in place and FreeChannel has to call
    // the destructor itself.
    auto* record = new (block) LmSoundChannel();
    record->channel = channel;
    record->repeat = repeat;
    if (event)
        record->event = *event;
    return record;
}

void CLmMusicModule::AppendChannel(LmSoundChannel* record)
{
    // Walking the links instead of the records makes an empty list the same case as a filled one.
    // The new record's next must be null, as it becomes the end.
    LmSoundChannel** tail = &channels_;
    while (*tail)
        tail = &(*tail)->next;
    *tail = record;
}

void CLmMusicModule::FreeChannel(LmSoundChannel* record)
{
    record->~LmSoundChannel();
    channelPool_.Free(record);
}

void CLmMusicModule::FreeSounds(bool freeStreams)
{
    for (auto& entry : sounds_) {
        if (freeStreams && library_)
            library_->StreamFree(entry.second.stream);
        std::free(entry.second.data);
    }
    sounds_.clear();
    // Clearing the table invalidates its iterators, so the remembered one is reset.
    lastFound_ = sounds_.end();
}

LmResKey CLmMusicModule::SoundKeyOfPath(const char* path)
{
    // Playing and releasing by path both build their key here, so the same path reaches the same
    // entry.
    return MakeResKey(GetFileTitle(path) + ".sound");
}
