#pragma once
// Internal to host/: the libraries behind SDL (X11 through dlopen'd drivers, D-Bus for the input
// method, the per-thread error text of SDL itself) keep allocations they never free. The leak
// checker of sanitizer builds is told to ignore what is allocated while one of these lives, and
// it is made only around the library's own calls.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace host {
namespace detail {

#if defined(__SANITIZE_ADDRESS__)
struct LibraryAllocations {
    LibraryAllocations() { __lsan_disable(); }
    ~LibraryAllocations() { __lsan_enable(); }
};
#else
struct LibraryAllocations {
    LibraryAllocations() {}
};
#endif

}  // namespace detail
}  // namespace host
