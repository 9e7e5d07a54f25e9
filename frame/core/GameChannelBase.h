#pragma once
// CGameChannelBase: the game channel on util's framed socket. CRC on, pieces of at most 4000
// bytes, the key chosen from the table of four 128-byte key blocks shared with the server, and
// the greeting that names the channel.

#include <cstdint>
#include <string>

#include "util/KvxSocket.h"

constexpr int kGameKeyTableSize = 512;
constexpr int kGameKeyBlockSize = 128;
constexpr int kGameKeyBlocks = 4;
constexpr int kGameChannelMaxPiece = 4000;
// The greeting block carries the text and its NUL.
constexpr int kGameChannelGreetingBlock = 21;
constexpr const char* kGameKeyTableFile = "GameKeyTable.bin";

class CGameChannelBase : public CKvxSocket {
public:
    CGameChannelBase(const void* key, int keyBits, int cipherFlags, int compressionFlags);
    ~CGameChannelBase() override;

    // A null key selects block 0 of the table with 128 bits. Always 1.
    int SetCodec(const void* key, int keyBits, int cipherFlags, int compressionFlags) override;
    // Block index (0..3; anything else is refused with 0), 128 bits.
    virtual int SelectKeyBlock(int index, int cipherFlags, int compressionFlags);

    static const char* GetChannelGreeting();
    static int GetChannelGreetingLength();

    // Reads the key table file: exactly 512 bytes, else false with a log line (its bytes are
    // never logged) and the table left as it was.
    bool LoadKeyTable(const std::string& path);
    bool HasKeyTable() const { return keyTableLoaded_; }

protected:
    uint8_t GameKeyTable[kGameKeyTableSize] = {};
    bool keyTableLoaded_ = false;
};
