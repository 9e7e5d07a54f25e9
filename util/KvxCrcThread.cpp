/*
 * Computes a buffer's CRC either at once or on a worker that reports by posted messages. Without a
 * window KvxCrc32 takes the direct route; otherwise it copies table and bytes into a job for
 * KvxCrcThread. Once the thread has started, the worker owns that job and frees it on return.
 */
#include <algorithm>
#include <cstring>
#include <memory>

#include "host/Paths.h"
#include "host/Window.h"
#include "util/KvxCrc32.h"

host::DWORD KvxCrcThread(KvxCrcJob* job)
{
    std::unique_ptr<KvxCrcJob> owned(job);
    // A file that cannot be read counts as empty: the loop is skipped and the result is
    // ~0xFFFFFFFF, that is 0.
    if (!job->fileName.empty() && !host::ReadWholeFile(job->fileName, &job->data))
        job->data.clear();
    const host::HWND window = job->window;
    if (host::IsWindow(window)) {
        host::PostMessage(window, kKvxCrcSetPos, 0, 0);
        host::PostMessage(window, kKvxCrcSetRange, 0, 100);
    }
    const size_t length = job->data.size();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t offset = 0; offset < length; offset += kKvxCrcChunk) {
        const size_t n = std::min<size_t>(kKvxCrcChunk, length - offset);
        KvxCrcUpdate(job->table, job->data.data() + offset, static_cast<unsigned>(n), &crc);
        // Measured at the chunk's start, so it stays below 100: 250000 bytes give 0, 40 and 81.
        if (host::IsWindow(window))
            host::PostMessage(window, kKvxCrcSetPos,
                              static_cast<host::WPARAM>(uint64_t(offset) * 100 / length), 0);
    }
    crc = ~crc;
    if (host::IsWindow(window))
        host::PostMessage(host::GetParent(window), kKvxCrcDone,
                          static_cast<host::WPARAM>(host::GetCurrentThreadId()),
                          static_cast<host::LPARAM>(crc));
    return crc;
}

uint32_t KvxCrc32(const uint32_t* table, const void* data, unsigned length, host::HWND window,
                  host::ThreadHandlePtr* worker)
{
    if (worker)
        worker->reset();
    if (!table || !data || length == 0)
        return 0;
    if (!host::IsWindow(window))
        return KvxCrc32Compute(table, data, length);
    auto job = std::make_unique<KvxCrcJob>();
    std::memcpy(job->table, table, sizeof job->table);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    job->data.assign(bytes, bytes + length);
    job->window = window;
    // Ownership is given up before the start, because a running worker may free the job at any
    // moment.
    KvxCrcJob* raw = job.release();
    host::ThreadHandlePtr thread = host::StartThread([raw] { return KvxCrcThread(raw); });
    if (!thread) {
        delete raw;  // no thread ran it
        return 0;
    }
    if (worker)
        *worker = thread;
    return thread->GetThreadId();
}
