/*
 * Converts between the game's own values and the forms exchanged with the hall. The start line is
 * split at its bars into HallStartFields, and BuildHallLine writes the same fields back in the
 * same order. HallEncipher and HallDecipher run whole 16-byte blocks through AES with the key that
 * GetHallKey selects and copy the remaining bytes unchanged. The builders fill fixed records from
 * plain arguments, and ParseHallSignReply reads one back after checking its size. The key and its
 * flag are the only shared state, so both sides must use the same key.
 */
#include "frame/core/HallRecords.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/core/LmTextValues.h"
#include "frame/core/FrameUtil.h"
#include "host/Gbk.h"
#include "util/KvxCipherStage.h"

namespace {

// The block shared with the hall; only its first 16 bytes key AES-128.
const uint8_t kDefaultHallKey[kHallKeySize] = {
    0xB2, 0xE2, 0x07, 0xBE, 0x3A, 0x5B, 0xF2, 0x8B, 0x40, 0x7C, 0xA8, 0x70, 0x40, 0x3B, 0xB4, 0xDB,
    0x41, 0x62, 0x10, 0x8C, 0xAB, 0x98, 0x31, 0xAC, 0x83, 0xB4, 0x5D, 0xCE, 0xA5, 0x62, 0xD5, 0x31,
    0x93, 0x4E, 0x5F, 0x24, 0xA5, 0xFC, 0xFD, 0x69, 0x02, 0xAE, 0x01, 0xAD, 0xD7, 0xF8, 0xEE, 0xE2,
    0x24, 0x9B, 0xDF, 0xDC, 0xAC, 0xF9, 0x85, 0x4E, 0x8F, 0x59, 0x6A, 0x31, 0xE5, 0x44, 0x5E, 0x06,
    0x12, 0x27, 0x19, 0x41, 0xD3, 0x9B, 0x27, 0x55, 0x56, 0x2F, 0x82, 0x08, 0x07, 0x73, 0x9A, 0xD5,
    0x92, 0xDC, 0xC3, 0x97, 0x2E, 0x9F, 0x05, 0xFF, 0x30, 0xE2, 0x2C, 0x4B, 0x38, 0xF4, 0x8A, 0x6A,
    0xEB, 0xFE, 0xAE, 0x1D, 0xED, 0xAF, 0x2E, 0xCF, 0xB7, 0xE8, 0xE5, 0xEF, 0x84, 0xA9, 0x61, 0x99,
    0x9D, 0x9C, 0xD9, 0x73, 0x83, 0x2D, 0x6B, 0x0E, 0x17, 0xC6, 0x5F, 0x49, 0x53, 0x84, 0x91, 0xFF,
};

// Holds a key only after SetHallKey was given one; until then the flag is false and the default
// block is used.
uint8_t g_hallKey[kHallKeySize];
std::atomic<bool> g_customKey{false};

constexpr int kEncipher = kKvxStageAes | kKvxStageEncode;  // 257
constexpr int kDecipher = kKvxStageAes | kKvxStageDecode;  // 258

// Copies text into a fixed field of size bytes, cut on a whole character, the rest zero.
void CopyField(char* field, std::size_t size, std::string_view text)
{
    // At most size - 1 bytes are copied, so the field keeps a NUL. Four double-byte characters in
    // a field of 8 bytes are cut to three, 6 bytes, instead of leaving half a character at byte 7.
    // size must be at least 1, or size - 1 wraps around.
    std::memset(field, 0, size);
    const std::size_t n = host::GbkCutLength(text, size - 1);
    std::memcpy(field, text.data(), n);
}

}  // namespace

// ---- start fields ----------------------------------------------------------------------------
int32_t HallFieldToInt(std::string_view field)
{
    return TextToInt(std::string(field));
}

// Fills *out only when the result is kOk; on any failure the caller's fields keep their values.
HallLineResult ParseHallLine(std::string_view line, HallStartFields* out)
{
    std::string text(line);
    // A closing quote is removed only if the line also began with one.
    if (!text.empty() && text.front() == '"') {
        text.erase(0, 1);
        if (!text.empty() && text.back() == '"')
            text.pop_back();
    }
    char* fields[kHallMaxFields] = {};
    char* rest = nullptr;
    // The fields point into text's own buffer, so they are valid only while text lives and is left
    // unchanged.
    const int count = SplitByBar(text.data(), fields, kHallMaxFields, &rest);
    if (count < kHallMinFields)
        return HallLineResult::kTooFewFields;
    // A host cut short would connect somewhere else.
    if (std::strlen(fields[1]) > sizeof(out->serverHost) - 1)
        return HallLineResult::kHostTooLong;

    HallStartFields f;
    f.fieldCount = count;
    // A field the line doesn't have reads as 0, so shorter lines that reach the minimum are
    // accepted. fieldCount tells a missing field from a real 0.
    auto number = [&](int i) { return i < count ? HallFieldToInt(fields[i]) : 0; };
    f.gameId = number(0);
    CopyField(f.serverHost, sizeof(f.serverHost), fields[1]);
    f.roomId = number(2);
    f.hallWindow = number(3);
    f.hallValue = number(4);
    f.userId = number(5);
    f.tableNo = number(6);
    f.chair = number(7);
    f.lookOn = number(8);
    f.relaunched = number(9);
    if (count > 10)
        CopyField(f.gameName, sizeof(f.gameName), fields[10]);
    f.port = number(11);
    f.roomFlags = static_cast<uint32_t>(number(12));
    f.roomOptions = static_cast<uint32_t>(number(13));
    f.thirdWord = static_cast<uint32_t>(number(14));
    *out = f;
    return HallLineResult::kOk;
}

// Writes 15 fields inside quotes, in the index order 0 to 14 that ParseHallLine reads. A change to
// the order here must be made there too.
std::string BuildHallLine(const HallStartFields& f)
{
    auto n = [](int64_t v) { return std::to_string(v); };
    std::string line = "\"";
    // The three unsigned words are written as signed numbers, so 0xFFFFFFFF becomes -1, and the
    // parser's cast back to uint32_t restores the bits.
    line += n(f.gameId) + "|" + std::string(f.serverHost) + "|" + n(f.roomId) + "|" + n(f.hallWindow) + "|" +
            n(f.hallValue) + "|" + n(f.userId) + "|" + n(f.tableNo) + "|" + n(f.chair) + "|" + n(f.lookOn) +
            "|" + n(f.relaunched) + "|" + std::string(f.gameName) + "|" + n(f.port) + "|" +
            n(static_cast<int32_t>(f.roomFlags)) + "|" + n(static_cast<int32_t>(f.roomOptions)) + "|" +
            n(static_cast<int32_t>(f.thirdWord));
    line += "\"";
    return line;
}

// ---- cipher ----------------------------------------------------------------------------------
const uint8_t* GetHallKey()
{
    // Returns a pointer to the stored key, not a copy, so a later SetHallKey call can change the
    // bytes behind it.
    return g_customKey.load() ? g_hallKey : kDefaultHallKey;
}

// Null goes back to the default key. Otherwise key128 must point to all kHallKeySize bytes, since
// that many are copied, although the cipher uses only the first 16.
void SetHallKey(const uint8_t* key128)
{
    if (!key128) {
        g_customKey.store(false);
        return;
    }
    // The key is copied before the flag is set, so the first reader that sees the flag finds the
    // complete key.
    std::memcpy(g_hallKey, key128, kHallKeySize);
    g_customKey.store(true);
}

std::vector<uint8_t> HallEncipher(const void* data, std::size_t size)
{
    // The upper limit leaves room for one more block within an int: 0x7FFFFFEF + 16 = 0x7FFFFFFF.
    if (!data || size == 0 || size > 0x7FFFFFEF)
        return std::vector<uint8_t>(data ? size : 0);
    const auto* in = static_cast<const uint8_t*>(data);
    // Of 50 bytes, 48 are enciphered and the last 2 are copied as they are, so the result is as
    // long as the input.
    const std::size_t whole = size - size % 16;
    std::vector<uint8_t> out(size);
    if (whole > 0) {
        // The stage adds one block after the whole ones; only the whole ones travel.
        std::vector<uint8_t> full(whole + 16);
        int produced = 0;
        CKvxCipherStage stage;
        stage.Cipher(GetHallKey(), 128, in, static_cast<int>(whole), full.data(), &produced, kEncipher);
        std::memcpy(out.data(), full.data(), whole);
    }
    if (size > whole)
        std::memcpy(out.data() + whole, in + whole, size - whole);
    return out;
}

// The result is longer than the input: it has room for the whole blocks plus 16 bytes. For 50
// bytes that is 64, with the 2 remaining bytes copied in at 48. Callers must keep the original
// size themselves.
std::vector<uint8_t> HallDecipher(const void* data, std::size_t size)
{
    if ((!data && size > 0) || size > 0x7FFFFFEF)
        return {};
    const auto* in = static_cast<const uint8_t*>(data);
    const std::size_t whole = size - size % 16;
    std::vector<uint8_t> out(whole + 16, 0);
    if (whole > 0) {
        int produced = 0;
        CKvxCipherStage stage;
        stage.Cipher(GetHallKey(), 128, in, static_cast<int>(whole), out.data(), &produced, kDecipher);
    }
    if (size > whole)
        std::memcpy(out.data() + whole, in + whole, size - whole);
    return out;
}

// ---- builders and parsers --------------------------------------------------------------------
HallStateReport BuildHallStateReport(const HallStateInput& in)
{
    HallStateReport r;
    // Clearing the whole record also zeroes any padding and any field not assigned below, so no
    // stack contents get into it.
    std::memset(&r, 0, sizeof(r));
    r.reason = in.reason;
    r.userId = in.userId;
    r.tableNo = in.tableNo;
    r.chair = in.chair;
    r.requiredMajor = in.requiredMajor;
    r.lookOn = in.lookOn;
    r.lostWhilePlaying = in.lostWhilePlaying;
    r.gameId = in.gameId;
    r.requiredMinor = in.requiredMinor;
    r.roomId = in.roomId;
    return r;
}

HallPageRequest BuildHallPageRequest(int32_t mainWindow, int32_t userId, int32_t gameId, int32_t roomId,
                                     int32_t value, std::string_view url)
{
    HallPageRequest r;
    std::memset(&r, 0, sizeof(r));
    r.mainWindow = mainWindow;
    r.userId = userId;
    r.gameId = gameId;
    r.roomId = roomId;
    r.value = value;
    // The URL ends at its first NUL, if it has one. Without one, find returns npos and min picks
    // the full size. CopyField then cuts it to the field on a whole character.
    CopyField(r.url, sizeof(r.url), url.substr(0, std::min(url.size(), url.find('\0'))));
    return r;
}

HallRoomChange BuildHallRoomChange(int32_t ladderMode, int32_t userId, int32_t gameId, int32_t roomId,
                                   int32_t tableNo, int32_t chair, int32_t targetRoomId)
{
    HallRoomChange r;
    std::memset(&r, 0, sizeof(r));
    r.ladderMode = ladderMode;
    r.userId = userId;
    r.gameId = gameId;
    r.roomId = roomId;
    r.tableNo = tableNo;
    r.chair = chair;
    r.targetRoomId = targetRoomId;
    return r;
}

bool ParseHallSignReply(const void* data, std::size_t size, HallSignReplyView* out)
{
    // A block longer than the record is accepted and the rest ignored. A shorter one is refused
    // before *out is touched.
    if (!data || !out || size < sizeof(HallSignReply))
        return false;
    HallSignReply head;
    std::memcpy(&head, data, sizeof(head));
    out->userId = head.userId;
    out->token = head.token;
    // The text may fill its field without a NUL, so its length is bounded by the field. The cut
    // below then keeps at most one byte less than the field, ending on a whole character.
    const std::string_view text(head.signText, strnlen(head.signText, sizeof(head.signText)));
    out->signText.assign(text.substr(0, host::GbkCutLength(text, sizeof(head.signText) - 1)));
    return true;
}
