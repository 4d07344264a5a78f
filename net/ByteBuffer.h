// The network library's growable byte buffer. Its capacity is 0 or a whole number of KiB; it
// grows by copying into a new block and never shrinks.
#pragma once

#include <cstdint>

class CByteBuffer {
public:
    CByteBuffer() = default;
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;
    virtual ~CByteBuffer();

    std::uint32_t GetSize() const;
    std::uint32_t GetCapacity() const { return m_capacity; }
    // The byte at offset from the front; null without a block or past the capacity.
    unsigned char* GetAt(std::uint32_t offset) const;
    // Empties the buffer; afterwards it owns at least 1 KiB.
    void Clear();
    void Append(const void* data, std::uint32_t n);
    void Prepend(const void* data, std::uint32_t n);
    // Copies min(n, size) bytes from the front to out and removes them; 0 when n exceeds the
    // capacity.
    std::uint32_t Read(void* out, std::uint32_t n);
    // Removes min(n, size) bytes from the front; 0 when n exceeds the capacity.
    std::uint32_t Discard(std::uint32_t n);
    // Grows the block to the smallest whole number of KiB that holds n bytes when n exceeds
    // the capacity. Sizes beyond 4 GiB throw std::bad_alloc, as a failed allocation does.
    void Reserve(std::uint32_t n);
    // The same, only when n exceeds the current size and that KiB size exceeds the capacity.
    void ReserveForSize(std::uint32_t n);
    // Empties the buffer and gives its block back (capacity 0), so that a buffer that once held
    // a long message does not keep its memory.
    void Release();

private:
    void Grow(std::uint64_t n);

    unsigned char* m_begin = nullptr;
    unsigned char* m_end = nullptr;
    std::uint32_t m_capacity = 0;
};
