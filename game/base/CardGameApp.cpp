/*
 * Surrounds the frame's start-up with what a card game adds: it registers the replay file type
 * with the desktop and can pick a replay file out of the command line. InitInstance registers
 * first and then starts the frame, whatever became of the registration. RegisterFileType checks
 * the player, the data folder and the texts before it composes a MIME description and a desktop
 * entry, and WriteIfChanged leaves equal files untouched. A network failure closes the table's
 * session and marks the program for a restart.
 */
#include "game/base/CardGameApp.h"

#include <cstdlib>
#include <string_view>

#include "frame/core/FrameUtil.h"
#include "frame/core/MainGameBase.h"
#include "host/Gbk.h"
#include "host/Paths.h"
#include "util/KvxLog.h"

namespace {

constexpr size_t kMaxModulePath = 260;
constexpr const char* kReplayEnding = "qzrep";
constexpr const char* kReplayPlayer = "Replayer.exe";
constexpr const char* kReplayIcon = "share/Image/common/replayico.ico";
constexpr const char* kMimeType = "application/x-qzreplay";
// sndPlaySound's flags (SND_MEMORY, SND_NODEFAULT).
constexpr int kSndMemory = 0x0004;
constexpr int kSndNoDefault = 0x0002;

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Text for an XML element: the five characters that markup reserves, escaped.
std::string XmlText(const std::string& utf8)
{
    // Going byte by byte is enough: in UTF-8 these five bytes do not occur inside a longer
    // character.
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A program path as a quoted argument of a desktop entry's Exec key: inside the quotes '"', '`',
// '$' and '\' take a backslash, '%' is doubled, and the key's string escape doubles every
// backslash again.
std::string ExecArgument(const std::string& utf8)
{
    std::string out = "\"";
    for (char c : utf8) {
        // A dollar sign ends up behind two backslashes, a backslash becomes four, and a percent
        // sign two. The character itself is added by the last line of the loop.
        if (c == '"' || c == '`' || c == '$')
            out += "\\\\";
        else if (c == '\\')
            out += "\\\\\\";
        else if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

// A line break in a desktop entry would end the value and start another key.
bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Writes the file when its text differs from what is there; false when that failed.
bool WriteIfChanged(const std::string& path, const std::string& text)
{
    std::string now;
    // A file that cannot be read counts as different and is written.
    if (host::ReadWholeFile(path, &now) && now == text)
        return true;
    if (!host::CreateFolders(host::FolderOf(path)) || !host::WriteWholeFile(path, text)) {
        KvxLog("file association: %s cannot be written", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string GetReplayPlayerPath()
{
    const std::string root = GetPlatformRootDir();
    return root.empty() ? std::string() : root + kReplayPlayer;
}

std::string GetXdgDataHome()
{
    // The XDG rules ignore a relative path, so a value not starting with a slash falls through to
    // HOME, which is held to the same test.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return host::FromNativePath(data);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return host::JoinPath(host::FromNativePath(home), ".local/share");
    return std::string();
}

CCardGameApp::CCardGameApp(const char* gameCode, int defaultPort, int versionMajor, int versionMinor)
    : CGameFrameApp(gameCode, defaultPort, versionMajor, versionMinor)
{
}

CCardGameApp::~CCardGameApp() = default;

host::BOOL CCardGameApp::InitInstance()
{
    RegisterReplayFileType();
    return CGameFrameApp::InitInstance();
}

int CCardGameApp::ExitInstance()
{
    return CGameFrameApp::ExitInstance();
}

void CCardGameApp::PlayGameSound(int soundId, int flags)
{
    PlaySoundResource(soundId, flags | kSndMemory | kSndNoDefault);
}

std::string CCardGameApp::GetModuleFileName()
{
    const std::string path = host::GetExecutablePath();
    // The cut falls between characters. ParseReplayCommandLine compares against this same
    // shortened path, so a long one still matches itself.
    return path.substr(0, host::GbkCutLength(path, kMaxModulePath));
}

std::string CCardGameApp::GetFullCommandLine() const
{
    return "\"" + GetModuleFileName() + "\" " + GetCommandLineText();
}

void CCardGameApp::ParseReplayCommandLine()
{
    const std::string module = GetModuleFileName();
    std::string line = GetFullCommandLine();
    // Quotes become blanks in path and arguments alike. From "/g/pxjt" /r/a.qzrep, trimming leaves
    // /g/pxjt, two blanks and /r/a.qzrep; removing the leading path and trimming again gives
    // /r/a.qzrep.
    for (char& c : line)
        if (c == '"')
            c = ' ';
    line = Trim(line);
    // The program path must lead the line: a path found further on is part of an argument.
    if (module.empty() || line.compare(0, module.size(), module) != 0)
        return;
    // The whole rest counts as one path, blanks inside it included, so further arguments beside
    // the file name make it miss.
    const std::string candidate = Trim(line.substr(module.size()));
    // An exact regular file: a folder, a missing file or a wildcard pattern names none.
    if (candidate.empty() || !host::FileExists(candidate))
        return;
    const size_t ending = std::char_traits<char>::length(kReplayEnding);
    // The ending is compared with case and without a dot. Another existing file is still
    // remembered below, but leaves replay mode alone.
    if (line.size() >= ending && line.compare(line.size() - ending, ending, kReplayEnding) == 0)
        SetReplayMode(1);
    ReplayFilePath = candidate;
}

void CCardGameApp::OnNetworkFailure()
{
    if (IsOfflineMode())
        return;
    // Without a table the restart flag and the notice still follow.
    if (CMainGameBase* table = GetMainGame()) {
        table->EndSession();
        table->RestoreFromSnapshot();
    }
    SetRestartOnExit(1);
    ShowTableNotice("您的网络出现了异常，请重新登录大厅。", 10, 0, "");
}

void CCardGameApp::RegisterReplayFileType()
{
    const std::string root = GetPlatformRootDir();
    const std::string icon = root.empty() ? std::string() : root + kReplayIcon;
    RegisterFileType(".qzrep", "QzReplay", "岚川游存盘文件", icon.c_str());
}

bool CCardGameApp::RegisterFileType(const char* extension, const char* className, const char* description,
                                    const char* iconPath)
{
    const std::string player = GetReplayPlayerPath();
    if (player.empty() || !host::FileExists(player)) {
        KvxLog("file association of %s not written: no replay player at %s", extension,
               player.empty() ? "(no platform folder)" : player.c_str());
        return false;
    }
    const std::string dataHome = GetXdgDataHome();
    if (dataHome.empty()) {
        KvxLog("file association of %s not written: no XDG data folder", extension);
        return false;
    }
    // Checked before either file is written, so a refusal changes neither.
    if (HasLineBreak(player) || HasLineBreak(iconPath) || HasLineBreak(description)) {
        KvxLog("file association of %s not written: a line break in its paths", extension);
        return false;
    }
    const std::string pattern = std::string("*") + extension;
    // The desktop files are UTF-8. This name goes into the entry as it is, and into the XML
    // through XmlText.
    const std::string name = host::GbkToUtf8(description);
    const std::string mime =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" +
        std::string(kMimeType) +
        "\">\n"
        "    <comment>" +
        XmlText(name) +
        "</comment>\n"
        "    <glob pattern=\"" +
        XmlText(host::GbkToUtf8(pattern)) +
        "\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    // The %f stands outside the quoted player path; the desktop replaces it with the file being
    // opened.
    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=" +
        name +
        "\n"
        "Icon=" +
        host::ToNativePath(iconPath) +
        "\n"
        "Exec=" +
        ExecArgument(host::ToNativePath(player)) +
        " %f\n"
        "MimeType=" +
        std::string(kMimeType) +
        ";\n"
        "NoDisplay=true\n";
    const std::string file = host::GbkToUtf8(className);
    bool ok = WriteIfChanged(host::JoinPath(dataHome, "mime/packages/" + file + ".xml"), mime);
    // The write comes before && ok, so the entry is attempted even when the MIME file failed.
    ok = WriteIfChanged(host::JoinPath(dataHome, "applications/" + file + ".desktop"), entry) && ok;
    return ok;
}
