#pragma once
// The picture format's byte-oriented run coding, over elements of 1 byte (index and alpha
// planes) or 3 bytes (colour planes). Each item opens with a control byte c: op = c & 3,
// n = c >> 2; op 0 a short run of n copies, 1 a short literal of n elements, 2 and 3 the long
// forms whose count is n + 64 x (next byte). A count is at most 16383.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kPpsMaxRunCount = 16383;

// Deterministic encoder: elements equal to a neighbour form runs, the rest literals; groups
// are cut at 16383 elements. The output is sized by a counting pass and allocated once.
std::vector<uint8_t> PackRuns(const uint8_t* elements, size_t count, size_t elementSize);
inline std::vector<uint8_t> PackRuns8(const uint8_t* plane, size_t count)
{
    return PackRuns(plane, count, 1);
}
inline std::vector<uint8_t> PackRuns24(const uint8_t* plane, size_t count)
{
    return PackRuns(plane, count, 3);
}

// Decodes a whole stream into exactly count elements. false, with out partly written, when an
// item is cut short by the end of the stream, when the items would write past count elements,
// or when they leave the plane short: such a plane is malformed.
bool UnpackRuns(const uint8_t* stream, size_t streamLength, uint8_t* out, size_t count, size_t elementSize);
