/*
 * Keeps the list of loaded modules, carries messages to them and steps them once per tick.
 * SendModuleMessage calls its target directly, while PostModuleMessage appends to posted_, from
 * which modules fetch during the walk; Tick then runs what is addressed to the core and logs error
 * notices that no sink has taken. dispatchDepth_ makes unloading possible in the middle of this:
 * above 0, UnloadModule only nulls the slot and parks the module in unloaded_, and the end of the
 * outermost DispatchScope tidies up both. Fault texts gathered in the walk are shown after the
 * tick lock is released.
 */
#include "engine/core/GameCore.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/LmLog.h"
#include "host/Flash.h"
#include "host/MessageBox.h"

// ---- dispatch scope --------------------------------------------------------------------------
// Counts the walks and sent messages in progress; when the outermost one ends, modules unloaded
// meanwhile are shut down and deleted. Works on the way out of an exception too.
class GameCore::DispatchScope {
public:
    explicit DispatchScope(GameCore& core) : core_(core) { ++core_.dispatchDepth_; }
    ~DispatchScope()
    {
        // The count has to drop before the call, because SweepModules returns without doing
        // anything while it is above 0.
        if (--core_.dispatchDepth_ == 0)
            core_.SweepModules();
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    GameCore& core_;
};

// ---- construction and window -----------------------------------------------------------------
GameCore::GameCore()
{
    clock_.Start(0);
    posted_.reserve(64);
    scratch_.reserve(16);
}

GameCore::~GameCore()
{
    // Modules go first, while the clock, the posted list and the properties still exist, since a
    // Shutdown may use the core. The posted list is cleared last so that messages posted by a
    // Shutdown are discarded too.
    UnloadAllModules();
    SweepModules();
    posted_.clear();
}

void GameCore::SetWindow(host::HWND window)
{
    // Runs on each call, so properties changed before the window is set fall back to their
    // defaults where a default exists.
    InitDefaults();
    window_ = window;
    StartRunLog();
    WriteRunLog("LumetraVesion:%f", kEngineVersion);
    WriteRunLog("LumetraLastBulid:<%s>,<%s>", __DATE__, __TIME__);
}

void GameCore::InitDefaults()
{
    static const struct {
        int32_t key;
        int32_t value;
    } kInts[] = {
        {3, 22},
        {4, 16},
        {5, 14},
        {6, 12},
        {7, 40},
        {8, 0xFFFFFF},
        {9, 0x8000},
        {10, 0},
        {11, 0xFF0080},
        {16, 0},
        {17, kLmEvFreeBlock},
    };
    static const char* const kScrollBarPictures[] = {
        "ScrollBar_VertBack",    "ScrollBar_VertBtn",      "ScrollBar_VertPattern", "ScrollBar_VertUpBtn",
        "ScrollBar_VertDownBtn", "ScrollBar_HorzBack",     "ScrollBar_HorzBtn",     "ScrollBar_HorzPattern",
        "ScrollBar_HorzLeftBtn", "ScrollBar_HorzRightBtn",
    };
    for (const auto& entry : kInts)
        SetIntProperty(entry.key, entry.value);
    // The keys follow the order of the table: the ten names take 22 to 31, so ScrollBar_VertBack
    // is 22 and ScrollBar_HorzRightBtn is 31. Inserting a name in the middle shifts the key of
    // those after it.
    int32_t key = 22;
    for (const char* name : kScrollBarPictures)
        SetStringProperty(key++, name);
}

// ---- modules ---------------------------------------------------------------------------------
CLmModule* GameCore::GetModule(int32_t id) const
{
    for (CLmModule* module : modules_) {
        if (module && module->GetID() == id)
            return module;
    }
    return nullptr;
}

std::vector<CLmModule*> GameCore::GetModules() const
{
    std::vector<CLmModule*> loaded;
    for (CLmModule* module : modules_) {
        if (module)
            loaded.push_back(module);
    }
    return loaded;
}

int GameCore::LoadModule(CLmModule* module, bool enable, bool isProtected)
{
    if (!module)
        return LUMETRA_RETURN_MODULE_NOT_FOUND;
    int32_t id = module->GetID();
    // The id must be unique, because messages find their target by it. The notice carries the
    // address of the local id, which works only because a sent message is handled before the call
    // returns; a posted one would outlive it.
    if (CLmModule* loaded = GetModule(id)) {
        if (!SendModuleMessage(kLmErrorSinkId, kLmNoticeDuplicateModule, reinterpret_cast<intptr_t>(&id), 0))
            WriteGameLog("GameCore::LoadModule---->LUMETRA_RETURN_MODULE_CRASH");
        // The loaded module itself, or one that another core holds, is not ours to delete.
        if (loaded != module && module->GetRefCount() == 0)
            delete module;
        return LUMETRA_RETURN_MODULE_CRASH;
    }

    // The core is attached before Init so that Init can already reach it. The module is not in the
    // list yet: GetModule does not find it during Init, and modules that its Init loads come
    // before it in load order.
    module->AttachCore(this);
    // A module that is already initialised skips Init and goes straight into the list.
    if (!module->IsInitialised()) {
        int initialised = 0;
        try {
            initialised = module->Init();
        } catch (...) {
            // A module whose Init throws is treated like one whose Init fails.
            initialised = 0;
        }
        if (!initialised) {
            if (!SendModuleMessage(kLmErrorSinkId, kLmNoticeInitFailed, reinterpret_cast<intptr_t>(&id), 0)) {
                WriteGameLog("GameCore::LoadModule---->LUMETRA_RETURN_MODULE_INITIAL_FAILD");
                WriteGameLog("ErrorModule%s", module->GetName());
            }
            if (module->Release() == 0)
                delete module;
            return LUMETRA_RETURN_MODULE_INITIAL_FAILD;
        }
        module->MarkInitialised();
    }
    if (enable)
        module->Enable();
    module->SetProtected(isProtected);
    modules_.push_back(module);
    return LUMETRA_RETURN_OK;
}

int GameCore::UnloadModule(int32_t id)
{
    auto slot = std::find_if(modules_.begin(), modules_.end(),
                             [id](CLmModule* module) { return module && module->GetID() == id; });
    if (slot == modules_.end())
        return LUMETRA_RETURN_MODULE_NOT_FOUND;
    CLmModule* module = *slot;
    // Erasing here would shift the slots under RunModules, which walks by index, and deleting
    // could destroy an object whose method is still on the stack. The null keeps the positions,
    // and the id is free for a new module at once.
    if (dispatchDepth_ > 0) {
        // A walk or a sent message may still be inside this module: unlink it now, shut it
        // down and delete it when they have returned.
        *slot = nullptr;
        if (module->Release() == 0)
            unloaded_.push_back(module);
    } else {
        modules_.erase(slot);
        if (module->Release() == 0)
            DestroyModule(module);
    }
    return LUMETRA_RETURN_OK;
}

void GameCore::UnloadAllModules()
{
    // Searches from the start each time, because a Shutdown may load or unload modules and so
    // invalidate an iterator kept across UnloadModule.
    for (;;) {
        auto first = std::find_if(modules_.begin(), modules_.end(), [](CLmModule* m) { return m; });
        if (first == modules_.end())
            break;
        UnloadModule((*first)->GetID());
    }
}

void GameCore::DestroyModule(CLmModule* module)
{
    // With the scope open, modules that Shutdown unloads are parked in unloaded_. They are
    // destroyed when the scope closes, which is after this module has been deleted.
    DispatchScope scope(*this);  // Shutdown may unload or message other modules
    module->Shutdown();
    delete module;
}

void GameCore::SweepModules()
{
    if (dispatchDepth_ > 0)
        return;
    modules_.erase(std::remove(modules_.begin(), modules_.end(), nullptr), modules_.end());
    // Each module is taken off the list before it is destroyed. DestroyModule ends in a nested
    // sweep of the same list, which would otherwise meet the module a second time.
    while (!unloaded_.empty()) {
        CLmModule* module = unloaded_.front();
        unloaded_.erase(unloaded_.begin());
        DestroyModule(module);
    }
}

uint32_t GameCore::GetTime()
{
    // Keeping 32 bits makes the value wrap to 0 after 4294967296 ms, about 49.7 days, so intervals
    // should be formed by unsigned subtraction.
    return static_cast<uint32_t>(clock_.NowMs());
}

// ---- messages --------------------------------------------------------------------------------
int GameCore::SendModuleMessage(int32_t id, int32_t message, intptr_t p1, intptr_t p2)
{
    if (id == kLmCoreId) {
        HandleCoreMessage(message, p1, p2);
        return 1;
    }
    CLmModule* module = GetModule(id);
    if (!module)
        return 0;
    // Keeps the module alive until OnMessage has returned, even if it unloads itself while
    // answering. The id lookup above needs no such cover.
    DispatchScope scope(*this);
    return module->OnMessage(message, p1, p2) == LUMETRA_RETURN_OK ? 1 : 0;
}

void GameCore::PostModuleMessage(int32_t id, int32_t message, intptr_t p1, intptr_t p2)
{
    LmModuleMessage posted;
    posted.targetId = id;
    posted.messageId = message;
    posted.p1 = p1;
    posted.p2 = p2;
    posted_.push_back(posted);
}

void GameCore::PostErrorNotice(int32_t notice, const char* text)
{
    // errorTexts_ is a list because p1 points into the stored string: list elements stay where
    // they are when others are added or removed, whereas a growing vector could move short texts
    // and leave p1 dangling.
    errorTexts_.emplace_back(text ? text : "");
    PostModuleMessage(kLmErrorSinkId, notice, reinterpret_cast<intptr_t>(errorTexts_.back().c_str()), 0);
}

void GameCore::HandleCoreMessage(int32_t message, intptr_t p1, intptr_t p2)
{
    (void)p2;
    // For enable, disable and unload, p1 is the address of an id, so a poster must keep that
    // variable alive until the tick runs the command. For load, p1 is the module pointer itself,
    // and the module goes in protected and not enabled.
    const auto* id = reinterpret_cast<const int32_t*>(p1);
    switch (message) {
    case kLmCoreEnableModule:
    case kLmCoreDisableModule:
        if (id) {
            if (CLmModule* module = GetModule(*id)) {
                if (message == kLmCoreEnableModule)
                    module->Enable();
                else
                    module->Disable();
            }
        }
        break;
    case kLmCoreLoadModule:
        LoadModule(reinterpret_cast<CLmModule*>(p1), false, true);
        break;
    case kLmCoreUnloadModule:
        if (id)
            UnloadModule(*id);
        break;
    default:
        break;
    }
}

// ---- the tick --------------------------------------------------------------------------------
int GameCore::UpdateModule(CLmModule* module, uint32_t now)
{
    module->FetchMessages(posted_);
    return module->Update(now);
}

void GameCore::OnModuleFault(CLmModule* module)
{
    // The module stays in the list, and RunModules calls enabled and disabled modules alike. It is
    // still valid here even if it unloaded itself before throwing, since the tick's scope delays
    // the delete.
    module->Disable();
    int32_t id = module->GetID();
    if (SendModuleMessage(kLmErrorSinkId, kLmNoticeModuleFault, reinterpret_cast<intptr_t>(&id), 0))
        return;
    // A long name is cut so that the text fits in 255 bytes. It is logged through "%s" so that a
    // percent sign in a name is not read as a format.
    char text[256];
    std::snprintf(text, sizeof text, "模块:<%s>因故障关闭!", module->GetName());
    WriteGameLog("%s", text);
    faultBoxes_.emplace_back(text);
}

void GameCore::RunModules(uint32_t now)
{
    // By index: a module loaded during the walk is appended and reached in this same walk, one
    // unloaded during it leaves a null behind.
    for (size_t i = 0; i < modules_.size(); ++i) {
        CLmModule* module = modules_[i];
        if (!module)
            continue;
        if (!module->IsProtected()) {
            UpdateModule(module, now);
            continue;
        }
        try {
            UpdateModule(module, now);
        } catch (...) {
            OnModuleFault(module);
        }
    }
}

void GameCore::RunPostedCoreCommands()
{
    // Taken out first: a command may post or load, which changes the posted list.
    scratch_.clear();
    // Moves the other messages forward over the gaps, keeping their posting order. Targets 0, 5,
    // 0, 7 become 5, 7 with kept at 2. A command posted by one of these commands lands behind them
    // and runs on the next tick.
    size_t kept = 0;
    for (size_t i = 0; i < posted_.size(); ++i) {
        if (posted_[i].targetId == kLmCoreId) {
            scratch_.push_back(posted_[i]);
        } else {
            if (kept != i)
                posted_[kept] = posted_[i];
            ++kept;
        }
    }
    posted_.resize(kept);
    for (const LmModuleMessage& command : scratch_)
        HandleCoreMessage(command.messageId, command.p1, command.p2);
    scratch_.clear();
}

void GameCore::DropErrorSinkNotices()
{
    // Nobody answers the error sink: its notices would otherwise stay for the life of the
    // process. Should a sink module be loaded, it has fetched them already.
    if (GetModule(kLmErrorSinkId))
        return;
    size_t kept = 0;
    for (size_t i = 0; i < posted_.size(); ++i) {
        const LmModuleMessage& notice = posted_[i];
        if (notice.targetId != kLmErrorSinkId) {
            if (kept != i)
                posted_[kept] = notice;
            ++kept;
            continue;
        }
        // Compares addresses, not contents, so two notices with equal texts each find their own
        // copy. A p1 that matches no stored text is logged as a number, never followed as a
        // pointer.
        auto text = std::find_if(errorTexts_.begin(), errorTexts_.end(), [&](const std::string& t) {
            return reinterpret_cast<intptr_t>(t.c_str()) == notice.p1;
        });
        if (text != errorTexts_.end()) {
            WriteGameLog("GameCore::ErrorNotice<%d>:%s", notice.messageId, text->c_str());
            errorTexts_.erase(text);
        } else {
            WriteGameLog("GameCore::ErrorNotice<%d>:%ld", notice.messageId, static_cast<long>(notice.p1));
        }
    }
    posted_.resize(kept);
}

void GameCore::ShowFaultBoxes()
{
    while (!faultBoxes_.empty()) {
        // Copied and removed before the box opens, so that a text is shown once even if the call
        // throws and Tick's handler comes back here for the rest.
        const std::string text = faultBoxes_.front();
        faultBoxes_.erase(faultBoxes_.begin());
        // Owned by the application's main window (none when there is none), not the engine's.
        host::MessageBox(host::GetThreadMainWindow(), text.c_str(), GetEngineAppTitle().c_str(), host::MB_OK);
    }
}

void GameCore::Tick()
{
    if (ticking_)
        return;
    // Stays set while the fault boxes are open: a modal box pumps window messages, so the timer
    // can call Tick again from inside it.
    ticking_ = true;
    try {
        {
            // The guard is declared before the scope, so it is released after it: parked modules
            // are shut down and deleted with the tick lock still held.
            CLmLockGuard guard(tickLock_);
            DispatchScope scope(*this);
            RunModules(GetTime());
            RunPostedCoreCommands();
            DropErrorSinkNotices();
        }
        ShowFaultBoxes();
    } catch (...) {
        // Faults caught before an unprotected module threw still get their boxes. A second
        // exception from showing them is swallowed so that the first one is what leaves Tick.
        try {
            ShowFaultBoxes();
        } catch (...) {
        }
        ticking_ = false;
        throw;
    }
    ticking_ = false;
}

// ---- properties ------------------------------------------------------------------------------
void GameCore::SetIntProperty(int32_t key, int32_t value)
{
    intProperties_[key] = value;
}

int32_t GameCore::GetIntProperty(int32_t key) const
{
    auto found = intProperties_.find(key);
    return found == intProperties_.end() ? -1 : found->second;
}

void GameCore::SetStringProperty(int32_t key, const char* text)
{
    stringProperties_[key] = text ? text : "";
}

const char* GameCore::GetStringProperty(int32_t key) const
{
    auto found = stringProperties_.find(key);
    return found == stringProperties_.end() ? nullptr : found->second.c_str();
}
