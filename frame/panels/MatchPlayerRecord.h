#pragma once
// The details of a match player: the body of the server's match-player notification, also
// built from a chair record when a player board is pressed.

#include <cstddef>
#include <cstdint>

struct GameChairRecord;

struct MatchPlayerRecord {
    int32_t userId;
    int32_t carried4[3];
    int32_t characterNo;
    char nickname[32];
    char secondName[16];
    int32_t duanLevel;  // frame of "bit_Duan"
    int32_t duanPoints;
    int32_t nextDuanPoints;
    int32_t won;
    int32_t lost;
    int32_t drawn;
    int32_t carried92[2];
    uint8_t zero100[4];
    int32_t carried104[3];
    int32_t matchWon;
    int32_t matchLost;
    int32_t matchDrawn;
    int32_t carried128[2];
    uint8_t zero136[24];
};
static_assert(sizeof(MatchPlayerRecord) == 160, "MatchPlayerRecord is 160 bytes");
static_assert(offsetof(MatchPlayerRecord, duanLevel) == 68 && offsetof(MatchPlayerRecord, matchWon) == 116);

// The record of a chair record's fields (the rest zero).
MatchPlayerRecord MatchPlayerFromChair(const GameChairRecord& chair);
