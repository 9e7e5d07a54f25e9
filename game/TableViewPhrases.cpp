// The quick phrases: the "语音" button's menu and the phrases other seats say.

#include "game/TableView.h"
#include "game/VoiceBubble.h"

void CTableView::TogglePhraseMenu()
{
    if (phraseMenu == nullptr)
        return;
    if (phraseMenu->IsShown())
        phraseMenu->Hide();
    else
        phraseMenu->Show();
    phraseMenu->Update();
}

void CTableView::OnPhrasePicked(int /*index*/) {}
