#pragma once
// The pictures of the safe-box dialogs: the notice skin (a 20-pixel caption strip, 6-pixel
// sides and bottom, a clear hole), the button and the close button.

#include <cstdint>
#include <vector>

#include "tests/frame/panels/PanelTestSupport.h"

namespace safeboxtest {

constexpr int kSkinW = 40, kSkinH = 40, kSide = 6, kCaption = 20;

inline void AddDialogPictures(paneltest::PanelFixture& f)
{
    std::vector<uint32_t> skin;
    for (int y = 0; y < kSkinH; ++y)
        for (int x = 0; x < kSkinW; ++x) {
            const bool hole = x >= kSide && x < kSkinW - kSide && y >= kCaption && y < kSkinH - kSide;
            skin.push_back(hole ? 0x00000000u : 0xFF806040u);
        }
    skin.insert(skin.end(), size_t(kSkinW) * kSkinH, 0xFFE0E0E0u);  // frame 1: the centre
    f.AddPicture("系统信息框模板.pps", kSkinW, kSkinH, skin);
    f.AddSolidPicture("系统通知框_按钮.pps", 40, 26, {0xFF203040, 0xFF203050, 0xFF203060, 0xFF203070});
    f.AddSolidPicture("系统信息框_关闭.pps", 14, 14, {0xFF900000, 0xFFA00000, 0xFFB00000, 0xFFC00000});
}

}  // namespace safeboxtest
