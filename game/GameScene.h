#pragma once
// CGameScene: the game's root object, the frame scene with the game's resource packages, its
// table decoration (the halo at its own size, a little above the table's middle) and its two
// children, the side bar and the table view.

#include "frame/panels/GameFrameScene.h"

class CGameScene : public CGameFrameScene {
public:
    // The packages LoadResources loads, in order, beside the program.
    static constexpr int kPackageCount = 8;
    static const char* const kPackages[kPackageCount];

    CGameScene() = default;
    ~CGameScene() override = default;

    // Null when memory runs out.
    static CFrameSceneBase* NewScene();

    // Each package in turn; a missing one is logged and skipped.
    void LoadResources() override;
    // The pattern over the view, the halo centred at (left + W/2, top + 3H/7) of the table area
    // at its own size, the four corners, then the frame and the splitter.
    void CreateTableDecoration() override;
    // "SubSystem" first, then "MainGame".
    void CreateChildren() override;

    // How many packages LoadResources could not load.
    int GetMissingPackages() const { return missingPackages_; }

private:
    int missingPackages_ = 0;
    // A missing halo is logged once, not on every layout.
    bool haloMissingLogged_ = false;
};
