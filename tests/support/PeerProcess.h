#pragma once
// The Python game-server peer (tests/peers/game_server_peer.py), started by Debian's python3 on
// 127.0.0.1 and a free port, stopped when the object goes.

#include <string>

#include "tests/support/ChildProcess.h"

namespace lmtest {

// Request ids the peer answers (see the peer's own description).
constexpr int kPeerEcho = 9001;
constexpr int kPeerPush = 9002;
constexpr int kPeerGreeting = 9003;
constexpr int kPeerDelay = 9004;
constexpr int kPeerSilent = 9005;
constexpr int kPeerFault = 9006;
constexpr int kPeerBigReply = 9007;
constexpr int kPeerClose = 9009;
constexpr int kPeerNotifyEcho = 9011;
constexpr int kPeerNotify = 9012;  // int32 id, then the body of the notification sent back
constexpr int kPeerOk = 10;

struct PeerOptions {
    std::string keyHex;        // AES key of what the peer sends (16 bytes in hex)
    int cipherFlags = 0;       // 0 or 0x100
    int compressionFlags = 0;  // 0 or 0x400
};

class PeerProcess {
public:
    // False (with a reason) when python3 or the script is missing or the peer did not come up.
    // *missing is set when a Debian package is absent (python3, or python3-cryptography for a
    // cipher): the only case in which a test skips.
    bool Start(const PeerOptions& options = {}, std::string* why = nullptr, bool* missing = nullptr);
    void Stop() { process_.Stop(); }
    int Port() const { return port_; }

    static std::string ScriptPath();

private:
    ChildProcess process_;
    int port_ = 0;
};

}  // namespace lmtest
