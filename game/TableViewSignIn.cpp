// The daily sign-in panel and its claims.

#include <cstdint>

#include "engine/objects/LmObject.h"
#include "game/TableView.h"

void CTableView::ToggleSignInPanel()
{
    if (signInPanel == nullptr)
        return;
    if (signInPanel->IsShown())
        signInPanel->Hide();
    else
        signInPanel->Show();
    signInPanel->Update();
}

void CTableView::HideSignInPanel()
{
    if (signInPanel) {
        signInPanel->Hide();
        signInPanel->Update();
    }
}

void CTableView::ClaimSignIn()
{
    int32_t chair = GetOwnChair();
    SendGameMessage(kMsgSignInClaim, 4, &chair, 0);
}
