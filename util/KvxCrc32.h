#pragma once
// CRC-32 of zlib and PNG (ISO-HDLC): polynomial 0x04C11DB7 processed bit-reversed, initial
// value all ones, final complement. The protocol checks every frame with it.

#include <cstdint>
#include <string>
#include <vector>

#include "host/Thread.h"
#include "host/Win32Types.h"

// Reverses the lowest n bits of value (the bits above n are dropped).
uint32_t KvxReflect(uint32_t value, int n);

// Fills the 256-entry lookup table; entry i is the reflected register after feeding the
// reflected byte i.
void KvxCrcTable(uint32_t table[256]);

// The same table, built once for the process (read-only).
const uint32_t* KvxCrcStandardTable();

// For each byte b: crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF]. No initial value or complement.
// With the standard table the bytes are taken a word per lane in independent lanes, or folded
// with carry-less multiplies where the processor has them; the result is the same.
void KvxCrcUpdate(const uint32_t* table, const void* data, unsigned length, uint32_t* crc);

// Which loop KvxCrcUpdate takes for a table and a length: the table as given, byte by byte
// (any table other than the standard one, and short buffers); the braided lanes; or the fold
// (the standard table, 64 bytes or more, the processor's carry-less multiply not hidden).
enum class KvxCrcPath { Bytewise, Braided, Carryless };
KvxCrcPath KvxCrcChoosePath(const uint32_t* table, unsigned length);

// The CRC of a buffer (start all ones, final complement); 0 for null data or length 0.
uint32_t KvxCrc32Compute(const uint32_t* table, const void* data, unsigned length);

// ---- worker-thread mode ----------------------------------------------------------------------
// Messages of the worker, all posted: to the progress window PBM_SETPOS (wParam percent) and
// PBM_SETRANGE32 (0..100), to the window's parent the result (wParam the worker's thread id,
// lParam the CRC).
constexpr host::UINT kKvxCrcSetPos = 1026;    // PBM_SETPOS
constexpr host::UINT kKvxCrcSetRange = 1030;  // PBM_SETRANGE32
constexpr host::UINT kKvxCrcDone = 44465;     // WM_USER + 43441
constexpr unsigned kKvxCrcChunk = 102400;

// The worker's parameter block; it belongs to the worker alone.
struct KvxCrcJob {
    uint32_t table[256];        // a copy: the caller may free its table at once
    std::string fileName;       // empty for buffer jobs; else the file is read by the worker
    std::vector<uint8_t> data;  // a copy of the caller's bytes
    host::HWND window = 0;      // the progress window; its parent receives the result
};

// Data null or length 0: 0. When window is not a window: the CRC of the data. When it is: the
// data is copied into a new job, KvxCrcThread runs it, and the worker's thread id (nonzero) is
// returned, or 0 when no thread could be started; the CRC then arrives by message. *worker (when
// given) receives the thread's handle, to wait on it; its exit code is the CRC.
uint32_t KvxCrc32(const uint32_t* table, const void* data, unsigned length, host::HWND window,
                  host::ThreadHandlePtr* worker = nullptr);

// The worker: posts position 0 and the range 0..100, then after each 102400-byte chunk the
// percentage reached at that chunk's first byte (while the window exists), then the result to
// the window's parent (when the window still exists). Frees the job; returns the CRC.
host::DWORD KvxCrcThread(KvxCrcJob* job);
