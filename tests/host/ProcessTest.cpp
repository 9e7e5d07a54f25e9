// Starting programs with an argument vector: no shell ever reads the arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Paths.h"
#include "host/Process.h"

namespace {

using namespace host;

// python3 writes its arguments, one per line, to the file of the first one.
const char* kEchoArgs =
    "import sys\nopen(sys.argv[1], 'w', encoding='utf-8').write('\\n'.join(sys.argv[2:]))\n";

TEST(Process, ArgumentsArriveExactlyWithoutAShell)
{
    const std::string out = JoinPath(GetDataFolder(), "args.txt");
    const std::string marker = JoinPath(GetDataFolder(), "injected");
    // Each entry but the first and last holds shell syntax. A shell would split the words, run the
    // commands or open a pipe; two of the entries would create the marker file.
    const std::vector<std::string> tricky = {
        "two words", "; touch " + ToNativePath(marker), "$(touch " + ToNativePath(marker) + ")", "`id`", "|",
        "系统通知",
    };
    // With -c, Python sets sys.argv[0] to "-c", so out is argv[1] and the tricky arguments start
    // at argv[2].
    std::vector<std::string> args = {"-c", kEchoArgs, out};
    args.insert(args.end(), tricky.begin(), tricky.end());
    ProcessOptions options;
    // The child must not be detached, because its exit code is collected with WaitProcess.
    options.detached = false;
    const int pid = StartProcess("python3", args, options);
    if (pid < 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    int code = -1;
    ASSERT_EQ(WaitProcess(pid, 30000, &code), WAIT_OBJECT_0);
    EXPECT_EQ(code, 0);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(out, &text));
    std::string expected;
    for (std::size_t i = 0; i < tricky.size(); ++i) {
        // The newline goes before each entry but the first, as join does in the script, so the
        // texts agree without a final newline.
        expected += (i ? "\n" : "") + ToNativeText(tricky[i]);
    }
    EXPECT_EQ(text, expected) << "GBK arguments reach the program as UTF-8";
    EXPECT_FALSE(FileExists(marker)) << "no shell ran the arguments";
}

TEST(Process, ExitCodesAndFailures)
{
    ProcessOptions options;
    options.detached = false;
    const int pid = StartProcess("python3", {"-c", "import sys; sys.exit(3)"}, options);
    if (pid < 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    int code = -1;
    ASSERT_EQ(WaitProcess(pid, 30000, &code), WAIT_OBJECT_0);
    EXPECT_EQ(code, 3);
    // A program that cannot be started gives -1 from StartProcess itself, not a child that ends
    // with an error code.
    EXPECT_EQ(StartProcess("/nonexistent/program", {}), -1);
    EXPECT_EQ(StartProcess("", {}), -1);
    EXPECT_EQ(WaitProcess(-1, 0, &code), WAIT_FAILED);

    const int sleeper = StartProcess("python3", {"-c", "import time; time.sleep(0.3)"}, options);
    ASSERT_GT(sleeper, 0);
    // The child sleeps 300 ms, so a wait of 20 ms runs out first. A timeout leaves the child
    // running and still waitable, and the second call gets its exit code.
    EXPECT_EQ(WaitProcess(sleeper, 20, &code), WAIT_TIMEOUT);
    EXPECT_EQ(WaitProcess(sleeper, 30000, &code), WAIT_OBJECT_0);
    EXPECT_EQ(code, 0);
}

TEST(Process, WorkingFolderAndDetachedStart)
{
    ProcessOptions options;
    options.detached = false;
    options.workingFolder = GetDataFolder();
    // The script opens a relative name, so the file lands in the data folder only if the child was
    // started there.
    const int pid = StartProcess("python3", {"-c", "open('here.txt', 'w').write('ok')"}, options);
    if (pid < 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    int code = -1;
    ASSERT_EQ(WaitProcess(pid, 30000, &code), WAIT_OBJECT_0);
    EXPECT_TRUE(FileExists(JoinPath(GetDataFolder(), "here.txt")));
    // Default options start the child detached; no WaitProcess follows for this pid.
    EXPECT_GT(StartProcess("python3", {"-c", "pass"}), 0) << "a detached child is reaped by the host";
    EXPECT_FALSE(OpenWithDefaultApplication("--help")) << "an option is no target";
    EXPECT_FALSE(OpenWithDefaultApplication(""));
}

}  // namespace
