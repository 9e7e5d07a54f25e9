#pragma once
// CVoiceBubble: the pop-up menu of voice phrases that opens from the table's voice button: link
// labels inside a frame drawn from three pictures ("语音框_1" top, "语音框_2" stretched, "语音框_3"
// bottom), 200 pixels wide.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/LmPopupMenu.h"

class CLinkLabel;

class CVoiceBubble : public CLmPopupMenu {
public:
    static constexpr int kWidth = 200;
    static constexpr uint32_t kItemColour = 0xD3D3D3;
    static constexpr uint32_t kItemMask = 1671208;

    // Adds a link label; value is kept as the label's user data.
    CLmMenuItem* AddItem(const char* text, const LmEvent* record, uint32_t colour, int value) override;
    void Layout() override;
    CLmMenuItem* GetItemAt(int index) override;
    // The text of an item (a copy), "" for none.
    std::string GetItemText(int index);

private:
    std::vector<CLinkLabel*> Labels();

    std::vector<int32_t> labels_;
};
