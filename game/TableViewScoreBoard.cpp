// The side bar's score board, seen from the table.

#include "engine/objects/LmObject.h"
#include "game/TableView.h"

void CTableView::RefreshScoreBoard()
{
    if (CLmObject* bar = FindObjectByName("ScoreBar"))
        bar->Update();
}
