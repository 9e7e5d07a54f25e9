/*
 * Finds python3 and the peer script, starts the peer as a child process and learns its port from a
 * file the peer writes. Start checks what it needs before launching, so that an absent package
 * (missing set) is told apart from a failure of the peer itself. The port is known only once Start
 * has returned true.
 */
#include "tests/support/PeerProcess.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace lmtest {

std::string PeerProcess::ScriptPath()
{
#ifdef LM_TEST_SUPPORT_DIR
    const std::string here = LM_TEST_SUPPORT_DIR;
#else
    // Cuts the file name off, so tests/support/PeerProcess.cpp gives tests/support; a path without
    // a slash gives the current folder.
    std::string here = __FILE__;
    const size_t slash = here.rfind('/');
    here = slash == std::string::npos ? std::string(".") : here.substr(0, slash);
#endif
    return here + "/../peers/game_server_peer.py";
}

bool PeerProcess::Start(const PeerOptions& options, std::string* why, bool* missing)
{
    if (missing)
        *missing = false;
    const std::string python =
        FindTool("/usr/bin/python3").empty() ? FindTool("python3") : "/usr/bin/python3";
    if (python.empty()) {
        if (why)
            *why = "python3 is not installed";
        if (missing)
            *missing = true;
        return false;
    }
    // The import is tried only when a cipher is asked for, so plain runs do not need the package.
    if (options.cipherFlags && RunTool({python, "-c", "import cryptography"}) != 0) {
        if (why)
            *why = "python3-cryptography is not installed";
        if (missing)
            *missing = true;
        return false;
    }
    const std::string script = ScriptPath();
    if (access(script.c_str(), R_OK) != 0) {
        if (why)
            *why = "peer script not found: " + script;
        return false;
    }
    // The random part keeps peers that share the data folder from reading each other's port.
    const std::string portFile = TestDataFolder() + "peer-" + RandomHex(4) + ".port";
    std::vector<std::string> argv = {python, script, "--port-file", portFile};
    if (!options.keyHex.empty()) {
        argv.push_back("--key");
        argv.push_back(options.keyHex);
    }
    argv.push_back("--cipher");
    argv.push_back(std::to_string(options.cipherFlags));
    argv.push_back("--zlib");
    argv.push_back(std::to_string(options.compressionFlags));
    if (!process_.Start(argv, TestDataFolder() + "peer.log")) {
        if (why)
            *why = "cannot start python3";
        return false;
    }
    // Up to 500 rounds of 10 ms, about five seconds; a peer that ends early stops the wait at
    // once, with its log as the reason.
    for (int i = 0; i < 500; ++i) {
        const std::string text = ReadTextFile(portFile);
        if (!text.empty()) {
            port_ = std::atoi(text.c_str());
            return port_ > 0;
        }
        if (!process_.Running()) {
            if (why)
                *why = "peer exited: " + ReadTextFile(TestDataFolder() + "peer.log");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (why)
        *why = "peer did not come up";
    return false;
}

}  // namespace lmtest
