#pragma once
// A scratch file for fuzz targets whose code under test reads a file by name: the file is
// unlinked as soon as it is made and named through /proc/self/fd, so nothing is left in the
// temporary folder, even when the run is killed or crashes.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <string>

namespace fuzzsupport {

class FuzzScratchFile {
public:
    FuzzScratchFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-scratch-XXXXXX";
        fd_ = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ >= 0) {
            unlink(pattern.c_str());
            path_ = "/proc/self/fd/" + std::to_string(fd_);
        }
    }
    ~FuzzScratchFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FuzzScratchFile(const FuzzScratchFile&) = delete;
    FuzzScratchFile& operator=(const FuzzScratchFile&) = delete;

    // Replaces the content; false when the file could not be made or written.
    bool Write(const void* data, std::size_t size)
    {
        if (fd_ < 0 || ftruncate(fd_, 0) != 0)
            return false;
        const char* p = static_cast<const char*>(data);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd_, p + done, size - done, static_cast<off_t>(done));
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // A name that opens the file (empty when it could not be made).
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace fuzzsupport
