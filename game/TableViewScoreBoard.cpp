// The side bar's score board, seen from the table.

#include "game/ScoreBoard.h"
#include "game/TableView.h"

void CTableView::RefreshScoreBoard()
{
    if (auto* board = dynamic_cast<CScoreBoard*>(FindObjectByName("ScoreBar"))) {
        board->Refresh();
        board->ScrollToLatest();
    }
}
