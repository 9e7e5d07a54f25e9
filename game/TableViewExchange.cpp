// The exchange activity: its button opens the prize-exchange panel.

#include "game/TableView.h"

void CTableView::OpenExchangeDialog() {}
