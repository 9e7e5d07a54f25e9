// stand-in until h27scene's frame scene lands
#include "frame/panels/GameFrameScene.h"

#include "frame/core/GameFrameApp.h"
#include "frame/panels/MainGame.h"

CGameFrameScene::CGameFrameScene() = default;
CGameFrameScene::~CGameFrameScene() = default;

void CGameFrameScene::OnCreate() {}
int CGameFrameScene::OnEvent(LmEvent* event)
{
    return OnDetailsEvent(event);
}
void CGameFrameScene::Layout() {}
void CGameFrameScene::StartSession()
{
    CFrameSceneBase::StartSession();
}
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
    AddObject(object);
    object->SetName("MainGame");
    mainGame_ = object;
}
void CGameFrameScene::AddSubSystem(CSubSystem* /*object*/) {}
int CGameFrameScene::GetSideBarWidth()
{
    return sideBarWidth_;
}
void CGameFrameScene::OpenShopForClothes(int /*clothesId*/) {}
void CGameFrameScene::ToggleFitToWorkArea() {}
void CGameFrameScene::MinimiseWindow() {}
void CGameFrameScene::DragWindow() {}
void CGameFrameScene::BeginWindowDrag(int /*x*/, int /*y*/) {}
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
void CGameFrameScene::FanOut(int32_t /*id*/, intptr_t /*arg*/, bool /*refreshUsers*/) {}

namespace {

void ChildRect(const char* name, host::RECT* out)
{
    *out = host::RECT{0, 0, 0, 0};
    CGameFrameApp* app = GetFrameApp();
    CFrameSceneBase* scene = app != nullptr ? app->GetFrameScene() : nullptr;
    if (scene == nullptr)
        return;
    if (auto* area = dynamic_cast<CLmArea*>(scene->FindObjectByName(name)))
        area->GetRect(out);
    else
        scene->GetRect(out);
}

}  // namespace

void GetMainGameRect(host::RECT* out)
{
    ChildRect("MainGame", out);
}
void GetSubSystemRect(host::RECT* out)
{
    ChildRect("SubSystem", out);
}
