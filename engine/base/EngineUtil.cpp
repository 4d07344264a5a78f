// Text, array, hash and pool helpers of the engine (no operating-system calls).
#include "engine/base/EngineUtil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void StrLowerAscii(char* text) {
    if (!text) return;
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
        if (*p >= 0x80) {
            if (!p[1]) break;
            ++p;  // second byte of a double-byte character
        } else if (*p >= 'A' && *p <= 'Z') {
            *p = static_cast<unsigned char>(*p - 'A' + 'a');
        }
    }
}

namespace {

// Start of the file name in path (after the last slash or backslash).
const char* FileNameStart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/') name = p + 1;
    }
    return name;
}

void CopyBounded(char* out, const char* from, std::size_t length) {
    if (length > 259) length = 259;
    std::memcpy(out, from, length);
    out[length] = 0;
}

}  // namespace

char* GetFileExt(const char* path, char* out) {
    out[0] = 0;
    if (!path) return out;
    const char* dot = std::strrchr(FileNameStart(path), '.');
    if (dot) {
        CopyBounded(out, dot, std::strlen(dot));
        StrLowerAscii(out);
    }
    return out;
}

char* GetFileStem(const char* path, char* out) {
    out[0] = 0;
    if (!path) return out;
    const char* name = FileNameStart(path);
    const char* dot = std::strrchr(name, '.');
    CopyBounded(out, name, dot ? static_cast<std::size_t>(dot - name) : std::strlen(name));
    return out;
}

void* GrowArray(void* old, std::uint32_t elementSize, std::uint32_t* count, std::uint32_t extra) {
    std::uint64_t bytes = extra ? (std::uint64_t{*count} + extra) * elementSize
                                : std::uint64_t{*count} * elementSize * 2;
    if (bytes == 0 || elementSize == 0 || bytes > 0xFFFFFFFFu) return old;
    void* grown = std::calloc(1, bytes);
    if (!grown) return old;
    if (old) {
        std::memcpy(grown, old, std::size_t{*count} * elementSize);
        std::free(old);
    }
    *count = static_cast<std::uint32_t>(bytes / elementSize);
    return grown;
}

std::int32_t StringToInt(const char* text) {
    if (!text) return 0;
    // atoi without undefined behaviour: the value wraps to 32 bits as the original's did.
    long long value = std::strtoll(text, nullptr, 10);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::string StripQuotes(const char* text) {
    if (!text) return {};
    const char* first = std::strchr(text, '"');
    const char* last = std::strrchr(text, '"');
    if (first && last != first) return std::string(first + 1, last);
    return text;
}

std::uint32_t SplitList(const char* text, std::vector<std::string>& list) {
    if (!text || !*text) return 0;  // an empty text adds nothing and counts nothing
    const char* start = text;
    for (const char* p = text; *p; ++p) {
        if (*p == ',') {
            list.emplace_back(start, p);
            start = p + 1;
        }
    }
    if (*start) list.emplace_back(start);
    return static_cast<std::uint32_t>(list.size());
}

std::uint32_t BKDRHash(const char* text) {
    std::uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        h = h * 31 + *p;
    }
    return h;
}

std::uint32_t JSHash(const char* text) {
    std::uint32_t h = 1315423911u;
    for (const char* p = text; *p; ++p) {
        std::uint32_t c =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
        h ^= (h << 5) + (h >> 2) + c;
    }
    return h & 0x7fffffffu;
}

std::uint32_t RSHash(const char* text) {
    std::uint32_t a = 63689, b = 378551, h = 0;
    for (const char* p = text; *p; ++p) {
        std::uint32_t c =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
        h = h * a + c;
        a *= b;
    }
    return h & 0x7fffffffu;
}

MemoryPool::MemoryPool(std::uint32_t elementSize, std::uint32_t count) {
    m_dwBlockSize = (elementSize + 8) * count;
    m_pFirst = NewBlock(0xFFFFFFFFu);
}

MemoryPool::~MemoryPool() {
    Release();
}

MemoryPool::BlockHeader* MemoryPool::NewBlock(std::uint32_t size) {
    if (size == 0xFFFFFFFFu) size = m_dwBlockSize;
    if (size < sizeof(ChunkHeader)) size = sizeof(ChunkHeader);
    auto* block = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
    if (!block) return nullptr;
    block->blockSize = size;
    block->firstFree = block + 1;
    block->next = nullptr;
    auto* chunk = static_cast<ChunkHeader*>(block->firstFree);
    chunk->size = size - 8;
    chunk->nextFree = nullptr;
    m_dwTotal += size;
    m_dwUsed += size;
    ++m_dwBlockCount;
    return block;
}

void MemoryPool::FreeChain(BlockHeader* block) {
    while (block) {
        BlockHeader* next = block->next;
        std::free(block);
        block = next;
    }
}

void MemoryPool::Release() {
    FreeChain(m_pFirst);
    m_pFirst = nullptr;
}

namespace {
std::uint32_t g_randomState = 1;
int (*g_randomSource)() = nullptr;
}  // namespace

int EngineRand() {
    if (g_randomSource) return g_randomSource() & 0x7fff;
    g_randomState = g_randomState * 214013u + 2531011u;
    return static_cast<int>((g_randomState >> 16) & 0x7fff);
}

void SetEngineRandomSource(int (*source)()) {
    g_randomSource = source;
}
