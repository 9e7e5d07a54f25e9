#pragma once
// Text that other players wrote (names, quit reasons), made safe for canvases whose text
// drawing reads style tags: each '<' becomes the full-width "＜", so a name cannot start a tag.
// Characters are walked, not bytes: a '<' never occurs as a GBK trail byte (0x3C < 0x40), but a
// lead byte must still carry its trail along.

#include <cstddef>
#include <string>
#include <string_view>

#include "host/Gbk.h"

inline std::string PlainCanvasText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t n = host::GbkCharLength(text, pos);
        if (n == 1 && text[pos] == '<')
            out += "＜";
        else
            out.append(text.substr(pos, n));
        pos += n;
    }
    return out;
}
