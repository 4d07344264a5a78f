/*
 * Moves integers and texts between memory and byte arrays in one fixed form, whatever the byte
 * order of the machine. CWireReader sends its reads through Has, so a bad offset gives a failure
 * and not a stray access. CWireWriter calls Ensure before it writes, and gaps that this opens are
 * filled with zeros. FitTextLength holds the cutting rule for texts that are written;
 * CWireReader::Text applies the same rule to received ones.
 */
#include "framework/wire/WireBytes.h"

#include <cstring>

#include "platform/win/gbk.h"

void PutLe32(unsigned char* p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    p[3] = static_cast<unsigned char>(u >> 24);
}

std::int32_t GetLe32(const unsigned char* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

int FitTextLength(const char* text, int width) {
    if (!text || width <= 0) return 0;
    // strnlen keeps the scan inside width bytes, and one byte is kept free for the zero: 32 ASCII
    // bytes in a field of width 32 give 31.
    return static_cast<int>(GbkFitLength(std::string_view(text, strnlen(text, width)),
                                         static_cast<std::size_t>(width - 1)));
}

void CopyTextField(char* field, int width, const char* src) {
    if (width <= 0) return;
    // The field is cleared before src is read, so src must not lie inside the field.
    std::memset(field, 0, width);
    const int n = FitTextLength(src, width);
    if (n > 0) std::memcpy(field, src, n);
}

// Null data or a length below 1 becomes a view of 0 bytes, on which a read of one or more bytes
// fails.
CWireReader::CWireReader(const void* data, int length)
    : m_data(static_cast<const unsigned char*>(data)), m_length(data && length > 0 ? length : 0) {}

bool CWireReader::Has(std::int64_t offset, std::int64_t count) const {
    // The order of the tests matters: offset is known to be within the length before it is
    // subtracted, and no sum offset + count is formed that could overflow.
    return offset >= 0 && count >= 0 && offset <= m_length && count <= m_length - offset;
}

bool CWireReader::Int(std::int64_t offset, std::int32_t* out) const {
    if (!Has(offset, 4)) {
        *out = 0;
        return false;
    }
    *out = GetLe32(m_data + offset);
    return true;
}

std::int32_t CWireReader::IntAt(std::int64_t offset) const {
    std::int32_t v = 0;
    Int(offset, &v);
    return v;
}

bool CWireReader::Text(std::int64_t offset, int width, char* out) const {
    if (width <= 0 || !Has(offset, width)) {
        if (width > 0) std::memset(out, 0, width);
        return false;
    }
    std::memcpy(out, m_data + offset, width);
    // A text that fills its field without a zero ends at its last whole character.
    if (std::memchr(out, 0, width) == nullptr) {
        const std::size_t kept = GbkFitLength(std::string_view(out, width), width - 1);
        std::memset(out + kept, 0, width - kept);
    }
    return true;
}

bool CWireReader::Bytes(std::int64_t offset, int count, void* out) const {
    if (!Has(offset, count)) return false;
    if (count > 0) std::memcpy(out, m_data + offset, count);
    return true;
}

void CWireWriter::Ensure(int end) {
    if (end > Length()) m_bytes.resize(end, 0);
}

void CWireWriter::Int(int offset, std::int32_t value) {
    Ensure(offset + 4);
    PutLe32(m_bytes.data() + offset, value);
}

void CWireWriter::Text(int offset, int width, const char* text) {
    if (width <= 0) return;
    Ensure(offset + width);
    CopyTextField(reinterpret_cast<char*>(m_bytes.data() + offset), width, text);
}

void CWireWriter::Bytes(int offset, const void* data, int count) {
    if (count <= 0) return;
    Ensure(offset + count);
    std::memcpy(m_bytes.data() + offset, data, count);
}

void CWireWriter::Append(const void* data, int count) {
    // Ensure may move the array before the copy, so data must not point into this writer's own
    // bytes.
    Bytes(Length(), data, count);
}
