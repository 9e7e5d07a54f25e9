#pragma once
// The 320-byte throw record: the head of a throw and its combination. The game sends its first
// 64 + 4 * count bytes as the throw request and receives it whole as the thrown-cards notice;
// the rules engine checks and applies it and writes the outcome into the head.

#include <cstddef>
#include <cstdint>

#include "rules/CardCombination.h"

struct ThrowRequest {
    int32_t userId;       // 0
    int32_t roomId;       // 4
    int32_t tableNo;      // 8
    int32_t seat;         // 12: the thrower
    int32_t word16;       // 16: 0 in a request
    int32_t nextSeat;     // 20: the seat before the thrower in a request, the next to play after
    int32_t place;        // 24: the thrower's finishing place, 0 while it holds cards
    int32_t nextSeconds;  // 28: in a notice, the seconds on the next seat's clock
    int32_t dealOver;     // 32: 1 when the throw ended the deal (the points go to the thrower)
    int32_t reserved[3];
    CardCombination combination;  // 48; count at 60, ids from 64
};
static_assert(sizeof(ThrowRequest) == 320, "ThrowRequest is a 320-byte record");
static_assert(offsetof(ThrowRequest, seat) == 12, "the thrower's seat is at byte 12");
static_assert(offsetof(ThrowRequest, combination) == 48, "the combination starts at byte 48");
static_assert(offsetof(ThrowRequest, combination.count) == 60, "the card count is at byte 60");
static_assert(offsetof(ThrowRequest, combination.ids) == 64, "the card ids start at byte 64");

// The bytes of a throw request that go to the server: the head and the first count ids.
inline size_t ThrowRequestWireSize(const ThrowRequest& request)
{
    return offsetof(ThrowRequest, combination.ids) +
           sizeof(int32_t) * static_cast<size_t>(CombinationCardCount(request.combination));
}
