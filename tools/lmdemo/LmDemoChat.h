#pragma once
// The chat scene of lmdemo (--scene chat).

#include "engine/objects/LmArea.h"

CLmArea* MakeChatScene();
