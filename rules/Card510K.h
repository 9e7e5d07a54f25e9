#pragma once
// The 510K analysis of a hand that the table view sorts by: the hand's 5-10-K triples of one
// suit, then the mixed triples of what is left.

#include <cstdint>

#include "rules/CardCombination.h"

// A hand of 41 cards holds at most 12 triples; the lists stop filling when full.
constexpr int kMax510KTriples = 16;

struct Triple510KList {
    CardCombination triples[kMax510KTriples];  // 510K records: type, mask, value, 3 ids
    int32_t count;
};

// Clears both lists, then fills them; returns the number of triples in both.
int Analyse510K(const int32_t* hand, int n, Triple510KList& sameSuit, Triple510KList& mixed);
