#pragma once
// With an X display the audio stack behind the music module keeps allocations it never frees;
// the real-window tests pause the leak check while it runs (the headless tests check the same
// code for leaks without a display).

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace lmtest {

#if defined(__SANITIZE_ADDRESS__)
struct IgnoreLibraryAllocations {
    IgnoreLibraryAllocations() { __lsan_disable(); }
    ~IgnoreLibraryAllocations() { __lsan_enable(); }
};
#else
struct IgnoreLibraryAllocations {
    IgnoreLibraryAllocations() {}
};
#endif

}  // namespace lmtest
