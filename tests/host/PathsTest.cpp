// Paths: separator mapping over GBK, resolving paths from outside, letter-case fallback, the
// data folder and the whole-file helpers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/Paths.h"

namespace {

using namespace host;

// The second byte of a GBK character may be 0x5C, the code of the backslash. Mapping byte by byte
// would break such a character, so the text has to be walked from its start, character by
// character.
TEST(PathsMapping, BackslashesMappedCharacterByCharacter)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"skins\\default\\a.zvr", "skins/default/a.zvr"},
        {"\x95\x5C\\x", "\x95\x5C/x"},  // the first 0x5C is a trail byte
        {"\xB1\xED\x5C", "\xB1\xED/"},  // 表 then a real backslash
        {"a/b\\c", "a/b/c"},
        {"\\\\", "//"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapSeparators(c.in), c.out) << c.in;
    }
}

TEST(PathsMapping, GbkNamesConvertedAtTheBoundary)
{
    // The cast lets a u8 literal, whose element type is char8_t from C++20 on, be compared with a
    // std::string. It holds the UTF-8 bytes that the file system is to see.
    EXPECT_EQ(ToNativePath("skins\\系统.ini"), reinterpret_cast<const char*>(u8"skins/系统.ini"));
    EXPECT_EQ(FromNativePath(reinterpret_cast<const char*>(u8"/tmp/系统")), "/tmp/系统");
    // 0xFF cannot start a GBK character. The name is passed on byte for byte, so a file with such
    // a name can still be reached.
    EXPECT_EQ(ToNativePath("bad\xFFname"), "bad\xFFname") << "bytes that are not GBK stay";
}

TEST(PathsResolve, RefusesPathsThatClimbOut)
{
    struct Case {
        std::string relative;
        // nullopt means the path was refused; a path that is accepted comes back normalised below
        // the root.
        std::optional<std::string> result;
    };
    // The depth counts at each step, not only at the end: "a/../../b" goes to 1, 0 and then -1,
    // and is refused, while "skins\default\..\blue" never drops below the root. Absolute paths and
    // drive letters are refused even without a "..". The explicit length 3 keeps the NUL inside
    // the string; a plain literal would end at "a".
    const Case cases[] = {
        {"a.ini", "/data/a.ini"},
        {"skins\\default\\..\\blue\\b.zvr", "/data/skins/blue/b.zvr"},
        {"./x//y", "/data/x/y"},
        {"", "/data"},
        {"..", std::nullopt},
        {"..\\GameHall.ini", std::nullopt},
        {"a/../../b", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\etc\\passwd", std::nullopt},
        {"C:\\Windows\\win.ini", std::nullopt},
        {"c:rel", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"\x95\x5C..", "/data/\x95\x5C.."},  // 0x5C is no separator here, so ".." is no component
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveInside("/data", c.relative), c.result) << c.relative;
    }
}

TEST(PathsFiles, WriteReadAppendAndList)
{
    const std::string folder = GetDataFolder();
    ASSERT_FALSE(folder.empty());
    const std::string file = JoinPath(folder, "Game20261221.log");
    EXPECT_FALSE(FileExists(file));
    // The first append creates the file and the second adds to its end. The size of 8 below shows
    // that no newline was translated.
    ASSERT_TRUE(AppendToFile(file, "one\n", 4));
    ASSERT_TRUE(AppendToFile(file, "two\n", 4));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(file, &text));
    EXPECT_EQ(text, "one\ntwo\n");
    std::uint64_t size = 0;
    ASSERT_TRUE(GetFileSize(file, &size));
    EXPECT_EQ(size, 8u);
    ASSERT_TRUE(WriteWholeFile(file, std::string("replaced")));
    ASSERT_TRUE(ReadWholeFile(file, &text));
    EXPECT_EQ(text, "replaced");
    // The file holds 8 bytes and the limit is 3, so the read fails instead of returning the first
    // part.
    EXPECT_FALSE(ReadWholeFile(file, &text, 3)) << "larger than the limit";

    // One call makes both levels, as "skins" does not exist yet either.
    ASSERT_TRUE(CreateFolders(JoinPath(folder, "skins\\默认")));
    ASSERT_TRUE(WriteWholeFile(JoinPath(folder, "skins\\默认\\背景.zvr"), std::string("z")));
    ASSERT_TRUE(WriteWholeFile(JoinPath(folder, "skins\\默认\\b.ZVR"), std::string("zz")));
    ASSERT_TRUE(WriteWholeFile(JoinPath(folder, "skins\\默认\\c.txt"), std::string("t")));
    // The indexes below rely on the order of the list: the ASCII name comes before the GBK one
    // although it was written later. The pattern ignores letter case, so "b.ZVR" is in and "c.txt"
    // is out.
    const auto entries = ListFolder(JoinPath(folder, "skins/默认"), "*.zvr");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "b.ZVR");
    EXPECT_EQ(entries[0].size, 2u);
    EXPECT_EQ(entries[1].name, "背景.zvr") << "names come back in GBK";
    // "*.*" also matches a name without a dot, here the folder itself. ListFolder does not
    // descend, so the files inside it are not counted.
    const auto all = ListFolder(JoinPath(folder, "skins"), "*.*");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].isFolder);
    // A folder that does not exist gives an empty list, which a caller cannot tell from an empty
    // folder.
    EXPECT_TRUE(ListFolder(JoinPath(folder, "missing"), "*").empty());

    // The new name lies in another folder, so this is a move as well as a rename.
    EXPECT_TRUE(RenameFile(JoinPath(folder, "skins/默认/c.txt"), JoinPath(folder, "d.txt")));
    EXPECT_TRUE(FileExists(JoinPath(folder, "d.txt")));
    EXPECT_TRUE(RemoveFile(JoinPath(folder, "d.txt")));
    EXPECT_FALSE(FileExists(JoinPath(folder, "d.txt")));
}

TEST(PathsFiles, LetterCaseFallbackFindsAndUpdatesTheExistingFile)
{
    const std::string folder = GetDataFolder();
    ASSERT_TRUE(CreateFolders(JoinPath(folder, "Skins/Default")));
    ASSERT_TRUE(WriteWholeFile(JoinPath(folder, "Skins/Default/Skin.INI"), std::string("x")));
    // Differs from the name on disk in the case of every component below the data folder and in
    // its separators, so the fallback has to work on folders as well as on the file name.
    const std::string asWritten = JoinPath(folder, "skins\\default\\skin.ini");
    EXPECT_TRUE(FileExists(asWritten));
    // The result is spelled as on disk, which is what a case-sensitive file system needs to open
    // the file.
    EXPECT_EQ(FindExisting(asWritten), JoinPath(folder, "Skins/Default/Skin.INI"));
    ASSERT_TRUE(WriteWholeFile(asWritten, std::string("y")));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(JoinPath(folder, "Skins/Default/Skin.INI"), &text));
    EXPECT_EQ(text, "y") << "the existing file was written, no second one made";
    // A write that took the name literally would leave "Skin.INI" untouched and add a second file;
    // the count would show one made in this folder.
    EXPECT_EQ(ListFolder(JoinPath(folder, "Skins/Default"), "*").size(), 1u);
    EXPECT_FALSE(FindExisting(JoinPath(folder, "skins/other.ini")).has_value());
}

TEST(PathsFolders, DataFolderIsSettableAndDefaultsToTheEnvironment)
{
    const char* env = std::getenv("LM_DATA_DIR");
    ASSERT_NE(env, nullptr) << "the test environment gives every test its folder";
    // The variable holds native UTF-8 text while the rest of the host works in GBK, hence the
    // conversion.
    EXPECT_EQ(GetDataFolder(), FromNativePath(env));
    // The folder is normalised when it is set: the backslash becomes a slash and the one at the
    // end goes.
    SetDataFolder("/somewhere\\else/");
    EXPECT_EQ(GetDataFolder(), "/somewhere/else");
    SetDataFolder("");
    // The override is gone again, so later tests of the same process get the folder of the
    // environment.
    EXPECT_EQ(GetDataFolder(), FromNativePath(env));
    EXPECT_FALSE(GetExecutableFolder().empty());
    EXPECT_TRUE(FileExists(GetExecutablePath()));
    // Folder and file name are exact parts of the path: joined again they give the same text.
    EXPECT_EQ(JoinPath(GetExecutableFolder(), FileNameOf(GetExecutablePath())), GetExecutablePath());
    EXPECT_EQ(FolderOf("a\\b\\c.ini"), "a/b");
    EXPECT_EQ(FileNameOf("a\\b\\c.ini"), "c.ini");
    EXPECT_EQ(JoinPath("a/", "/b"), "a/b");
}

TEST(PathsWildcard, MatchesCharactersIgnoringAsciiCase)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.zvr", "a.ZVR", true},    {"*.zvr", "a.zvrx", false}, {"?.pps", "x.pps", true},
        {"?.pps", "系.pps", true},  // one GBK character for one '?'
        {"??.pps", "系.pps", false}, {"a*b*c", "aXXbYYc", true}, {"a*b*c", "aXXbYY", false},
        {"*", "anything", true},     {"*.*", "noext", true},     {"Game*.log", "game20261221.LOG", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    }
    // A trail byte that is an ASCII letter is not folded: 0x81 0x41 and 0x81 0x61 differ.
    EXPECT_FALSE(EqualsIgnoreAsciiCase("\x81\x41", "\x81\x61"));
    EXPECT_TRUE(EqualsIgnoreAsciiCase("GameSet", "GAMESET"));
}

}  // namespace

namespace {

TEST(PathsFiles, BinaryBlocksRoundTrip)
{
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Since 7 is odd, i * 7 modulo 256 takes every byte value within the first 256 entries.
        // The block therefore holds NUL, CR and LF, which a text-mode or NUL-terminated copy would
        // damage.
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    const std::string file = host::JoinPath(host::GetDataFolder(), "shot.jpg");
    ASSERT_TRUE(host::WriteWholeFile(file, bytes));
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(host::ReadWholeFile(file, &back));
    EXPECT_EQ(back, bytes);
}

// Replacing a file keeps what the file's owner chose for it: its mode, and the link that names
// it; nothing of a failed write stays behind.
TEST(PathsFiles, WholeFileWriteKeepsModeFollowsLinksAndLeavesNoTemporaryFile)
{
    namespace fs = std::filesystem;
    const std::string folder = GetDataFolder();
    // The system calls below need the native path, the host functions the GBK one; both name the
    // same folder.
    const std::string native = ToNativePath(folder);
    // Gives the permission bits, or -1 when the file is missing, which equals no mode. stat
    // follows links, so for a link it would report the target.
    auto modeOf = [](const std::string& p) {
        struct stat st {};
        return stat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    ASSERT_TRUE(WriteWholeFile(JoinPath(folder, "new.ini"), std::string("a")));
    EXPECT_EQ(modeOf(native + "/new.ini"), 0644);
    // The write puts a new file in place of the old one by a rename, so the narrower mode survives
    // only if it is carried over to the new file.
    ASSERT_EQ(chmod((native + "/new.ini").c_str(), 0600), 0);
    ASSERT_TRUE(WriteWholeFile(JoinPath(folder, "new.ini"), std::string("b")));
    EXPECT_EQ(modeOf(native + "/new.ini"), 0600) << "the old file's mode stays";

    ASSERT_TRUE(CreateFolders(JoinPath(folder, "real")));
    ASSERT_TRUE(WriteWholeFile(JoinPath(folder, "real/target.ini"), std::string("old")));
    // A relative target is resolved from the folder that holds the link, so both links point into
    // "real". The second names a file that does not exist yet, and writing through it has to
    // create that file.
    ASSERT_EQ(symlink("real/target.ini", (native + "/link.ini").c_str()), 0);
    ASSERT_EQ(symlink("real/missing.ini", (native + "/dangling.ini").c_str()), 0);
    ASSERT_TRUE(WriteWholeFile(JoinPath(folder, "link.ini"), std::string("new")));
    ASSERT_TRUE(WriteWholeFile(JoinPath(folder, "dangling.ini"), std::string("made")));
    std::string text;
    // Renaming over the link's own path would turn it into a plain file and leave the target with
    // its old text; the reads below check the targets.
    EXPECT_TRUE(fs::is_symlink(native + "/link.ini")) << "the link is not replaced";
    EXPECT_TRUE(fs::is_symlink(native + "/dangling.ini"));
    ASSERT_TRUE(ReadWholeFile(JoinPath(folder, "real/target.ini"), &text));
    EXPECT_EQ(text, "new");
    ASSERT_TRUE(ReadWholeFile(JoinPath(folder, "real/missing.ini"), &text));
    EXPECT_EQ(text, "made");

    // A folder where the file should be: the rename fails after the temporary file was written.
    ASSERT_TRUE(CreateFolders(JoinPath(folder, "busy.ini")));
    EXPECT_FALSE(WriteWholeFile(JoinPath(folder, "busy.ini"), std::string("x")));
    // Both folders are searched, since a temporary file could lie beside the link or beside its
    // target.
    for (const std::string& where : {folder, JoinPath(folder, "real")}) {
        for (const FolderEntry& e : ListFolder(where, "*")) {
            EXPECT_EQ(e.name.find(".tmp"), std::string::npos) << e.name;
        }
    }
}

// On a read-only install the logs and settings go to the user's data folder, made private; a
// writable executable folder stays the data folder.
TEST(PathsFolders, ReadOnlyExecutableFolderSendsTheDataToTheUserFolder)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "lmxdg-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string's own buffer, so root is copied only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string root = pattern;
    const std::string install = root + "/install", writable = root + "/writable", xdg = root + "/xdg";
    const std::string home = root + "/home";
    for (const std::string& f : {install, writable, xdg, home}) {
        ASSERT_TRUE(CreateFolders(FromNativePath(f)));
    }
    // The child may run as nobody (root writes anywhere): these must be reachable and writable.
    chmod(root.c_str(), 0755);
    // No write bit for anyone. This stops ordinary users only, so the child gives up root before
    // it tests the folder.
    chmod(install.c_str(), 0555);
    for (const std::string& f : {writable, xdg, home}) {
        chmod(f.c_str(), 0777);
    }
    struct Case {
        const char* what;
        std::string exeFolder, xdgHome, expected;
    };
    // A relative XDG_DATA_HOME is ignored, and the folder falls back to .local/share below HOME.
    // In the last case XDG_DATA_HOME is set as well, but a writable executable folder comes first.
    const Case cases[] = {
        {"read-only, XDG_DATA_HOME set", install, xdg, xdg + "/pxjt"},
        {"read-only, XDG_DATA_HOME relative", install, "relative/data", home + "/.local/share/pxjt"},
        {"writable", writable, xdg, writable},
    };
    for (const Case& c : cases) {
        // A child process is used because the change of user cannot be undone and the environment
        // changes would reach later tests. It leaves through _exit, so that no exit handlers or
        // buffered output of the test program run twice.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group is changed first: after setuid the process no longer has the right to call
            // setgid.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
                _exit(3);
            }
            setenv("XDG_DATA_HOME", c.xdgHome.c_str(), 1);
            setenv("HOME", home.c_str(), 1);
            const std::string chosen = detail::DefaultDataFolder(FromNativePath(c.exeFolder));
            if (chosen != FromNativePath(c.expected)) {
                _exit(4);
            }
            struct stat st {};
            // Only the folder made for the user must be private with mode 0700. The writable
            // folder existed before with 0777 and is not checked.
            if (c.exeFolder == install &&
                (stat(c.expected.c_str(), &st) != 0 || (st.st_mode & 0777) != 0700)) {
                _exit(5);
            }
            const std::string line = "GameCore Start\r\n";
            _exit(AppendToFile(JoinPath(chosen, "GameRun.log"), line.data(), line.size()) ? 0 : 6);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // False when a signal ended the child; the exit code below has a meaning only for a normal
        // exit.
        EXPECT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << c.what << " (3: no user to drop to, 4: wrong folder, 5: mode, 6: no log)";
        // The parent looks for the log itself, so the case does not rest on the child's word
        // alone.
        EXPECT_TRUE(fs::exists(c.expected + "/GameRun.log")) << c.what;
    }
    chmod(install.c_str(), 0755);
    std::error_code ec;
    // The error_code overload does not throw, so a failed clean-up does not fail the test.
    fs::remove_all(root, ec);
}

// The one wildcard-or-exact look-up that the utility library and the engine forward to.
TEST(PathsFiles, FindFirstMatchTakesWildcardsInTheLastComponentOnly)
{
    const std::string folder = host::JoinPath(host::GetDataFolder(), "match");
    ASSERT_TRUE(host::CreateFolders(host::JoinPath(folder, "Skins")));
    ASSERT_TRUE(host::WriteWholeFile(host::JoinPath(folder, "Card.pps"), std::string("12345")));
    ASSERT_TRUE(host::WriteWholeFile(host::JoinPath(folder, "牌背.pps"), std::string("x")));
    struct Case {
        std::string path;
        const char* name;  // null: no match
        bool isFolder;
    };
    const Case cases[] = {
        {folder + "\\*.pps", "Card.pps", false},     // the first in ListFolder's order
        {folder + "/S*", "Skins", true},             // a folder matches too
        {folder + "\\CARD.PPS", "Card.pps", false},  // letter case ignored
        {folder + "/牌?.pps", "牌背.pps", false},    // '?' is one GBK character
        {folder + "/*.zvr", nullptr, false},
        {folder + "/none.pps", nullptr, false},
        {host::JoinPath(folder, "S*") + "/x.pps", nullptr, false},  // no wildcards in folders
        {"", nullptr, false},
    };
    for (const Case& c : cases) {
        const std::optional<host::FolderEntry> m = host::FindFirstMatch(c.path);
        // Stops the test on a mismatch, so that below a match is sure to have a non-null name to
        // compare with.
        ASSERT_EQ(m.has_value(), c.name != nullptr) << c.path;
        if (m) {
            EXPECT_EQ(m->name, c.name) << c.path;
            EXPECT_EQ(m->isFolder, c.isFolder) << c.path;
        }
    }
    EXPECT_EQ(host::FindFirstMatch(folder + "/card.pps")->size, 5u);
}

// Tools report why a file could not be read or written; errno carries it.
TEST(PathsFiles, FailuresLeaveTheReasonInErrno)
{
    const std::string folder = host::GetDataFolder();
    const std::string file = host::JoinPath(folder, "four.bin");
    ASSERT_TRUE(host::WriteWholeFile(file, std::string("four")));
    struct Case {
        const char* what;
        std::string path;
        std::size_t limit;
        int error;
    };
    // The file has four bytes, one more than the limit of 3. The other two rows use the normal
    // limit, so their errors come from the path alone.
    const Case reads[] = {
        {"missing file", host::JoinPath(folder, "none.bin"), host::kMaxWholeFile, ENOENT},
        {"a folder", folder, host::kMaxWholeFile, EISDIR},
        {"past the limit", file, 3, EFBIG},
    };
    for (const Case& c : reads) {
        std::string text;
        // Calls that succeed do not reset errno, so it is cleared first; otherwise a value left by
        // an earlier row could pass for this one.
        errno = 0;
        EXPECT_FALSE(host::ReadWholeFile(c.path, &text, c.limit)) << c.what;
        EXPECT_EQ(errno, c.error) << c.what;
    }
    errno = 0;
    // Writing does not create missing folders; the caller has to use CreateFolders first.
    EXPECT_FALSE(host::WriteWholeFile(host::JoinPath(folder, "no/such/folder.bin"), std::string("x")));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(host::WriteWholeFile(folder, std::string("x"))) << "a folder cannot be replaced by a file";
    // Only a non-zero value is asked for, since which error is reported here is left open.
    EXPECT_NE(errno, 0);
}

}  // namespace
