#pragma once
// Text helpers of the utility library: copying, hexadecimal text and the shortening of a GBK
// text to a fixed-size buffer without splitting a double-byte character.

#include <string>

// Nothing for a null pointer; length -1 copies the whole text with its NUL, else at most
// length characters as strncpy does (no NUL when the text is that long or longer).
void KvxCopyString(char* destination, const char* source, int length);

// Appends each byte as two lower-case hexadecimal digits; nothing when count <= 0.
void KvxBytesToHex(const void* bytes, int count, std::string& text);

// Copies source into destination (size bytes, the NUL counted). A text that does not fit is cut
// at a whole character and ends with ".." (or "." when a double-byte character fills the
// space), at most size - 3 bytes of text before the dots. Source and destination may be the
// same buffer. Sizes below 5 get the whole characters that fit, without dots.
void TruncateDbcs(const char* source, char* destination, int size);
