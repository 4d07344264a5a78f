// The compression and cipher layers: sizes, headers and the layer bytes that must be refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/Aes.h"
#include "net/PacketCodec.h"
#include "net/PacketFormat.h"

namespace {

const unsigned char kKey[16] = {0x9e, 0x4c, 0x21, 0xb7, 0xd0, 0x5a, 0x3f, 0x86,
                                0xc1, 0xe7, 0x04, 0x2b, 0x9d, 0x6a, 0x58, 0xf3};

using Bytes = std::vector<unsigned char>;

Bytes ToBytes(const CByteBuffer& b) {
    // The first byte is asked for only when there is one.
    return b.GetSize() ? Bytes(b.GetAt(0), b.GetAt(0) + b.GetSize()) : Bytes();
}

void Fill(CByteBuffer& b, const Bytes& v) {
    b.Clear();
    if (!v.empty()) b.Append(v.data(), static_cast<std::uint32_t>(v.size()));
}

Bytes Pattern(std::size_t n) {
    Bytes v(n);
    // The second term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is 1792 + 1, which is 1 in its low 8 bits. A block that was moved or repeated therefore
    // shows up in a comparison.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(i * 7 + i / 251);
    return v;
}

// Builds a layer header by hand, with both reserved fields 0. The lengths are not checked against
// the bytes that follow, which lets the refusal tests declare wrong ones.
Bytes Header(int flags, int inner, int payload) {
    Bytes h(LAYER_HEADER_SIZE);
    EncodeLayerHeader({flags, inner, 0, 0, payload}, h.data());
    return h;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs the sending direction (1), which replaces the buffer's content with the encoded form: the
// compression layer inside, the cipher layer around it.
Bytes Encode(const Bytes& message, int cipher, int compression) {
    CByteBuffer b;
    Fill(b, message);
    CPacketCodec codec(kKey, 128, cipher, compression);
    EXPECT_TRUE(codec.Process(b, 1));
    return ToBytes(b);
}

// Decodes with the given receiver settings; nullopt-like empty flag on failure.
bool Decode(const Bytes& encoded, Bytes* out, int cipher = 0, int compression = 0,
            const unsigned char* key = kKey) {
    CByteBuffer b;
    Fill(b, encoded);
    CPacketCodec codec(key, 128, cipher, compression);
    // Direction 2 decodes in place. The result is copied out only on success, so a refused message
    // leaves the caller's bytes untouched.
    if (!codec.Process(b, 2)) return false;
    *out = ToBytes(b);
    return true;
}

TEST(NetCodec, CipherLayerSizes) {
    // 40 bytes: 60 with the compression header, enciphered into 64; 84 in all.
    Bytes encoded = Encode(Pattern(40), CODEC_AES, 0);
    ASSERT_EQ(encoded.size(), 84u);
    LayerHeader h = DecodeLayerHeader(encoded.data());
    EXPECT_EQ(h.flags, CODEC_AES);
    // The inner length counts the bytes before filling up and the payload length those after it.
    // The receiver needs both: 64 bytes to decipher, of which it keeps 60 and drops 4.
    EXPECT_EQ(h.innerLength, 60);
    EXPECT_EQ(h.reserved1, 0);
    EXPECT_EQ(h.reserved2, 0);
    EXPECT_EQ(h.payloadLength, 64);
    // 44 bytes: exactly 64 of plain text, 64 of cipher text.
    EXPECT_EQ(Encode(Pattern(44), CODEC_AES, 0).size(), 84u);
    // No cipher, no compression: two plain headers.
    Bytes plain = Encode(Pattern(10), 0, 0);
    // Each header counts what lies behind it: the outer one the inner header and the message, 20 +
    // 10 = 30, the inner one just the 10 bytes.
    EXPECT_EQ(plain, Concat(Concat(Header(0, 30, 30), Header(0, 10, 10)), Pattern(10)));
}

TEST(NetCodec, RoundTripsWhateverTheReceiverSettings) {
    // The sizes include the empty message, 28 bytes (48 with the inner header, exactly three
    // cipher blocks) and 70000, which no longer fits a 16-bit length.
    for (std::size_t n : {0u, 1u, 28u, 3999u, 4001u, 70000u}) {
        for (int cipher : {0, CODEC_AES}) {
            for (int compression : {0, CODEC_ZLIB}) {
                SCOPED_TRACE(testing::Message() << "n=" << n << " cipher=" << cipher
                                                << " compression=" << compression);
                const Bytes message = Pattern(n);
                const Bytes encoded = Encode(message, cipher, compression);
                Bytes decoded;
                // The receiver's own flags are 0: the headers decide.
                ASSERT_TRUE(Decode(encoded, &decoded));
                EXPECT_EQ(decoded, message);
            }
        }
    }
}

TEST(NetCodec, CompressedStreamIsSyncFlushedWithoutFinalBlock) {
    // A run of one letter compresses well, so the declared inner length of 3000 is clearly
    // different from the payload length.
    const Bytes message(3000, 'a');
    const Bytes encoded = Encode(message, 0, CODEC_ZLIB);
    // Drops the outer header; with no cipher, the compression header follows it in plain form.
    const Bytes inner(encoded.begin() + LAYER_HEADER_SIZE, encoded.end());
    LayerHeader h = DecodeLayerHeader(inner.data());
    EXPECT_EQ(h.flags, CODEC_ZLIB);
    EXPECT_EQ(h.innerLength, 3000);
    ASSERT_EQ(h.payloadLength, static_cast<int>(inner.size()) - LAYER_HEADER_SIZE);
    // At least the 2 bytes of the zlib header and the 4 of the marker must be there before the
    // test reads from either end.
    ASSERT_GE(inner.size(), LAYER_HEADER_SIZE + 6u);
    EXPECT_EQ(inner[LAYER_HEADER_SIZE], 0x78);  // zlib header
    const Bytes tail(inner.end() - 4, inner.end());
    EXPECT_EQ(tail, (Bytes{0x00, 0x00, 0xff, 0xff}));  // sync marker, no trailer
}

TEST(NetCodec, InnerLengthDecidesWhatIsKept) {
    // An 80-byte cipher payload whose inner length is 70 gives exactly 70 bytes; an extra block
    // after the needed ones is dropped the same way.
    const Bytes plain = Concat(Header(0, 50, 50), Pattern(50));  // 70 bytes
    // The 70 plain bytes fill up with 10 zeros to 80, five whole blocks of 16.
    Bytes block(80, 0);
    std::memcpy(block.data(), plain.data(), plain.size());
    unsigned char cipherText[96];
    int c = 0;
    // The low bits of the flags give the direction: 1 enciphers and 2 deciphers, combined with the
    // algorithm's bit.
    ASSERT_TRUE(CCipher::Crypt(kKey, 128, block.data(), 80, cipherText, &c, CODEC_AES | 1));
    Bytes decoded;
    ASSERT_TRUE(
        Decode(Concat(Header(CODEC_AES, 70, 80), Bytes(cipherText, cipherText + 80)), &decoded));
    // Of the 70 bytes kept, 20 are the compression header, which leaves the 50 of the message.
    EXPECT_EQ(decoded, Pattern(50));
}

// The cipher keeps the last key's schedule: keys that change from call to call (in size too)
// each give their own blocks, as a fresh key schedule does.
TEST(NetCodec, CipherFollowsEveryKeyChange) {
    const Bytes plain = Pattern(48);
    // The same array serves as a 128, 192 and 256-bit key below, so comparing the pointer or the
    // first 16 bytes alone would not notice the change of size.
    const unsigned char other[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                     17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    const struct {
        const unsigned char* key;
        int bits;
    } kCases[] = {{kKey, 128}, {other, 128}, {kKey, 128}, {other, 256}, {other, 192}, {kKey, 128}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.bits);
        // A new object per round has no earlier schedule, so its output is the reference for the
        // one that Crypt keeps.
        CAes aes;
        ASSERT_TRUE(aes.SetKey(k.key, k.bits));
        unsigned char want[48], got[48], back[48];
        int n = 0;
        ASSERT_TRUE(aes.EncryptBuffer(plain.data(), 48, want, &n));
        ASSERT_TRUE(CCipher::Crypt(k.key, k.bits, plain.data(), 48, got, &n, CODEC_AES | 1));
        EXPECT_EQ(Bytes(got, got + 48), Bytes(want, want + 48));
        ASSERT_TRUE(CCipher::Crypt(k.key, k.bits, got, 48, back, &n, CODEC_AES | 2));
        EXPECT_EQ(Bytes(back, back + 48), plain);
    }
    unsigned char out[16];
    int n = 0;
    // 100 is not an AES key size; it must be refused even though the last successful call used
    // this very key with 128 bits.
    EXPECT_FALSE(CCipher::Crypt(kKey, 100, kKey, 16, out, &n, CODEC_AES | 1));
}

TEST(NetCodec, DispatchersRefuseUnknownFlags) {
    unsigned char out[32];
    int n = 0;
    // One thing is wrong per call: a flag of the other layer, no direction bit, then no key. The
    // two compressor calls below repeat the first two faults.
    EXPECT_FALSE(CCipher::Crypt(kKey, 128, kKey, 16, out, &n, CODEC_ZLIB | 1));
    EXPECT_FALSE(CCipher::Crypt(kKey, 128, kKey, 16, out, &n, CODEC_AES));
    EXPECT_FALSE(CCipher::Crypt(nullptr, 128, kKey, 16, out, &n, CODEC_AES | 1));
    unsigned char* z = nullptr;
    EXPECT_FALSE(CCompressor::Compress(kKey, 16, &z, &n, CODEC_AES | 1));
    EXPECT_FALSE(CCompressor::Compress(kKey, 16, &z, &n, CODEC_ZLIB));
    // A compression flag the sender does not know falls back to an unchanged payload.
    EXPECT_EQ(Encode(Pattern(5), 0, 0x800),
              Concat(Concat(Header(0, 25, 25), Header(0, 5, 5)), Pattern(5)));
}

struct Rejected {
    // Names the case in the failure message, since the loop below gives the same check for all of
    // them.
    const char* what;
    Bytes bytes;
};

TEST(NetCodec, RefusesBadLayers) {
    // A sound message is taken apart here, so that its payload can be wrapped again in headers
    // with wrong values.
    const Bytes compressed = Encode(Pattern(300), 0, CODEC_ZLIB);
    const Bytes zlibInner(compressed.begin() + LAYER_HEADER_SIZE, compressed.end());
    const Bytes zlibPayload(zlibInner.begin() + LAYER_HEADER_SIZE, zlibInner.end());
    const int zsize = static_cast<int>(zlibPayload.size());
    Bytes badBlock = zlibPayload;
    badBlock[2] ^= 0x06;  // block type 3 does not exist
    Bytes badHeader = zlibPayload;
    // The two zlib header bytes, read as one big-endian number, must be a multiple of 31; changing
    // the lowest bit moves it by 1 and breaks that.
    badHeader[1] ^= 0x01;  // header check bits no longer match
    const Bytes enciphered = Encode(Pattern(100), CODEC_AES, 0);
    // 100 bytes and the 20 of the compression header are enciphered into 128. The cases below that
    // declare 200 or 16 therefore disagree with what is really there.
    const Bytes cipherPayload(enciphered.begin() + LAYER_HEADER_SIZE, enciphered.end());

    // In the zlib cases the outer header declares 20 + zsize, the true size of the inner layer, so
    // the refusal must come from the compression layer. The inner lengths 299 and 301 stand on
    // either side of the true 300.
    const Rejected cases[] = {
        {"empty", {}},
        {"truncated cipher header", Bytes(19, 0)},
        {"truncated compression header", Concat(Header(0, 10, 10), Bytes(10, 0))},
        {"cipher layer with zlib flags",
         Concat(Header(CODEC_ZLIB, 20 + zsize, 20 + zsize), zlibInner)},
        {"unknown cipher flags", Concat(Header(0x200, 16, 16), Bytes(16, 0))},
        {"cipher flags with a direction bit", Concat(Header(CODEC_AES | 1, 16, 16), Bytes(16))},
        {"cipher payload length too big", Concat(Header(CODEC_AES, 100, 200), cipherPayload)},
        {"cipher payload length too small", Concat(Header(CODEC_AES, 10, 16), cipherPayload)},
        {"cipher inner length above payload",
         Concat(Header(CODEC_AES, 1000, static_cast<int>(cipherPayload.size())), cipherPayload)},
        {"negative cipher inner length", Concat(Header(CODEC_AES, -1, 16), Bytes(16, 0))},
        {"cipher payload not whole blocks", Concat(Header(CODEC_AES, 10, 17), Bytes(17, 0))},
        {"empty cipher payload", Header(CODEC_AES, 0, 0)},
        {"compression layer with cipher flags",
         Concat(Header(0, 36, 36), Concat(Header(CODEC_AES, 16, 16), Bytes(16, 0)))},
        {"compression payload length wrong",
         Concat(Header(0, 20 + zsize, 20 + zsize),
                Concat(Header(CODEC_ZLIB, 300, zsize + 1), zlibPayload))},
        {"zlib header broken", Concat(Header(0, 20 + zsize, 20 + zsize),
                                      Concat(Header(CODEC_ZLIB, 300, zsize), badHeader))},
        {"zlib block broken", Concat(Header(0, 20 + zsize, 20 + zsize),
                                     Concat(Header(CODEC_ZLIB, 300, zsize), badBlock))},
        {"zlib payload empty", Concat(Header(0, 20, 20), Header(CODEC_ZLIB, 300, 0))},
        // The stream holds 300 bytes: more or less than the header declares is refused.
        {"zlib inflates past its inner length",
         Concat(Header(0, 20 + zsize, 20 + zsize),
                Concat(Header(CODEC_ZLIB, 299, zsize), zlibPayload))},
        {"zlib inflates short of its inner length",
         Concat(Header(0, 20 + zsize, 20 + zsize),
                Concat(Header(CODEC_ZLIB, 301, zsize), zlibPayload))},
        {"zlib inner length beyond a message",
         Concat(Header(0, 20 + zsize, 20 + zsize),
                Concat(Header(CODEC_ZLIB, -1, zsize), zlibPayload))},
    };
    for (const auto& c : cases) {
        Bytes out;
        EXPECT_FALSE(Decode(c.bytes, &out)) << c.what;
    }
    // Without a key a cipher layer can be neither read nor written.
    Bytes out;
    // The receiver's flags are 0, yet the header names the cipher, so the missing key still makes
    // decoding fail.
    EXPECT_FALSE(Decode(enciphered, &out, 0, 0, nullptr));
    CByteBuffer b;
    b.Append("abc", 3);
    CPacketCodec keyless(nullptr, 128, CODEC_AES, 0);
    EXPECT_FALSE(keyless.Process(b, 1));
}

TEST(NetCodec, FileThroughTheCipherLayerAndBack) {
    const std::string dir = TAVO_BINARY_DIR "/testhome/";
    const std::string plain = dir + "codec_plain.bin", coded = dir + "codec_coded.bin",
                      back = dir + "codec_back.bin";
    // 10007 is not a multiple of the block size: the last block holds only 7 bytes, and its fill
    // bytes must not end up in the restored file.
    const Bytes data = Pattern(10007);
    std::FILE* f = std::fopen(plain.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    CPacketCodec codec(kKey, 128, CODEC_AES, 0);
    // Blocks of 1000 bytes: every record is written whole, fill bytes included.
    ASSERT_TRUE(codec.TransformFile(plain.c_str(), coded.c_str(), 1000, 1));
    ASSERT_TRUE(codec.TransformFile(coded.c_str(), back.c_str(), 1000, 2));
    f = std::fopen(back.c_str(), "rb");
    ASSERT_TRUE(f);
    // One byte more than expected: a restored file that is too long then gives a larger count
    // instead of passing unnoticed.
    Bytes read(data.size() + 1);
    EXPECT_EQ(std::fread(read.data(), 1, read.size(), f), data.size());
    std::fclose(f);
    read.resize(data.size());
    EXPECT_EQ(read, data);
    EXPECT_FALSE(codec.TransformFile((dir + "missing.bin").c_str(), back.c_str(), 1000, 1));
    for (const auto& p : {plain, coded, back})
        std::remove(p.c_str());
}

TEST(NetCodec, UncompressReportsZlibErrors) {
    unsigned char* out = nullptr;
    int n = 0;
    // 0x78 0x9c is a valid zlib header, so the failure comes from the block after it: the bits of
    // 0xff name block type 3, which is not defined.
    const unsigned char garbage[] = {0x78, 0x9c, 0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
    EXPECT_FALSE(UncompressBuffer(garbage, sizeof(garbage), &out, &n));
    // A failure leaves the pointer null, so there is nothing to free.
    EXPECT_EQ(out, nullptr);
    // A stream that inflates past the bound of a message is refused.
    std::vector<unsigned char> big(MAX_MESSAGE_SIZE + 4096, 0);
    ASSERT_TRUE(CompressBuffer(big.data(), static_cast<int>(big.size()), &out, &n));
    unsigned char* back = nullptr;
    int m = 0;
    EXPECT_FALSE(UncompressBuffer(out, n, &back, &m));
    // CompressBuffer's result belongs to the caller, who frees it with delete[] before the pointer
    // is used again.
    delete[] out;
    // A bound of its own: 4 MiB of zeros are refused under a 1 MiB bound, and the inflating
    // stops there instead of producing the whole stream first.
    big.assign(4u << 20, 0);
    ASSERT_TRUE(CompressBuffer(big.data(), static_cast<int>(big.size()), &out, &n));
    EXPECT_FALSE(UncompressBuffer(out, n, &back, &m, 1u << 20));
    // The bound is inclusive: 4 MiB of output passes under a bound of exactly 4 MiB.
    EXPECT_TRUE(UncompressBuffer(out, n, &back, &m, 4u << 20));
    EXPECT_EQ(m, 4 << 20);
    delete[] back;
    delete[] out;
}

}  // namespace
