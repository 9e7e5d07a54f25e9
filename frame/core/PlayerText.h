#pragma once
// Text that other players wrote (names, reasons), made safe for canvases, whose text reads
// style tags: every '<' becomes the full-width "＜" so no tag can start.

#include <string>
#include <string_view>

#include "host/Gbk.h"

inline std::string PlainCanvasText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = host::GbkCharLength(text, i);
        if (n == 1 && text[i] == '<')
            out += "＜";
        else
            out.append(text.substr(i, n));
        i += n;
    }
    return out;
}
