#pragma once
// Copying texts from request bodies into fixed fields: at most the field's length, always
// terminated, cut on a whole GBK character.

#include <cstddef>
#include <cstdint>

// Copies the NUL-terminated text found in src (at most srcMax bytes are read) into dst of
// dstSize bytes (dstSize >= 1); a double-byte character that does not fit is left out whole.
void CopyTextField(char* dst, size_t dstSize, const uint8_t* src, size_t srcMax);
