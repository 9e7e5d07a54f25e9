/*
 * Runs CLmResourceModule against small files and packages that the tests write into the data
 * folder. Bytes go in through a loose file, a directory, a memory block or a package, and come
 * back through the key made from title and kind, mostly by way of DataOf. The checks cover which
 * source wins for a key, when bytes are read or dropped, and how many package files stay open. The
 * last test puts the module into a GameCore, because notices are posted to the core and message
 * answers pass through it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/GameCore.h"
#include "engine/core/LmLog.h"
#include "engine/core/LmResKey.h"
#include "engine/core/LmResPackWriter.h"
#include "engine/core/LmResourceModule.h"
#include "host/Paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

std::string Folder()
{
    return host::GetDataFolder();
}

// Parent folders are created first, so a relative name such as "skin/sub/Deep.png" works in an
// empty data folder. A failed write is reported as a test failure, but the path is still returned.
std::string WriteFile(const std::string& relative, const std::string& content)
{
    const std::string path = host::JoinPath(Folder(), relative);
    host::CreateFolders(host::FolderOf(path));
    EXPECT_TRUE(host::WriteWholeFile(path, content));
    return path;
}

// Entries go into the package in the order given, which matters when two sources have the same
// key.
std::string WritePackage(const std::string& name, const std::vector<LmPackSource>& sources)
{
    const Bytes image = BuildResPackage(sources);
    const std::string path = host::JoinPath(Folder(), name);
    EXPECT_TRUE(host::WriteWholeFile(path, image.data(), image.size()));
    return path;
}

std::string DataOf(CLmResourceModule& module, const char* name)
{
    LmResource* r = module.GetResource(MakeResKey(name));
    if (!r || !r->data)
        return "<none>";
    // Index size is one past the content, so each block must be at least size + 1 bytes long, even
    // when size is 0.
    EXPECT_EQ(r->data[r->size], 0) << name << ": the bytes end in NUL";
    return std::string(reinterpret_cast<const char*>(r->data), r->size);
}

TEST(ResModule, LooseFileKeysAndKinds)
{
    CLmResourceModule module;
    struct Case {
        const char* file;
        const char* keyName;
        const char* extension;
        const char* kind;
    };
    // The key, the extension hash and the kind hash follow separate rules. Btn.PNG is keyed as
    // Btn.imge, hashes its extension in lower case as .png and has kind .imge. Notes.txt is keyed
    // with .text, yet its kind stays .txt.
    const Case cases[] = {
        {"Btn.PNG", "Btn.imge", ".png", ".imge"},
        {"Table.dat", "Table.dat", ".dat", ".dat"},
        {"Notes.txt", "Notes.text", ".txt", ".txt"},
        {"Hit.wav", "Hit.sound", ".wav", ".sound"},
    };
    for (const Case& c : cases) {
        const std::string path = WriteFile(c.file, std::string("bytes of ") + c.file);
        LmResKey key;
        module.AddFile(&key, path, nullptr);
        EXPECT_EQ(key, MakeResKey(c.keyName)) << c.file;
        LmResource* r = module.GetResource(key);
        // The checks below dereference r, so a null has to end the test here.
        ASSERT_NE(r, nullptr) << c.file;
        EXPECT_EQ(r->extensionHash, HashExtension(c.extension)) << c.file;
        EXPECT_EQ(r->kindHash, HashExtension(c.kind)) << c.file;
        EXPECT_EQ(r->flags, kLmResLoose);
        EXPECT_EQ(r->offset, 0u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(r->data), r->size), std::string("bytes of ") + c.file);
    }
    // A given name replaces the title; a missing file gives the zero key.
    LmResKey key;
    // Btn.PNG is still on disk from the loop. Only the title is replaced by the given name; the
    // suffix still comes from the path's extension, hence Other.imge.
    module.AddFile(&key, host::JoinPath(Folder(), "Btn.PNG"), "Other");
    EXPECT_EQ(key, MakeResKey("Other.imge"));
    module.AddFile(&key, host::JoinPath(Folder(), "missing.png"), nullptr);
    EXPECT_TRUE(IsZeroResKey(key));
    EXPECT_EQ(module.GetOpenFileCount(), 0u) << "loose files are not held open";
}

TEST(ResModule, LazyReadsKeepTheBlockUntilDropped)
{
    CLmResourceModule module;
    const std::string path = WriteFile("Face.png", "first");
    LmResKey key;
    module.AddFile(&key, path, nullptr);
    // Nothing read yet: the size is unknown until the first read.
    host::WriteWholeFile(path, std::string("second, longer"));
    // This is the first read, and it happens after the rewrite, so the record must show the 14
    // bytes of "second, longer" and not the 5 that were there at AddFile.
    LmResource* r = module.GetResource(key);
    ASSERT_NE(r, nullptr);
    // Kept only to compare addresses: an equal pointer later means the same block was served
    // again. It must not be used once the data is dropped.
    uint8_t* first = r->data;
    EXPECT_EQ(DataOf(module, "Face.imge"), "second, longer");
    EXPECT_EQ(module.GetResource(key)->data, first) << "no second read";
    // The file changes while the block is held, so the next check still expects the old text; the
    // module does not watch the disk.
    host::WriteWholeFile(path, std::string("third"));
    EXPECT_EQ(DataOf(module, "Face.imge"), "second, longer");
    // Dropping clears the data pointer but leaves the record registered, so r stays usable and the
    // next lookup reads the file again.
    DropResourceData(r);
    EXPECT_EQ(r->data, nullptr);
    EXPECT_EQ(DataOf(module, "Face.imge"), "third");
    // An unknown key gives null from both lookups, with no failure reported.
    EXPECT_EQ(module.GetResourceData(MakeResKey("Nothing.imge")), nullptr);
    EXPECT_EQ(module.GetResource(MakeResKey("Nothing.imge")), nullptr);
    // The file gone: the record stays but its bytes cannot be read.
    DropResourceData(r);
    // The drop has to come before this check: with the block still held, GetResource would answer
    // from memory and the missing file would go unnoticed.
    host::RemoveFile(path);
    EXPECT_EQ(module.GetResource(key), nullptr);
    // HasResource asks only for the record, so it answers 1 although GetResource has just returned
    // null.
    EXPECT_EQ(module.HasResource(key), 1);
}

TEST(ResModule, MemoryFilesAreCopiedAndKeptWhenDropped)
{
    CLmResourceModule module;
    char block[] = {'a', 'b', 'c'};  // no NUL of its own
    LmResKey key;
    // The size is passed separately because the block has no terminator; the module has to add the
    // NUL that DataOf checks.
    module.AddMemoryFile(&key, "Chip.pps", 3, block);
    EXPECT_EQ(key, MakeResKey("Chip.imge"));
    // Changing the caller's block after the call shows that the module holds its own copy: the
    // text read below is still "abc".
    block[0] = 'X';
    LmResource* r = module.GetResource(key);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size, 3u);
    EXPECT_EQ(DataOf(module, "Chip.imge"), "abc");
    // The same call clears a loose file's data, but here it must do nothing, since the bytes could
    // not be read again.
    DropResourceData(r);
    EXPECT_NE(r->data, nullptr) << "bytes from memory have no other source";
    module.AddMemoryFile(&key, "Empty.txt", 0, nullptr);
    EXPECT_EQ(DataOf(module, "Empty.text"), "");
}

TEST(ResModule, PrecedenceOfLooseFilesAndPackages)
{
    // Both packages hold a Card with the same extension, so their entries compete for the key
    // Card.imge; the second entry of each is unique.
    const std::string first =
        WritePackage("first.zvr", {
                                      MakePackSource("Card", ".png", Text("first package")),
                                      MakePackSource("OnlyFirst", ".png", Text("only first")),
                                  });
    const std::string second =
        WritePackage("second.zvr", {
                                       MakePackSource("Card", ".png", Text("second package")),
                                       MakePackSource("OnlySecond", ".wav", Text("only second")),
                                   });
    CLmResourceModule module;
    // The answer is the number of entries in the package, so the second load also gives 2 although
    // its Card loses to the first.
    EXPECT_EQ(module.LoadPackageFile(first), 2);
    EXPECT_EQ(module.LoadPackageFile(second), 2) << "every entry counts, kept or not";
    EXPECT_EQ(DataOf(module, "Card.imge"), "first package") << "between packages the first loaded wins";
    EXPECT_EQ(DataOf(module, "OnlySecond.sound"), "only second");
    LmResource* entry = module.GetResource(MakeResKey("OnlySecond.sound"));
    EXPECT_EQ(entry->flags, kLmResPackage);
    EXPECT_EQ(entry->extensionHash, HashExtension(".wav"));
    EXPECT_EQ(entry->kindHash, HashExtension(".sound"));

    // A loose file replaces the package entry; between loose files the last added wins.
    LmResKey key;
    // The two loose files sit in different folders but have the same title, and the key ignores
    // the folder, so they meet on Card.imge.
    module.AddFile(&key, WriteFile("a/Card.png", "loose a"), nullptr);
    EXPECT_EQ(DataOf(module, "Card.imge"), "loose a");
    module.AddFile(&key, WriteFile("b/Card.PNG", "loose b"), nullptr);
    EXPECT_EQ(DataOf(module, "Card.imge"), "loose b");
    // A package loaded afterwards does not replace it.
    module.LoadPackageFile(first);
    EXPECT_EQ(DataOf(module, "Card.imge"), "loose b");

    // Releasing a package entry leaves the package file open for the other entries.
    const size_t open = module.GetOpenFileCount();
    // One handle for each load: first, second, then first again. Loading the same path twice opens
    // it twice, even though the last load changed no winner.
    EXPECT_EQ(open, 3u);
    // Entries share their package's handle, so releasing one must not close it; OnlySecond and the
    // others may still need a read.
    module.Release(MakeResKey("OnlyFirst.imge"));
    EXPECT_EQ(module.HasResource(MakeResKey("OnlyFirst.imge")), 0);
    EXPECT_EQ(module.GetOpenFileCount(), open);
    module.Release(MakeResKey("OnlyFirst.imge"));  // not held: nothing
    // The folder x\y does not exist: only the title and extension count, with backslash as a
    // separator. This removes the loose Card, and the package entries it had replaced do not come
    // back.
    module.ReleaseByPath("x\\y\\Card.PNG");
    EXPECT_EQ(module.HasResource(MakeResKey("Card.imge")), 0);
    // Shutdown closes the package files but keeps the records. OnlySecond can still be served
    // because DataOf read it earlier, while its package was open.
    module.Shutdown();
    EXPECT_EQ(module.GetOpenFileCount(), 0u);
    EXPECT_EQ(DataOf(module, "OnlySecond.sound"), "only second") << "bytes already read stay";
}

TEST(ResModule, PackageEntriesReadLazilyAndSafely)
{
    const std::string path = WritePackage("lazy.zvr", {MakePackSource("Big", ".png", Text("0123456789"))});
    CLmResourceModule module;
    // Loading takes place while the file is whole, so the entry passes the checks made at load
    // time; the cut below is met only by the later read.
    ASSERT_EQ(module.LoadPackageFile(path), 1);
    // The file cut short after loading: the entry cannot be read, nothing past the end is used.
    Bytes image = BuildResPackage({MakePackSource("Big", ".png", Text("0123456789"))});
    // The entry's 10 bytes end the image, so 4 fewer leaves 6 of them, while the directory still
    // says 10.
    image.resize(image.size() - 4);
    {
        // Truncated in place (the host's writer would replace the file by a new one, and the
        // module's open handle would keep reading the old).
        std::ofstream out(host::ToNativePath(path), std::ios::binary | std::ios::trunc);
        // The stream is closed at the end of this block, which puts the shortened file on disk
        // before the module reads it.
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    EXPECT_EQ(module.GetResource(MakeResKey("Big.imge")), nullptr);
}

TEST(ResModule, MemoryPackagesAreCopiedAtOnce)
{
    // Two entries with one key inside a single package: both are counted by the load, and the
    // first one is kept.
    Bytes image = BuildResPackage(
        {MakePackSource("Chip", ".pps", Text("chip")), MakePackSource("Chip", ".pps", Text("dup"))});
    CLmResourceModule module;
    EXPECT_EQ(module.LoadPackageMemory(image.data(), image.size()), 2);
    // The buffer is wiped and emptied before the first lookup, so the bytes must have been copied
    // during LoadPackageMemory and not left for a lazy read.
    std::fill(image.begin(), image.end(), 0);
    image.clear();
    EXPECT_EQ(DataOf(module, "Chip.imge"), "chip");
    // The message carries the address of this struct. A null block of size 0 is refused with
    // answer 0 and must not be dereferenced.
    LmMemoryPackage package{nullptr, 0};
    EXPECT_EQ(module.OnMessage(kLmResLoadPackageMemory, reinterpret_cast<intptr_t>(&package), 0), 0);
}

TEST(ResModule, DirectoryReadConvertsNamesToGbk)
{
    WriteFile("skin/牌背.png", "back");
    WriteFile("skin/Btn.bmp", "btn");
    WriteFile("skin/sub/Deep.png", "deep");
    CLmResourceModule module;
    // The answer counts the files added from the folder itself: the two pictures, but not Deep.png
    // one level down.
    EXPECT_EQ(module.AddDirectory(host::JoinPath(Folder(), "skin")), 2);
    EXPECT_EQ(DataOf(module, "牌背.imge"), "back");
    EXPECT_EQ(DataOf(module, "Btn.imge"), "btn");
    EXPECT_EQ(module.HasResource(MakeResKey("Deep.imge")), 0) << "subfolders are not visited";
    // A folder that does not exist adds nothing and answers 0.
    EXPECT_EQ(module.AddDirectory(host::JoinPath(Folder(), "none")), 0);
}

TEST(ResModule, DirectoryWhoseNameEndsInATrailBackslashIsJoinedWhole)
{
    // "乗" is 0x81 0x5C in GBK: its trail byte is '\', yet the folder still needs a separator.
    WriteFile("乗/Chip.png", "chip");
    WriteFile("乗/README", "no extension");
    CLmResourceModule module;
    const std::string folder = host::JoinPath(Folder(), "乗");
    // The rest of the test has a point only if the literal reaches the program as GBK, so the two
    // bytes are checked first.
    ASSERT_EQ(folder.substr(folder.size() - 2), "\x81\x5C");
    // If the trail byte were taken for a separator, the search would run on the folder name glued
    // to "*.*" and neither file would be found.
    EXPECT_EQ(module.AddDirectory(folder), 2);
    EXPECT_EQ(DataOf(module, "Chip.imge"), "chip");
    EXPECT_EQ(DataOf(module, "README"), "no extension") << "*.* takes names without a dot too";
    // Titles walk GBK characters too: the trail byte is not a separator, a dotted folder gives no extension.
    LmResKey key;
    // Here the trail byte stands right before the dot. Searching byte by byte for the last
    // backslash would leave an empty title and give the key of ".imge".
    module.AddFile(&key, WriteFile("乗/乗.PNG", "title"), nullptr);
    EXPECT_EQ(key, MakeResKey("乗.imge"));
    // The only dot is in the folder name. Searching the whole path for the last dot would take
    // "2/NoExt" as the extension.
    module.AddFile(&key, WriteFile("v1.2/NoExt", "plain"), nullptr);
    EXPECT_EQ(key, MakeResKey("NoExt"));
    EXPECT_EQ(DataOf(module, "NoExt"), "plain");
}

TEST(ResModule, MalformedPackageIsRefusedWithLogAndNotice)
{
    Bytes image = BuildResPackage({MakePackSource("A", ".png", Text("a"))});
    uint32_t huge = 0xFFFFFFFFu;
    // The directory starts after the 176-byte header and an entry's size field is 16 bytes into
    // it, so this overwrites the size of entry 0 at byte 192.
    std::memcpy(image.data() + 176 + 16, &huge, 4);  // size 0xFFFFFFFF
    const std::string bad = host::JoinPath(Folder(), "bad.zvr");
    host::WriteWholeFile(bad, image.data(), image.size());

    GameCore core;
    // The module needs a core before it can post notices. The test goes on using the pointer after
    // handing the module over and never deletes it.
    auto* module = new CLmResourceModule;
    ASSERT_EQ(core.LoadModule(module, true, true), LUMETRA_RETURN_OK);
    EXPECT_EQ(module->LoadPackageFile(bad), 0);
    // A package is refused as a whole: no entry is registered and its file is closed again.
    EXPECT_EQ(module->GetResourceCount(), 0u);
    EXPECT_EQ(module->GetOpenFileCount(), 0u);
    // The same bad image from memory and a missing file are refused too. With the load above, that
    // makes the three notices counted below.
    EXPECT_EQ(module->LoadPackageMemory(image.data(), image.size()), 0);
    EXPECT_EQ(module->LoadPackageFile(host::JoinPath(Folder(), "missing.zvr")), 0);

    int notices = 0;
    // Notices are posted, not sent, and the core is not run in this test, so they are still
    // waiting in the list.
    for (const LmModuleMessage& m : core.GetPostedList()) {
        if (m.targetId == kLmErrorSinkId && m.messageId == kLmNoticeModuleFault) {
            ++notices;
            // p1 carries the address of the message text, which is read as a C string below.
            ASSERT_NE(m.p1, 0);
        }
    }
    EXPECT_EQ(notices, 3);
    // The oldest message belongs to the first refused load, so its text must name bad.zvr.
    const LmModuleMessage& first = core.GetPostedList().front();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.p1)), "资源包" + bad + "加载失败!");

    std::string log;
    ASSERT_TRUE(host::ReadWholeFile(GetGameLogPath(), &log));
    EXPECT_NE(log.find("资源包" + bad + "加载失败!"), std::string::npos);
    // Different first and last positions mean that the log holds at least two such lines.
    EXPECT_NE(log.find("资源包"), log.rfind("资源包"));

    // The messages: answers other than 10000 report 0 through SendModuleMessage.
    const std::string good = WritePackage("good.zvr", {MakePackSource("G", ".png", Text("g"))});
    // Called directly, the module answers with the entry count, 1. The same message sent through
    // the core below gives 0, so a caller there cannot learn the count.
    EXPECT_EQ(module->OnMessage(kLmResLoadPackageFile, reinterpret_cast<intptr_t>(good.c_str()), 0), 1);
    EXPECT_EQ(core.SendModuleMessage(kLmResourceModuleId, kLmResLoadPackageFile,
                                     reinterpret_cast<intptr_t>(good.c_str()), 0),
              0);
    // An unknown message id gives 1 through the core, so the module answers it with 10000.
    EXPECT_EQ(core.SendModuleMessage(kLmResourceModuleId, 5555, 0, 0), 1);
    const std::string loose = WriteFile("Loose.png", "l");
    // The answer is 0 even though the file is added, so success has to be checked by looking for
    // the key.
    EXPECT_EQ(module->OnMessage(kLmResAddFile, reinterpret_cast<intptr_t>(loose.c_str()), 0), 0);
    EXPECT_EQ(module->HasResource(MakeResKey("Loose.imge")), 1);
    WriteFile("dir/One.png", "1");
    const std::string dir = host::JoinPath(Folder(), "dir");
    // Unlike adding one file, adding a directory answers with the number of files added.
    EXPECT_EQ(module->OnMessage(kLmResAddDirectory, reinterpret_cast<intptr_t>(dir.c_str()), 0), 1);
    EXPECT_STREQ(module->GetName(), "ResourceModule");
    EXPECT_EQ(module->GetID(), 1001);
}

}  // namespace
