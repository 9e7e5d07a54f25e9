// stand-in until CMainGame lands (the table-area base); the scene needs only the class.
#pragma once

#include "frame/core/MainGameBase.h"

class CMainGame : public CMainGameBase {};
