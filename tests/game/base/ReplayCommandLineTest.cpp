// Replay files named on the command line, and the desktop's association of the replay type.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "frame/core/FrameUtil.h"
#include "game/base/GameApp.h"
#include "host/Paths.h"
#include "host/Profile.h"
#include "host/SystemDir.h"
#include "tests/game/base/GameBaseTestSupport.h"

namespace {

// Checks two sides of replay handling in the game application: taking a replay path from the
// command line, and writing the desktop files that tie the replay type to a player. The
// command-line part feeds one text at a time to a fresh application, parses it, then reads back
// the stored path and the mode flags. The desktop part runs in a fixture that points the
// launcher's settings and XDG_DATA_HOME into the test's folder, so registration writes there and
// the results can be read back as plain files.
TEST(ReplayCommandLine, StoresAnExistingFileAndSwitchesReplayOnForItsEnding)
{
    const std::string dir = host::GetDataFolder();
    ASSERT_TRUE(host::WriteWholeFile(dir + "/game one.qzrep", std::string("r")));
    ASSERT_TRUE(host::WriteWholeFile(dir + "/b.QZREP", std::string("r")));
    ASSERT_TRUE(host::WriteWholeFile(dir + "/a.qzrep", std::string("r")));
    // A folder carrying the replay ending shows that an existing path is not enough: the row for
    // it expects nothing stored, so the parser must tell files from folders.
    ASSERT_TRUE(host::CreateFolders(dir + "/x.qzrep"));
    // Storing the path and switching replay on are separate outcomes. The row for b.QZREP keeps
    // its path but expects mode 0, because the ending is compared with its case. The pattern row
    // stores nothing although a.qzrep would match it, so wildcards are not expanded.
    const struct Row {
        const char* what;
        std::string line;
        std::string stored;
        int replay;
    } rows[] = {
        {"quoted path", "\"" + dir + "/game one.qzrep\"", dir + "/game one.qzrep", 1},
        {"blanks around", "   " + dir + "/a.qzrep  ", dir + "/a.qzrep", 1},
        {"capital ending", dir + "/b.QZREP", dir + "/b.QZREP", 0},
        {"missing file", dir + "/missing.qzrep", "", 0},
        {"a folder", dir + "/x.qzrep", "", 0},
        {"a pattern", dir + "/*.qzrep", "", 0},
        {"the hall's line", "30|127.0.0.1|1|0|1|1001|3|2|0|0|game", "", 0},
        {"nothing", "", "", 0},
    };
    for (const Row& row : rows) {
        // A new application for each row keeps a path or mode set by an earlier row from hiding a
        // failure in a later one.
        CGameApp app;
        app.SetCommandLineText(row.line);
        // The program's own path is put in quotes and followed by one blank, even when the text is
        // empty, and the text itself keeps its outer blanks; trimming happens in the parse.
        EXPECT_EQ(app.GetFullCommandLine(), "\"" + CCardGameApp::GetModuleFileName() + "\" " + row.line);
        app.ParseReplayCommandLine();
        EXPECT_EQ(app.GetReplayFilePath(), row.stored) << row.what;
        EXPECT_EQ(app.IsReplayMode(), row.replay) << row.what;
        EXPECT_EQ(app.IsOfflineMode(), row.replay) << row.what;
    }
}

// A platform folder with the launcher's settings pointing into it, and the desktop's data
// folder, both inside the test's folder.
class ReplayCommandLineXdg : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is copied into a string because the pointer from getenv may stop being
        // valid after setenv. The separate flag tells an unset variable from one set to an empty
        // text, so TearDown can restore either state.
        const char* old = std::getenv("XDG_DATA_HOME");
        hadXdg_ = old != nullptr;
        if (old)
            oldXdg_ = old;
        xdg_ = host::GetDataFolder() + "/xdg";
        ::setenv("XDG_DATA_HOME", xdg_.c_str(), 1);
        // The blank and the dollar sign in the folder name are there to exercise the quoting of
        // the Exec line. The closing slash matters too, since file names are appended to this
        // string directly.
        root_ = host::GetDataFolder() + "/plat $x/";
        ASSERT_TRUE(host::CreateFolders(root_));
        ASSERT_TRUE(host::CreateFolders(host::GetSystemDirectory()));
        const std::string ini = host::JoinPath(host::GetSystemDirectory(), "wvtn.ini");
        ASSERT_TRUE(host::WritePrivateProfileString("SYSTEM", "ExePath", (root_ + "Launcher.exe").c_str(),
                                                    ini.c_str()));
        // Confirms that the root is taken from ExePath by dropping the file name and keeping the
        // slash; the tests below look for the player in this folder.
        ASSERT_EQ(GetPlatformRootDir(), root_);
    }
    void TearDown() override
    {
        if (hadXdg_)
            ::setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    std::string Desktop() const { return xdg_ + "/applications/QzReplay.desktop"; }
    std::string Mime() const { return xdg_ + "/mime/packages/QzReplay.xml"; }

    std::string xdg_;
    std::string root_;
    bool hadXdg_ = false;
    std::string oldXdg_;
};

TEST_F(ReplayCommandLineXdg, NothingIsWrittenWithoutThePlayer)
{
    CGameApp app;
    app.RegisterReplayFileType();
    EXPECT_FALSE(host::FileExists(Desktop()));
    EXPECT_FALSE(host::FileExists(Mime()));
    // The refusal is logged once, so a missing player leaves a trace although no file appears.
    EXPECT_EQ(gametest::CountLogLines("file association of .qzrep not written: no replay player"), 1);
}

TEST_F(ReplayCommandLineXdg, WritesTheGlobAndTheEntryOnceWithTheQuotedPlayer)
{
    ASSERT_TRUE(host::WriteWholeFile(root_ + "Replayer.exe", std::string("#!/bin/sh\n")));
    CGameApp app;
    app.RegisterReplayFileType();
    std::string entry;
    std::string mime;
    ASSERT_TRUE(host::ReadWholeFile(Desktop(), &entry));
    ASSERT_TRUE(host::ReadWholeFile(Mime(), &mime));
    const std::string native = host::ToNativePath(root_);
    // A dollar sign inside a quoted Exec argument needs a backslash, and the desktop format's
    // string escaping doubles that backslash. The folder "plat $x" therefore appears as "plat
    // \\$x" in the file, while the blank needs nothing beyond the quotes.
    EXPECT_NE(entry.find("Exec=\"" + native.substr(0, native.find('$')) + "\\\\$x/Replayer.exe\" %f\n"),
              std::string::npos)
        << entry;
    // Icon is a plain value and not a command, so the same path stands here without quotes or a
    // backslash before the dollar sign.
    EXPECT_NE(entry.find("Icon=" + native + "share/Image/common/replayico.ico\n"), std::string::npos)
        << entry;
    EXPECT_NE(entry.find("MimeType=application/x-qzreplay;\n"), std::string::npos);
    EXPECT_NE(entry.find(u8"Name=岚川游存盘文件\n"), std::string::npos) << "the name in UTF-8";
    EXPECT_NE(mime.find("<glob pattern=\"*.qzrep\"/>"), std::string::npos) << mime;
    EXPECT_NE(mime.find("type=\"application/x-qzreplay\""), std::string::npos);

    // Unchanged files are not written again.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    // Setting the times back by a day makes a rewrite visible: a file written again at once could
    // otherwise carry a time too close to tell apart.
    std::filesystem::last_write_time(host::ToNativePath(Desktop()), old);
    std::filesystem::last_write_time(host::ToNativePath(Mime()), old);
    // A second application object has no memory of the first registration, so leaving the files
    // alone must come from comparing what is on disk.
    CGameApp again;
    again.RegisterReplayFileType();
    EXPECT_EQ(std::filesystem::last_write_time(host::ToNativePath(Desktop())), old);
    EXPECT_EQ(std::filesystem::last_write_time(host::ToNativePath(Mime())), old);
    // A changed entry is written back.
    ASSERT_TRUE(host::WriteWholeFile(Desktop(), std::string("[Desktop Entry]\n")));
    // The same object registers a second time and still repairs the entry, so a finished
    // registration must not block later ones.
    again.RegisterReplayFileType();
    std::string rewritten;
    host::ReadWholeFile(Desktop(), &rewritten);
    EXPECT_EQ(rewritten, entry);
}

}  // namespace
