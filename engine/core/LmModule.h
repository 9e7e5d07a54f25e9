#pragma once
// CLmModule: the abstract base of every engine module. A module has an id, a name, a run
// interval, enable and protect flags and a ring of posted messages; GameCore loads it, fetches
// its posted messages on every tick and calls its Run when it is enabled and its interval has
// passed. Also here: the engine's return codes, module ids, core commands and error notices.
//
// Ownership: a module is created with new by its owner and handed to GameCore::LoadModule; the
// core deletes it when its reference count drops to 0 on unload (or when the load is refused).

#include <cstdint>

#include "engine/core/LmIds.h"
#include "engine/core/LmLock.h"
#include "engine/core/LmMessageRing.h"
#include "engine/core/LmModuleMessage.h"

class GameCore;

// ---- return codes of module operations --------------------------------------------------
constexpr int LUMETRA_RETURN_OK = 10000;                     // also: OnMessage handled it
constexpr int LUMETRA_RETURN_MODULE_INITIAL_FAILD = -99997;  // the module's Init returned 0
constexpr int LUMETRA_RETURN_MODULE_NOT_FOUND = -99998;      // no loaded module has the id
constexpr int LUMETRA_RETURN_MODULE_CRASH = -99999;          // the id is already loaded

// ---- module flags ------------------------------------------------------------------------
constexpr uint32_t kLmModuleEnabled = 0x1;       // Run is called only while set
constexpr uint32_t kLmModuleInitialised = 0x2;   // LoadModule skips Init when set
constexpr uint32_t kLmModuleConstructed = 0x10;  // stored by every constructor; nothing tests it
constexpr uint32_t kLmModuleProtected = 0x40;    // the tick catches the module's exceptions

class CLmModule {
public:
    static constexpr uint32_t kDefaultInterval = 10;
    static constexpr int kDefaultQueueLimit = 8192;

    CLmModule() = default;
    virtual ~CLmModule() = default;
    CLmModule(const CLmModule&) = delete;
    CLmModule& operator=(const CLmModule&) = delete;

    // Nonzero on success. Called by LoadModule unless the module is initialised already.
    virtual int Init() = 0;
    // Releases what Init acquired; called once the last core has unloaded the module.
    virtual void Shutdown() = 0;
    // One turn of the module's work. Modules that take posted messages call DrainMessages first.
    virtual void Run() = 0;
    virtual int32_t GetID() const = 0;
    virtual const char* GetName() const = 0;
    // By convention LUMETRA_RETURN_OK when the message was handled.
    virtual int OnMessage(int32_t message, intptr_t p1, intptr_t p2) = 0;
    // Ring size above which the ring is reported (kLmNoticeQueueLimit) and emptied.
    virtual int GetQueueLimit() const { return kDefaultQueueLimit; }
    // 0 while disabled. Otherwise, when more than the interval has passed since the last run
    // (unsigned 32-bit difference), records now as the last run time and calls Run; 1.
    virtual int Update(uint32_t now);

    void SetInterval(uint32_t ms) { interval_ = ms; }
    uint32_t GetInterval() const { return interval_; }
    // The core clock's value when Run was last called; modules read it as "now" while they run.
    uint32_t GetLastRunTime() const { return lastRunTime_; }
    uint32_t GetFlags() const { return flags_; }
    void Enable() { flags_ |= kLmModuleEnabled; }
    void Disable() { flags_ &= ~kLmModuleEnabled; }
    bool IsEnabled() const { return (flags_ & kLmModuleEnabled) != 0; }
    void SetProtected(bool on);
    bool IsProtected() const { return (flags_ & kLmModuleProtected) != 0; }
    bool IsInitialised() const { return (flags_ & kLmModuleInitialised) != 0; }

    // Stores the core and counts one more reference.
    void AttachCore(GameCore* core);
    // One reference less; returns the new count.
    int Release();
    int GetRefCount() const { return refCount_; }
    GameCore* GetCore() const { return core_; }

    // First reports and empties a ring above the queue limit; then moves every posted message
    // addressed to this module into the ring, in order. Returns the number moved.
    int FetchMessages(LmPostedList& posted);
    // Hands every queued message to OnMessage, oldest first (answers ignored), then resets the
    // ring.
    void DrainMessages();
    const CLmMessageRing& GetRing() const { return ring_; }

    // The core's operations of the same names; null / 0 / nothing without a core.
    CLmModule* GetModule(int32_t id) const;
    int SendModuleMessage(int32_t id, int32_t message, intptr_t p1, intptr_t p2) const;
    void PostModuleMessage(int32_t id, int32_t message, intptr_t p1, intptr_t p2) const;
    // GameCore::PostErrorNotice.
    void PostErrorNotice(int32_t notice, const char* text) const;

    // Created and destroyed with the module; no module of the system takes it.
    CLmLock& GetModuleLock() { return moduleLock_; }

private:
    friend class GameCore;
    void MarkInitialised() { flags_ |= kLmModuleInitialised; }

    int32_t refCount_ = 0;
    CLmLock moduleLock_;
    uint32_t interval_ = kDefaultInterval;
    uint32_t lastRunTime_ = 0;
    uint32_t flags_ = kLmModuleConstructed;
    CLmMessageRing ring_;
    GameCore* core_ = nullptr;
};
