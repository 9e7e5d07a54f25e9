// pxjt [--offline] [--press-start] [hall fields]: the client program. The hall starts it with its
// start fields as one argument; --offline plays without the hall and the server; --press-start
// presses the start button the first time it shows (for unattended runs).
#include <cstring>
#include <string>
#include <vector>

#include "game/GameClasses.h"
#include "game/base/GameApp.h"
#include "host/Display.h"
#include "host/Gbk.h"

int main(int argc, char** argv)
{
    bool offline = false;
    bool pressStart = false;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--offline") == 0) {
            offline = true;
            continue;
        }
        if (std::strcmp(argv[i], "--press-start") == 0) {
            pressStart = true;
            continue;
        }
        if (!line.empty())
            line += ' ';
        line += host::Utf8ToGbk(argv[i]);
    }
    host::DisplayKind kind = host::DefaultDisplayKind();
    if (!host::InitDisplay(kind) && kind == host::DisplayKind::kSdl)
        host::InitDisplay(host::DisplayKind::kHeadless);
    int code = 0;
    {
        CGameApp app;
        UseGameClasses(app);
        app.SetCommandLineText(line);
        if (offline)
            app.SetOfflineMode(1);
        if (pressStart)
            app.SetPressStart(1);
        if (app.InitInstance())
            app.Run();
        code = app.ExitInstance();
    }
    host::ShutdownDisplay();
    return code;
}
