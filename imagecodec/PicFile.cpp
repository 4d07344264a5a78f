/*
 * Gives the image decoders one set of byte-stream calls over two backings, a block of memory and a
 * standard I/O stream. The memory stream tracks a position, the end of the data and the capacity
 * of its block; reads stop at the data's end, while writes go through Alloc when they pass the
 * capacity. The I/O stream hands each call to the C library after checking that a file is open.
 * Both keep a flag saying whether the block or file is theirs to release, and Close acts on that
 * flag.
 */
#include "imagecodec/PicFile.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Default for streams without a faster way to store one byte: a one-item Write, which reports 1 on
// success.
bool CPicFile::PutC(BYTE c) {
    return Write(&c, 1, 1) == 1;
}

// ---- CPicMemFile ----

CPicMemFile::CPicMemFile(BYTE* buffer, DWORD size)
    : m_pBuffer(buffer),
      m_Size(size),
      m_bFreeOnClose(buffer == nullptr),
      m_Position(0),
      m_Edge(static_cast<LONG>(size > INT32_MAX ? INT32_MAX : size)) {}

CPicMemFile::~CPicMemFile() {
    Close();
}

// A caller's block is left alone and stays readable after this call. An owned block is freed and
// its pointer cleared, which makes later calls fail their null check and a second Close harmless.
bool CPicMemFile::Close() {
    if (m_pBuffer && m_bFreeOnClose) {
        std::free(m_pBuffer);
        m_pBuffer = nullptr;
        m_Size = 0;
    }
    return true;
}

// Returns whole items, as fread does, yet copies and skips a trailing partial one. With 10 bytes
// left, size 4 and count 3, all 10 bytes are copied, the position moves by 10 and the result is 2.
size_t CPicMemFile::Read(void* buffer, size_t size, size_t count) {
    if (!buffer || !m_pBuffer || size == 0 || count == 0) return 0;
    if (static_cast<DWORD>(m_Position) >= m_Size) return 0;
    size_t left = m_Size - static_cast<DWORD>(m_Position);
    // A request larger than what is left (or than size_t holds) takes what is left.
    size_t n = count > left / size ? left : size * count;
    std::memcpy(buffer, m_pBuffer + m_Position, n);
    m_Position += static_cast<LONG>(n);
    return n / size;
}

// Stores all the items or none.
size_t CPicMemFile::Write(const void* buffer, size_t size, size_t count) {
    if (!m_pBuffer || !buffer || size == 0 || count == 0) return 0;
    // Dividing instead of multiplying keeps size * count from overflowing before it is checked.
    if (count > static_cast<size_t>(INT32_MAX) / size) return 0;
    std::int64_t n = static_cast<std::int64_t>(size * count);
    std::int64_t end = m_Position + n;
    if (end > INT32_MAX) return 0;
    // Alloc may replace m_pBuffer, so the destination address is formed only after it returns.
    if (end > m_Edge && !Alloc(static_cast<DWORD>(end))) return 0;
    std::memcpy(m_pBuffer + m_Position, buffer, static_cast<size_t>(n));
    m_Position = static_cast<LONG>(end);
    // Overwriting earlier bytes leaves the size alone; it grows only when the position passes the
    // old end.
    if (static_cast<DWORD>(m_Position) > m_Size) m_Size = static_cast<DWORD>(m_Position);
    return count;
}

// A target before the start is clamped to 0 and still succeeds, so m_Position never becomes
// negative and its casts to DWORD hold.
bool CPicMemFile::Seek(long offset, int origin) {
    if (!m_pBuffer) return false;
    std::int64_t base;
    switch (origin) {
        case 0:
            base = 0;
            break;
        case 1:
            base = m_Position;
            break;
        case 2:
            base = m_Size;
            break;
        default:
            return false;
    }
    // Positions past the end are allowed; positions the 32-bit field cannot hold are not.
    if (offset > INT32_MAX || offset < INT32_MIN) return false;
    std::int64_t pos = base + offset;
    if (pos < 0) pos = 0;
    if (pos > INT32_MAX) return false;
    m_Position = static_cast<LONG>(pos);
    return true;
}

long CPicMemFile::Tell() {
    return m_pBuffer ? m_Position : -1;
}

long CPicMemFile::Size() {
    return m_pBuffer ? static_cast<long>(m_Size) : -1;
}

bool CPicMemFile::Flush() {
    return m_pBuffer != nullptr;
}

// True as soon as the position reaches the end, without a failed read first, unlike the I/O
// stream's Eof.
bool CPicMemFile::Eof() {
    if (!m_pBuffer) return true;
    return static_cast<DWORD>(m_Position) >= m_Size;
}

// Standing exactly at the end is no error; 1 means that a Seek went beyond it.
long CPicMemFile::Error() {
    if (!m_pBuffer) return -1;
    return static_cast<DWORD>(m_Position) > m_Size ? 1 : 0;
}

bool CPicMemFile::PutC(BYTE c) {
    if (!m_pBuffer) return false;
    if (m_Position >= m_Edge) {
        // The INT32_MAX test comes first because the position could not be advanced past that
        // value.
        if (m_Position == INT32_MAX || !Alloc(static_cast<DWORD>(m_Position) + 1)) return false;
    }
    m_pBuffer[m_Position++] = c;
    if (static_cast<DWORD>(m_Position) > m_Size) m_Size = static_cast<DWORD>(m_Position);
    return true;
}

// Eof is also true without a buffer, so the access below has a valid block.
long CPicMemFile::GetC() {
    if (Eof()) return -1;
    return m_pBuffer[m_Position++];
}

// Stores at most n - 1 characters, keeps the newline and adds a terminator. With n equal to 1 it
// returns an empty string and reads nothing.
char* CPicMemFile::GetS(char* string, int n) {
    if (!string || n < 1) return nullptr;
    int i = 0;
    while (i < n - 1) {
        long c = GetC();
        if (c == -1) {
            // The end of the data ends a last line without newline; only nothing read is null.
            if (i == 0) return nullptr;
            break;
        }
        string[i++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    string[i] = 0;
    return string;
}

long CPicMemFile::Scanf(const char*, void*) {
    return 0;
}

// Ensures room for newLen bytes; on failure the old block and its contents stay in use.
bool CPicMemFile::Alloc(DWORD newLen) {
    if (static_cast<std::int64_t>(newLen) <= m_Edge) return true;
    // Rounds down to 64 KiB and adds another 64 KiB, so small writes seldom reallocate: 70000
    // gives 65536 + 65536 = 131072.
    std::uint64_t capacity = (static_cast<std::uint64_t>(newLen) & ~0xFFFFull) + 65536;
    if (capacity > INT32_MAX) return false;
    BYTE* block;
    if (m_bFreeOnClose && m_pBuffer) {
        block = static_cast<BYTE*>(std::realloc(m_pBuffer, capacity));
        if (!block) return false;
    } else {
        // A caller's block is never resized: its data moves into a block of our own.
        block = static_cast<BYTE*>(std::malloc(capacity));
        if (!block) return false;
        if (m_pBuffer && m_Size) std::memcpy(block, m_pBuffer, m_Size);
    }
    // Bytes between the data and a position past its end read as zero, not as stale memory.
    std::memset(block + m_Size, 0, capacity - m_Size);
    m_pBuffer = block;
    m_bFreeOnClose = true;
    m_Edge = static_cast<LONG>(capacity);
    return true;
}

// ---- CPicIOFile ----

CPicIOFile::CPicIOFile(FILE* fp) : m_fp(fp), m_bCloseFile(fp == nullptr) {}

// A stream passed in by the caller stays open.
CPicIOFile::~CPicIOFile() {
    if (m_bCloseFile) Close();
}

// Refuses while a stream is already held, so that one is not lost.
bool CPicIOFile::Open(const char* name, const char* mode) {
    if (m_fp || !name || !mode) return false;
    m_fp = std::fopen(name, mode);
    if (!m_fp) return false;
    m_bCloseFile = true;
    return true;
}

bool CPicIOFile::Close() {
    if (m_fp && m_bCloseFile) {
        int r = std::fclose(m_fp);
        m_fp = nullptr;
        return r == 0;
    }
    return true;
}

size_t CPicIOFile::Read(void* buffer, size_t size, size_t count) {
    if (!m_fp || !buffer) return 0;
    return std::fread(buffer, size, count, m_fp);
}

size_t CPicIOFile::Write(const void* buffer, size_t size, size_t count) {
    if (!m_fp || !buffer) return 0;
    return std::fwrite(buffer, size, count, m_fp);
}

bool CPicIOFile::Seek(long offset, int origin) {
    if (!m_fp) return false;
    return std::fseek(m_fp, offset, origin) == 0;
}

long CPicIOFile::Tell() {
    if (!m_fp) return 0;
    return std::ftell(m_fp);
}

// Measures by seeking to the end, then puts the position back for the caller.
long CPicIOFile::Size() {
    if (!m_fp) return -1;
    long pos = std::ftell(m_fp);
    std::fseek(m_fp, 0, SEEK_END);
    long size = std::ftell(m_fp);
    std::fseek(m_fp, pos, SEEK_SET);
    return size;
}

bool CPicIOFile::Flush() {
    if (!m_fp) return false;
    return std::fflush(m_fp) == 0;
}

// Turns true only after a read has run into the end, as feof does.
bool CPicIOFile::Eof() {
    if (!m_fp) return true;
    return std::feof(m_fp) != 0;
}

long CPicIOFile::Error() {
    if (!m_fp) return -1;
    return std::ferror(m_fp);
}

bool CPicIOFile::PutC(BYTE c) {
    if (!m_fp) return false;
    // fputc returns the byte written or EOF, and EOF is negative, so it cannot equal a BYTE.
    return std::fputc(c, m_fp) == c;
}

long CPicIOFile::GetC() {
    if (!m_fp) return -1;
    int c = std::getc(m_fp);
    return c == EOF ? -1 : c;
}

char* CPicIOFile::GetS(char* string, int n) {
    if (!m_fp || !string) return nullptr;
    return std::fgets(string, n, m_fp);
}

long CPicIOFile::Scanf(const char* format, void* output) {
    if (!m_fp || !format) return -1;
        // The format names exactly one conversion whose target is output.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return std::fscanf(m_fp, format, output);
#pragma GCC diagnostic pop
}
