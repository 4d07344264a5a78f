// The two layers every message passes between its serialised form and its chunks: a
// compression layer (zlib) and a cipher layer (AES in ECB mode). Each layer puts a 20-byte
// LayerHeader in front of its payload saying whether and how the payload was transformed, so
// the receiver follows the sender's choice whatever its own settings are.
#pragma once

#include <cstdint>
#include <vector>

#include "net/ByteBuffer.h"
#include "net/SequentialStream.h"
#include "platform/win/types.h"

// Transformation flags of a layer header and of the dispatchers' flag words.
constexpr int CODEC_NONE = 0;
constexpr int CODEC_AES = 0x100;
constexpr int CODEC_ZLIB = 0x400;
// Direction bits of the dispatchers' flag words and of the layers' modes.
constexpr int CODEC_ENCODE = 0x1;
constexpr int CODEC_DECODE = 0x2;

constexpr int LAYER_HEADER_SIZE = 20;

// Bound of what one message may grow to when it is uncompressed or reassembled.
constexpr std::uint32_t MAX_MESSAGE_SIZE = 16u << 20;

struct LayerHeader {
    std::int32_t flags;        // 0, CODEC_AES or CODEC_ZLIB
    std::int32_t innerLength;  // bytes before this layer was applied
    std::int32_t reserved1;
    std::int32_t reserved2;
    std::int32_t payloadLength;  // bytes after this header
};

void EncodeLayerHeader(const LayerHeader& h, unsigned char out[LAYER_HEADER_SIZE]);
LayerHeader DecodeLayerHeader(const unsigned char in[LAYER_HEADER_SIZE]);

// AES dispatcher. FALSE unless flags holds CODEC_AES; CODEC_ENCODE enciphers, CODEC_DECODE
// deciphers (ECB). With out null only *outLength is computed.
class CCipher {
public:
    static BOOL Crypt(const unsigned char* key, int keyBits, const void* in, int length, void* out,
                      int* outLength, int flags);
};

// zlib dispatcher. FALSE unless flags holds CODEC_ZLIB; CODEC_ENCODE compresses, CODEC_DECODE
// uncompresses. On success *out is a new block (free it with delete[]).
class CCompressor {
public:
    static BOOL Compress(const void* data, int length, unsigned char** out, int* outLength,
                         int flags);
};

// Runs the two layers over one message; built for one message and then dropped.
class CPacketCodec {
public:
    CPacketCodec(const unsigned char* key, int keyBits, int cipherFlags, int compressionFlags);
    virtual ~CPacketCodec() = default;

    // mode 1 encodes (compression, then cipher), mode 2 decodes (cipher, then compression).
    virtual BOOL Process(CByteBuffer& data, int mode);
    virtual BOOL SetParams(const unsigned char* key, int keyBits, int cipherFlags,
                           int compressionFlags);
    virtual BOOL CompressLayer(CByteBuffer& data, int mode);
    virtual BOOL CipherLayer(CByteBuffer& data, int mode);
    // Runs a file through the cipher layer: encoding reads blocks of blockSize bytes and
    // writes each layer record whole; decoding reads the layer records back one by one.
    virtual BOOL TransformFile(const char* source, const char* destination, int blockSize,
                               int mode);

private:
    const unsigned char* m_key;  // borrowed
    int m_keyBits;
    int m_cipherFlags;
    int m_compressionFlags;
    CCompressor m_compressor;
    CCipher m_cipher;
};

// A read-only stream over a memory block.
class CMemoryReadStream : public ISequentialStream {
public:
    CMemoryReadStream(const void* data, ULONG length) : m_data(data), m_length(length) {}
    virtual ~CMemoryReadStream() = default;
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Read(void* data, ULONG count, ULONG* read) override;
    HRESULT Write(const void* data, ULONG count, ULONG* written) override;

private:
    const void* m_data;
    ULONG m_length;
    ULONG m_position = 0;
};

// A write-only stream that appends to a growing byte array.
class CByteArrayStream : public ISequentialStream {
public:
    explicit CByteArrayStream(std::vector<unsigned char>& array) : m_array(array) {}
    virtual ~CByteArrayStream() = default;
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Read(void* data, ULONG count, ULONG* read) override;
    HRESULT Write(const void* data, ULONG count, ULONG* written) override;

private:
    std::vector<unsigned char>& m_array;
    std::size_t m_position = 0;
};

// zlib streams with sync flushes (no final block, no trailer). Both answer S_OK when the
// stream ran cleanly and a failure code on a zlib, read or write error; inflating stops with a
// failure once the output passes MAX_MESSAGE_SIZE.
HRESULT DeflateStream(ISequentialStream* out, ISequentialStream* in);
HRESULT InflateStream(ISequentialStream* out, ISequentialStream* in);
// Inflating that fails once the output passes `limit` bytes.
HRESULT InflateStream(ISequentialStream* out, ISequentialStream* in, std::uint32_t limit);

// Whole-buffer forms: TRUE when the stream ran cleanly and gave output; *out is then a new
// block (free it with delete[]).
BOOL CompressBuffer(const void* data, int length, unsigned char** out, int* outLength);
BOOL UncompressBuffer(const void* data, int length, unsigned char** out, int* outLength);
// The same, failing once the output would pass `limit` bytes.
BOOL UncompressBuffer(const void* data, int length, unsigned char** out, int* outLength,
                      std::uint32_t limit);
