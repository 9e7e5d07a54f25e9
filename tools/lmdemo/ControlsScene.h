#pragma once
// lmdemo's "controls" scene (ControlsScene.cpp).

#include "engine/objects/LmArea.h"

CLmArea* MakeControlsScene();
