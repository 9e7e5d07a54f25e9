// stand-in until the frame scene's own GameFrameScene.cpp lands: the frame, layout and window
// operations do nothing; events go to the leaving section; the rectangles are the view's.
#include "frame/panels/GameFrameScene.h"

#include "frame/core/GameFrameApp.h"

CGameFrameScene::CGameFrameScene() = default;
CGameFrameScene::~CGameFrameScene() = default;

void CGameFrameScene::OnCreate()
{
    SetName("GameFrame");
}

int CGameFrameScene::OnEvent(LmEvent* event)
{
    if (OnLeavingEvent(event))
        return 1;
    return CFrameSceneBase::OnEvent(event);
}

void CGameFrameScene::Layout() {}
void CGameFrameScene::StartSession() {}
void CGameFrameScene::InitMetrics() {}
void CGameFrameScene::CreateTableDecoration() {}
void CGameFrameScene::DrawCaptionBar() {}
void CGameFrameScene::DrawLeftBorder() {}
void CGameFrameScene::DrawRightBorder() {}
void CGameFrameScene::DrawBottomBorder() {}
void CGameFrameScene::LayoutSplitter() {}
void CGameFrameScene::CreateFrame() {}
void CGameFrameScene::AddMainGame(CMainGame* object)
{
    mainGame_ = object;
}
void CGameFrameScene::AddSubSystem(CSubSystem* object)
{
    subSystem_ = object;
}
int CGameFrameScene::GetSideBarWidth()
{
    return 250;
}
void CGameFrameScene::OpenShopForClothes(int) {}
void CGameFrameScene::ToggleFitToWorkArea() {}
void CGameFrameScene::MinimiseWindow() {}
void CGameFrameScene::DragWindow() {}
void CGameFrameScene::BeginWindowDrag(int, int) {}
void CGameFrameScene::EndWindowDrag() {}
void CGameFrameScene::OpenSettings() {}
void CGameFrameScene::OpenShop() {}
int CGameFrameScene::GetMinWindowWidth()
{
    return 800;
}
int CGameFrameScene::GetMinWindowHeight()
{
    return 600;
}
int CGameFrameScene::IsFitToWorkArea()
{
    return fitToWorkArea_;
}
void CGameFrameScene::FanOut(int32_t, intptr_t, bool) {}

void GetMainGameRect(host::RECT* out)
{
    if (!out)
        return;
    *out = host::RECT{};
    CGameFrameApp* app = GetFrameApp();
    CFrameSceneBase* scene = app ? app->GetFrameScene() : nullptr;
    if (scene)
        *out = host::RECT{0, 0, scene->GetEngineViewWidth(), scene->GetEngineViewHeight()};
}

void GetSubSystemRect(host::RECT* out)
{
    GetMainGameRect(out);
}
