#pragma once
// CChatPanel: the side bar's panel "ChatBox". It hosts the chat box, lays it out over the
// panel with its two-picture background, adds every line that reaches the chat (font reset, then
// scroll to the end) and owns the emoticon picker that opens above the input bar.

#include "engine/objects/LmWidget.h"

class CChatBox;
class CEmoticonPages;

class CChatPanel : public CLmWidget {
public:
    CChatPanel() = default;
    ~CChatPanel() override = default;

    void OnCreate() override;
    int OnEvent(LmEvent* event) override;

    virtual void LayoutChatBox();
    virtual void ToggleEmoticonPicker();
    virtual void LoadEmoticonIndex();
    virtual void PlaceEmoticonPages();
    virtual void ClearChatBox();
    virtual void AddText(const char* text);
    // The downloaded notice: link objects on and a size cap of 3000 while it is added.
    virtual void AddNoticeText(const char* text);

    CChatBox* GetChatBox() const { return chatBox_; }
    CEmoticonPages* GetEmoticonPages() const { return pages_; }

protected:
    // The one place the picker is made (the picker's own class builds its grid).
    virtual CEmoticonPages* CreateEmoticonPages();

private:
    CLmObject* EmoticonButton();

    CChatBox* chatBox_ = nullptr;
    CEmoticonPages* pages_ = nullptr;
};
