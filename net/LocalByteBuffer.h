// A growable byte buffer with KiB granularity: the interface the framing and codec code use.
// Stand-in until the library's own byte buffer is in place.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// Keeps its bytes in one malloc'd block, with the data starting at m_begin and ending at m_end.
// Append and Prepend grow the block through Reserve, while Read and Discard take bytes from the
// front and slide the rest down. Growing moves the data to a new block, so a pointer from GetAt is
// stale after it. The block shrinks only by being freed in the destructor.
class CByteBuffer {
public:
    CByteBuffer() = default;
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;
    virtual ~CByteBuffer() { std::free(m_begin); }

    std::uint32_t GetSize() const { return static_cast<std::uint32_t>(m_end - m_begin); }
    unsigned char* GetAt(std::uint32_t offset) const { return m_begin + offset; }
    void Clear() {
        m_end = m_begin;
        ReserveForSize(1024);
    }
    void Append(const void* data, std::uint32_t n) {
        Reserve(GetSize() + n);
        if (n) std::memcpy(m_end, data, n);
        m_end += n;
    }
    void Prepend(const void* data, std::uint32_t n) {
        std::uint32_t size = GetSize();
        Reserve(size + n);
        if (size) std::memmove(m_begin + n, m_begin, size);
        if (n) std::memcpy(m_begin, data, n);
        m_end = m_begin + size + n;
    }
    std::uint32_t Read(void* out, std::uint32_t n) {
        // With capacity 1024 and 10 bytes held, asking for 100 gives 10, but asking for 2000 gives
        // 0.
        if (n > m_capacity) return 0;
        std::uint32_t k = n < GetSize() ? n : GetSize();
        if (k) std::memcpy(out, m_begin, k);
        return Discard(k);
    }
    std::uint32_t Discard(std::uint32_t n) {
        if (n > m_capacity) return 0;
        std::uint32_t size = GetSize();
        std::uint32_t k = n < size ? n : size;
        if (k && k < size) std::memmove(m_begin, m_begin + k, size - k);
        m_end -= k;
        return k;
    }
    void Reserve(std::uint32_t n) {
        if (n <= m_capacity) return;
        // Rounds up to whole KiB: 1025 becomes 2048.
        std::uint32_t capacity = (n + 1023u) & ~1023u;
        auto* block = static_cast<unsigned char*>(std::malloc(capacity));
        // Thrown before any member changes, so the old contents survive.
        if (!block) throw std::bad_alloc();
        std::uint32_t size = GetSize();
        if (size) std::memcpy(block, m_begin, size);
        std::free(m_begin);
        m_begin = block;
        m_end = block + size;
        m_capacity = capacity;
    }
    void ReserveForSize(std::uint32_t n) {
        if (n > GetSize() && ((n + 1023u) & ~1023u) > m_capacity) Reserve(n);
    }

private:
    unsigned char* m_begin = nullptr;
    unsigned char* m_end = nullptr;
    std::uint32_t m_capacity = 0;
};
