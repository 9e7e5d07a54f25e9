// Fuzzes the decoder of the records that arrive on exported windows' endpoints from other
// processes: any bytes are either refused with a reason or decode to a record whose payload
// lies inside the input and which encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/WindowBridge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    host::BridgeRecord record;
    std::string why;
    if (!host::DecodeBridgeRecord(data, size, &record, &why)) {
        if (why.empty()) {
            std::abort();  // every refusal says why, for the log line
        }
        return 0;
    }
    const std::size_t length = record.header.payloadLength;
    if (size != sizeof(host::BridgeRecordHeader) + length || size > host::kBridgeMaxRecord) {
        std::abort();
    }
    if (length && (record.payload != data + sizeof(host::BridgeRecordHeader))) {
        std::abort();
    }
    const auto again = host::EncodeBridgeRecord(record.header, record.payload);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) {
        std::abort();
    }
    return 0;
}
