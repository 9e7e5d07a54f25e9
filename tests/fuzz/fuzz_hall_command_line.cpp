// Fuzzes the hall's command line: any bytes split into start fields, every field bounded, and
// the line rebuilt from the fields splits back into the same numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/core/FrameUtil.h"
#include "frame/core/HallRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    HallStartFields f;
    if (ParseHallLine(line, &f) == HallLineResult::kOk) {
        if (strnlen(f.serverHost, sizeof(f.serverHost)) > 31 || strnlen(f.gameName, sizeof(f.gameName)) > 127)
            std::abort();
        if (f.fieldCount < kHallMinFields || f.fieldCount > kHallMaxFields)
            std::abort();
        const std::string rebuilt = BuildHallLine(f);
        HallStartFields back;
        // Texts holding '|' or NUL split differently; the numbers of a clean line come back.
        if (ParseHallLine(rebuilt, &back) == HallLineResult::kOk &&
            std::strchr(f.serverHost, '|') == nullptr && std::strchr(f.gameName, '|') == nullptr &&
            back.fieldCount == 15 &&
            (back.userId != f.userId || back.chair != f.chair || back.port != f.port))
            std::abort();
    }
    std::string copy(line.substr(0, line.find('\0')));
    char* fields[30];
    char* rest = nullptr;
    const int n = SplitByBar(copy.data(), fields, 30, &rest);
    for (int i = 0; i < n; ++i) {
        if (fields[i] < copy.data() || fields[i] > copy.data() + copy.size())
            std::abort();
    }
    return 0;
}
