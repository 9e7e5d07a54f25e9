// stand-in until the emoticon picker lands: only the operations the chat panel calls
#pragma once

#include "engine/objects/LmWidget.h"

class CEmoticonPages : public CLmWidget {
public:
    virtual void Create(int /*columns*/, int /*rows*/, int /*cellSize*/, int /*margin*/) {}
    virtual void AddEmoticon(const char* /*pictureKey*/, const char* /*chatCode*/, int /*value*/) {}
    virtual void DrawPage() {}
};
