#pragma once
// The resource module (kLmResourceModuleId, "ResourceModule"): one record per resource key for loose files,
// the files of a folder, the entries of resource packages and blocks handed over in memory.
// A resource's bytes are read the first time somebody asks for them and kept, followed by one
// NUL byte, until released.
//
// Precedence: a loose file (or memory block) replaces whatever has its key; a package entry
// never replaces a registered key, so between packages the first loaded wins.
//
// Loose files are opened when their bytes are read, not held open (a folder of skins would
// use up descriptors); each package file stays open for the lazy reads of its entries until
// Shutdown.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "engine/core/LmIds.h"
#include "engine/core/LmModule.h"
#include "engine/core/LmResKey.h"

class CLmResFile;

// Messages (SendModuleMessage to kLmResourceModuleId; p1 is a GBK path, or an LmMemoryPackage for
// kLmResLoadPackageMemory).

// Resource flags.
constexpr uint32_t kLmResLoose = 0x11;    // a loose file or a memory block
constexpr uint32_t kLmResPackage = 0x21;  // a package entry

// A package image in memory and its length, the p1 of kLmResLoadPackageMemory (a bare pointer would leave
// the reader unable to check the directory against the image).
struct LmMemoryPackage {
    const uint8_t* data;
    size_t length;
};

struct LmResource {
    LmResKey key;            // name plus kind suffix
    uint32_t extensionHash;  // HashExtension of the file's own extension
    uint32_t kindHash;       // LookupExtKind of it
    CLmResFile* file;        // the package file, for package entries read lazily
    std::string path;        // the loose file, read when its bytes are asked for
    uint32_t flags;          // kLmResLoose or kLmResPackage
    uint32_t offset;         // where the bytes start in the file
    uint32_t size;           // bytes; 0 for a loose file until first read
    uint8_t* data;           // size + 1 bytes ending in NUL (std::malloc), or null
};

// Frees a resource's loaded bytes when they can be read again (a loose file or a package entry
// on disk), so that the next GetResource reads them anew; bytes that were handed over in
// memory have no other source and stay. Users call this rather than freeing data themselves.
void DropResourceData(LmResource* resource);

class CLmResourceModule : public CLmModule {
public:
    // Loose files larger than this are not read.
    static constexpr uint64_t kMaxLooseFile = 256u << 20;

    CLmResourceModule();
    ~CLmResourceModule() override;

    int Init() override;
    void Shutdown() override;
    void Run() override {}
    int32_t GetID() const override { return kLmResourceModuleId; }
    const char* GetName() const override { return "ResourceModule"; }
    int OnMessage(int32_t message, intptr_t p1, intptr_t p2) override;
    int GetQueueLimit() const override { return 8192; }

    // Registers the file at path under name (or the path's file title) with the kind suffix of
    // its lower-cased extension; *outKey is the key, or {0, 0, 0} when the file cannot be opened.
    virtual void AddFile(LmResKey* outKey, const std::string& path, const char* name);
    // Registers a copy of size bytes of data (the module keeps size + 1 bytes ending in NUL)
    // under the title and extension of name.
    virtual void AddMemoryFile(LmResKey* outKey, const std::string& name, uint32_t size, const void* data);
    // AddFile for every file of the folder (not its subfolders); the number of files added.
    virtual int AddDirectory(const std::string& path);
    // The number of entries of the package; 0, with the error-log line "资源包%s加载失败!" and
    // kLmNoticeModuleFault to the error sink, when it cannot be read or is malformed.
    virtual int LoadPackageFile(const std::string& path);
    // As LoadPackageFile over an image in memory, whose entries are copied at once; the caller
    // may free the image afterwards. Failure text "资源包%x加载失败!" with the image's address.
    virtual int LoadPackageMemory(const uint8_t* image, size_t length);
    virtual int HasResource(const LmResKey& key);
    // The loaded bytes (read now when needed) or null.
    virtual uint8_t* GetResourceData(const LmResKey& key);
    // The record with its bytes loaded, or null when the key is not held or cannot be read.
    virtual LmResource* GetResource(const LmResKey& key);
    // Release of the key of the path's file title plus the kind suffix of its extension.
    virtual void ReleaseByPath(const std::string& path);
    // Frees the record and its bytes; package files stay open for their other entries.
    virtual void Release(const LmResKey& key);

    size_t GetResourceCount() const { return resources_.size(); }
    size_t GetOpenFileCount() const { return openFiles_.size(); }

private:
    void Insert(LmResource&& resource, bool replace);
    void ReportPackageFailure(const std::string& text);

    std::map<LmResKey, LmResource, LmResKeyCompare> resources_;
    std::list<std::unique_ptr<CLmResFile>> openFiles_;
};
