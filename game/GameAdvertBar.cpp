/*
 * Formats the title of a score history column, using the round wording when the application is no
 * CGameApp.
 */
#include "game/GameAdvertBar.h"

#include <cstdio>

#include "game/base/GameApp.h"

std::string CGameAdvertBar::RoundColumnTitle(int round)
{
    const auto* app = dynamic_cast<const CGameApp*>(GetFrameApp());
    char text[32];
    std::snprintf(text, sizeof text, app && app->IsSingleGameRoom() ? "第%d局" : "第%d轮", round);
    return text;
}
