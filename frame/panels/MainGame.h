// stand-in until the frame's table area lands (CMainGame)
#pragma once

#include "frame/core/MainGameBase.h"

class CMainGame : public CMainGameBase {};
