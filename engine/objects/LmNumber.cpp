/*
 * Shows an integer as bitmap digits and counts it towards a target in timed steps. Each change of
 * the value goes through Refresh, which rebuilds the whole text. CountTo packs target and step
 * into an action and posts it to the object module; the module then calls CountStep, which works
 * through SetValue and AddValue until it answers 1.
 */
#include "engine/objects/LmNumber.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/LmIds.h"
#include "engine/objects/LmAction.h"
#include "engine/objects/LmObjectModule.h"

namespace {

// Both in 64 bits: from INT_MIN towards INT_MAX the distance does not fit 32 bits.
struct CountParams {
    int32_t target;
    int64_t step;
};
static_assert(sizeof(CountParams) <= sizeof(LmActionParams), "the count fits an action's parameters");

int CountStep(CLmObject* target, LmActionParams* params, CLmObjectModule*, uint32_t)
{
    auto* number = dynamic_cast<CLmNumber*>(target);
    if (!number)
        return 1;
    CountParams p;
    std::memcpy(&p, params->bytes, sizeof(p));
    const int64_t value = number->GetValue();
    const int64_t distance = value < p.target ? int64_t(p.target) - value : value - int64_t(p.target);
    // The last step is cut short so the target is never passed: from 0 to 10 by 4 gives 4, 8, 10.
    // A value already at the target ends at once.
    if (distance <= p.step) {
        number->SetValue(p.target);
        return 1;
    }
    number->AddValue(int(value < p.target ? p.step : -p.step));
    return 0;
}

}  // namespace

void CLmNumber::LoadDigits(const char* pictureName, uint32_t flags)
{
    LmFrameInfo info{};
    if (pictureName)
        GetResFrame(&info, pictureName, 0);
    // Runs even without a picture; info is then all zero and so is the cell size.
    Create(2 * info.width, info.height, flags);
    if (!pictureName || !info.image)
        return;
    for (int i = 0; i <= 9; ++i) {
        char digit[2] = {char('0' + i), '\0'};
        LmFrameInfo frame{};
        GetResFrame(&frame, pictureName, i);
        SetGlyph(digit, &frame);
    }
}

void CLmNumber::SetValue(int value)
{
    value_ = value;
    Refresh();
}

void CLmNumber::SetSuffix(const char* suffix)
{
    suffix_ = suffix ? suffix : "";
    flags_ |= kLmBitmapTextSuffix;
}

void CLmNumber::ClearSuffix()
{
    // Only the flag goes; GetSuffix still answers the old text.
    flags_ &= ~kLmBitmapTextSuffix;
    Refresh();
}

void CLmNumber::AddValue(int delta)
{
    // Wraps like the 32-bit int it is, without the undefined overflow.
    value_ = int(uint32_t(value_) + uint32_t(delta));
    Refresh();
}

void CLmNumber::Refresh()
{
    std::string text = std::to_string(value_);
    if (flags_ & kLmBitmapTextSuffix)
        text += suffix_;
    SetText(text.c_str());
}

uint64_t CLmNumber::CountTo(int target, int step, uint32_t interval, const LmEvent* done)
{
    CLmObjectModule* module = CLmEngineObject::GetObjectModule();
    if (!module)
        return 0;
    LmAction* action = module->NewAction();
    if (!action)
        return 0;
    action->targetId = GetId();
    if (done)
        action->done = *done;
    action->callback = &CountStep;
    action->interval = interval != 0 ? interval : GetMinActionInterval();
    // Only the size of step counts, as CountStep picks the direction. Widening before llabs keeps
    // INT_MIN valid: it becomes 2147483648.
    CountParams p{target, step == 0 ? 1 : std::llabs(int64_t(step))};
    std::memcpy(action->params.bytes, &p, sizeof(p));
    const uint64_t handle = action->serial;
    module->PostModuleMessage(CLmObjectModule::kId, kLmMsgAddAction, static_cast<intptr_t>(handle), 0);
    return handle;
}

void CLmNumber::StopCounting()
{
    // Stops by object, not by handle, so other actions running on this number, such as a fade,
    // stop too.
    StopActionsOfObject(GetId());
}
