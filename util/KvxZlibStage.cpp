/*
 * Picks deflate or inflate from the flag bits and replaces the contents of out; with both
 * direction bits set it deflates.
 */
#include "util/KvxZlibStage.h"

#include "util/KvxCipherStage.h"
#include "util/KvxStreams.h"

int CKvxZlibStage::Process(const void* data, int length, std::vector<uint8_t>* out, int flags, size_t limit)
{
    out->clear();
    if (!(flags & kKvxStageZlib) || length <= 0 || !data)
        return 0;
    // The limit has no effect in this direction.
    if (flags & kKvxStageEncode)
        return KvxCompressToArray(out, data, static_cast<unsigned>(length));
    if (flags & kKvxStageDecode) {
        CKvxMemReader reader(data, static_cast<unsigned>(length));
        CKvxByteArrayWriter writer(out);
        // The stream form is called directly because KvxUncompressToArray would accept partial
        // output after an error; here anything but 1 empties out.
        if (KvxInflateStream(&writer, &reader, limit) != 1) {
            out->clear();
            return 0;
        }
        return !out->empty();
    }
    return 0;
}
