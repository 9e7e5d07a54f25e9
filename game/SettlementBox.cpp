/*
 * Holds the counting number by id, not pointer, looking it up afresh before stopping it when the
 * box hides.
 */
#include "game/SettlementBox.h"

#include "engine/objects/LmNumber.h"

void CSettlementBox::Hide()
{
    if (CLmNumber* number = GetCount())
        number->StopCounting();
    CLmCanvas::Hide();
}

void CSettlementBox::SetCount(CLmNumber* number)
{
    countId_ = number ? number->GetId() : 0;
}

CLmNumber* CSettlementBox::GetCount()
{
    return countId_ != 0 ? dynamic_cast<CLmNumber*>(FindObjectById(countId_)) : nullptr;
}
