/*
 * Keeps one record per resource key and loads its bytes on demand. Loose files and package files
 * are registered without reading their contents, while memory files and memory packages are copied
 * at once. GetResource then fills a record from its open package or its path and caches the block.
 * A loose resource replaces whatever holds its key, but a package entry gives way to an existing
 * record, so loose files win in either order of loading.
 */
#include "engine/core/LmResourceModule.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/LmFiles.h"
#include "engine/core/LmLog.h"
#include "engine/core/LmResFile.h"
#include "engine/core/LmResPack.h"
#include "host/Paths.h"

namespace {

// Key of a title with the kind suffix of a lower-cased extension.
LmResKey KeyOf(const std::string& title, const std::string& lowerExtension)
{
    std::string name = title;
    ResKindSuffix(&name, lowerExtension.c_str());
    return MakeResKey(name);
}

// The zero-initialised record has no data, file or path; the caller fills in the source that
// GetResource will use.
LmResource NewRecord(const LmResKey& key, const std::string& lowerExtension, uint32_t flags)
{
    LmResource r{};
    r.key = key;
    r.extensionHash = HashExtension(lowerExtension.c_str());
    r.kindHash = LookupExtKind(r.extensionHash);
    r.flags = flags;
    return r;
}

LmResource RecordOfEntry(const LmPackEntry& entry)
{
    LmResource r{};
    r.key = {entry.rsHash, entry.jsHash, entry.hash31};
    r.extensionHash = entry.extensionHash;
    r.kindHash = LookupExtKind(entry.extensionHash);
    r.flags = kLmResPackage;
    r.offset = entry.offset;
    r.size = entry.size;
    return r;
}

// A block of size + 1 bytes whose last byte is NUL; null when memory runs out.
uint8_t* AllocData(uint32_t size)
{
    // The extra NUL lets text be used as a C string. It also gives an empty resource a non-null
    // block, so null data can mean "not loaded".
    uint8_t* data = static_cast<uint8_t*>(std::malloc(size_t(size) + 1));
    if (data)
        data[size] = 0;
    return data;
}

// Memory resources have neither a file nor a path, so their block is the sole copy. Package
// records join them once Shutdown has cleared their handles.
bool CanReadAgain(const LmResource& r)
{
    return r.file != nullptr || !r.path.empty();
}

}  // namespace

void DropResourceData(LmResource* resource)
{
    // Dropping just the data keeps the record registered, and the next GetResource reads it again.
    if (!resource || !CanReadAgain(*resource))
        return;
    std::free(resource->data);
    resource->data = nullptr;
}

CLmResourceModule::CLmResourceModule()
{
    InitExtKindTable();
}

CLmResourceModule::~CLmResourceModule()
{
    // The blocks come from malloc and are held as raw pointers, so erasing a record does not free
    // them.
    for (auto& entry : resources_)
        std::free(entry.second.data);
    resources_.clear();
}

int CLmResourceModule::Init()
{
    return 1;
}

// Handles are cleared before the files are destroyed, so no record points at a closed file. A
// package entry that was not loaded by then can no longer be read, while loose files still can
// through their paths.
void CLmResourceModule::Shutdown()
{
    // Package records lose their handle with the files; bytes already read stay readable.
    for (auto& entry : resources_)
        entry.second.file = nullptr;
    openFiles_.clear();
}

// p1 carries a pointer whose type depends on the message: a path for the first three cases, an
// LmMemoryPackage for the fourth.
int CLmResourceModule::OnMessage(int32_t message, intptr_t p1, intptr_t)
{
    const char* text = reinterpret_cast<const char*>(p1);
    switch (message) {
    case kLmResAddFile: {
        if (text) {
            LmResKey key;
            AddFile(&key, text, nullptr);
        }
        return 0;
    }
    case kLmResAddDirectory:
        return text ? AddDirectory(text) : 0;
    case kLmResLoadPackageFile:
        return text ? LoadPackageFile(text) : 0;
    case kLmResLoadPackageMemory: {
        const LmMemoryPackage* package = reinterpret_cast<const LmMemoryPackage*>(p1);
        return package ? LoadPackageMemory(package->data, package->length) : 0;
    }
    default:
        return LUMETRA_RETURN_OK;
    }
}

// Takes over the record and its data block. When an existing key is kept, the incoming block is
// freed here, so callers must not free it after the call.
void CLmResourceModule::Insert(LmResource&& resource, bool replace)
{
    auto found = resources_.find(resource.key);
    if (found != resources_.end()) {
        if (!replace) {
            std::free(resource.data);
            return;
        }
        // emplace does not overwrite an existing key, so the old record has to go first.
        Release(resource.key);
    }
    const LmResKey key = resource.key;
    resources_.emplace(key, std::move(resource));
}

void CLmResourceModule::AddFile(LmResKey* outKey, const std::string& path, const char* name)
{
    *outKey = {0, 0, 0};
    {
        // Opened once so that a missing or unreadable file gives the zero key; read later.
        CLmResFile probe;
        if (!probe.Open(path))
            return;
    }
    const std::string extension = GetFileExtLower(path);
    // A given name replaces the title alone; the extension still comes from the path. "a.png"
    // added as "logo" is keyed as "logo.imge".
    const std::string title = name ? std::string(name) : GetFileTitle(path);
    LmResource record = NewRecord(KeyOf(title, extension), extension, kLmResLoose);
    record.path = path;
    *outKey = record.key;
    Insert(std::move(record), true);
}

void CLmResourceModule::AddMemoryFile(LmResKey* outKey, const std::string& name, uint32_t size,
                                      const void* data)
{
    *outKey = {0, 0, 0};
    // Null data is accepted for an empty resource.
    if (!data && size > 0)
        return;
    const std::string extension = GetFileExtLower(name);
    LmResource record = NewRecord(KeyOf(GetFileTitle(name), extension), extension, kLmResLoose);
    record.size = size;
    record.data = AllocData(size);
    if (!record.data)
        return;
    if (size)
        std::memcpy(record.data, data, size);
    *outKey = record.key;
    Insert(std::move(record), true);
}

// Registers the files directly in the folder; subfolders are skipped, not entered. If a.png and
// a.jpg are both present they share a key, and the one listed later stays.
int CLmResourceModule::AddDirectory(const std::string& path)
{
    int added = 0;
    for (const host::FolderEntry& entry : host::ListFolder(path, "*.*")) {
        if (entry.isFolder || entry.name == "." || entry.name == "..")
            continue;
        LmResKey key;
        // Joined by the host, which walks GBK characters: a folder name may end in a trail
        // byte 0x5C that is no separator.
        AddFile(&key, host::JoinPath(path, entry.name), nullptr);
        ++added;
    }
    return added;
}

void CLmResourceModule::ReportPackageFailure(const std::string& text)
{
    // The text goes through "%s" because a path may contain percent signs.
    WriteGameLog("%s", text.c_str());
    PostErrorNotice(kLmNoticeModuleFault, text.c_str());
}

int CLmResourceModule::LoadPackageFile(const std::string& path)
{
    CLmResPackFile reader(path);
    // The reader closes its file after loading the directory, so a second handle is opened for the
    // later entry reads.
    auto file = std::make_unique<CLmResFile>();
    if (!reader.IsOpen() || !file->Open(reader.GetPath())) {
        ReportPackageFailure("资源包" + path + "加载失败!");
        return 0;
    }
    // The raw pointer stays valid when the unique_ptr moves into openFiles_, since the file object
    // itself does not move.
    CLmResFile* handle = file.get();
    openFiles_.push_back(std::move(file));
    int count = 0;
    reader.Rewind();
    LmPackEntry entry;
    // GetEntry comes first because NextEntry would step over entry 0. An empty package ends the
    // loop at once and returns 0 without a failure notice.
    for (bool more = reader.GetEntry(&entry); more; more = reader.NextEntry(0) && reader.GetEntry(&entry)) {
        LmResource record = RecordOfEntry(entry);
        record.file = handle;
        Insert(std::move(record), false);
        ++count;
    }
    return count;
}

// Copies each new entry's bytes, so the image need not outlive this call.
int CLmResourceModule::LoadPackageMemory(const uint8_t* image, size_t length)
{
    CLmResPackMemory reader(image, length);
    if (!reader.IsOpen()) {
        char text[64];
        std::snprintf(text, sizeof(text), "资源包%" PRIxPTR "加载失败!", reinterpret_cast<uintptr_t>(image));
        ReportPackageFailure(text);
        return 0;
    }
    int count = 0;
    reader.Rewind();
    LmPackEntry entry;
    for (bool more = reader.GetEntry(&entry); more; more = reader.NextEntry(0) && reader.GetEntry(&entry)) {
        LmResource record = RecordOfEntry(entry);
        ++count;
        // Known keys are skipped before any allocation but are already counted: five entries with
        // two known ones add three records and return 5.
        if (resources_.count(record.key))
            continue;
        record.data = AllocData(record.size);
        if (!record.data || !reader.ReadEntry(reader.GetCurrentIndex(), record.data, record.size + 1)) {
            std::free(record.data);
            continue;
        }
        Insert(std::move(record), false);
    }
    return count;
}

int CLmResourceModule::HasResource(const LmResKey& key)
{
    return resources_.count(key) ? 1 : 0;
}

// Tries the cached block, then the package handle, then the loose path. Releasing or replacing the
// key invalidates the returned pointer; dropping its data leaves the record but frees the block.
LmResource* CLmResourceModule::GetResource(const LmResKey& key)
{
    auto found = resources_.find(key);
    if (found == resources_.end())
        return nullptr;
    LmResource& r = found->second;
    // A cached block is returned without looking at the disk, so a changed loose file is noticed
    // once its data has been dropped.
    if (r.data)
        return &r;
    if (r.file) {
        uint8_t* data = AllocData(r.size);
        if (!data)
            return nullptr;
        if (!r.file->ReadAt(r.offset, data, r.size)) {
            std::free(data);
            return nullptr;
        }
        // Stored after a complete read, so a failure leaves the record unloaded and a later call
        // can try again.
        r.data = data;
        return &r;
    }
    if (r.path.empty())
        return nullptr;
    CLmResFile file;
    // The file's length now: a skin file changed on disk is read whole, never cut.
    if (!file.Open(r.path) || file.Length() > kMaxLooseFile)
        return nullptr;
    const uint32_t size = static_cast<uint32_t>(file.Length());
    uint8_t* data = AllocData(size);
    if (!data)
        return nullptr;
    if (!file.ReadAt(0, data, size)) {
        std::free(data);
        return nullptr;
    }
    // A loose record's size is set here, on loading; AddFile leaves it 0.
    r.size = size;
    r.data = data;
    return &r;
}

uint8_t* CLmResourceModule::GetResourceData(const LmResKey& key)
{
    LmResource* r = GetResource(key);
    return r ? r->data : nullptr;
}

void CLmResourceModule::ReleaseByPath(const std::string& path)
{
    // Rebuilds the key as AddFile does when no name is given. A resource added under a different
    // name must be released by its key.
    Release(KeyOf(GetFileTitle(path), GetFileExtLower(path)));
}

void CLmResourceModule::Release(const LmResKey& key)
{
    auto found = resources_.find(key);
    if (found == resources_.end())
        return;
    // key is not used after the lookup, so a reference to the stored record's own key may be
    // passed.
    std::free(found->second.data);
    resources_.erase(found);
}
