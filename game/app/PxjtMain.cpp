// pxjt [--offline] [hall fields]: the client program. The hall starts it with its start fields
// as one argument; --offline plays without the hall and the server.
#include <cstring>
#include <string>
#include <vector>

#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameNotifySink.h"
#include "frame/panels/GameFrameScene.h"
#include "frame/panels/MainGame.h"
#include "host/Display.h"
#include "host/Gbk.h"

namespace {

// Until the game's own scene exists: the frame with the table area, on the skin's packages.
class CPxjtScene : public CGameFrameScene {
public:
    void LoadResources() override
    {
        std::string folder;
        if (CGameFrameApp* app = GetFrameApp()) {
            folder = app->GetSkinIniPath();
            const std::size_t slash = folder.rfind('/');
            folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
        }
        if (folder.empty())
            return;
        for (const char* package : {"frame.zvr", "common.zvr"})
            LoadPackageFile((folder + package).c_str());
    }
    void CreateChildren() override { AddMainGame(new CMainGame); }
};

// Until the game's own application exists: the frame's with four chairs.
class CPxjtApp : public CGameFrameApp {
public:
    CPxjtApp() : CGameFrameApp("pxjt", 21561, 3, 2) {}

    host::BOOL InitInstance() override { return CGameFrameApp::InitInstance() && CreateMainWindow(); }
    int GetChairCount() override { return 4; }
    CGameConnection* GetConnection() override { return &connection_; }
    CGameNotifySink* GetNotifySink() override { return &sink_; }
    CFrameSceneBase* CreateScene() override { return new CPxjtScene; }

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
