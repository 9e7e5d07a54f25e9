// tableserver --config FILE [--port-file FILE]: the local game server. The settings file and
// the key table it names lie in one folder, which is also where the log is written.
// LM_TIME_SCALE (1 to 20) runs the tables' clocks that many times as fast.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/Clock.h"
#include "host/Paths.h"
#include "server/GameServer.h"
#include "server/ServerConfig.h"
#include "util/KvxLog.h"

namespace {

// Signal handlers get no context argument, so the server is reached through this pointer, null
// except around Run.
CGameServer* g_server = nullptr;

void OnSignal(int)
{
    if (g_server)
        g_server->Stop();
}

int Usage()
{
    std::fprintf(stderr, "usage: tableserver --config FILE [--port-file FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string config;
    std::string portFile;
    // An option given last without its value falls through to Usage, as does an unknown word.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc)
            config = argv[++i];
        else if (std::strcmp(argv[i], "--port-file") == 0 && i + 1 < argc)
            portFile = argv[++i];
        else
            return Usage();
    }
    if (config.empty())
        return Usage();
    const std::string iniPath = host::FromNativePath(config);
    // Set before KvxLogInit, since the log is written in this folder; a bare file name has no
    // folder part and gives ".".
    host::SetDataFolder(host::FolderOf(iniPath).empty() ? "." : host::FolderOf(iniPath));
    KvxLogInit("TableServer", 0);
    std::string scaleWhy;
    const int timeScale = host::SetTimeScaleFromEnvironment(&scaleWhy);
    if (!scaleWhy.empty())
        KvxLog("%s", scaleWhy.c_str());
    if (timeScale > 1)
        KvxLog("the clock runs %d times as fast as real time", timeScale);

    ServerConfig settings;
    std::string error;
    if (!LoadServerConfig(iniPath, &settings, &error)) {
        KvxLog("cannot start: %s", error.c_str());
        std::fprintf(stderr, "tableserver: %s\n", error.c_str());
        return 1;
    }
    CGameServer server(std::move(settings));
    const int port = server.Listen();
    if (port == 0) {
        std::fprintf(stderr, "tableserver: cannot listen\n");
        return 1;
    }
    // Written only after Listen succeeds, so the number in it is a port already listening.
    if (!portFile.empty()) {
        const std::string text = std::to_string(port) + "\n";
        if (!host::WriteWholeFile(host::FromNativePath(portFile), text)) {
            std::fprintf(stderr, "tableserver: cannot write the port file\n");
            return 1;
        }
    }
    std::printf("listening on 127.0.0.1:%d\n", port);
    // Run blocks, so without the flush a piped stdout could hold the line back.
    std::fflush(stdout);
    // Set before the handlers are installed, so the first signal they catch finds the server.
    g_server = &server;
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    server.Run();
    // The handlers stay installed; with null here a late signal does nothing instead of reaching a
    // destroyed server.
    g_server = nullptr;
    KvxLog("stopped");
    return 0;
}
