#include "engine/core/LmResFile.h"

#include <limits>

#include "host/Paths.h"

bool CLmResFile::Open(const std::string& systemPath)
{
    Close();
    if (systemPath.empty())
        return false;
    const std::string existing = host::FindExisting(systemPath).value_or(systemPath);
    if (!host::FileExists(existing))
        return false;
    file_ = std::fopen(host::ToNativePath(existing).c_str(), "rb");
    if (!file_)
        return false;
    // Entries are read whole at their offsets: the stream's buffer would only copy them twice
    // (and could serve bytes of a file that has since been cut short).
    std::setvbuf(file_, nullptr, _IONBF, 0);
    if (std::fseek(file_, 0, SEEK_END) != 0) {
        Close();
        return false;
    }
    const long end = std::ftell(file_);
    if (end < 0) {
        Close();
        return false;
    }
    length_ = static_cast<uint64_t>(end);
    return true;
}

void CLmResFile::Close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    length_ = 0;
}

bool CLmResFile::ReadAt(uint64_t offset, void* buffer, size_t size)
{
    if (!file_ || offset > length_ || size > length_ - offset)
        return false;
    if (size == 0)
        return true;
    if (offset > uint64_t(std::numeric_limits<long>::max()) ||
        std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0)
        return false;
    return std::fread(buffer, 1, size, file_) == size;
}
