// zvrpack: builds a resource package (.zvr) from files, or lists one.
//
//   zvrpack OUT.zvr [FILE | -d FOLDER | -n NAME FILE]...
//   zvrpack -l PACKAGE.zvr
//
// Each file becomes an entry keyed by its file title (converted to GBK, as the engine hashes
// names) followed by the kind suffix of its lower-cased extension, exactly as the resource
// module keys a loose file; -n gives the title instead. -d adds every file of a folder (not
// its subfolders), in name order. Entries keep the order given; a later duplicate key is
// stored too, and the engine keeps the first.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/LmFiles.h"
#include "engine/core/LmResKey.h"
#include "engine/core/LmResPack.h"
#include "engine/core/LmResPackWriter.h"
#include "host/Paths.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: zvrpack OUT.zvr [FILE | -d FOLDER | -n NAME FILE]...\n"
                 "       zvrpack -l PACKAGE.zvr\n");
    return 2;
}

bool AddFile(const std::string& systemPath, const std::string* title, std::vector<LmPackSource>* sources)
{
    std::vector<uint8_t> bytes;
    if (!host::ReadWholeFile(systemPath, &bytes)) {
        std::fprintf(stderr, "zvrpack: cannot read %s\n", host::ToNativePath(systemPath).c_str());
        return false;
    }
    const std::string name = title ? *title : GetFileTitle(systemPath);
    sources->push_back(MakePackSource(name, GetFileExtLower(systemPath), std::move(bytes)));
    return true;
}

int List(const std::string& systemPath)
{
    CLmResPackFile pack(systemPath);
    if (!pack.IsOpen()) {
        std::fprintf(stderr, "zvrpack: %s is not a readable package\n", host::ToNativePath(systemPath).c_str());
        return 1;
    }
    std::printf("%u entries\n", pack.GetCount());
    std::printf("%-5s %-10s %-10s %-10s %-10s %-10s %s\n", "index", "rs", "js", "h31", "offset", "size", "ext");
    pack.Rewind();
    LmPackEntry entry;
    for (bool more = pack.GetEntry(&entry); more; more = pack.NextEntry(0) && pack.GetEntry(&entry))
        std::printf("%-5d 0x%08x 0x%08x 0x%08x %-10u %-10u 0x%08x\n", pack.GetCurrentIndex(), entry.rsHash,
                    entry.jsHash, entry.hash31, entry.offset, entry.size, entry.extensionHash);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "-l") == 0)
        return List(host::FromNativePath(argv[2]));
    if (argc < 2 || argv[1][0] == '-')
        return Usage();
    const std::string out = host::FromNativePath(argv[1]);
    std::vector<LmPackSource> sources;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-d") {
            if (++i >= argc)
                return Usage();
            const std::string folder = host::FromNativePath(argv[i]);
            if (!host::FolderExists(folder)) {
                std::fprintf(stderr, "zvrpack: no folder %s\n", argv[i]);
                return 1;
            }
            for (const host::FolderEntry& entry : host::ListFolder(folder, "*.*"))
                if (!entry.isFolder && !AddFile(host::JoinPath(folder, entry.name), nullptr, &sources))
                    return 1;
        } else if (arg == "-n") {
            if (i + 2 >= argc)
                return Usage();
            const std::string title = host::FromNativePath(argv[i + 1]);
            if (!AddFile(host::FromNativePath(argv[i + 2]), &title, &sources))
                return 1;
            i += 2;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else if (!AddFile(host::FromNativePath(arg), nullptr, &sources)) {
            return 1;
        }
    }
    const std::vector<uint8_t> package = BuildResPackage(sources);
    if (package.empty()) {
        std::fprintf(stderr, "zvrpack: the package would pass the format's 4 GB limit\n");
        return 1;
    }
    if (!host::WriteWholeFile(out, package.data(), package.size())) {
        std::fprintf(stderr, "zvrpack: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu entries, %zu bytes\n", argv[1], sources.size(), package.size());
    return 0;
}
