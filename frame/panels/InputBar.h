// stand-in until the input bar lands: only the operations the side bar calls
#pragma once

#include "engine/objects/LmWidget.h"

class CInputBar : public CLmWidget {
public:
    void OnCreate() override { SetName("InputBar"); }
    virtual void Layout() {}
    virtual void AddSystemButton(CLmObject* /*button*/) {}
    virtual void InsertInputText(const char* /*text*/) {}
    virtual void ClearInput() {}
    virtual void SubmitInput() {}
    virtual void AddQuickPhrase(const char* /*text*/) {}
    virtual void TogglePhraseMenu() {}
    virtual void CreateQuickDepositMenu(int /*width*/, int /*height*/) {}
    virtual void ShowQuickDepositMenu(int /*show*/) {}
    virtual void LoadDepositPresets() {}
    virtual void UpdatePresetItems() {}
    int IsEditActive() { return 0; }
};
