#include "host/Profile.h"

#include <cstring>
#include <mutex>
#include <optional>

#include "host/Gbk.h"
#include "host/Paths.h"

namespace host {
namespace {

// One lock for every profile file in this process, beside the file lock shared with other
// processes: writes are read-modify-write of the whole file.
std::mutex g_profileMutex;

std::string_view Trim(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

struct Line {
    std::string text;  // without its line end
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed
};

struct ProfileFile {
    std::vector<Line> lines;
    std::string lineEnd = "\r\n";  // a new file gets Windows line ends, an existing one keeps its own
    bool finalLineEnd = true;
};

ProfileFile Parse(const std::string& content)
{
    ProfileFile file;
    const std::size_t firstNewline = content.find('\n');
    if (firstNewline != std::string::npos) {
        file.lineEnd = firstNewline > 0 && content[firstNewline - 1] == '\r' ? "\r\n" : "\n";
    }
    file.finalLineEnd = content.empty() || content.back() == '\n';
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string_view raw(content.data() + start, end - start);
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
        }
        Line line;
        line.text = std::string(raw);
        const std::string_view t = Trim(raw);
        if (!t.empty() && t.front() == '[') {
            const std::size_t close = t.find(']');
            line.kind = Line::kSection;
            line.name = std::string(
                Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
        } else if (!t.empty() && t.front() != ';') {
            const std::size_t eq = t.find('=');
            if (eq != std::string_view::npos) {
                line.kind = Line::kKey;
                line.name = std::string(Trim(t.substr(0, eq)));
                line.value = std::string(Trim(t.substr(eq + 1)));
            }
        }
        file.lines.push_back(std::move(line));
        start = end + 1;
    }
    return file;
}

ProfileFile Load(std::string_view path)
{
    std::string content;
    if (!ReadWholeFile(path, &content)) {
        return ProfileFile{};
    }
    return Parse(content);
}

// The file for a change: false when it exists but cannot be read (no permission, too large,
// an I/O error, no descriptors), since writing the change would replace what could not be read.
bool LoadForChange(std::string_view path, ProfileFile* out)
{
    std::string content;
    if (ReadWholeFile(path, &content)) {
        *out = Parse(content);
        return true;
    }
    if (FindExisting(path)) {
        return false;
    }
    *out = ProfileFile{};
    return true;
}

std::string Serialise(const ProfileFile& file)
{
    std::string out;
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        out += file.lines[i].text;
        if (i + 1 < file.lines.size() || file.finalLineEnd) {
            out += file.lineEnd;
        }
    }
    return out;
}

// Index of the first section line of that name, or npos.
std::size_t FindSection(const ProfileFile& file, std::string_view section)
{
    const std::string_view wanted = Trim(section);
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        if (file.lines[i].kind == Line::kSection && EqualsIgnoreAsciiCase(file.lines[i].name, wanted)) {
            return i;
        }
    }
    return std::string::npos;
}

// One past the last line of the section that starts at index s.
std::size_t SectionEnd(const ProfileFile& file, std::size_t s)
{
    std::size_t i = s + 1;
    while (i < file.lines.size() && file.lines[i].kind != Line::kSection) {
        ++i;
    }
    return i;
}

std::size_t FindKey(const ProfileFile& file, std::size_t s, std::string_view key)
{
    const std::string_view wanted = Trim(key);
    const std::size_t end = SectionEnd(file, s);
    for (std::size_t i = s + 1; i < end; ++i) {
        if (file.lines[i].kind == Line::kKey && EqualsIgnoreAsciiCase(file.lines[i].name, wanted)) {
            return i;
        }
    }
    return std::string::npos;
}

std::string_view Unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

// The value of the key, or nullopt when the file, the section or the key is missing.
std::optional<std::string> ReadValue(std::string_view path, std::string_view section, std::string_view key)
{
    std::lock_guard<std::mutex> lock(g_profileMutex);
    const ProfileFile file = Load(path);
    const std::size_t s = FindSection(file, section);
    if (s == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t k = FindKey(file, s, key);
    if (k == std::string::npos) {
        return std::nullopt;
    }
    return std::string(Unquote(file.lines[k].value));
}

DWORD CopyCut(std::string_view value, char* out, DWORD size)
{
    const std::size_t n = GbkCutLength(value, size - 1);
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

// Names as "a\0b\0\0". A list too long for size bytes is cut to size - 2 bytes (never inside a
// character) and ends with two 0s; the result is the number of bytes before the final 0.
DWORD CopyList(const std::vector<std::string>& names, char* out, DWORD size)
{
    std::string list;
    for (const std::string& name : names) {
        list += name;
        list.push_back('\0');
    }
    if (size < 2) {
        out[0] = '\0';
        return 0;
    }
    if (list.size() + 1 <= size) {
        std::memcpy(out, list.data(), list.size());
        out[list.size()] = '\0';
        if (list.empty()) {
            out[1] = '\0';
        }
        return static_cast<DWORD>(list.size());
    }
    const std::size_t n = GbkCutLength(list, size - 2);
    std::memcpy(out, list.data(), n);
    out[n] = '\0';
    out[n + 1] = '\0';
    return static_cast<DWORD>(n);
}

std::vector<std::string> SectionNames(std::string_view path)
{
    std::lock_guard<std::mutex> lock(g_profileMutex);
    const ProfileFile file = Load(path);
    std::vector<std::string> names;
    for (const Line& line : file.lines) {
        if (line.kind == Line::kSection) {
            names.push_back(line.name);
        }
    }
    return names;
}

std::vector<std::string> KeyNames(std::string_view path, std::string_view section)
{
    std::lock_guard<std::mutex> lock(g_profileMutex);
    const ProfileFile file = Load(path);
    std::vector<std::string> names;
    const std::size_t s = FindSection(file, section);
    if (s == std::string::npos) {
        return names;
    }
    const std::size_t end = SectionEnd(file, s);
    for (std::size_t i = s + 1; i < end; ++i) {
        if (file.lines[i].kind == Line::kKey) {
            names.push_back(file.lines[i].name);
        }
    }
    return names;
}

}  // namespace

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                              DWORD size, const char* file)
{
    if (!out || size == 0) {
        return 0;
    }
    const std::string_view path = file ? file : "";
    if (!section) {
        return CopyList(SectionNames(path), out, size);
    }
    if (!key) {
        return CopyList(KeyNames(path, section), out, size);
    }
    if (auto value = ReadValue(path, section, key)) {
        return CopyCut(*value, out, size);
    }
    std::string_view def = defaultValue ? defaultValue : "";
    while (!def.empty() && (def.back() == ' ' || def.back() == '\t')) {
        def.remove_suffix(1);
    }
    return CopyCut(def, out, size);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file)
{
    if (!section || !key) {
        return static_cast<UINT>(defaultValue);
    }
    const auto value = ReadValue(file ? file : "", section, key);
    if (!value || value->empty()) {
        return static_cast<UINT>(defaultValue);
    }
    std::string_view v = Trim(*value);
    bool negative = false;
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    UINT result = 0;
    for (char c : v) {
        if (c < '0' || c > '9') {
            break;
        }
        result = result * 10u + static_cast<UINT>(c - '0');
    }
    return negative ? 0u - result : result;
}

namespace {

// Whether a name or value would be read back as written (and add no line of its own).
bool Writable(const char* section, const char* key, const char* value)
{
    auto hasBreak = [](std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; };
    if (hasBreak(section) || std::string_view(section).find(']') != std::string_view::npos) {
        return false;
    }
    if (key) {
        const std::string_view k = Trim(key);
        if (k.empty() || hasBreak(key) || k.find('=') != std::string_view::npos || k.front() == '[' ||
            k.front() == ';') {
            return false;
        }
    }
    return !value || !hasBreak(value);
}

}  // namespace

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file)
{
    if (!section || !file || !*file || !Writable(section, key, value)) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_profileMutex);
    // Other processes (the server, the hall simulator) update the same files.
    const FileUpdateLock fileLock(file);
    ProfileFile profile;
    if (!fileLock.Locked() || !LoadForChange(file, &profile)) {
        return FALSE;
    }
    std::size_t s = FindSection(profile, section);
    const std::string_view sectionName = Trim(section);
    if (!key) {
        if (s != std::string::npos) {
            profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(s),
                                profile.lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(profile, s)));
        }
    } else if (!value) {
        if (s != std::string::npos) {
            const std::size_t k = FindKey(profile, s, key);
            if (k != std::string::npos) {
                profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(k));
            }
        }
    } else {
        const std::string_view keyName = Trim(key);
        Line line;
        line.kind = Line::kKey;
        line.name = std::string(keyName);
        line.value = std::string(Trim(value));
        line.text = line.name + "=" + std::string(value);
        if (s == std::string::npos) {
            // A new section goes at the end, after a blank line when the file has content.
            if (!profile.lines.empty() && !Trim(profile.lines.back().text).empty()) {
                profile.lines.push_back(Line{});
            }
            Line header;
            header.kind = Line::kSection;
            header.name = std::string(sectionName);
            header.text = "[" + header.name + "]";
            profile.lines.push_back(std::move(header));
            profile.lines.push_back(std::move(line));
        } else if (const std::size_t k = FindKey(profile, s, key); k != std::string::npos) {
            line.name = profile.lines[k].name;  // the file's own spelling of the key stays
            line.text = line.name + "=" + std::string(value);
            profile.lines[k] = std::move(line);
        } else {
            // After the section's last key, so that blank lines before the next section stay there.
            std::size_t at = SectionEnd(profile, s);
            while (at > s + 1 && profile.lines[at - 1].kind == Line::kOther &&
                   Trim(profile.lines[at - 1].text).empty()) {
                --at;
            }
            profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
        }
    }
    profile.finalLineEnd = true;
    return WriteWholeFile(file, Serialise(profile)) ? TRUE : FALSE;
}

std::string GetProfileText(std::string_view file, std::string_view section, std::string_view key,
                           std::string_view defaultValue)
{
    if (auto value = ReadValue(file, section, key)) {
        return *value;
    }
    return std::string(defaultValue);
}

std::vector<std::string> GetProfileSectionNames(std::string_view file)
{
    return SectionNames(file);
}

std::vector<std::string> GetProfileKeys(std::string_view file, std::string_view section)
{
    return KeyNames(file, section);
}

}  // namespace host
