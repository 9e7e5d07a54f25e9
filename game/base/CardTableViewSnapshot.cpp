/*
 * Saves frames of the window to files on request, once a newer frame than the one at the request
 * has been presented. RequestSnapshot records the name and the current frame serial, then a
 * delayed event carrying the entry's index leads to OnSnapshotEvent, which re-arms itself until it
 * can save.
 */
#include <cstring>

#include "engine/core/GameCore.h"
#include "engine/core/LmEvent.h"
#include "game/base/CardGameApp.h"
#include "game/base/CardTableView.h"
#include "host/Display.h"
#include "util/KvxLog.h"

namespace {

// Re-checks for a fresh frame this often, for at most this many checks.
constexpr uint32_t kSnapshotRetryMs = 50;
// At 50 ms each, 100 checks wait about five seconds.
constexpr int kSnapshotTries = 100;

}  // namespace

void CCardTableView::RequestSnapshot(const char* name)
{
    auto* app = dynamic_cast<CCardGameApp*>(GetFrameApp());
    if (app == nullptr || app->GetSnapshotDir().empty() || name == nullptr || *name == '\0' ||
        std::strchr(name, '/') != nullptr || GetCore() == nullptr)
        return;
    // Finished entries stay in the list, so a name is taken only once, and the index carried by
    // the event stays valid.
    for (const PendingSnapshot& s : snapshots_)
        if (s.name == name)
            return;
    PendingSnapshot pending;
    pending.name = name;
    pending.serial = host::GetPresentedSerial(GetCore()->GetWindowHandle());
    snapshots_.push_back(pending);
    LmEvent check{};
    MakeEvent(check, GetId(), kTvEvSnapshot, static_cast<intptr_t>(snapshots_.size() - 1), 0);
    DelayEvent(kSnapshotRetryMs, &check);
}

void CCardTableView::OnSnapshotEvent(int slot)
{
    auto* app = dynamic_cast<CCardGameApp*>(GetFrameApp());
    if (slot < 0 || slot >= static_cast<int>(snapshots_.size()) || app == nullptr || GetCore() == nullptr)
        return;
    PendingSnapshot& pending = snapshots_[slot];
    if (pending.done)
        return;
    const host::HWND window = GetCore()->GetWindowHandle();
    // The frame shown at the request may predate what asked for it: wait for a newer one.
    if (host::GetPresentedSerial(window) <= pending.serial && ++pending.tries < kSnapshotTries) {
        LmEvent check{};
        MakeEvent(check, GetId(), kTvEvSnapshot, slot, 0);
        DelayEvent(kSnapshotRetryMs, &check);
        return;
    }
    pending.done = true;
    const std::string path = app->GetSnapshotDir() + "/" + pending.name;
    if (host::SavePresentedFrame(window, path))
        KvxLog("snapshot %s written", pending.name.c_str());
    else
        KvxLog("snapshot %s: no frame or the file cannot be written", pending.name.c_str());
}
