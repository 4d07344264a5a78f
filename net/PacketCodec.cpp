/*
 * Turns a serialised message into its encoded form and back, in place in one CByteBuffer. Encoding
 * deflates and then enciphers, decoding undoes the two in the opposite order, and a layer header
 * is put on or taken off at each step. The layers reach zlib through whole-buffer functions that
 * pump memory streams in blocks, and AES through a key schedule kept per thread. A decoding step
 * that fails may already have removed its header, so a buffer whose processing failed must be
 * dropped, not tried again.
 */
#include "net/PacketCodec.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "net/Aes.h"
#include "net/PacketFormat.h"

namespace {

void PrependLayerHeader(CByteBuffer& data, int flags, int inner, int payload) {
    unsigned char header[LAYER_HEADER_SIZE];
    EncodeLayerHeader({flags, inner, 0, 0, payload}, header);
    data.Prepend(header, LAYER_HEADER_SIZE);
}

// Replaces data by a layer header and a payload.
void ReplaceWithLayer(CByteBuffer& data, int flags, int inner, const unsigned char* payload,
                      int length) {
    unsigned char header[LAYER_HEADER_SIZE];
    EncodeLayerHeader({flags, inner, 0, 0, length}, header);
    // payload must lie outside data, since data is emptied before payload is read.
    data.Clear();
    data.Reserve(LAYER_HEADER_SIZE + static_cast<std::uint32_t>(length));
    data.Append(header, LAYER_HEADER_SIZE);
    data.Append(payload, static_cast<std::uint32_t>(length));
}

// Takes the layer header off the front; FALSE when the data is shorter than a header.
bool TakeLayerHeader(CByteBuffer& data, LayerHeader* header) {
    if (data.GetSize() < LAYER_HEADER_SIZE) return false;
    *header = DecodeLayerHeader(data.GetAt(0));
    data.Discard(LAYER_HEADER_SIZE);
    return true;
}

// Handed to zlib's init functions, which compare its first character with that of the library's
// own version and check the size of z_stream as well, so a 1.x library accepts it.
constexpr const char* kZlibVersion = "1.2.1";

}  // namespace

void EncodeLayerHeader(const LayerHeader& h, unsigned char out[LAYER_HEADER_SIZE]) {
    StoreLe32(out, h.flags);
    StoreLe32(out + 4, h.innerLength);
    StoreLe32(out + 8, h.reserved1);
    StoreLe32(out + 12, h.reserved2);
    StoreLe32(out + 16, h.payloadLength);
}

LayerHeader DecodeLayerHeader(const unsigned char in[LAYER_HEADER_SIZE]) {
    return {LoadLe32(in), LoadLe32(in + 4), LoadLe32(in + 8), LoadLe32(in + 12), LoadLe32(in + 16)};
}

namespace {

// The key schedule of key: expanding a key costs about as much as enciphering a few hundred
// bytes, and a connection uses one key for all its messages, so each thread keeps the schedule
// of the last key it used. Null for a key SetKey refuses.
const CAes* KeySchedule(const unsigned char* key, int keyBits) {
    struct Last {
        int bits = 0;
        unsigned char key[32] = {};
        CAes aes;
    };
    // One per thread, so no lock is needed. The pointer returned refers into this object: a later
    // call on the same thread with another key changes the schedule behind it.
    thread_local Last last;
    // The size test also keeps the comparison and the copy inside Last::key: 128, 192 and 256 bits
    // are 16, 24 and 32 bytes.
    if (!key || (keyBits != 128 && keyBits != 192 && keyBits != 256)) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(keyBits) / 8;
    if (last.bits == keyBits && std::memcmp(last.key, key, bytes) == 0) return &last.aes;
    // Marks the entry empty until the new key is in place. If SetKey fails, the next call then
    // cannot match the old key against a schedule that may have been changed.
    last.bits = 0;
    if (!last.aes.SetKey(key, keyBits)) return nullptr;
    std::memcpy(last.key, key, bytes);
    last.bits = keyBits;
    return &last.aes;
}

}  // namespace

BOOL CCipher::Crypt(const unsigned char* key, int keyBits, const void* in, int length, void* out,
                    int* outLength, int flags) {
    if (!(flags & CODEC_AES) || !outLength) return FALSE;
    // Without out only the size is asked for, which needs no key.
    static const CAes noKey;
    const CAes* aes = out ? KeySchedule(key, keyBits) : &noKey;
    if (!aes) return FALSE;
    if (flags & CODEC_ENCODE) return aes->EncryptBuffer(in, length, out, outLength);
    if (flags & CODEC_DECODE) return aes->DecryptBuffer(in, length, out, outLength);
    return FALSE;
}

BOOL CCompressor::Compress(const void* data, int length, unsigned char** out, int* outLength,
                           int flags) {
    if (!(flags & CODEC_ZLIB)) return FALSE;
    if (flags & CODEC_ENCODE) return CompressBuffer(data, length, out, outLength);
    if (flags & CODEC_DECODE) return UncompressBuffer(data, length, out, outLength);
    return FALSE;
}

CPacketCodec::CPacketCodec(const unsigned char* key, int keyBits, int cipherFlags,
                           int compressionFlags)
    : m_key(key),
      m_keyBits(keyBits),
      m_cipherFlags(cipherFlags),
      m_compressionFlags(compressionFlags) {}

// Only the key pointer is stored, so the key bytes must outlive the codec's use of them. Nothing
// is checked here: an unusable key shows when CipherLayer fails.
BOOL CPacketCodec::SetParams(const unsigned char* key, int keyBits, int cipherFlags,
                             int compressionFlags) {
    m_key = key;
    m_keyBits = keyBits;
    m_cipherFlags = cipherFlags;
    m_compressionFlags = compressionFlags;
    return TRUE;
}

// The cipher's header ends up outermost: with both layers off, 100 bytes become 120 and then 140.
// mode is compared as a whole value, so 3 is refused here although the layers test single bits.
BOOL CPacketCodec::Process(CByteBuffer& data, int mode) {
    if (mode == 1) return CompressLayer(data, 1) && CipherLayer(data, 1);
    if (mode == 2) return CipherLayer(data, 2) && CompressLayer(data, 2);
    return FALSE;
}

// When compression is off or gives nothing, encoding sends the bytes under a header with flags 0,
// which decoding passes through. An empty message takes that path, since CompressBuffer answers
// FALSE without output.
BOOL CPacketCodec::CompressLayer(CByteBuffer& data, int mode) {
    if (mode & CODEC_ENCODE) {
        const int n = static_cast<int>(data.GetSize());
        if (m_compressionFlags == 0) {
            PrependLayerHeader(data, 0, n, n);
            return TRUE;
        }
        unsigned char* out = nullptr;
        int m = 0;
        if (m_compressor.Compress(data.GetAt(0), n, &out, &m, m_compressionFlags | CODEC_ENCODE)) {
            ReplaceWithLayer(data, m_compressionFlags, n, out, m);
            delete[] out;
        } else {
            PrependLayerHeader(data, 0, n, n);
        }
        return TRUE;
    }
    if (mode & CODEC_DECODE) {
        LayerHeader header;
        if (!TakeLayerHeader(data, &header)) return FALSE;
        if (header.flags == 0) return TRUE;
        // Only the compression this layer knows; a header of another layer is refused.
        if (header.flags != CODEC_ZLIB) return FALSE;
        const int size = static_cast<int>(data.GetSize());
        // The payload must be exactly as long as the header declares. An innerLength of 0 is
        // refused because encoding does not send empty data as compressed.
        if (size != header.payloadLength || header.innerLength <= 0 ||
            static_cast<std::uint32_t>(header.innerLength) > MAX_MESSAGE_SIZE) {
            return FALSE;
        }
        // The stream must give back exactly the length the header declares: inflating stops
        // as soon as it would give more, so a small stream cannot grow past what was promised.
        unsigned char* out = nullptr;
        int m = 0;
        if (!UncompressBuffer(data.GetAt(0), size, &out, &m,
                              static_cast<std::uint32_t>(header.innerLength))) {
            return FALSE;
        }
        // The limit stops a longer result, this test a shorter one: a header declaring 1000 bytes
        // over a stream that runs cleanly but gives 900 passes the call above and is refused here.
        if (m != header.innerLength) {
            delete[] out;
            return FALSE;
        }
        data.Clear();
        data.Append(out, static_cast<std::uint32_t>(m));
        delete[] out;
        return TRUE;
    }
    return FALSE;
}

// The cipher works on 16-byte blocks, so innerLength records the true length and decoding cuts the
// result back to it. Decoding goes by the header's flags and not by m_cipherFlags. Unlike
// CompressLayer, encoding fails rather than fall back to plain bytes.
BOOL CPacketCodec::CipherLayer(CByteBuffer& data, int mode) {
    if (mode & CODEC_ENCODE) {
        const int n = static_cast<int>(data.GetSize());
        if (m_cipherFlags == 0) {
            PrependLayerHeader(data, 0, n, n);
            return TRUE;
        }
        int c = 0;
        if (!m_cipher.Crypt(m_key, m_keyBits, data.GetAt(0), n, nullptr, &c,
                            m_cipherFlags | CODEC_ENCODE)) {
            return FALSE;
        }
        std::unique_ptr<unsigned char[]> block(new unsigned char[c > 0 ? c : 1]);
        // Without a usable key nothing may go out as if it were enciphered.
        if (!m_cipher.Crypt(m_key, m_keyBits, data.GetAt(0), n, block.get(), &c,
                            m_cipherFlags | CODEC_ENCODE)) {
            return FALSE;
        }
        ReplaceWithLayer(data, m_cipherFlags, n, block.get(), c);
        return TRUE;
    }
    if (mode & CODEC_DECODE) {
        LayerHeader header;
        if (!TakeLayerHeader(data, &header)) return FALSE;
        if (header.flags == 0) return TRUE;
        if (header.flags != CODEC_AES) return FALSE;
        const int size = static_cast<int>(data.GetSize());
        // Padding can make the payload longer than innerLength but not shorter. Here 0 is allowed,
        // unlike in the compression layer.
        if (size != header.payloadLength || header.innerLength < 0 || header.innerLength > size) {
            return FALSE;
        }
        int c = 0;
        if (!m_cipher.Crypt(m_key, m_keyBits, data.GetAt(0), size, nullptr, &c,
                            header.flags | CODEC_DECODE) ||
            c == 0) {
            return FALSE;
        }
        std::unique_ptr<unsigned char[]> block(new unsigned char[c]);
        if (!m_cipher.Crypt(m_key, m_keyBits, data.GetAt(0), size, block.get(), &c,
                            header.flags | CODEC_DECODE)) {
            return FALSE;
        }
        data.Clear();
        data.Append(block.get(), static_cast<std::uint32_t>(header.innerLength));
        return TRUE;
    }
    return FALSE;
}

// The compression layer takes no part. With blockSize 4096 a file of 10000 bytes gives three
// records, of 4096, 4096 and 1808 inner bytes. Decoding takes its sizes from the headers, yet
// blockSize must still be positive. After a failure the destination keeps the records written so
// far.
BOOL CPacketCodec::TransformFile(const char* source, const char* destination, int blockSize,
                                 int mode) {
    if (!source || !destination || blockSize <= 0) return FALSE;
    if (!(mode & (CODEC_ENCODE | CODEC_DECODE))) return FALSE;
    std::FILE* in = std::fopen(source, "rb");
    if (!in) return FALSE;
    std::FILE* out = std::fopen(destination, "wb");
    if (!out) {
        std::fclose(in);
        return FALSE;
    }
    BOOL ok = TRUE;
    std::vector<unsigned char> block;
    CByteBuffer data;
    for (;;) {
        data.Clear();
        if (mode & CODEC_ENCODE) {
            block.resize(static_cast<std::size_t>(blockSize));
            std::size_t got = std::fread(block.data(), 1, block.size(), in);
            if (got == 0) break;
            data.Append(block.data(), static_cast<std::uint32_t>(got));
        } else {
            unsigned char header[LAYER_HEADER_SIZE];
            std::size_t got = std::fread(header, 1, LAYER_HEADER_SIZE, in);
            if (got == 0) break;
            LayerHeader h = DecodeLayerHeader(header);
            // payloadLength is bounded before it sizes the block, so a damaged header cannot ask
            // for more than 16 MiB.
            if (got != LAYER_HEADER_SIZE || h.payloadLength < 0 ||
                static_cast<std::uint32_t>(h.payloadLength) > MAX_MESSAGE_SIZE) {
                ok = FALSE;
                break;
            }
            block.resize(static_cast<std::size_t>(h.payloadLength));
            if (std::fread(block.data(), 1, block.size(), in) != block.size()) {
                ok = FALSE;
                break;
            }
            // The header goes back in front because CipherLayer takes it off and checks it itself.
            data.Append(header, LAYER_HEADER_SIZE);
            data.Append(block.data(), static_cast<std::uint32_t>(block.size()));
        }
        if (!CipherLayer(data, mode) ||
            std::fwrite(data.GetAt(0), 1, data.GetSize(), out) != data.GetSize()) {
            ok = FALSE;
            break;
        }
    }
    std::fclose(in);
    // fclose writes out what stdio still holds, so a full disk may show only here.
    if (std::fclose(out) != 0) ok = FALSE;
    return ok;
}

HRESULT CMemoryReadStream::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_NOINTERFACE;
    if (iid == IID_ISequentialStream) {
        *object = static_cast<ISequentialStream*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The end is reported as S_OK with 0 bytes read, which is what ends the loops of DeflateStream and
// InflateStream. For 70000 bytes read in steps of 32768 the counts are 32768, 32768, 4464 and 0.
HRESULT CMemoryReadStream::Read(void* data, ULONG count, ULONG* read) {
    if (!read) return S_FALSE;
    ULONG left = m_length - m_position;
    ULONG n = count < left ? count : left;
    // Skipped for 0 bytes, since m_data may be null when the block is empty.
    if (n) std::memcpy(data, static_cast<const unsigned char*>(m_data) + m_position, n);
    m_position += n;
    *read = n;
    return S_OK;
}

HRESULT CMemoryReadStream::Write(const void*, ULONG, ULONG*) {
    return E_ACCESSDENIED;
}

HRESULT CByteArrayStream::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_NOINTERFACE;
    if (iid == IID_ISequentialStream) {
        *object = static_cast<ISequentialStream*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CByteArrayStream::Read(void*, ULONG, ULONG*) {
    return E_ACCESSDENIED;
}

// Writing starts at byte 0 of the array, whatever it holds, so RunStream hands in an empty one.
HRESULT CByteArrayStream::Write(const void* data, ULONG count, ULONG* written) {
    if (m_position + count > m_array.size()) m_array.resize(m_position + count);
    if (count) std::memcpy(m_array.data() + m_position, data, count);
    m_position += count;
    if (written) *written = count;
    return S_OK;
}

// Each input block is flushed in full before the next is read. Z_FINISH is not used, so an empty
// input gives no output at all. Failures leave the loops by break so that deflateEnd still runs.
HRESULT DeflateStream(ISequentialStream* out, ISequentialStream* in) {
    if (!out || !in) return E_FAIL;
    z_stream zs{};
    if (deflateInit_(&zs, Z_DEFAULT_COMPRESSION, kZlibVersion, sizeof(z_stream)) != Z_OK) {
        return E_FAIL;
    }
    std::unique_ptr<unsigned char[]> input(new unsigned char[32768]);
    unsigned char output[4096];
    HRESULT result = S_OK;
    for (;;) {
        ULONG got = 0;
        HRESULT hr = in->Read(input.get(), 32768, &got);
        if (FAILED(hr)) result = hr;
        if (FAILED(hr) || got == 0) break;
        zs.next_in = input.get();
        zs.avail_in = got;
        // A full output buffer means that more may be waiting, so deflate runs again: 10000
        // pending bytes leave in rounds of 4096, 4096 and 1808. A round that finds nothing left
        // may answer Z_BUF_ERROR, which is no failure.
        do {
            zs.next_out = output;
            zs.avail_out = sizeof(output);
            int rc = deflate(&zs, Z_SYNC_FLUSH);
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                result = E_FAIL;
                break;
            }
            ULONG produced = sizeof(output) - zs.avail_out;
            ULONG written = 0;
            if (produced && FAILED(out->Write(output, produced, &written))) {
                result = E_FAIL;
                break;
            }
        } while (zs.avail_out == 0);
        if (FAILED(result)) break;
    }
    deflateEnd(&zs);
    return result;
}

HRESULT InflateStream(ISequentialStream* out, ISequentialStream* in) {
    return InflateStream(out, in, MAX_MESSAGE_SIZE);
}

// The usual end is the end of the input, because DeflateStream writes no end mark; after
// Z_STREAM_END the rest of the input is left alone. Input that stops early is not an error at this
// level, which is why CompressLayer compares the length it gets.
HRESULT InflateStream(ISequentialStream* out, ISequentialStream* in, std::uint32_t limit) {
    if (!out || !in) return E_FAIL;
    z_stream zs{};
    if (inflateInit_(&zs, kZlibVersion, sizeof(z_stream)) != Z_OK) return E_FAIL;
    unsigned char input[4096];
    std::unique_ptr<unsigned char[]> output(new unsigned char[32768]);
    HRESULT result = S_OK;
    // 64 bits wide, so that adding a block cannot wrap before the comparison with the 32-bit
    // limit.
    std::uint64_t total = 0;
    bool ended = false;
    while (!ended) {
        ULONG got = 0;
        HRESULT hr = in->Read(input, sizeof(input), &got);
        if (FAILED(hr)) result = hr;
        if (FAILED(hr) || got == 0) break;
        zs.next_in = input;
        zs.avail_in = got;
        do {
            zs.next_out = output.get();
            zs.avail_out = 32768;
            int rc = inflate(&zs, Z_SYNC_FLUSH);
            if (rc == Z_STREAM_END) {
                ended = true;
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                result = E_FAIL;  // corrupt data, a dictionary we do not have, no memory
                break;
            }
            ULONG produced = 32768 - zs.avail_out;
            total += produced;
            // Tested before the write, so no byte of the block that crosses the limit reaches out.
            // Exactly limit bytes still pass.
            if (total > limit) {
                result = E_FAIL;
                break;
            }
            ULONG written = 0;
            if (produced && FAILED(out->Write(output.get(), produced, &written))) {
                result = E_FAIL;
                break;
            }
        } while (zs.avail_out == 0 && !ended);
        if (FAILED(result)) break;
    }
    inflateEnd(&zs);
    return result;
}

namespace {

// Runs a stream function from memory to memory. *out and *outLength are set only on success, and
// an empty result counts as failure, so TRUE means at least one byte.
template <typename Run>
BOOL RunStream(Run run, const void* data, int length, unsigned char** out, int* outLength) {
    if (!out || !outLength || length < 0 || (length > 0 && !data)) return FALSE;
    std::vector<unsigned char> array;
    CMemoryReadStream input(data, static_cast<ULONG>(length));
    CByteArrayStream output(array);
    if (FAILED(run(&output, &input)) || array.empty() || array.size() > 0x7FFFFFFF) {
        return FALSE;
    }
    *out = new unsigned char[array.size()];
    std::memcpy(*out, array.data(), array.size());
    *outLength = static_cast<int>(array.size());
    return TRUE;
}

}  // namespace

BOOL CompressBuffer(const void* data, int length, unsigned char** out, int* outLength) {
    return RunStream([](ISequentialStream* o, ISequentialStream* i) { return DeflateStream(o, i); },
                     data, length, out, outLength);
}

BOOL UncompressBuffer(const void* data, int length, unsigned char** out, int* outLength) {
    return UncompressBuffer(data, length, out, outLength, MAX_MESSAGE_SIZE);
}

BOOL UncompressBuffer(const void* data, int length, unsigned char** out, int* outLength,
                      std::uint32_t limit) {
    return RunStream(
        [limit](ISequentialStream* o, ISequentialStream* i) { return InflateStream(o, i, limit); },
        data, length, out, outLength);
}
