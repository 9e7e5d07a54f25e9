/*
 * Hands the application the two factory functions for its main window and scene.
 */
#include "game/GameClasses.h"

#include "game/GameScene.h"
#include "game/MainFrame.h"
#include "game/base/GameApp.h"

void UseGameClasses(CGameApp& app)
{
    app.SetWindowClasses(&CMainFrame::CreateObject, &CGameScene::NewScene);
}
