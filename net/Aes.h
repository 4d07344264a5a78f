// The AES block cipher (128-, 192- and 256-bit keys) with table lookups; on processors with
// AES instructions the same key schedule runs through them instead (chosen at run time).
#pragma once

#include <cstdint>

#include "platform/win/types.h"

class CAes {
public:
    CAes() = default;
    virtual ~CAes() = default;

    // Expands the key; FALSE (and no key schedule) for sizes other than 128, 192 and 256 bits
    // or a null key.
    virtual BOOL SetKey(const unsigned char* key, int bits);
    virtual void EncryptBlock(const unsigned char in[16], unsigned char out[16]) const;
    virtual void DecryptBlock(const unsigned char in[16], unsigned char out[16]) const;

    // ECB over a buffer. *outLength = length rounded up to a whole block. With out given, every
    // block is enciphered on its own; a final partial block is zero-filled first.
    BOOL EncryptBuffer(const void* in, int length, void* out, int* outLength) const;
    // *outLength = length rounded up to a whole block; a length that is not a whole number of
    // blocks is refused (FALSE) when out is given.
    BOOL DecryptBuffer(const void* in, int length, void* out, int* outLength) const;

    BOOL HasKey() const { return m_rounds != 0; }

private:
    int m_keyWords = 0;  // 4, 6 or 8
    int m_rounds = 0;    // 10, 12 or 14; 0 = no key
    // Round keys as big-endian words, for encryption and (with the inverse mix applied to the
    // middle rounds) for decryption, the rounds in the order they are used.
    alignas(16) std::uint32_t m_encKeys[60] = {};
    alignas(16) std::uint32_t m_decKeys[60] = {};
    // The same round keys in block byte order, for the AES instructions.
    alignas(16) unsigned char m_encBytes[15 * 16] = {};
    alignas(16) unsigned char m_decBytes[15 * 16] = {};
};

namespace aes_detail {
// Whether the AES instructions are used; tests and benchmarks switch them off to run the
// table path (returns the previous setting). Switching on has no effect without them.
bool SetHardwareAllowed(bool allowed);
bool HardwareAvailable();
}  // namespace aes_detail
