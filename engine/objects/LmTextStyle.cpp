/*
 * Fills a style's face field, clearing all of it first, so face must not point into that same
 * field.
 */
#include "engine/objects/LmTextStyle.h"

#include "host/Gbk.h"

#include <cstring>

void SetTextStyleFace(LmTextStyle* style, const char* face)
{
    std::memset(style->face, 0, sizeof style->face);
    if (!face)
        return;
    const std::string_view name(face, strnlen(face, 1024));
    const std::size_t n = host::GbkCutLength(name, sizeof style->face - 1);
    std::memcpy(style->face, name.data(), n);
}
