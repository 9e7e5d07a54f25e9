#pragma once
// The fixture of the frame panels' tests: the control fixture (headless display, fake clock,
// real modules) with the box and button pictures the panels load. Box pictures are
// column-coded: the green channel of column x is x + 10, so a drawn slice tells which picture
// columns it came from.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/LmInputModule.h"
#include "engine/objects/LmRichEdit.h"
#include "tests/support/ControlTestSupport.h"

namespace paneltest {

constexpr int kBoxW = 40, kBoxH = 24;  // "InputBoxBkg"
constexpr int kBarW = 60, kBarH = 70;  // "SystemInputBar"

inline uint32_t ColumnColour(int x)
{
    return 0xFF000000u | (uint32_t(x + 10) << 8);
}

// The picture column a canvas pixel came from (-1 when not drawn from a coded picture).
inline int SourceColumn(uint32_t pixel)
{
    const int green = int((pixel >> 8) & 0xFF);
    return (pixel & 0xFF00FF) == 0 && green >= 10 ? green - 10 : -1;
}

class PanelFixture : public lmtest::ControlFixture {
public:
    PanelFixture()
    {
        AddCodedPicture("InputBoxBkg.pps", kBoxW, kBoxH);
        AddCodedPicture("SystemInputBar.pps", kBarW, kBarH);
        AddSolidPicture("btnQuickChat.pps", 16, 16, {0xFF3050A0, 0xFF3060A0, 0xFF3070A0, 0xFF3080A0});
        AddSolidPicture("btnSendChat.pps", 40, 20, {0xFF503010, 0xFF603010, 0xFF703010, 0xFF803010});
    }
    LmFrameInfo AddCodedPicture(const std::string& name, int w, int h)
    {
        std::vector<uint32_t> px;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px.push_back(ColumnColour(x));
        return AddPicture(name, w, h, px);
    }
    // Characters as the input module delivers them (a GBK pair as one).
    static void Type(CLmRichEdit* box, const std::string& text)
    {
        for (size_t i = 0; i < text.size(); ++i) {
            LmInputState s{};
            s.character[0] = uint8_t(text[i]);
            if (uint8_t(text[i]) >= 0x81 && i + 1 < text.size())
                s.character[1] = uint8_t(text[++i]);
            box->OnChar(&s);
        }
    }
    static void PressKey(CLmRichEdit* box, uint32_t vk)
    {
        LmInputState s{};
        s.keyDown = vk;
        box->OnKeyEvent(&s);
    }
    // A recorder registered under a name, as the side bar is.
    lmtest::EventRecorder* MakeNamedOwner(const char* name)
    {
        lmtest::EventRecorder* owner = MakeOwner();
        owner->SetName(name);
        return owner;
    }
};

}  // namespace paneltest
