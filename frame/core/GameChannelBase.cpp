/*
 * Sets up the framed socket for the game channel and feeds it keys from a table read from disk.
 * LoadKeyTable has to succeed before a block is selected, since the table starts as zeros and
 * selection does not check HasKeyTable.
 */
#include "frame/core/GameChannelBase.h"

#include <cstring>
#include <vector>

#include "host/Paths.h"
#include "util/KvxLog.h"

namespace {
constexpr const char kGreeting[] = "Hello! Game Channel.";
static_assert(sizeof(kGreeting) == kGameChannelGreetingBlock, "greeting block is text and NUL");
}  // namespace

CGameChannelBase::CGameChannelBase(const void* key, int keyBits, int cipherFlags, int compressionFlags)
    : CKvxSocket(key, keyBits, cipherFlags, compressionFlags, 1, kGameChannelMaxPiece)
{
}

CGameChannelBase::~CGameChannelBase() = default;

int CGameChannelBase::SetCodec(const void* key, int keyBits, int cipherFlags, int compressionFlags)
{
    if (key == nullptr) {
        key = GameKeyTable;
        keyBits = 128;
    }
    CKvxSocket::SetCodec(key, keyBits, cipherFlags, compressionFlags);
    return 1;
}

int CGameChannelBase::SelectKeyBlock(int index, int cipherFlags, int compressionFlags)
{
    if (index < 0 || index >= kGameKeyBlocks) {
        KvxLog("key block %d refused", index);
        return 0;
    }
    // Blocks lie back to back, so index 2 starts at byte 256.
    return SetCodec(GameKeyTable + index * kGameKeyBlockSize, 128, cipherFlags, compressionFlags);
}

const char* CGameChannelBase::GetChannelGreeting()
{
    return kGreeting;
}

int CGameChannelBase::GetChannelGreetingLength()
{
    // 20 without the NUL, one less than the block size used when connecting.
    return static_cast<int>(sizeof(kGreeting) - 1);
}

bool CGameChannelBase::LoadKeyTable(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // The limit is one byte above the table size, so an overlong file cannot pass as exactly 512
    // bytes.
    if (!host::ReadWholeFile(path, &bytes, kGameKeyTableSize + 1)) {
        KvxLog("key table %s cannot be read", path.c_str());
        return false;
    }
    if (bytes.size() != static_cast<size_t>(kGameKeyTableSize)) {
        KvxLog("key table %s is not %d bytes", path.c_str(), kGameKeyTableSize);
        return false;
    }
    std::memcpy(GameKeyTable, bytes.data(), kGameKeyTableSize);
    keyTableLoaded_ = true;
    return true;
}
