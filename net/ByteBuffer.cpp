/*
 * Keeps bytes in one heap block, with the content at its front and spare room behind. Append and
 * Prepend make room through Reserve, while Read and Discard take bytes off the front and move the
 * rest down. Growth goes through Grow, which replaces the block, so pointers from GetAt do not
 * outlive it.
 */
#include "net/ByteBuffer.h"

#include <cstring>
#include <new>

namespace {
// Works in 64 bits so that sizes near 4 GiB do not wrap; 1025 gives 2048 and 0 stays 0.
std::uint64_t KiBFor(std::uint64_t n) {
    return (n + 1023) / 1024 * 1024;
}
}  // namespace

CByteBuffer::~CByteBuffer() {
    delete[] m_begin;
}

std::uint32_t CByteBuffer::GetSize() const {
    return m_begin ? static_cast<std::uint32_t>(m_end - m_begin) : 0;
}

unsigned char* CByteBuffer::GetAt(std::uint32_t offset) const {
    // Checked against the capacity, not the size, so spare room can be reached too; an offset
    // equal to the capacity gives the end pointer, which must not be read.
    return m_begin && offset <= m_capacity ? m_begin + offset : nullptr;
}

void CByteBuffer::Clear() {
    m_end = m_begin;
    ReserveForSize(1024);
}

void CByteBuffer::Append(const void* data, std::uint32_t n) {
    if (n == 0) return;
    std::uint64_t total = std::uint64_t(GetSize()) + n;
    if (total > 0xFFFFFFFFu) throw std::bad_alloc();
    Reserve(static_cast<std::uint32_t>(total));
    std::memcpy(m_end, data, n);
    m_end += n;
}

void CByteBuffer::Prepend(const void* data, std::uint32_t n) {
    if (n == 0) return;
    std::uint32_t size = GetSize();
    std::uint64_t total = std::uint64_t(size) + n;
    if (total > 0xFFFFFFFFu) throw std::bad_alloc();
    Reserve(static_cast<std::uint32_t>(total));
    // The ranges may overlap, hence memmove.
    std::memmove(m_begin + n, m_begin, size);
    std::memcpy(m_begin, data, n);
    m_end += n;
}

std::uint32_t CByteBuffer::Read(void* out, std::uint32_t n) {
    if (n > m_capacity) return 0;
    std::uint32_t size = GetSize();
    std::uint32_t count = n < size ? n : size;
    if (count) std::memcpy(out, m_begin, count);
    return Discard(count);
}

std::uint32_t CByteBuffer::Discard(std::uint32_t n) {
    if (n > m_capacity) return 0;
    std::uint32_t size = GetSize();
    std::uint32_t count = n < size ? n : size;
    if (count) {
        std::memmove(m_begin, m_begin + count, size - count);
        m_end -= count;
    }
    return count;
}

void CByteBuffer::Reserve(std::uint32_t n) {
    if (n > m_capacity) Grow(KiBFor(n));
}

void CByteBuffer::ReserveForSize(std::uint32_t n) {
    if (n > GetSize() && KiBFor(n) > m_capacity) Grow(KiBFor(n));
}

void CByteBuffer::Release() {
    delete[] m_begin;
    m_begin = m_end = nullptr;
    m_capacity = 0;
}

void CByteBuffer::Grow(std::uint64_t capacity) {
    if (capacity > 0xFFFFFFFFu) throw std::bad_alloc();
    // Allocated before any member changes, so a throw leaves the buffer as it was.
    auto* block = new unsigned char[capacity];
    std::uint32_t size = GetSize();
    if (size) std::memcpy(block, m_begin, size);
    delete[] m_begin;
    m_begin = block;
    m_end = block + size;
    m_capacity = static_cast<std::uint32_t>(capacity);
}
