#pragma once
// Shared pieces of the table-logic tests: a user class that counts its live objects, a table
// whose clock the test drives, and a helper that seats users.

#include <cstdint>
#include <memory>

#include "rules/ServerTableBase.h"

namespace tabletest {

class CountedUser : public TableUser {
public:
    CountedUser(uint32_t id, int seat, int32_t score = 0, int32_t silver = 0) : TableUser(id, seat)
    {
        words.score = score;
        words.silver = silver;
        ++live;
    }
    ~CountedUser() override { --live; }
    int IsActive() override { return active; }

    int active = 1;
    static int live;
};

inline int CountedUser::live = 0;

// A table on a clock the test moves; the clock starts at 1000 so that 0 keeps meaning "never".
class ClockedTable : public CServerTableBase {
public:
    explicit ClockedTable(int chairs = 4, uint32_t options = 0, int levelScale = 1, int roomValue = -1)
        : CServerTableBase(7, roomValue, levelScale, chairs, options, 0, 3)
    {
        SetTickSource([this] { return now; });
        SeedTableGenerator(1234);
        ResetRound(1);
    }
    void Advance(uint32_t ms) { now += ms; }

    uint32_t now = 1000;
};

// Seats a counted user at each seat of the mask (bit i = seat i), ids 100 + seat.
inline void SeatUsers(CServerTableBase& table, unsigned mask, int32_t score = 1000, int32_t silver = 1000)
{
    for (int seat = 0; seat < table.ChairCount(); ++seat) {
        if (mask & (1u << seat))
            table.AddSeatedUser(new CountedUser(100 + seat, seat, score, silver));
    }
}

}  // namespace tabletest
