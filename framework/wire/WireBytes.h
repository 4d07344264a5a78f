// Little-endian reading and writing of the fixed records that the client, the hall and the
// server exchange. Every integer is 32-bit little-endian; texts sit zero-terminated in fixed
// fields. Readers check every offset against the bytes they were given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A read-only view of received bytes. Reads outside the bytes fail (and read as 0).
class CWireReader {
public:
    CWireReader(const void* data, int length);

    int Length() const { return m_length; }
    const unsigned char* Data() const { return m_data; }
    // TRUE when [offset, offset + count) lies inside the bytes.
    bool Has(std::int64_t offset, std::int64_t count) const;
    // The int32 at offset; false (and *out = 0) when it does not lie inside the bytes.
    bool Int(std::int64_t offset, std::int32_t* out) const;
    // The int32 at offset, 0 when outside (for callers that checked Has first).
    std::int32_t IntAt(std::int64_t offset) const;
    // Copies the text field [offset, offset + width) into out (width bytes), always
    // zero-terminated within the field: a text without a zero in its field is cut to at most
    // width - 1 bytes, never in half a GBK character. False when the field is outside the bytes.
    bool Text(std::int64_t offset, int width, char* out) const;
    // Copies count bytes at offset into out; false when outside.
    bool Bytes(std::int64_t offset, int count, void* out) const;

private:
    const unsigned char* m_data;
    int m_length;
};

// Writes into a growing byte array; every write at an offset grows the array as needed.
class CWireWriter {
public:
    explicit CWireWriter(int length = 0) : m_bytes(length > 0 ? length : 0, 0) {}

    void Int(int offset, std::int32_t value);
    // Writes text into the field [offset, offset + width): at most width - 1 bytes and a zero;
    // the rest of the field is zero. A text cut short never ends in half a GBK character.
    void Text(int offset, int width, const char* text);
    void Bytes(int offset, const void* data, int count);
    void Append(const void* data, int count);
    void Resize(int length) { m_bytes.resize(length > 0 ? length : 0, 0); }

    int Length() const { return static_cast<int>(m_bytes.size()); }
    const unsigned char* Data() const { return m_bytes.data(); }
    std::vector<unsigned char>& Vector() { return m_bytes; }

private:
    void Ensure(int end);
    std::vector<unsigned char> m_bytes;
};

void PutLe32(unsigned char* p, std::int32_t v);
std::int32_t GetLe32(const unsigned char* p);
// Copies src into a field of width bytes (zero-filled, zero-terminated), cut at a whole GBK
// character.
void CopyTextField(char* field, int width, const char* src);
// The GBK-safe length of text that fits width - 1 bytes.
int FitTextLength(const char* text, int width);
