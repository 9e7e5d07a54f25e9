// pxjt [--offline] [hall fields]: the client program. The hall starts it with its start fields
// as one argument; --offline plays without the hall and the server.
#include <cstring>
#include <string>
#include <vector>

#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameNotifySink.h"
#include "host/Display.h"
#include "host/Gbk.h"

namespace {

// Until the game's own application exists: the frame's with four chairs.
class CPxjtApp : public CGameFrameApp {
public:
    CPxjtApp() : CGameFrameApp("pxjt", 21561, 3, 2) {}

    host::BOOL InitInstance() override { return CGameFrameApp::InitInstance() && CreateMainWindow(); }
    int GetChairCount() override { return 4; }
    CGameConnection* GetConnection() override { return &connection_; }
    CGameNotifySink* GetNotifySink() override { return &sink_; }

private:
    CGameConnection connection_;
    CGameNotifySink sink_;
};

}  // namespace

int main(int argc, char** argv)
{
    bool offline = false;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--offline") == 0) {
            offline = true;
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
        CPxjtApp app;
        app.SetCommandLineText(line);
        if (offline)
            app.SetOfflineMode(1);
        if (app.InitInstance())
            app.Run();
        code = app.ExitInstance();
    }
    host::ShutdownDisplay();
    return code;
}
