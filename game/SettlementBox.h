#pragma once
// CSettlementBox: the box between two games of a round. Its number counts the seconds to the
// next game; hiding the box, by its button, a new game or anyone else, ends the count, so one
// game is asked for.

#include <cstdint>

#include "engine/objects/LmCanvas.h"

class CLmNumber;

class CSettlementBox : public CLmCanvas {
public:
    CSettlementBox() = default;
    ~CSettlementBox() override = default;

    void Hide() override;
    // The number that counts; it may be gone before the box.
    void SetCount(CLmNumber* number);
    CLmNumber* GetCount();

private:
    int32_t countId_ = 0;
};
