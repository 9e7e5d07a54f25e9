// A client for hallsim to start in the tests, whose real client is the test binary itself: it
// keeps running until the file named by HALL_STUB_STOP exists or hallsim is gone (at most 60 s),
// so hallsim stays up for as long as the test talks to it.
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "host/Sync.h"

int main()
{
    const char* stop = std::getenv("HALL_STUB_STOP");
    const pid_t hall = getppid();
    for (int waited = 0; waited < 60000; waited += 20) {
        if ((stop && std::ifstream(stop).good()) || getppid() != hall || hall == 1)
            return 0;
        host::Sleep(20);
    }
    return 1;
}
