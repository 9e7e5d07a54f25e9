#pragma once
// The robots' play: the weakest combination of the hand that beats the table, plain kinds
// before bombs (a bomb beats kinds other than its own), else a pass; a lead plays the weakest
// single. The server's robots, seats whose clock ran out, the test clients and the benchmarks
// all play with it, so a game is the same game wherever it runs.

#include <cstdint>

#include "rules/CardCombination.h"

class CGameLogic;

// Whether a combination is a bomb: it may beat a kind other than its own.
bool IsBombCombination(const CardCombination& combination);

// hand: n ids (kNoCard entries are skipped). table: the combination on the table (type 0 when
// the seat leads). True with the throw in out, false for a pass (never false on a lead with
// cards). logic only searches; its table state is not read or changed.
bool ChooseRobotThrow(CGameLogic& logic, const int32_t* hand, int n, const CardCombination& table,
                      CardCombination* out);
