#pragma once
// CLmNumber: a bitmap text that shows an integer, with an optional suffix, in digits loaded
// from the frames of one picture, and that can count towards a target by an action.

#include <cstdint>
#include <string>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmBitmapText.h"

class CLmNumber : public CLmBitmapText {
public:
    CLmNumber() = default;
    ~CLmNumber() override = default;

    // Create with a cell two frames wide and the glyphs of 0 to 9 from the picture's frames.
    // flags: kLmBitmapText* (0x2 in the alignment bits centres, 0x4 aligns right).
    virtual void LoadDigits(const char* pictureName, uint32_t flags);
    virtual int GetValue() { return value_; }
    virtual void SetValue(int value);
    // Shown from the next SetValue, AddValue or Refresh on.
    virtual void SetSuffix(const char* suffix);
    virtual void ClearSuffix();
    virtual void AddValue(int delta);
    virtual void Refresh();
    // Counts by |step| (0 counts as 1) every interval ms (0: the shortest) until target, then
    // fires done; answers the action's handle, or 0 when none could be made.
    virtual uint64_t CountTo(int target, int step, uint32_t interval, const LmEvent* done);
    virtual void StopCounting();

    const std::string& GetSuffix() const { return suffix_; }

private:
    int value_ = 0;
    std::string suffix_;
};
