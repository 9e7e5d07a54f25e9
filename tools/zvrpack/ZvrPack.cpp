// zvrpack: builds a resource package (.zvr) from files, or lists one.
//
//   zvrpack OUT.zvr [FILE | -d FOLDER | -n NAME FILE]...
//   zvrpack -l PACKAGE.zvr [NAMES.txt]
//
// Each file becomes an entry keyed by its file title (converted to GBK, as the engine hashes
// names) followed by the kind suffix of its lower-cased extension, exactly as the resource
// module keys a loose file; -n gives the title instead. -d adds the files of a folder and its
// subfolders, in name order, of the kinds the resource module knows (pictures, sounds, texts,
// ini files ...); it names every file it skips. Entries keep the order given; a later duplicate
// key is stored too (and named), and the engine keeps the first.
//
// The package format holds only hashes. zvrpack appends a table of the entries' names after the
// last entry (the engine reads entries by their offsets and never looks there), so -l can name
// them; for other packages, NAMES.txt (one file name per line, e.g. "Btn.png") names the
// entries whose keys it matches.
//
// Index: reading files - the name table - packing - listing - main.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/LmFiles.h"
#include "engine/core/LmResKey.h"
#include "engine/core/LmResPack.h"
#include "engine/core/LmResPackWriter.h"
#include "host/Paths.h"

namespace {

// ---- reading files -----------------------------------------------------------------------------
std::string Native(const std::string& systemPath)
{
    return host::ToNativePath(systemPath);
}

bool ReadInput(const std::string& systemPath, std::vector<uint8_t>* out)
{
    errno = 0;
    if (host::ReadWholeFile(systemPath, out))
        return true;
    const int error = errno;
    std::fprintf(stderr, "zvrpack: cannot read %s: %s\n", Native(systemPath).c_str(),
                 error ? std::strerror(error) : "read error");
    return false;
}

// ---- the name table ----------------------------------------------------------------------------
// After the last entry: each entry's name ("title.ext", GBK) with a terminating 0, in directory
// order, then this footer.
struct ZvrNameFooter {
    char magic[8];       // "zvrnames"
    uint32_t count;      // names in the table, the package's entry count
    uint32_t tableSize;  // bytes of the names before the footer
};
static_assert(sizeof(ZvrNameFooter) == 16, "the footer is 16 bytes on file");
constexpr char kNameMagic[8] = {'z', 'v', 'r', 'n', 'a', 'm', 'e', 's'};

void AppendNameTable(const std::vector<std::string>& names, std::vector<uint8_t>* package)
{
    ZvrNameFooter footer{};
    std::memcpy(footer.magic, kNameMagic, sizeof footer.magic);
    footer.count = static_cast<uint32_t>(names.size());
    const size_t start = package->size();
    for (const std::string& n : names) {
        package->insert(package->end(), n.begin(), n.end());
        package->push_back(0);
    }
    footer.tableSize = static_cast<uint32_t>(package->size() - start);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&footer);
    package->insert(package->end(), bytes, bytes + sizeof footer);
}

// The names zvrpack stored, or none when the file has no intact table for count entries that
// ends after dataEnd.
std::vector<std::string> ReadNameTable(const std::vector<uint8_t>& file, uint64_t dataEnd, uint32_t count)
{
    ZvrNameFooter footer{};
    if (file.size() < sizeof footer)
        return {};
    std::memcpy(&footer, file.data() + file.size() - sizeof footer, sizeof footer);
    if (std::memcmp(footer.magic, kNameMagic, sizeof footer.magic) != 0 || footer.count != count ||
        footer.tableSize > file.size() - sizeof footer ||
        file.size() - sizeof footer - footer.tableSize < dataEnd)
        return {};
    std::vector<std::string> names;
    const char* p =
        reinterpret_cast<const char*>(file.data() + file.size() - sizeof footer - footer.tableSize);
    const char* end = p + footer.tableSize;
    while (p < end) {
        const char* zero = static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
        if (zero == nullptr)
            return {};
        names.emplace_back(p, zero);
        p = zero + 1;
    }
    return names.size() == count ? names : std::vector<std::string>();
}

// ---- packing -----------------------------------------------------------------------------------
struct Packing {
    std::vector<LmPackSource> sources;
    std::vector<std::string> names;
    std::map<std::string, std::string> firstOfKey;  // key hashes -> the name that took it
};

std::string KeyText(const LmResKey& key)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08x.%08x.%08x", key.rs, key.js, key.h31);
    return text;
}

bool AddFile(const std::string& systemPath, const std::string* title, Packing* packing)
{
    std::vector<uint8_t> bytes;
    if (!ReadInput(systemPath, &bytes))
        return false;
    const std::string name = title ? *title : GetFileTitle(systemPath);
    const std::string ext = GetFileExtLower(systemPath);
    const size_t size = bytes.size();
    packing->sources.push_back(MakePackSource(name, ext, std::move(bytes)));
    const LmPackSource& source = packing->sources.back();
    std::string keyName = name;
    ResKindSuffix(&keyName, ext.c_str());
    // The extension as the file has it (GetFileExtLower keeps its length).
    const std::string shown = name + systemPath.substr(systemPath.size() - ext.size());
    packing->names.push_back(shown);
    std::printf("  %-24s %10zu bytes  %s\n", Native(keyName).c_str(), size, Native(systemPath).c_str());
    const auto taken = packing->firstOfKey.emplace(KeyText(source.key), shown);
    if (!taken.second)
        std::printf("  (the engine keeps the earlier %s under this key)\n",
                    Native(taken.first->second).c_str());
    return true;
}

// Whether the resource module gives the extension a kind of its own (pictures, sounds ...).
bool IsKnownKind(const std::string& ext)
{
    const uint32_t hash = HashExtension(ext.c_str());
    return !ext.empty() && LookupExtKind(hash) != hash;
}

bool AddFolder(const std::string& folder, Packing* packing)
{
    for (const host::FolderEntry& entry : host::ListFolder(folder, "*")) {
        const std::string path = host::JoinPath(folder, entry.name);
        if (entry.isFolder) {
            if (!AddFolder(path, packing))
                return false;
        } else if (!IsKnownKind(GetFileExtLower(path))) {
            std::printf("  skipped %s: not a kind of resource the engine loads\n", Native(path).c_str());
        } else if (!AddFile(path, nullptr, packing)) {
            return false;
        }
    }
    return true;
}

// ---- listing -----------------------------------------------------------------------------------
int List(const std::string& systemPath, const char* namesPath)
{
    CLmResPackFile pack(systemPath);
    std::vector<uint8_t> file;
    if (!pack.IsOpen() || !host::ReadWholeFile(systemPath, &file)) {
        const int error = errno;
        if (!host::FileExists(systemPath))
            std::fprintf(stderr, "zvrpack: cannot read %s: %s\n", Native(systemPath).c_str(),
                         error ? std::strerror(error) : "no such file");
        else
            std::fprintf(stderr, "zvrpack: %s is not a readable package\n", Native(systemPath).c_str());
        return 1;
    }
    std::vector<LmPackEntry> entries;
    uint64_t dataEnd = kLmPackHeaderBytes + uint64_t(pack.GetCount()) * sizeof(LmPackEntry);
    pack.Rewind();
    LmPackEntry entry;
    for (bool more = pack.GetEntry(&entry); more; more = pack.NextEntry(0) && pack.GetEntry(&entry)) {
        entries.push_back(entry);
        if (uint64_t(entry.offset) + entry.size > dataEnd)
            dataEnd = uint64_t(entry.offset) + entry.size;
    }
    std::vector<std::string> names = ReadNameTable(file, dataEnd, static_cast<uint32_t>(entries.size()));
    if (namesPath != nullptr) {
        std::string text;
        errno = 0;
        if (!host::ReadWholeFile(host::FromNativePath(namesPath), &text)) {
            std::fprintf(stderr, "zvrpack: cannot read %s: %s\n", namesPath,
                         errno ? std::strerror(errno) : "read error");
            return 1;
        }
        std::map<std::string, std::string> byKey;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            if (line.empty())
                continue;
            const std::string system = host::FromNativePath(line);
            const LmPackSource s = MakePackSource(GetFileTitle(system), GetFileExtLower(system), {});
            byKey.emplace(KeyText(s.key), line);
        }
        names.assign(entries.size(), std::string());
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto found =
                byKey.find(KeyText(LmResKey{entries[i].rsHash, entries[i].jsHash, entries[i].hash31}));
            if (found != byKey.end())
                names[i] = host::FromNativePath(found->second);
        }
    }
    std::printf("%zu entries\n", entries.size());
    std::printf("%-5s %-10s %-10s %-10s %-10s %-10s %-10s %s\n", "index", "rs", "js", "h31", "offset", "size",
                "ext", "name");
    for (size_t i = 0; i < entries.size(); ++i) {
        const LmPackEntry& e = entries[i];
        const std::string name = i < names.size() && !names[i].empty() ? Native(names[i]) : "?";
        std::printf("%-5zu 0x%08x 0x%08x 0x%08x %-10u %-10u 0x%08x %s\n", i, e.rsHash, e.jsHash, e.hash31,
                    e.offset, e.size, e.extensionHash, name.c_str());
    }
    return 0;
}

int Usage(std::FILE* to, int code)
{
    std::fprintf(to,
                 "usage: zvrpack OUT.zvr [FILE | -d FOLDER | -n NAME FILE]...\n"
                 "       zvrpack -l PACKAGE.zvr [NAMES.txt]\n"
                 "  -d FOLDER   the folder's resource files, subfolders included\n"
                 "  -n NAME F   file F under the title NAME\n"
                 "  -l          lists a package's entries, with their names when zvrpack wrote it or\n"
                 "              NAMES.txt (one file name per line) names them\n");
    return code;
}

int Bad(const char* message, const char* what)
{
    std::fprintf(stderr, "zvrpack: %s%s%s (see zvrpack --help)\n", message, what ? " " : "",
                 what ? what : "");
    return 2;
}

}  // namespace

// ---- main --------------------------------------------------------------------------------------
int main(int argc, char** argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Usage(stdout, 0);
    if (argc >= 2 && std::strcmp(argv[1], "-l") == 0) {
        if (argc < 3 || argc > 4)
            return Bad("-l takes a package and, optionally, a name list", nullptr);
        return List(host::FromNativePath(argv[2]), argc == 4 ? argv[3] : nullptr);
    }
    if (argc < 2)
        return Usage(stderr, 2);
    if (argv[1][0] == '-')
        return Bad("the first argument is the package to write, not the option", argv[1]);
    const std::string out = host::FromNativePath(argv[1]);
    Packing packing;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-d") {
            if (++i >= argc)
                return Bad("-d needs a folder", nullptr);
            const std::string folder = host::FromNativePath(argv[i]);
            if (!host::FolderExists(folder)) {
                std::fprintf(stderr, "zvrpack: no folder %s\n", argv[i]);
                return 1;
            }
            if (!AddFolder(folder, &packing))
                return 1;
        } else if (arg == "-n") {
            if (i + 2 >= argc)
                return Bad("-n needs a name and a file", nullptr);
            const std::string title = host::FromNativePath(argv[i + 1]);
            if (!AddFile(host::FromNativePath(argv[i + 2]), &title, &packing))
                return 1;
            i += 2;
        } else if (!arg.empty() && arg[0] == '-') {
            return Bad("unknown option", ("'" + arg + "'").c_str());
        } else if (!AddFile(host::FromNativePath(arg), nullptr, &packing)) {
            return 1;
        }
    }
    std::vector<uint8_t> package = BuildResPackage(packing.sources);
    if (package.empty()) {
        std::fprintf(stderr, "zvrpack: the package would pass the format's 4 GB limit\n");
        return 1;
    }
    AppendNameTable(packing.names, &package);
    errno = 0;
    if (!host::WriteWholeFile(out, package.data(), package.size())) {
        std::fprintf(stderr, "zvrpack: cannot write %s: %s\n", argv[1],
                     errno ? std::strerror(errno) : "write error");
        return 1;
    }
    std::printf("%s: %zu entries, %zu bytes\n", argv[1], packing.sources.size(), package.size());
    return 0;
}
