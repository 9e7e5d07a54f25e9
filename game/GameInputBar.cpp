/*
 * Overrides the width that the base bar uses for its phrase menu.
 */
#include "game/GameInputBar.h"

int CGameInputBar::PhraseMenuWidth()
{
    return kPhraseMenuWidth;
}
