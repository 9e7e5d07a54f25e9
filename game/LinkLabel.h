#pragma once
// CLinkLabel: a menu line drawn like a link: the text from the left edge, bold, tinted and
// framed while the pointer is over it, inverted while pressed, faded when disabled.

#include <cstdint>

#include "engine/objects/LmTextButton.h"

class CLinkLabel : public CLmMenuItem {
public:
    static constexpr uint32_t kHoverTint = 0xFF0000;
    static constexpr uint32_t kHoverBorder = 0xBB5B6C;

    void OnStateChanged(int look) override;
};
