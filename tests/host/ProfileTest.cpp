// Profile files with the Windows profile rules that the settings rely on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "host/Paths.h"
#include "host/Profile.h"

namespace {

using namespace host;

// SetUp only works out the path and removes nothing, so the tests that expect a missing file need
// a data folder without Game.ini. Each test writes its own starting text, and the tests then
// compare raw file bytes through Read or looked-up values through Get.
class ProfileTest : public testing::Test {
protected:
    void SetUp() override { path_ = JoinPath(GetDataFolder(), "Game.ini"); }
    // The assertion leaves only this helper when the write fails; the calling test carries on with
    // whatever the file holds.
    void Write(const std::string& text) { ASSERT_TRUE(WriteWholeFile(path_, text)); }
    std::string Read()
    {
        std::string text;
        ReadWholeFile(path_, &text);
        return text;
    }
    // The size counts the terminating zero, so at most size - 1 bytes come back. It must be at
    // least 1 here, because the check below reads buffer[n].
    std::string Get(const char* section, const char* key, const char* def = "", DWORD size = 258)
    {
        // The filler is not zero, so the check of buffer[n] passes only if the call itself wrote
        // the terminator.
        std::string buffer(size, '\x7F');
        const DWORD n = GetPrivateProfileString(section, key, def, buffer.data(), size, path_.c_str());
        EXPECT_EQ(buffer[n], '\0');
        return buffer.substr(0, n);
    }
    std::string path_;
};

TEST_F(ProfileTest, LookupIgnoresCaseAndTrimsBlanksAndQuotes)
{
    // GAMESET appears twice in different letter case, with Sound 1 and then 3, to show which one a
    // lookup takes. The quoted values cover a double pair, a single pair and a quote that is never
    // closed.
    Write(
        "; settings\r\n[GAMESET]\r\n  Sound = 1 \r\nName=\"  quoted  \"\r\nSingle='x'\r\nHalf=\"open\r\n"
        "empty=\r\n[Other]\r\nSound=2\r\n[gameset]\r\nSound=3\r\n");
    EXPECT_EQ(Get("gameset", "SOUND"), "1") << "the first section of a name is read";
    EXPECT_EQ(Get(" GameSet ", "sound"), "1");
    // Only the pair of quotes goes; the blanks inside it belong to the value, which is how a value
    // can keep blanks at its ends.
    EXPECT_EQ(Get("GAMESET", "Name"), "  quoted  ");
    EXPECT_EQ(Get("GAMESET", "Single"), "x");
    // A quote without its partner is ordinary text and stays.
    EXPECT_EQ(Get("GAMESET", "Half"), "\"open");
    EXPECT_EQ(Get("GAMESET", "empty", "def"), "") << "an empty value is a value";
    EXPECT_EQ(Get("Other", "Sound"), "2");
    EXPECT_EQ(Get("GAMESET", "missing", "fallback  "), "fallback") << "the default loses trailing blanks";
    // A null default acts as an empty one.
    EXPECT_EQ(Get("Missing", "Sound", nullptr), "");
    EXPECT_EQ(Get("GAMESET", "; settings", "d"), "d") << "comments are no keys";
}

TEST_F(ProfileTest, MissingFileGivesDefaults)
{
    EXPECT_EQ(Get("GAMESET", "Sound", "7"), "7");
    EXPECT_EQ(GetPrivateProfileInt("GAMESET", "Sound", 5, path_.c_str()), 5u);
    EXPECT_FALSE(FileExists(path_)) << "reading creates nothing";
}

TEST_F(ProfileTest, ResultCutAtBufferWithoutSplittingCharacters)
{
    Write("[S]\nk=abcdef\ng=系统通知\n");
    // Size 4 leaves three bytes for text and one for the zero, so abcdef becomes abc.
    EXPECT_EQ(Get("S", "k", "", 4), "abc");
    // With size 1 there is room for the terminator alone.
    EXPECT_EQ(Get("S", "k", "", 1), "");
    EXPECT_EQ(Get("S", "g", "", 6), "系统") << "5 bytes fit; the third character would be split";
    // The default is cut by the same rule as a stored value: size 5 keeps four bytes.
    EXPECT_EQ(Get("S", "missing", "longdefault", 5), "long");
    // The buffer is a single char, so even a lone terminator written for size 0 would overwrite
    // the x.
    char one = 'x';
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", &one, 0, path_.c_str()), 0u);
    EXPECT_EQ(one, 'x') << "size 0 writes nothing";
}

TEST_F(ProfileTest, Integers)
{
    // Parsing stops at the first character that is not a digit, so 12abc gives 12 and abc gives 0
    // rather than the default 9. The default is for an empty value or a missing key. 4294967297 is
    // 2^32 + 1 and wraps to 1 in 32 bits.
    Write("[S]\na=42\nb= -7 \nc=12abc\nd=abc\ne=\nf=+3\ng=4294967297\n");
    struct Case {
        const char* key;
        int def;
        int expected;
    };
    const Case cases[] = {{"a", 0, 42}, {"b", 0, -7}, {"c", 0, 12}, {"d", 9, 0},
                          {"e", 9, 9},  {"f", 0, 3},  {"g", 0, 1},  {"none", -1, -1}};
    for (const Case& c : cases) {
        // The cast makes the result signed again, so that -7 and the default -1 can be compared as
        // they were written.
        EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("S", c.key, c.def, path_.c_str())), c.expected)
            << c.key;
    }
}

TEST_F(ProfileTest, WriteCreatesFileAndSectionAndKeepsOtherLines)
{
    ASSERT_TRUE(WritePrivateProfileString("GAMESET", "Sound", "1", path_.c_str()));
    // A file made from nothing gets CR LF line ends; the text written below uses bare LF, and
    // lines added to it follow that.
    EXPECT_EQ(Read(), "[GAMESET]\r\nSound=1\r\n");
    Write("; keep me\n[GAMESET]\nsound=0\n\n[Test]\nIsMatch=1\nweird line\n");
    // Only the value of the matching line changes. The key keeps its stored spelling, sound,
    // although the call says SOUND.
    ASSERT_TRUE(WritePrivateProfileString("gameset", "SOUND", "5", path_.c_str()));
    // A new key goes after the last line of its section that is not blank, so Music lands above
    // the empty line that separates [Test].
    ASSERT_TRUE(WritePrivateProfileString("GAMESET", "Music", "0", path_.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Test", "New", "x y", path_.c_str()));
    // A missing section is added at the end after a blank line. The value has an equals sign of
    // its own, which the later lookup must keep: the key ends at the first one.
    ASSERT_TRUE(WritePrivateProfileString("ADVERT", "Url", "http://a/b?c=d", path_.c_str()));
    EXPECT_EQ(Read(),
              "; keep me\n[GAMESET]\nsound=5\nMusic=0\n\n[Test]\nIsMatch=1\nweird line\nNew=x y\n\n[ADVERT]\n"
              "Url=http://a/b?c=d\n");
    EXPECT_EQ(Get("Advert", "URL"), "http://a/b?c=d");
}

TEST_F(ProfileTest, DeleteKeyAndSection)
{
    Write("[A]\nx=1\ny=2\n[B]\nz=3\n");
    // A null value deletes one key, and a null key deletes the section with its header and all its
    // keys. A null section names nothing to change and is refused.
    ASSERT_TRUE(WritePrivateProfileString("A", "x", nullptr, path_.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("B", nullptr, nullptr, path_.c_str()));
    EXPECT_EQ(Read(), "[A]\ny=2\n");
    EXPECT_FALSE(WritePrivateProfileString(nullptr, "x", "1", path_.c_str()));
}

TEST_F(ProfileTest, ListsOfSectionsAndKeys)
{
    Write("[A]\nx=1\ny=2\n[B]\n");
    char buffer[64];
    DWORD n = GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, path_.c_str());
    // A list holds each name with its zero, then one more zero. The count leaves out only that
    // last one: A and B give 4, so n + 1 bytes are compared. The explicit length 5 keeps the
    // string constructor from stopping at the first zero.
    EXPECT_EQ(std::string(buffer, n + 1), std::string("A\0B\0\0", 5));
    n = GetPrivateProfileString("A", nullptr, "", buffer, sizeof buffer, path_.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), std::string("x\0y\0\0", 5));
    // The whole list x, y needs five bytes. With size 3 the text is cut to one byte so that both
    // closing zeros still fit, and a caller walking the list finds its end.
    n = GetPrivateProfileString("A", nullptr, "", buffer, 3, path_.c_str());
    EXPECT_EQ(n, 1u) << "cut to size - 2";
    EXPECT_EQ(std::string(buffer, 3), std::string("x\0\0", 3));
    EXPECT_EQ(GetProfileKeys(path_, "a"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(GetProfileSectionNames(path_), (std::vector<std::string>{"A", "B"}));
}

TEST_F(ProfileTest, FileFoundInAnotherLetterCaseAndWithBackslashes)
{
    // The file is stored under one spelling and asked for under another, with a backslash before
    // the name.
    ASSERT_TRUE(WriteWholeFile(JoinPath(GetDataFolder(), "GAME.INI"), std::string("[S]\nk=v\n")));
    const std::string windowsStyle = GetDataFolder() + "\\game.ini";
    EXPECT_EQ(GetProfileText(windowsStyle, "S", "k", ""), "v");
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "w", windowsStyle.c_str()));
    std::string text;
    // Reading back under the stored name shows that the write changed this file instead of
    // creating a second one in lower case.
    ASSERT_TRUE(ReadWholeFile(JoinPath(GetDataFolder(), "GAME.INI"), &text));
    EXPECT_EQ(text, "[S]\nk=w\n");
}

}  // namespace

namespace {

using namespace host;

TEST_F(ProfileTest, TextThatWouldAddLinesIsRefused)
{
    Write("[S]\nk=v\n");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each row would read back as something other than what was passed: a line break starts a new
    // line, a closing bracket ends the section name early, an equals sign in a key moves the
    // split, and a leading bracket or semicolon turns the key line into a header or a comment. A
    // key of blanks would be trimmed to nothing.
    const Case cases[] = {
        {"S", "k", "v\r\n[Evil]\r\nx=1"},
        {"S", "k\nx", "1"},
        {"S\n", "k", "1"},
        {"S]x", "k", "1"},
        {"S", "a=b", "1"},
        {"S", "[x", "1"},
        {"S", ";c", "1"},
        {"S", "  ", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path_.c_str())) << c.key;
    }
    EXPECT_EQ(Read(), "[S]\nk=v\n") << "the file is untouched";
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "a=b;c [d]", path_.c_str()))
        << "such text is fine in a value";
    EXPECT_EQ(Get("S", "k"), "a=b;c [d]");
}

}  // namespace

namespace {

using namespace host;

// A file that exists but cannot be read must not be replaced by a profile holding only the new
// key: the write fails and the file keeps its bytes and its mode.
TEST_F(ProfileTest, AnUnreadableFileIsLeftUntouchedAndTheWriteFails)
{
    struct Case {
        const char* what;
        bool makeLarge;  // past what the reader takes, else without read permission
    };
    const Case cases[] = {{"larger than the reader takes", true}, {"without read permission", false}};
    for (const Case& c : cases) {
        if (!c.makeLarge && geteuid() == 0) {
            continue;  // root reads any file
        }
        Write("[S]\nk=v\n");
        const std::string native = ToNativePath(path_);
        if (c.makeLarge) {
            // One byte past the limit is the smallest size that the reader refuses. Growing the
            // file with truncate gets there without writing that much data.
            ASSERT_EQ(truncate(native.c_str(), off_t(kMaxWholeFile) + 1), 0);
        }
        // Mode 0200 lets the owner write but not read, so only the reading step can fail. Mode
        // 0640 keeps the large file readable and is unusual enough for a replacement made with
        // another mode to show in st_mode.
        ASSERT_EQ(chmod(native.c_str(), c.makeLarge ? 0640 : 0200), 0);
        struct stat before {};
        ASSERT_EQ(stat(native.c_str(), &before), 0);
        EXPECT_FALSE(WritePrivateProfileString("S", "new", "1", path_.c_str())) << c.what;
        // Deleting needs the old text just as adding does, so it has to fail in the same way.
        EXPECT_FALSE(WritePrivateProfileString("S", nullptr, nullptr, path_.c_str())) << c.what;
        struct stat after {};
        ASSERT_EQ(stat(native.c_str(), &after), 0);
        // A file put in place by a rename has a new inode even if its bytes are the same, so this
        // catches a rewrite that the size would not show.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what << ": the file was not replaced";
        EXPECT_EQ(after.st_size, before.st_size) << c.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
        // Read permission comes back first, or the comparison below could not open the file.
        chmod(native.c_str(), 0644);
        if (!c.makeLarge) {
            EXPECT_EQ(Read(), "[S]\nk=v\n") << c.what;
        }
        // The next round then starts from a new file, without this round's size or mode.
        RemoveFile(path_);
    }
}

// The server, the hall simulator and the client share settings files: two processes writing
// keys of their own into one file keep all of them.
TEST_F(ProfileTest, TwoProcessesWritingOneFileKeepEveryKey)
{
    constexpr int kKeys = 40;
    // The section exists before the fork, so both children add keys to the same one. A process
    // that read the file, was overtaken by the other and then wrote its old copy back would lose
    // the other's key.
    Write("[S]\n");
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            // Failures are counted and passed on through the exit status, because a test assertion
            // failing in the child would be recorded only in the child's memory.
            int failures = 0;
            for (int k = 0; k < kKeys; ++k) {
                const std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
                failures += WritePrivateProfileString("S", key.c_str(), "1", path_.c_str()) ? 0 : 1;
            }
            // _exit keeps the child from running the rest of the test and the exit handlers it
            // inherited from the parent.
            _exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every write answered TRUE";
    }
    // The parent looks only after both children have ended. It expects 80 keys, p0k0 to p1k39.
    int missing = 0;
    for (int p = 0; p < 2; ++p) {
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
            missing += Get("S", key.c_str()) == "1" ? 0 : 1;
        }
    }
    EXPECT_EQ(missing, 0);
}

}  // namespace
