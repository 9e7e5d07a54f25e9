// stand-in until CSubSystem lands (the side bar); the scene needs only the class.
#pragma once

#include "engine/objects/LmArea.h"

class CSubSystem : public CLmArea {};
