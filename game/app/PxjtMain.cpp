// pxjt [--offline] [--press-start] [--time-scale N] [hall fields]: the client program. The hall
// starts it with its start fields as one argument; --offline plays without the hall and the
// server; --press-start presses the start button the first time it shows (for unattended runs);
// --time-scale N (1 to 20, before LM_TIME_SCALE) runs the game's clock N times as fast;
// --snapshot-dir DIR writes the table's deal.png, trick.png and result.png there.
// --ask-look-on makes an onlooker ask to see the watched hand once a game runs and
// --look-on-answer allow|forbid answers such asks without the box's buttons.
// --log-sounds writes a run-log line for each sound that starts (what an unattended run heard).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/LmMusicModule.h"
#include "game/GameClasses.h"
#include "game/base/GameApp.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "host/Gbk.h"

int main(int argc, char** argv)
{
    bool offline = false;
    bool pressStart = false;
    std::string snapshotDir;
    bool askLookOn = false;
    int lookOnAnswer = -1;
    std::string line;
    std::string scaleWhy;
    int timeScale = host::ParseTimeScale(std::getenv("LM_TIME_SCALE"), &scaleWhy);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--offline") == 0) {
            offline = true;
            continue;
        }
        if (std::strcmp(argv[i], "--press-start") == 0) {
            pressStart = true;
            continue;
        }
        if (std::strcmp(argv[i], "--snapshot-dir") == 0) {
            if (i + 1 < argc)
                snapshotDir = argv[++i];
            else
                std::fprintf(stderr, "pxjt: --snapshot-dir without a folder: no snapshots\n");
            continue;
        }
        if (std::strcmp(argv[i], "--log-sounds") == 0) {
            CLmMusicModule::SetPlayLog(true);
            continue;
        }
        if (std::strcmp(argv[i], "--ask-look-on") == 0) {
            askLookOn = true;
            continue;
        }
        if (std::strcmp(argv[i], "--look-on-answer") == 0) {
            const char* value = i + 1 < argc ? argv[++i] : "";
            if (std::strcmp(value, "allow") == 0 || std::strcmp(value, "forbid") == 0)
                lookOnAnswer = value[0] == 'a' ? 1 : 0;
            else
                std::fprintf(stderr, "pxjt: --look-on-answer wants allow or forbid, not \"%s\"\n", value);
            continue;
        }
        if (std::strcmp(argv[i], "--time-scale") == 0) {
            scaleWhy.clear();
            if (i + 1 < argc) {
                timeScale = host::ParseTimeScale(argv[++i], &scaleWhy);
            } else {
                timeScale = 1;
                scaleWhy = "--time-scale without a value: the clock runs at 1";
            }
            continue;
        }
        if (!line.empty())
            line += ' ';
        line += host::Utf8ToGbk(argv[i]);
    }
    if (!scaleWhy.empty())
        std::fprintf(stderr, "pxjt: %s\n", scaleWhy.c_str());
    host::SetTimeScale(timeScale);
    if (timeScale > 1)
        std::fprintf(stderr, "pxjt: the clock runs %d times as fast as real time\n", timeScale);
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
        app.SetSnapshotDir(snapshotDir);
        app.SetAskLookOn(askLookOn ? 1 : 0);
        app.SetLookOnAnswer(lookOnAnswer);
        if (app.InitInstance())
            app.Run();
        code = app.ExitInstance();
    }
    host::ShutdownDisplay();
    return code;
}
