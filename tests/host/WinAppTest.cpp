/*
 * Runs a scripted application through host::AfxWinMain and checks which steps are called, in what
 * order, and the resulting exit code. Constructing the object makes it the one AfxGetApp returns
 * and destroying it withdraws it, so each case has a scope of its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/WinApp.h"

namespace {

class ScriptedApp : public host::CWinApp {
public:
    host::BOOL InitInstance() override
    {
        steps.push_back("init " + GetCommandLineText());
        return init;
    }
    int Run() override
    {
        steps.push_back("run");
        exitCode_ = 3;
        return exitCode_;
    }
    int ExitInstance() override
    {
        steps.push_back("exit");
        // The added 10 shows that this result is what AfxWinMain returns: 3 from Run gives 13, a
        // failed init without Run gives 10.
        return CWinApp::ExitInstance() + 10;
    }
    host::BOOL init = host::TRUE;
    std::vector<std::string> steps;
};

TEST(WinApp, WinMainCourse)
{
    EXPECT_EQ(host::AfxGetApp(), nullptr);
    char arg0[] = "pxjt";
    char arg1[] = "\"1|h|2\"";
    char arg2[] = "tail";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    {
        ScriptedApp app;
        EXPECT_EQ(host::AfxGetApp(), &app);
        EXPECT_EQ(host::AfxWinMain(3, argv), 13);
        // The program name is left out and the quotes are kept.
        EXPECT_EQ(app.steps, (std::vector<std::string>{"init \"1|h|2\" tail", "run", "exit"}));
    }
    EXPECT_EQ(host::AfxGetApp(), nullptr);
    {
        ScriptedApp app;
        app.init = host::FALSE;
        EXPECT_EQ(host::AfxWinMain(1, argv), 10);
        EXPECT_EQ(app.steps, (std::vector<std::string>{"init ", "exit"}));
        app.SetMainWindowHandle(77);
        EXPECT_EQ(app.GetMainWindowHandle(), 77u);
        app.SetMainWindowHandle(0);
    }
    // With no application object there is nothing to run.
    EXPECT_EQ(host::AfxWinMain(1, argv), -1);
}

}  // namespace
