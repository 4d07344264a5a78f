// The resource registry: ids from name hashes, loading by category, memory blocks and ids.
#include "engine/render/ResourceManager.h"

#include "engine/base/EngineUtil.h"
#include "platform/win/win.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Keeps assets in a map under 32-bit ids taken from the hashes of their names, loads them on
// request and tracks separately allocated memory blocks. Registration ends in InsertRes, which
// picks a free id; the getters find a record and pass it to LoadRes, which branches on the
// category keys below. Images and raw files are held in the record's data, while script text goes
// to the interpreter and palettes to their own map. A load that reports failure to a getter or to
// InsertRes ends the process through FatalResError.
const std::uint32_t kImageKey = RSHash(".imge");
const std::uint32_t kScriptKey = RSHash(".script");
const std::uint32_t kQuadKey = RSHash(".quad");

}  // namespace

// The category decides the type behind the void pointer: an image is an ImageRecord whose own
// buffers must go before the object, anything else a char array from ReadResFile. The record
// itself stays registered.
void FreeResData(ResourceRecord* record) {
    if (!record) return;
    if (record->data) {
        if (record->categoryKey == kImageKey) {
            auto* image = static_cast<ImageRecord*>(record->data);
            FreeImageRecord(image);
            delete image;
        } else {
            delete[] static_cast<char*>(record->data);
        }
    }
    record->data = nullptr;
    // The getters call LoadRes only while this flag is off, so without clearing it a released
    // record would be handed out with null data.
    record->flags &= ~RES_LOADED;
}

ResourceManager::ResourceManager() : m_pfnRelease(FreeResData) {
    m_ids.reserve(10);
    GbkCopy(m_szResPath, sizeof(m_szResPath), GetProgramDir());
    struct Pair {
        const char* category;
        const char* extensions;
    } table[] = {
        {".imge", ".pps .png .jpg .gif .bmp .mng .ico .tga .tif .pcx .wbmp .wmf"},
        {".sound", ".mp3 .wav .ogg .mid"},
        {".text", ".txt .doc"},
        {".ini", ".ini .zri"},
        {".vedio", ".avi .rm .rmvb .mpeg"},
        {".script", ".zrs .lua"},
        {".flash", ".swf .flv"},
        {".http", ".htm .asp .html .aspx .jsp .php .cgi"},
    };
    // Splits each list at its spaces. For ".ini .zri" the first pass takes 0 to 4, the next starts
    // at 5, finds no space and ends at 9; start then becomes 10 and the loop stops.
    for (const Pair& pair : table) {
        std::string list = pair.extensions;
        for (std::size_t start = 0; start < list.size();) {
            std::size_t end = list.find(' ', start);
            if (end == std::string::npos) end = list.size();
            AddExtension(list.substr(start, end - start).c_str(), pair.category);
            start = end + 1;
        }
    }
}

ResourceManager::~ResourceManager() {
    // The records' data is freed too, so that nothing loaded outlives the manager.
    for (auto& entry : m_resources)
        m_pfnRelease(&entry.second);
    for (auto& entry : m_packages)
        std::fclose(entry.second);
    FreeAllMemRes();
}

ResourceManager* ResourceManager::GetInstance() {
    static ResourceManager instance;
    return &instance;
}

void ResourceManager::AddExtension(const char* extension, const char* category) {
    // emplace keeps an existing entry, so the first category given for an extension wins.
    m_extensions.emplace(RSHash(extension), RSHash(category));
}

void ResourceManager::AddRef() {
    ++m_nRefCount;
}

// Empties the manager but leaves the object and its extension table usable. Data is released and
// package files are closed before the maps that hold their pointers are cleared. Clearing them is
// also what keeps the destructor, which walks the same maps later, from closing a file twice.
void ResourceManager::ReleaseAll() {
    ClearResIds();
    for (auto& entry : m_resources)
        m_pfnRelease(&entry.second);
    for (auto& entry : m_packages)
        std::fclose(entry.second);
    if (m_dwBassFlags & 1) FreeBass();
    m_packages.clear();
    m_resources.clear();
    m_palettes.clear();
    m_cursors.clear();
    FreeAllMemRes();
}

// With a count of 2 this only lowers it to 1; a count of 1 or 0 empties the manager. The singleton
// itself is static and is not deleted here.
void ResourceManager::Release() {
    if (m_nRefCount > 1) {
        --m_nRefCount;
        return;
    }
    m_nRefCount = 0;
    ReleaseAll();
}

void ResourceManager::FreeBass() {
    if (m_pfnBassShutdown) m_pfnBassShutdown();
    m_hBass = nullptr;
    m_samples.clear();
    // Only the loaded bit is dropped; the other bits of the state word stay as they were.
    m_dwBassFlags &= ~1u;
}

// Builds the registered name from the name (or the file's stem) plus the category, so "hero" with
// ".imge" becomes "hero.imge", the form FindImage and GetImageByName look up. A nonzero preload
// makes InsertRes load the file at once. Returns 0 without a path or category.
std::uint32_t ResourceManager::AddRes(const char* path, const char* name, const char* category,
                                      std::uint32_t preload, std::uint32_t relative) {
    if (!path || !category) return 0;
    char ext[MAX_PATH], stem[MAX_PATH];
    GetFileExt(path, ext);
    std::string resName = name ? name : GetFileStem(path, stem);
    std::string fullPath = path;
    // Only the value 1 puts the resource directory in front, and the whole joined path is then
    // lower-cased; with any other value the path is used as given.
    if (relative == 1) {
        fullPath = std::string(m_szResPath) + path;
        StrLowerAscii(fullPath.data());
    }
    resName += category;
    return AddResByName(resName.c_str(), fullPath.c_str(), preload ? RES_LOADED : 0,
                        RSHash(category), RSHash(ext), 0, 0);
}

std::uint32_t ResourceManager::AddResByName(const char* name, const char* path, std::uint32_t flags,
                                            std::uint32_t categoryKey, std::uint32_t extKey,
                                            std::uint32_t offset, std::uint32_t size) {
    return InsertRes(RSHash(name), JSHash(name), BKDRHash(name), path, flags, categoryKey, extKey,
                     offset, size);
}

// Stores a record under the first of its three hashes that is not yet an id, with the other two as
// keys in rotated order. If rsHash is taken by another name, the id is jsHash and the keys are
// bkdrHash, rsHash. Returns the id chosen, which callers must keep, as it need not be rsHash.
std::uint32_t ResourceManager::InsertRes(std::uint32_t rsHash, std::uint32_t jsHash,
                                         std::uint32_t bkdrHash, const char* path,
                                         std::uint32_t flags, std::uint32_t categoryKey,
                                         std::uint32_t extKey, std::uint32_t offset,
                                         std::uint32_t size) {
    // A record with the same id and the same two keys counts as the same name: it is released and
    // erased, so the new registration replaces it.
    if (MatchRes(rsHash, jsHash, bkdrHash)) RemoveRes(rsHash);
    const std::uint32_t rotations[3][3] = {
        {rsHash, jsHash, bkdrHash}, {jsHash, bkdrHash, rsHash}, {bkdrHash, rsHash, jsHash}};
    const std::uint32_t* chosen = nullptr;
    for (const auto& rotation : rotations) {
        if (!HasRes(rotation[0])) {
            chosen = rotation;
            break;
        }
    }
    // All three ids are in use. FatalResError does not return, so chosen is not null below.
    if (!chosen) {
        char line[600];
        std::snprintf(line, sizeof(line), "资源名哈希冲突:%s,%u,%u,%u", path, rsHash, jsHash,
                      bkdrHash);
        WriteGameLog("%s", line);
        FatalResError(line);
    }
    ResourceRecord record{chosen[0], chosen[1],        chosen[2], extKey, categoryKey,
                          flags,     path ? path : "", offset,    size,   nullptr};
    // Preloading happens before the record enters the map, so a failed load never leaves a
    // half-made entry there.
    if ((flags & RES_LOADED) && !LoadRes(&record)) FatalResError(record.path.c_str());
    m_resources.emplace(record.id, std::move(record));
    return chosen[0];
}

// Tries the same rotations as InsertRes, so a record is found under whichever hash became its id.
// Both keys must match too, because an equal id alone may belong to another name. The order of the
// rotations here and in InsertRes must stay the same.
ResourceRecord* ResourceManager::FindByName(const char* name) {
    if (!name) return nullptr;
    std::uint32_t rs = RSHash(name), js = JSHash(name), bkdr = BKDRHash(name);
    const std::uint32_t rotations[3][3] = {{rs, js, bkdr}, {js, bkdr, rs}, {bkdr, rs, js}};
    for (const auto& rotation : rotations) {
        auto found = m_resources.find(rotation[0]);
        if (found != m_resources.end() && found->second.key1 == rotation[1] &&
            found->second.key2 == rotation[2]) {
            return &found->second;
        }
    }
    return nullptr;
}

std::uint32_t ResourceManager::FindRes(const char* name) {
    ResourceRecord* record = FindByName(name);
    return record ? record->id : 0;
}

std::uint32_t ResourceManager::MatchRes(std::uint32_t id, std::uint32_t key1, std::uint32_t key2) {
    auto found = m_resources.find(id);
    if (found == m_resources.end()) return 0;
    return found->second.key1 == key1 && found->second.key2 == key2 ? id : 0;
}

bool ResourceManager::HasRes(std::uint32_t id) const {
    return m_resources.count(id) != 0;
}

std::uint32_t ResourceManager::FindImage(const char* name) {
    return name ? FindRes((std::string(name) + ".imge").c_str()) : 0;
}

// Loads the record on first use. The pointer refers to a map node, so it survives other insertions
// but not RemoveRes or ReleaseAll on this record. An unknown id gives null, while a failed load
// ends the process.
ResourceRecord* ResourceManager::GetResRecord(std::uint32_t id) {
    auto found = m_resources.find(id);
    if (found == m_resources.end()) return nullptr;
    ResourceRecord* record = &found->second;
    if (!(record->flags & RES_LOADED) && !LoadRes(record)) FatalResError(record->path.c_str());
    return record;
}

ResourceRecord* ResourceManager::GetResRecordByName(const char* name) {
    m_lock.Enter();
    ResourceRecord* record = FindByName(name);
    if (record && !(record->flags & RES_LOADED) && !LoadRes(record)) {
        // FatalResError never comes back, so the lock has to be given up before the call.
        m_lock.Leave();
        FatalResError(record->path.c_str());
    }
    m_lock.Leave();
    return record;
}

void* ResourceManager::GetResData(std::uint32_t id) {
    ResourceRecord* record = GetResRecord(id);
    return record ? record->data : nullptr;
}

void* ResourceManager::GetResDataByName(const char* name) {
    ResourceRecord* record = GetResRecordByName(name);
    return record ? record->data : nullptr;
}

ImageRecord* ResourceManager::GetImage(std::uint32_t id) {
    // Only image records hold an ImageRecord; any other id answers null.
    auto found = m_resources.find(id);
    // The category is checked before GetResData so that asking for an image with another kind of
    // id does not load that resource.
    if (found == m_resources.end() || found->second.categoryKey != kImageKey) return nullptr;
    return static_cast<ImageRecord*>(GetResData(id));
}

ImageRecord* ResourceManager::GetImageByName(const char* name) {
    if (!name) return nullptr;
    ResourceRecord* record = GetResRecordByName((std::string(name) + ".imge").c_str());
    return record && record->categoryKey == kImageKey ? static_cast<ImageRecord*>(record->data)
                                                      : nullptr;
}

int ResourceManager::LoadRes(ResourceRecord* record) {
    // Data that is already there is kept. RES_LOADED is not set by loading on demand, so the
    // getters come here on each request and this test spares a second read.
    if (record->data) return 1;
    if (record->categoryKey == kImageKey) return LoadImageRes(record);
    if (record->categoryKey == kScriptKey) return LoadScriptRes(record);
    if (record->categoryKey == kQuadKey) return LoadPaletteRes(record);
    // The record's own size is passed, so a size of 0 is replaced by the file's length once it is
    // known.
    record->data = ReadResFile(record->path.c_str(), record->flags, record->offset, &record->size);
    return 1;  // a failed read leaves the data null and is tried again next time
}

int ResourceManager::LoadScriptRes(ResourceRecord* record) {
    // The interpreter and the loader must both be set before a script record is requested; the 0
    // returned here makes the getters end the process.
    if (!m_pInterpreter || !m_pfnLoadScripts) return 0;
    // A local copy keeps record->size at 0 for a whole file, so a later load measures the file
    // again.
    std::uint32_t size = record->size;
    char* text = ReadResFile(record->path.c_str(), record->flags, record->offset, &size);
    if (!text) return 0;
    std::int32_t read = m_pfnLoadScripts(m_pInterpreter, text);
    delete[] text;
    // Only -1 is a failure; a text that yields zero scripts still counts as loaded.
    return read == -1 ? 0 : 1;
}

// The palette is filed under the name found in its data, not the resource name, and record->data
// stays null. Releasing the record therefore leaves the palette in place until ReleaseAll.
int ResourceManager::LoadPaletteRes(ResourceRecord* record) {
    std::uint32_t size = record->size;
    char* bytes = ReadResFile(record->path.c_str(), record->flags, record->offset, &size);
    if (!bytes) return 0;
    PaletteRecord palette{};
    palette.LoadQuad(reinterpret_cast<std::uint8_t*>(bytes), size);
    delete[] bytes;
    m_palettes.emplace(palette.name, palette);  // an existing palette of that name stays
    return 1;
}

// Returns a new[] buffer of *size bytes plus a closing zero, which the caller must delete[], or
// null after logging. A *size of 0 is replaced by the file's length.
char* ResourceManager::ReadResFile(const char* path, std::uint32_t flags, std::uint32_t offset,
                                   std::uint32_t* size) {
    FILE* file = nullptr;
    if (flags & RES_PACKED) {
        // For packed resources the path is the key of an open package. Its handle is shared by all
        // records in that package, which is why it is not closed below.
        auto found = m_packages.find(path);
        if (found != m_packages.end()) file = found->second;
    } else {
        file = FOpen(path, "rb");
    }
    if (!file) {
        WriteGameLog("文件%s 打开失败!", path);
        return nullptr;
    }
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    if (*size == 0 && length >= 0 && length <= 0x7FFFFFFE)
        *size = static_cast<std::uint32_t>(length);
    char* buffer = nullptr;
    // Only bytes that are in the file are read: a size past its end is refused.
    if (length >= 0 && std::uint64_t{offset} + *size <= std::uint64_t(length) &&
        std::fseek(file, offset, SEEK_SET) == 0) {
        // The sum above is made in 64 bits so that it cannot wrap: offset 90 with size 20 in a
        // 100-byte file gives 110 and is refused. The extra byte lets text be used as a C string.
        buffer = new char[std::size_t{*size} + 1];
        buffer[*size] = 0;
        if (std::fread(buffer, 1, *size, file) != *size) {
            delete[] buffer;
            buffer = nullptr;
        }
    }
    if (!(flags & RES_PACKED)) std::fclose(file);
    if (!buffer) WriteGameLog("文件%s 读取失败!", path);
    return buffer;
}

void ResourceManager::ReleaseRes(std::uint32_t id) {
    auto found = m_resources.find(id);
    if (found != m_resources.end()) m_pfnRelease(&found->second);
}

void ResourceManager::RemoveRes(std::uint32_t id) {
    auto found = m_resources.find(id);
    if (found == m_resources.end()) return;
    m_pfnRelease(&found->second);
    m_resources.erase(found);
}

PaletteRecord* ResourceManager::GetPalette(const char* name) {
    auto found = m_palettes.find(name ? name : "");
    return found == m_palettes.end() ? nullptr : &found->second;
}

std::uint32_t ResourceManager::GetPaletteCount() const {
    return static_cast<std::uint32_t>(m_palettes.size());
}

HANDLE ResourceManager::GetCursor(const char* name) {
    auto found = m_cursors.find(name ? name : "");
    return found == m_cursors.end() ? nullptr : found->second;
}

// Returns an uninitialised block that the manager owns until FreeMemRes or FreeAllMemRes. A null
// deleter means delete[].
void* ResourceManager::NewMemRes(std::uint32_t size, void (*deleter)(void*), std::uint32_t) {
    // The list entry is made before the block, so a failure to allocate the entry cannot leak the
    // block. If the block fails, the entry stays with null and size 0, which FreeBlock skips.
    m_memBlocks.push_front(MemBlock{nullptr, 0, nullptr});
    auto* block = new (std::nothrow) std::uint8_t[size];
    if (!block) {
        WriteGameLog("ResourceManager::NewMemRes,内存申请失败");
        const EngineWindowCalls& window = GetEngineWindowCalls();
        if (window.messageBox)
            window.messageBox("系统内存不足!请重新启动您的电脑。", nullptr, false);
        HWND main = window.mainWindow ? window.mainWindow() : nullptr;
        // Quitting is only queued here; the caller still gets null and must cope with it.
        if (main) PostMessage(main, WM_QUIT, 0, 0);
        return nullptr;
    }
    m_memBlocks.front() = MemBlock{block, size, deleter};
    return block;
}

namespace {
void FreeBlock(const MemBlock& block) {
    if (!block.block) return;
    if (block.deleter) {
        block.deleter(block.block);
    } else {
        delete[] static_cast<std::uint8_t*>(block.block);
    }
}
}  // namespace

// Returns the size of a tracked block. An untracked pointer is released with delete[] and gives 0,
// so it must come from a matching new[].
std::uint32_t ResourceManager::FreeMemRes(void* block) {
    for (auto it = m_memBlocks.begin(); it != m_memBlocks.end(); ++it) {
        if (it->block == block) {
            std::uint32_t size = it->size;
            FreeBlock(*it);
            m_memBlocks.erase(it);
            return size;
        }
    }
    delete[] static_cast<std::uint8_t*>(block);
    return 0;
}

void ResourceManager::FreeAllMemRes() {
    for (const MemBlock& block : m_memBlocks)
        FreeBlock(block);
    m_memBlocks.clear();
}

std::uint32_t ResourceManager::GetMemResSize() const {
    std::uint32_t total = 0;
    for (const MemBlock& block : m_memBlocks)
        total += block.size;
    return total;
}

// Ids count up from a fixed start: 19840323, then 19840324. After ClearResIds the count begins
// again, so earlier ids are handed out a second time.
std::uint32_t ResourceManager::NewResId() {
    std::uint32_t id = m_ids.empty() ? 19840323u : m_ids.back() + 1;
    m_ids.push_back(id);
    return id;
}

void ResourceManager::ClearResIds() {
    m_ids.clear();
}

void ResourceManager::SetResPath(const char* directory) {
    GbkCopy(m_szResPath, sizeof(m_szResPath), directory ? directory : "");
}

// The text may point into a registered record's path, so it is logged and shown before Release can
// destroy that record.
void ResourceManager::FatalResError(const char* text) {
    WriteGameLog("资源载入错误:%s未找到", text);
    const EngineWindowCalls& window = GetEngineWindowCalls();
    if (window.messageBox) {
        char message[600];
        std::snprintf(message, sizeof(message), "资源:%s未能正确的载入,请重新下载游戏!", text);
        window.messageBox(message, nullptr, false);
    }
    Release();
    std::exit(0);
}

// With extra the array grows by that many elements, without it the size doubles: 10 elements of 8
// bytes become 15 with extra 5 (120 bytes) or 20 with extra 0 (160 bytes). New elements are zero.
// When nothing can be grown, old is returned and *count is unchanged, so callers should check the
// count before writing further.
void* GrowMemResArray(void* old, std::uint32_t elementSize, std::uint32_t* count,
                      std::uint32_t extra) {
    // Computed in 64 bits so that a result beyond 32 bits is seen and refused below instead of
    // wrapping to a small block.
    std::uint64_t bytes = extra ? (std::uint64_t{*count} + extra) * elementSize
                                : std::uint64_t{*count} * elementSize * 2;
    if (bytes == 0 || elementSize == 0 || bytes > 0xFFFFFFFFu) return old;
    ResourceManager* manager = ResourceManager::GetInstance();
    auto* grown = static_cast<std::uint8_t*>(
        manager->NewMemRes(static_cast<std::uint32_t>(bytes), nullptr, 0));
    if (!grown) return old;
    std::memset(grown, 0, bytes);
    if (old) {
        // *count still holds the old number of elements here; it is updated only after the copy.
        std::memcpy(grown, old, std::size_t{*count} * elementSize);
        manager->FreeMemRes(old);
    }
    *count = static_cast<std::uint32_t>(bytes / elementSize);
    return grown;
}
