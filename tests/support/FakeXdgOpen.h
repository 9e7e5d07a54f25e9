#pragma once
// A stand-in for the desktop's xdg-open: a small shell script put first on PATH for the life of
// the object, recording the arguments of every call (one call a line, arguments separated by
// a 0x1F byte) so that tests can check what the system would have opened, and that nothing
// opened at all. The old PATH comes back when the object goes.

#include <string>
#include <vector>

namespace lmtest {

class FakeXdgOpen {
public:
    FakeXdgOpen();
    ~FakeXdgOpen();
    FakeXdgOpen(const FakeXdgOpen&) = delete;
    FakeXdgOpen& operator=(const FakeXdgOpen&) = delete;

    // The argument vectors of the calls so far, oldest first.
    std::vector<std::vector<std::string>> Calls() const;
    // Waits (up to timeoutMs) until at least n calls were recorded; the calls then.
    std::vector<std::vector<std::string>> WaitForCalls(size_t n, int timeoutMs = 5000) const;

private:
    std::string folder_;
    std::string log_;
    std::string oldPath_;
    bool hadPath_ = false;
};

}  // namespace lmtest
