#include "game/ScoreBoard.h"

void CScoreBoard::OnCreate()
{
    SetName("ScoreBar");
}

int CScoreBoard::OnEvent(LmEvent* event)
{
    return CLmWidget::OnEvent(event);
}

void CScoreBoard::Refresh() {}

void CScoreBoard::ScrollToLatest() {}
