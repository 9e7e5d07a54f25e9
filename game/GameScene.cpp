/*
 * Sets up the game's root scene: it loads the resource packages, paints the table background and
 * adds the two children. The painting fetches its pictures by resource name, so the packages have
 * to be loaded before it. It also looks up "MainGame" for the table area; without that object the
 * halo and corners are left out, while pattern and frame are still drawn.
 */
#include "game/GameScene.h"

#include <new>

#include "engine/core/LmFiles.h"
#include "engine/core/LmFrameInfo.h"
#include "frame/panels/MainGame.h"
#include "game/GameSubSystem.h"
#include "game/TableView.h"
#include "host/Window.h"
#include "util/KvxLog.h"

namespace {

int WidthOf(const LmFrameInfo& info)
{
    return info.image ? info.width : 0;
}

int HeightOf(const LmFrameInfo& info)
{
    return info.image ? info.height : 0;
}

}  // namespace

// Keep the list and kPackageCount in step: with fewer entries the rest would be null pointers,
// which LoadResources would pass on as file names.
const char* const CGameScene::kPackages[kPackageCount] = {
    "skins\\frame.zvr",
    "skins\\common.zvr",
    "skins\\peiyin.zvr",
    "skins\\checkin.zvr",
    "skins\\聊天框资源包.zvr",
    "skins\\zvface_pippolin.zvr",
    "skins\\zvfaces_pippolin.zvr",
    "skins\\exchact.zvr",
};

CFrameSceneBase* CGameScene::NewScene()
{
    return new (std::nothrow) CGameScene();
}

void CGameScene::LoadResources()
{
    // The engine's answer to a load does not tell a missing file: look first.
    for (const char* package : kPackages) {
        if (!ExeFileExists(package)) {
            ++missingPackages_;
            KvxLog("scene: package %s missing", package);
            continue;
        }
        LoadPackageFile(MakeExePath(package).c_str());
    }
}

void CGameScene::CreateTableDecoration()
{
    const int viewW = GetEngineViewWidth();
    const int viewH = GetEngineViewHeight();
    LmFrameInfo pattern{};
    GetResFrame(&pattern, "TablePatten", 0);
    const int pw = WidthOf(pattern);
    const int ph = HeightOf(pattern);
    // The sizes are also the loop steps, so a missing pattern with size 0 would never let the
    // loops end.
    if (pw > 0 && ph > 0)
        for (int x = 0; x < viewW; x += pw)
            for (int y = 0; y < viewH; y += ph)
                DrawImage(&pattern, x, y, pw, ph, 0.0);

    if (auto* table = dynamic_cast<CLmArea*>(FindObjectByName("MainGame"))) {
        host::RECT r{};
        table->GetRect(&r);
        const int w = host::RectWidth(r);
        const int h = host::RectHeight(r);
        LmFrameInfo halo{};
        GetResFrame(&halo, "TableHalo", 0);
        const int hw = WidthOf(halo);
        const int hh = HeightOf(halo);
        // DrawImage takes a size below 1 as the whole view's: a missing piece is left out.
        if (hw > 0 && hh > 0) {
            // The halo's centre lies at three sevenths of the height: in an area 700 high that is
            // 300 below the top, not 350.
            DrawImage(&halo, r.left + w / 2 - hw / 2, r.top + (3 * h) / 7 - hh / 2, hw, hh, 0.0);
        } else if (!haloMissingLogged_) {
            haloMissingLogged_ = true;
            KvxLog("scene: no TableHalo picture");
        }
        DrawTableCorners(r);
    }
    DrawCaptionBar();
    DrawLeftBorder();
    DrawRightBorder();
    DrawBottomBorder();
    LayoutSplitter();
}

void CGameScene::CreateChildren()
{
    AddSubSystem(new (std::nothrow) CGameSubSystem());
    // Both width fields are set before the table view is added, so they already hold the side
    // bar's width at that point.
    sideBarWidth_ = GetSideBarWidth();
    sideBarShownWidth_ = sideBarWidth_;
    AddMainGame(new (std::nothrow) CTableView());
}
