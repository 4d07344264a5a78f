/*
 * Turns host names into enciphered records of a fixed size and back, rebuilding the key on the
 * stack for each record. EncodeHostList runs the hosts through EncodeHostRecord and joins the
 * records without a count or separator, so record i starts at byte 64 * i. DecodeHostRecord takes
 * one such record.
 */
#include "framework/wire/AdvertHostList.h"

#include <cstring>

#include "net/PacketCodec.h"

void AssembleHostListKey(unsigned char key[16]) {
    // "Tavo-hostlist-01" in four pieces.
    static const char kA[] = "Tavo";
    static const char kB[] = "-hos";
    static const char kC[] = "tlis";
    static const char kD[] = "t-01";
    std::memcpy(key, kA, 4);
    std::memcpy(key + 4, kB, 4);
    std::memcpy(key + 8, kC, 4);
    std::memcpy(key + 12, kD, 4);
}

bool EncodeHostRecord(const char* host, unsigned char out[HOST_LIST_RECORD_SIZE]) {
    if (!host) return false;
    const std::size_t length = std::strlen(host);
    // At most 63 bytes leave at least one zero behind the name, which is where DecodeHostRecord
    // ends it.
    if (length == 0 || length > HOST_LIST_HOST_MAX) return false;
    unsigned char plain[HOST_LIST_RECORD_SIZE] = {};
    std::memcpy(plain, host, length);
    unsigned char key[16];
    AssembleHostListKey(key);
    int size = 0;
    // Without an output buffer this call only yields the size; a size other than 64 is refused
    // before the second call writes into out.
    if (!CCipher::Crypt(key, 128, plain, HOST_LIST_RECORD_SIZE, nullptr, &size,
                        CODEC_AES | CODEC_ENCODE) ||
        size != HOST_LIST_RECORD_SIZE)
        return false;
    return CCipher::Crypt(key, 128, plain, HOST_LIST_RECORD_SIZE, out, &size,
                          CODEC_AES | CODEC_ENCODE) != FALSE;
}

bool DecodeHostRecord(const unsigned char in[HOST_LIST_RECORD_SIZE], std::string* host) {
    unsigned char key[16];
    AssembleHostListKey(key);
    unsigned char plain[HOST_LIST_RECORD_SIZE] = {};
    int size = 0;
    if (!CCipher::Crypt(key, 128, in, HOST_LIST_RECORD_SIZE, plain, &size,
                        CODEC_AES | CODEC_DECODE))
        return false;
    const void* zero = std::memchr(plain, 0, HOST_LIST_RECORD_SIZE);
    const std::size_t n =
        zero
            ? static_cast<std::size_t>(static_cast<unsigned char*>(const_cast<void*>(zero)) - plain)
            : HOST_LIST_RECORD_SIZE;
    host->assign(reinterpret_cast<const char*>(plain), n);
    return true;
}

bool EncodeHostList(const std::vector<std::string>& hosts, std::vector<unsigned char>* out) {
    out->clear();
    for (const std::string& host : hosts) {
        unsigned char record[HOST_LIST_RECORD_SIZE];
        // For a refused host out keeps the records before it, so the caller must not use out when
        // this returns false.
        if (!EncodeHostRecord(host.c_str(), record)) return false;
        out->insert(out->end(), record, record + HOST_LIST_RECORD_SIZE);
    }
    return true;
}
