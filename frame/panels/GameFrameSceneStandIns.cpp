// Stand-ins for operations of other sections of the scene that are not written yet; deleted
// when those sections arrive.
#include "frame/panels/GameFrameScene.h"

void CGameFrameScene::ShowUserDetails(int /*userId*/) {}

void CGameFrameScene::HideUserDetails(int /*userId*/) {}
