#pragma once
// GameCore: the engine's runtime core, one per engine window. It owns the modules and runs them
// from the window's 5 ms timer, carries messages between them (sent: handled at once; posted:
// delivered on a tick in posting order), and holds the engine clock, two property tables and
// the tick lock.
//
// Index: construction and window - modules - messages - the tick - properties - lock.
//
// Everything runs on the UI thread. Modules that load, unload or message modules while the core
// is walking them are the normal case: an unloaded module leaves the list at once, but its
// Shutdown and delete wait until the walk (or the message that unloaded it) has returned.
//
// A tick with nothing to do allocates nothing.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "engine/core/LmClock.h"
#include "engine/core/LmLock.h"
#include "engine/core/LmModule.h"
#include "engine/core/LmModuleMessage.h"
#include "host/Win32Types.h"

class GameCore {
public:
    static constexpr double kEngineVersion = 1.0;

    // Creates and starts the clock; no modules, messages, properties or window yet.
    GameCore();
    // Unloads every module still loaded, then discards the posted messages undelivered.
    virtual ~GameCore();
    GameCore(const GameCore&) = delete;
    GameCore& operator=(const GameCore&) = delete;

    // ---- construction and window ---------------------------------------------------------
    // InitDefaults, stores the handle, rewrites "GameRun.log" ("GameCore Start") and appends the
    // version and build lines.
    void SetWindow(host::HWND window);
    host::HWND GetWindowHandle() const { return window_; }
    // Sets the property defaults; a key that is set again gets the default back.
    virtual void InitDefaults();

    // ---- modules -------------------------------------------------------------------------
    // LUMETRA_RETURN_OK, or: LUMETRA_RETURN_MODULE_CRASH when a module with the same id is
    // loaded (the newcomer is deleted); LUMETRA_RETURN_MODULE_INITIAL_FAILD when Init returns 0
    // or throws (the module is deleted); LUMETRA_RETURN_MODULE_NOT_FOUND for a null module.
    // A refused module that another core holds, or that is the loaded one itself, is not
    // deleted.
    int LoadModule(CLmModule* module, bool enable, bool isProtected);
    // Releases the first module with the id and unlinks it; at reference count 0 it is shut
    // down and deleted. LUMETRA_RETURN_OK, or LUMETRA_RETURN_MODULE_NOT_FOUND.
    int UnloadModule(int32_t id);
    // Unloads the modules in load order until none is left.
    void UnloadAllModules();
    // The first module in load order with the id, or null.
    CLmModule* GetModule(int32_t id) const;
    // Loaded modules in load order (for the system overlay and tests).
    std::vector<CLmModule*> GetModules() const;

    // Milliseconds of the engine clock, low 32 bits.
    uint32_t GetTime();
    CLmClock& GetClock() { return clock_; }

    // ---- messages ------------------------------------------------------------------------
    // Id 0: the core command runs at once and the answer is 1 whatever the command. Otherwise
    // the module's OnMessage runs at once on the caller's thread, without the tick lock: 1 when
    // it answered LUMETRA_RETURN_OK, 0 for any other answer or when no module has the id.
    int SendModuleMessage(int32_t id, int32_t message, intptr_t p1, intptr_t p2);
    // Appends the message to the posted list; any id is accepted. A message to an id that no
    // loaded module has waits until such a module is loaded, except notices to the error sink,
    // which are written to the error log and dropped at the end of the tick.
    void PostModuleMessage(int32_t id, int32_t message, intptr_t p1, intptr_t p2);
    // Posts a notice with a text to the error sink: the core keeps a copy of the text, p1
    // points to it, and the end of the tick writes it to the error log. Use this, not
    // PostModuleMessage, for notices that carry a text.
    void PostErrorNotice(int32_t notice, const char* text);
    const LmPostedList& GetPostedList() const { return posted_; }

    // ---- the tick ------------------------------------------------------------------------
    // One engine step, under the tick lock: every module in load order fetches its posted
    // messages and is updated with one clock reading; then the posted core commands run and the
    // posted error-sink notices are logged and dropped. A protected module that throws is
    // disabled and reported (kLmNoticeModuleFault; unanswered: error-log line and a message box shown
    // once the tick has finished). An exception from an unprotected module leaves Tick with the
    // lock released and the core consistent; the timer dispatch catches it.
    // A Tick called while one runs (or while its fault box is open) returns at once.
    void Tick();

    // ---- properties ----------------------------------------------------------------------
    void SetIntProperty(int32_t key, int32_t value);
    // -1 when the key is absent (a stored -1 cannot be told from absence).
    int32_t GetIntProperty(int32_t key) const;
    // Stores a copy (null stores ""), replacing any earlier text.
    void SetStringProperty(int32_t key, const char* text);
    // The stored text, valid until the key is set again or the core goes; null when absent.
    const char* GetStringProperty(int32_t key) const;

    // ---- lock ----------------------------------------------------------------------------
    // The tick lock (recursive). The frame holds it while it dispatches a server notification.
    void Lock() { tickLock_.Lock(); }
    void Unlock() { tickLock_.Unlock(); }
    CLmLock& GetTickLock() { return tickLock_; }

private:
    class DispatchScope;

    void HandleCoreMessage(int32_t message, intptr_t p1, intptr_t p2);
    int UpdateModule(CLmModule* module, uint32_t now);
    void RunModules(uint32_t now);
    void OnModuleFault(CLmModule* module);
    void RunPostedCoreCommands();
    void DropErrorSinkNotices();
    void ShowFaultBoxes();
    // Shuts down and deletes the modules unloaded during a walk, once no walk is running.
    void SweepModules();
    void DestroyModule(CLmModule* module);

    CLmClock clock_;
    std::vector<CLmModule*> modules_;   // load order; null where a module left during a walk
    std::vector<CLmModule*> unloaded_;  // released to 0 during a walk: shut down after it
    LmPostedList posted_;
    LmPostedList scratch_;  // the core commands of one tick
    CLmLock tickLock_;
    std::map<int32_t, int32_t> intProperties_;
    std::map<int32_t, std::string> stringProperties_;
    host::HWND window_ = host::HWND_NONE;

    std::list<std::string> errorTexts_;    // texts of posted error notices, until dropped
    std::vector<std::string> faultBoxes_;  // shown when the tick has finished
    int dispatchDepth_ = 0;                // walks and sent messages running
    bool ticking_ = false;
};

// The name of the engine's classes.
using CLmGameCore = GameCore;
