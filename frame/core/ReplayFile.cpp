/*
 * Checks a replay file image before its use and supplies the helpers for header words, dates and
 * fixed text fields. CheckReplayImage works from the outside in: magic, game code, lengths,
 * decompression, table block, then the records through WalkReplayRecords, with later tests relying
 * on earlier ones. A refusal comes back as a result with a reason, success as the decompressed
 * rest, which the caller then owns. The two layout tables supply the offsets, so one path serves
 * both headers.
 */
#include "frame/core/ReplayFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/LmCompress.h"
#include "host/Clock.h"
#include "host/Gbk.h"

// The values follow the field order of ReplayFormat and must agree with ReplayHeader172 and its
// blocks: beginDate, for example, stands at 72 + 64 = 136. With two chairs the records start at
// 172 + 252 + 2 * 180 = 784.
const ReplayFormat kReplayFormat172 = {
    172, 5, 5, 11, 16, 20, 48, 52, 56, 60, 64, 68, 136, 144, 252, 12, 180,
};
// Here the magic takes six bytes because its NUL belongs to it. With two chairs the records start
// at 108 + 216 + 2 * 192 = 708.
const ReplayFormat kReplayFormat108 = {
    108, 6, 6, 10, 20, 24, 52, 56, 60, 64, 68, 72, 76, 84, 216, 8, kReplayPlayerBlock108Size,
};

namespace {

ReplayImage Refuse(ReplayCheck result, const std::string& reason)
{
    ReplayImage out;
    out.result = result;
    out.reason = reason;
    return out;
}

// The NUL-terminated text of a fixed field (a field without a NUL ends at its size).
std::string FieldText(const uint8_t* field, int32_t size)
{
    const void* nul = std::memchr(field, 0, static_cast<size_t>(size));
    const size_t n =
        nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : static_cast<size_t>(size);
    return std::string(reinterpret_cast<const char*>(field), n);
}

}  // namespace

int32_t ReplayWordAt(const uint8_t* data, int32_t at)
{
    // Copied, not read through a cast pointer, because a word of the image may stand at an
    // unaligned address.
    int32_t v = 0;
    std::memcpy(&v, data + at, sizeof v);
    return v;
}

void ReplaySetWord(uint8_t* data, int32_t at, int32_t value)
{
    std::memcpy(data + at, &value, sizeof value);
}

// The outputs are written only on success. A leftover of 1 to 11 bytes after the last record
// counts as a broken head and fails the walk.
bool WalkReplayRecords(const uint8_t* data, int32_t size, int32_t first, int32_t markedOffset,
                       int32_t* records, bool* markedFound, std::string* reason)
{
    int32_t n = 0;
    bool marked = false;
    int32_t at = first;
    while (at < size) {
        if (size - at < static_cast<int32_t>(sizeof(ReplayRecordHead))) {
            *reason = "a record head at " + std::to_string(at) + " runs past the end";
            return false;
        }
        ReplayRecordHead head;
        std::memcpy(&head, data + at, sizeof head);
        // The length is compared with the room left, not added to the offset, so a huge value
        // cannot overflow. With size 100 and a head at 40, 48 data bytes pass and 49 fail.
        const int32_t room = size - at - static_cast<int32_t>(sizeof head);
        if (head.length < 0 || head.length > room) {
            *reason = "the record at " + std::to_string(at) + " announces " + std::to_string(head.length) +
                      " bytes, " + std::to_string(room) + " left";
            return false;
        }
        if (at == markedOffset)
            marked = true;
        else
            ++n;
        at += static_cast<int32_t>(sizeof head) + head.length;
    }
    *records = n;
    *markedFound = marked;
    return true;
}

ReplayImage CheckReplayImage(const ReplayFormat& f, const uint8_t* image, size_t length,
                             const std::string& gameCode, int major, int minor)
{
    // Magic and game code first (both lie in the first 16 bytes of either header), so that a
    // short file of the other kind is still told apart from a damaged one.
    if (!image || length < 16)
        return Refuse(ReplayCheck::kDamaged, "file of " + std::to_string(length) + " bytes");
    if (std::memcmp(image, "QzRep", 5) != 0)
        return Refuse(ReplayCheck::kDamaged, "no replay magic");
    // A table header has a NUL after the magic where a match header has its game code.
    if (f.magicSize == 6 && image[5] != 0)
        return Refuse(ReplayCheck::kOtherGame, "a match replay, not a table replay");
    const std::string code = FieldText(image + f.codeAt, f.codeSize);
    if (code != gameCode)
        return Refuse(ReplayCheck::kOtherGame, "game code \"" + code + "\", not \"" + gameCode + "\"");
    if (length < static_cast<size_t>(f.headerSize))
        return Refuse(ReplayCheck::kDamaged,
                      "file of " + std::to_string(length) + " bytes, shorter than its header");

    // The upper bound limits what a file can make the program allocate, and keeps the sum of
    // header and remainder well inside int32.
    const int32_t remainder = ReplayWordAt(image, f.remainderAt);
    if (remainder <= 0 || remainder > kReplayMaxRemainder)
        return Refuse(ReplayCheck::kDamaged, "remainder length " + std::to_string(remainder));
    const size_t compressed = length - static_cast<size_t>(f.headerSize);
    if (compressed > UINT32_MAX)
        return Refuse(ReplayCheck::kDamaged, "file too large");
    uint32_t got = static_cast<uint32_t>(remainder);
    std::unique_ptr<uint8_t[]> rest =
        UncompressBuffer(got, image + f.headerSize, static_cast<uint32_t>(compressed));
    if (!rest)
        return Refuse(ReplayCheck::kDamaged,
                      "the compressed part does not give " + std::to_string(remainder) + " bytes");

    // Offsets below are from the header's start, as the buffer will hold them.
    const int32_t size = f.headerSize + remainder;
    if (remainder < f.tableBlockSize)
        return Refuse(ReplayCheck::kDamaged, "no whole table block");
    // The decompressed rest starts with the table block, so chairCountAt applies without the
    // header size. The read needs the block size test above.
    const int32_t chairs = ReplayWordAt(rest.get(), f.chairCountAt);
    if (chairs < 0 || chairs > kReplayMaxChairs)
        return Refuse(ReplayCheck::kDamaged, "chair count " + std::to_string(chairs));
    const int32_t first = f.FirstRecordAt(chairs);
    if (first > size)
        return Refuse(ReplayCheck::kDamaged, "the player blocks run past the end");

    const int32_t count = ReplayWordAt(image, f.countAt);
    const int32_t marked = ReplayWordAt(image, f.markedAt);
    if (marked != -1 && (marked < first || marked >= size))
        return Refuse(ReplayCheck::kDamaged,
                      "marked offset " + std::to_string(marked) + " outside the records");
    int32_t present = 0;
    bool markedFound = false;
    std::string reason;
    // The walk runs over the decompressed rest, so its offsets are shifted by the header.
    if (!WalkReplayRecords(rest.get(), remainder, first - f.headerSize,
                           marked == -1 ? -1 : marked - f.headerSize, &present, &markedFound, &reason))
        return Refuse(ReplayCheck::kDamaged, reason);
    // A count below the records present is accepted; stepping then ends at the count and leaves
    // the others unplayed.
    if (count < 0 || count > present)
        return Refuse(ReplayCheck::kDamaged,
                      "record count " + std::to_string(count) + ", " + std::to_string(present) + " present");
    // An offset in the middle of a record would make playback read data bytes as a head.
    if (marked != -1 && !markedFound)
        return Refuse(ReplayCheck::kDamaged, "marked offset " + std::to_string(marked) + " is not a record");

    ReplayImage out;
    out.result = ReplayCheck::kOk;
    // Another version is reported, not refused; the caller decides how to warn.
    out.fileMajor = ReplayWordAt(image, f.majorAt);
    out.fileMinor = ReplayWordAt(image, f.minorAt);
    out.versionDiffers = out.fileMajor != major || out.fileMinor != minor;
    out.remainder = std::move(rest);
    out.remainderLength = got;
    return out;
}

// The parts are packed as decimal digits without leading zeros: 09:05:07 gives 90507.
void ReplayDateTime(int32_t* date, int32_t* time)
{
    host::SYSTEMTIME now;
    host::GetLocalTime(&now);
    *date = now.wYear * 10000 + now.wMonth * 100 + now.wDay;
    *time = now.wHour * 10000 + now.wMinute * 100 + now.wSecond;
}

void ReplayCopyText(char* out, size_t outSize, const char* text, size_t textSize)
{
    if (outSize == 0)
        return;
    // Zeroing the whole field first supplies the closing NUL and leaves no old bytes behind a
    // shorter text. A 16-byte field keeps at most 15 bytes of text.
    std::memset(out, 0, outSize);
    const void* nul = std::memchr(text, 0, textSize);
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : textSize;
    // Cut at a character: half a GBK character would show as another one.
    n = host::GbkCutLength(std::string_view(text, n), outSize - 1);
    std::memcpy(out, text, n);
}
