/*
 * Picks an expanded key, from SetSchedule if it holds one and otherwise from the passed key, and
 * runs AES-ECB in the direction the flags ask for; encoding wins when both bits are set.
 */
#include "util/KvxCipherStage.h"

#include "util/KvxAes.h"

int CKvxCipherStage::Cipher(const void* key, int keyBits, const void* data, int length, uint8_t* out,
                            int* outLength, int flags)
{
    int produced = 0;
    int result = 0;
    if ((flags & kKvxStageAes) && (flags & (kKvxStageEncode | kKvxStageDecode)) && key && length >= 0) {
        CKvxAes local;
        // key must be non-null even when the schedule makes it unused.
        const CKvxAes* aes = schedule_ && schedule_->HasKey() ? schedule_.get() : nullptr;
        if (!aes && local.SetKey(key, keyBits))
            aes = &local;
        if (aes) {
            if (flags & kKvxStageEncode)
                result = aes->EncryptEcb(data, length, out, &produced);
            else
                result = aes->DecryptEcb(data, length, out, &produced);
        }
    }
    if (!result)
        produced = 0;
    if (outLength)
        *outLength = produced;
    return result;
}
