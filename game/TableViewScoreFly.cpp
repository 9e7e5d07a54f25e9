// The table's points flying to the seat that took them.

#include "game/TableView.h"

void CTableView::ShowScoreFly(int /*viewPosition*/, int /*points*/) {}
