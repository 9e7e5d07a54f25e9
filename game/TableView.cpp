#include "game/TableView.h"

#include "rules/GameLogic.h"

CGameLogic& GetGameLogic()
{
    static CGameLogic logic;
    return logic;
}

CTableView::CTableView()
{
    boardCount = 4;
    GetGameLogic().SetLevelValue(1);
}

CTableView::~CTableView() = default;
