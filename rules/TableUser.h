#pragma once
// TableUser: one user of a table, seated or looking on. The program that drives the table
// derives its own user class from it and creates the objects; the table owns them once they
// are entered in its user map and deletes them through the virtual destructor.

#include <cstdint>

#include "rules/TableRecords.h"

class TableUser {
public:
    TableUser() = default;
    explicit TableUser(uint32_t userId, int seat = -1) : words{}
    {
        words.userId = userId;
        words.seat = seat;
    }
    virtual ~TableUser() = default;

    // Whether the user takes part right now (connected and answering); the driver decides.
    virtual int IsActive() { return 1; }

    bool IsRobot() const { return (words.flags & 1) != 0; }

    // The ten words that seat snapshots copy as a block: user id, flags, seat, looker-on flag,
    // away flag, score, silver, level, minutes played, games counter.
    TableUserWords words{};
    int32_t word10 = 0;
    int32_t seedWord1 = 0;
    int32_t seedWord2 = 0;  // GetUserExtraWord
    int32_t furtherWords[4] = {};
    int32_t ownerCapable = 0;
    uint32_t groupOwnerId = 0;
};
