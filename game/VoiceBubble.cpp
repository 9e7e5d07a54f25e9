/*
 * Builds the pop-up as a column of link labels over a frame redrawn to fit their number. The menu
 * remembers object ids instead of pointers: Labels looks them up in the object module, drops those
 * that are gone, and the other methods work on that live list. AddItem ends in Layout, which sizes
 * the canvas, draws the frame and then places the labels.
 */
#include "game/VoiceBubble.h"

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmObjectModule.h"
#include "game/LinkLabel.h"

std::vector<CLinkLabel*> CVoiceBubble::Labels()
{
    std::vector<CLinkLabel*> live;
    CLmObjectModule* module = GetObjectModule();
    if (!module)
        return live;
    // Rebuilt without the ids of destroyed labels. Without an object module the list is kept as it
    // was.
    std::vector<int32_t> kept;
    for (int32_t id : labels_) {
        if (auto* label = dynamic_cast<CLinkLabel*>(module->FindById(id))) {
            live.push_back(label);
            kept.push_back(id);
        }
    }
    labels_ = kept;
    return live;
}

CLmMenuItem* CVoiceBubble::AddItem(const char* text, const LmEvent* record, uint32_t /*colour*/, int value)
{
    auto* label = new CLinkLabel;
    AddObject(label);
    if (!label->IsRegistered()) {
        delete label;
        return nullptr;
    }
    label->Create(text, GetItemWidth(), GetItemHeight(), GetFontSize(), 0xFFFFFF, 0, record);
    label->SetTextColor(kItemColour);
    label->SetDepth(GetDepth() + 0.01);
    label->SetUserData(static_cast<uint32_t>(value));
    AttachChild(label, kItemMask);
    if (IsShown())
        label->Show();
    // The id goes in before Layout, which finds labels through this list.
    labels_.push_back(label->GetId());
    Layout();
    return label;
}

CLmMenuItem* CVoiceBubble::GetItemAt(int index)
{
    const std::vector<CLinkLabel*> live = Labels();
    return index >= 0 && index < static_cast<int>(live.size()) ? live[size_t(index)] : nullptr;
}

std::string CVoiceBubble::GetItemText(int index)
{
    CLmMenuItem* item = GetItemAt(index);
    return item ? item->GetText() : std::string();
}

void CVoiceBubble::Layout()
{
    const std::vector<CLinkLabel*> live = Labels();
    if (live.empty()) {
        Hide();
        return;
    }
    CLmObject* content = GetContent();
    auto* canvas = content != this ? dynamic_cast<CLmCanvas*>(content) : nullptr;
    if (!canvas)
        return;
    const int h = GetItemHeight();
    const int total = static_cast<int>(live.size()) * h;
    // Three rows of 20 give total 60 and a canvas 122 high: the middle picture runs from 53 over
    // 50 lines to 103, where the bottom picture starts.
    canvas->ResizeBuffer(kWidth, total + 62);
    canvas->SetSize(kWidth, total + 62);
    canvas->Clear();
    LmFrameInfo top{}, middle{}, bottom{};
    GetResFrame(&top, "语音框_1", 0);
    GetResFrame(&middle, "语音框_2", 0);
    GetResFrame(&bottom, "语音框_3", 0);
    canvas->DrawFrame(&top, 0, 0, -1, -1, 0, 1.0);
    if (total - 10 > 0)
        canvas->DrawFrame(&middle, 0, 53, kWidth, total - 10, 0, 1.0);
    canvas->DrawFrame(&bottom, 0, total + 43, -1, -1, 0, 1.0);
    canvas->Update();
    const int left = static_cast<int>(canvas->GetLeft()), topEdge = static_cast<int>(canvas->GetTop());
    int k = 0;
    for (CLinkLabel* label : live) {
        // Half the label's size is part of the position: rows 20 high sit at 57, 77 and 97 below
        // the canvas top.
        label->SetPos(left + (GetItemWidth() + 1) / 2 + 14, topEdge + (h + 1) / 2 + 47 + k * h);
        label->Update();
        ++k;
    }
}
