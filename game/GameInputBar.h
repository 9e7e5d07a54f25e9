#pragma once
// CGameInputBar: the frame's input bar with a wider quick-phrase menu (the game's phrases are
// longer).

#include "frame/panels/InputBar.h"

class CGameInputBar : public CInputBar {
public:
    static constexpr int kPhraseMenuWidth = 220;

    CGameInputBar() = default;
    ~CGameInputBar() override = default;

protected:
    // The menu AddQuickPhrase makes on its first call takes this width.
    int PhraseMenuWidth() override;
};
