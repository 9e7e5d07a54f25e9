// The file-open chooser: the filter in zenity's form, a chooser installed by the caller, and the
// default chooser run as a program (a stand-in zenity first on PATH) with its answer read from
// its standard output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "host/FileChooser.h"
#include "host/Gbk.h"
#include "host/Paths.h"
#include "host/Process.h"

namespace {

using namespace host;

TEST(FileChooser, FilterBecomesZenitysNameAndPattern)
{
    struct Case {
        std::string filter;
        std::string zenity;
    };
    const Case cases[] = {
        {"Rep file(*.qzrep)|*.qzrep||", "Rep file(*.qzrep) | *.qzrep"},
        {"Pictures|*.png|All|*.*||", "Pictures | *.png"},
        // A GBK character whose trail byte is '|' stays in the name.
        {"\x81|x|*.x||", GbkToUtf8("\x81|x") + " | *.x"},
        {"no pattern", ""},
        {"Empty||", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZenityFileFilter(c.filter), c.zenity) << c.filter;
}

TEST(FileChooser, AnInstalledChooserTakesOverAndNullRestoresTheDefault)
{
    SetFileChooser(
        [](const std::string& filter, const std::string& folder) { return folder + "|" + filter; });
    EXPECT_EQ(ChooseFileToOpen("f", "/d"), "/d|f");
    SetFileChooser(nullptr);
}

TEST(FileChooser, TheDefaultRunsZenityAndReadsTheChosenPath)
{
    if (!FileExists("/bin/sh"))
        GTEST_SKIP() << "no /bin/sh for the stand-in zenity";
    const std::string bin = JoinPath(GetDataFolder(), "bin");
    ASSERT_EQ(mkdir(ToNativePath(bin).c_str(), 0755), 0);
    const std::string args = JoinPath(GetDataFolder(), "zenity-args.txt");
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + ToNativePath(args) +
                               "'\nprintf '/tmp/r\\303\\251play.qzrep\\n'\n";
    const std::string zenity = JoinPath(bin, "zenity");
    ASSERT_TRUE(WriteWholeFile(zenity, script));
    chmod(ToNativePath(zenity).c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (ToNativePath(bin) + ":" + saved).c_str(), 1);
    const std::string chosen = ChooseFileToOpen("Rep file(*.qzrep)|*.qzrep||", "/srv/replays");
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(chosen, Utf8ToGbk("/tmp/r\xC3\xA9play.qzrep")) << "the answer as GBK, without its newline";
    std::string seen;
    ASSERT_TRUE(ReadWholeFile(args, &seen));
    EXPECT_EQ(seen,
              "--file-selection\n--filename=/srv/replays/\n--file-filter=Rep file(*.qzrep) | *.qzrep\n");
}

}  // namespace
