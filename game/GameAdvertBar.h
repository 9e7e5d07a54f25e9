#pragma once
// CGameAdvertBar: the frame's advert bar whose score history titles its round columns by game
// ("第%d局") in rooms that count single games and by round ("第%d轮") elsewhere.

#include <string>

#include "frame/panels/AdvertBar.h"

class CGameAdvertBar : public CAdvertBar {
public:
    CGameAdvertBar() = default;
    ~CGameAdvertBar() override = default;

protected:
    std::string RoundColumnTitle(int round) override;
};
