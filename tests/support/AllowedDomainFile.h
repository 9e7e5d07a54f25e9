#pragma once
// Writes an allowed-domain file the way the web pages read it: each name in a 64-byte record,
// enciphered with Python's AES (ECB, the 16-byte key given), independent of our codec. A name of
// exactly 64 bytes fills its record with no terminator.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace lmtest {

inline bool WriteAllowedDomainFile(const std::string& path, const std::uint8_t* key16,
                                   const std::vector<std::string>& names)
{
    std::string hex;
    char two[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(two, sizeof(two), "%02x", key16[i]);
        hex += two;
    }
    const std::string script = TestDataFolder() + "domain-" + RandomHex(4) + ".py";
    WriteTextFile(script,
                  "import sys\n"
                  "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
                  "enc = Cipher(algorithms.AES(bytes.fromhex(sys.argv[1])), modes.ECB()).encryptor()\n"
                  "data = b''.join(n.encode().ljust(64, b'\\0')[:64] for n in sys.argv[3:])\n"
                  "open(sys.argv[2], 'wb').write(enc.update(data) + enc.finalize())\n");
    std::vector<std::string> argv = {"/usr/bin/python3", script, hex, path};
    argv.insert(argv.end(), names.begin(), names.end());
    const int status = RunTool(argv);
    ::unlink(script.c_str());
    return status == 0;
}

}  // namespace lmtest
