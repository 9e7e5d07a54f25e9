#pragma once
// Random bytes from the system's generator and the unique ids made from them.

// Fills n bytes; 1 on success, 0 when the system's generator fails (or n < 0).
int KvxRandomBytes(void* destination, int n);

// Only when text is empty: 32 random bytes as lower-case hexadecimal digits, of which the first
// 30 are stored, ended with NUL (the buffer holds at least 31 characters); returns 1. A
// non-empty text is left alone and 0 returned (as is a null text or a generator failure).
int KvxMakeUniqueId(char* text);
