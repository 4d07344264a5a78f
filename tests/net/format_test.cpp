// Chunk items, frames with their CRC, and the decoding of a reassembled message.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/PacketCodec.h"
#include "net/PacketFormat.h"

#include <zlib.h>

namespace {

using Bytes = std::vector<unsigned char>;

// An empty buffer becomes an empty vector without GetAt being called, so callers can compare any
// buffer, including one of size 0.
Bytes ToBytes(const CByteBuffer& b) {
    return b.GetSize() ? Bytes(b.GetAt(0), b.GetAt(0) + b.GetSize()) : Bytes();
}

// Starts 1, 14, 27 and wraps at 256. The pattern repeats only every 256 bytes, and 4000 is not a
// multiple of that: byte 4000 is 33 where byte 0 is 1, so chunks joined in the wrong order would
// not compare equal.
Bytes Pattern(std::size_t n) {
    Bytes v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(i * 13 + 1);
    return v;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lays the words out as little-endian 32-bit values, so expected bytes can be written as the
// numbers they hold.
Bytes Le(std::initializer_list<std::int32_t> words) {
    Bytes v;
    for (auto w : words) {
        unsigned char b[4];
        StoreLe32(b, w);
        v.insert(v.end(), b, b + 4);
    }
    return v;
}

// Checks both directions around the chunk limit. Each item is a 4-byte length followed by that
// many bytes, so 4001 bytes become items of 4000 and 1 and take 4004 + 5 = 4009 bytes in all.
TEST(NetFormat, SplitAndJoinChunks) {
    struct Case {
        std::size_t size;
        std::vector<std::uint32_t> items;
    };
    const Case cases[] = {
        {0, {}}, {1, {1}}, {4000, {4000}}, {4001, {4000, 1}}, {8000, {4000, 4000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes data = Pattern(c.size);
        CByteBuffer src, items, joined;
        if (!data.empty()) src.Append(data.data(), static_cast<std::uint32_t>(data.size()));
        EXPECT_EQ(SplitIntoChunks(src, items, 4000), static_cast<int>(c.items.size()));
        // Splitting uses up the source buffer, so the joined result is compared with data and not
        // with src.
        EXPECT_EQ(src.GetSize(), 0u);
        std::uint32_t offset = 0;
        for (auto n : c.items) {
            EXPECT_EQ(LoadLe32(items.GetAt(offset)), static_cast<std::int32_t>(n));
            offset += 4 + n;
        }
        EXPECT_EQ(offset, items.GetSize());
        EXPECT_EQ(JoinChunks(items, joined, 4000), static_cast<int>(c.items.size()));
        EXPECT_EQ(ToBytes(joined), data);
    }
}

// JoinChunks also gives 0 for empty input, but every case here has bytes, so 0 means refusal. The
// first case holds all 4001 bytes it announces, which leaves the 4000 limit as the only reason to
// refuse it. In the last case a good first item does not save the result.
TEST(NetFormat, JoinRefusesBadItems) {
    const std::pair<const char*, Bytes> cases[] = {
        {"longer than the largest chunk", Concat(Le({4001}), Pattern(4001))},
        {"negative", Concat(Le({-5}), Pattern(8))},
        {"longer than the bytes left", Concat(Le({100}), Pattern(50))},
        {"second item cut short", Concat(Concat(Le({2}), Pattern(2)), Concat(Le({9}), Pattern(3)))},
    };
    for (const auto& [what, bytes] : cases) {
        CByteBuffer items, dst;
        items.Append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        EXPECT_EQ(JoinChunks(items, dst, 4000), 0) << what;
    }
}

// The length leaves out its own 4-byte word and counts 56 header bytes plus the chunk, so 57
// carries one byte and 4056 a full chunk of 4000. A length of 24 is the one accepted value below
// that.
TEST(NetFormat, FrameLengthCheck) {
    for (int ok : {24, 57, 1000, 4056})
        EXPECT_TRUE(IsValidFrameLength(ok, 4000)) << ok;
    for (int bad : {-1, 0, 1, 23, 25, 56, 4057, 0x7fffffff}) {
        EXPECT_FALSE(IsValidFrameLength(bad, 4000)) << bad;
    }
    // The upper limit follows the chunk size passed in: 1000 + 56 = 1056, so 1057 is one too many.
    EXPECT_FALSE(IsValidFrameLength(1057, 1000));
}

// A 5-byte chunk gives a frame of 65 bytes: 15 header words and the chunk. Its first word says 61
// because it does not count itself.
TEST(NetFormat, FrameLayoutAndCrc) {
    PartHeader h{};
    h.type = PART_RESPONSE;
    h.sequence = 7;
    h.messageId = 3;
    h.partIndex = 2;
    h.lastPart = 1;
    h.responseWanted = 1;
    const Bytes chunk = Pattern(5);
    CByteBuffer frame;
    BuildFrame(chunk.data(), 5, h, FALSE, frame);
    const Bytes plain = ToBytes(frame);
    EXPECT_EQ(plain, Concat(Le({61, 2, 7, 0, 0, 0, 0, 3, 2, 1, 0, 1, 0, 0, 5}), chunk));

    // The buffer is reused and BuildFrame starts it over, which is why the unsealed bytes were
    // copied to plain first.
    BuildFrame(chunk.data(), 5, h, TRUE, frame);
    Bytes sealed = ToBytes(frame);
    EXPECT_EQ(LoadLe32(sealed.data() + 12), 1);
    // The CRC covers the frame as it was with the two checksum words at 0.
    EXPECT_EQ(static_cast<std::uint32_t>(LoadLe32(sealed.data() + 16)),
              static_cast<std::uint32_t>(crc32(0, plain.data(), 65)));
    EXPECT_TRUE(CheckFrameCrc(sealed.data(), 61));
    // A step of 37 is odd, so the flips move through every bit position within a byte while
    // sampling the whole frame. Bit 111, in byte 13, is the one that lands in the flag word.
    for (std::size_t bit = 0; bit < sealed.size() * 8; bit += 37) {
        Bytes flipped = sealed;
        flipped[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
        // The checksum flag word lies outside the CRC (it is taken as 0); every other flip fails.
        if (bit / 8 >= 12 && bit / 8 < 16) continue;
        EXPECT_FALSE(CheckFrameCrc(flipped.data(), 61)) << "bit " << bit;
    }
    // Without the checksum flag the frame is taken as it is.
    EXPECT_TRUE(CheckFrameCrc(plain.data(), 61));
}

// Builds what DecodeMessage takes: a six-word envelope, here with message id 4, response wanted 1
// and connection id 12, followed by the encoded bytes as chunk items. maxChunk has to agree with
// the limit given to DecodeMessage.
Bytes Assembled(const Bytes& encoded, int maxChunk = 4000) {
    CByteBuffer src, items;
    if (!encoded.empty()) src.Append(encoded.data(), static_cast<std::uint32_t>(encoded.size()));
    SplitIntoChunks(src, items, maxChunk);
    return Concat(Le({9, 4, 1, 12, 0, 0}), ToBytes(items));
}

// Serialises first and then encodes the buffer in place, the reverse of the order DecodeMessage
// has to undo.
Bytes EncodedMessage(int id, const Bytes& body, int cipher = 0,
                     const unsigned char* key = nullptr) {
    PacketMessage m{};
    m.header.id = id;
    m.length = static_cast<std::int32_t>(body.size());
    m.data = const_cast<unsigned char*>(body.data());
    CByteBuffer b;
    SerializeMessage(m, b);
    CPacketCodec codec(key, 128, cipher, 0);
    EXPECT_TRUE(codec.Process(b, 1));
    return ToBytes(b);
}

TEST(NetFormat, DecodeMessageRoundTrip) {
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (std::size_t n : {0u, 1u, 9000u}) {
        const Bytes body = Pattern(n);
        const Bytes assembled = Assembled(EncodedMessage(201001, body, CODEC_AES, key));
        PacketEnvelope* env = nullptr;
        PacketMessage* msg = nullptr;
        // CODEC_AES was used for encoding but is not passed here, so the decoder has to learn of
        // the cipher from the encoded bytes; only the key comes from the caller.
        ASSERT_TRUE(DecodeMessage(assembled.data(), static_cast<int>(assembled.size()), &env, &msg,
                                  key, 128, 0, 0, 4000));
        EXPECT_EQ(env->messageId, 4);
        EXPECT_EQ(env->responseWanted, 1);
        EXPECT_EQ(env->connectionId, 12);
        EXPECT_EQ(msg->header.id, 201001);
        ASSERT_EQ(msg->length, static_cast<std::int32_t>(n));
        EXPECT_EQ(n ? Bytes(msg->data, msg->data + n) : Bytes(), body);
        EXPECT_EQ(msg->data == nullptr, n == 0);
        PacketMessage copy{};
        // The copy has its own data: both messages are released separately below, and the bytes
        // are compared before either is.
        CopyPacketMessage(&copy, msg);
        EXPECT_EQ(copy.length, msg->length);
        EXPECT_TRUE(n == 0 || std::memcmp(copy.data, msg->data, n) == 0);
        FreeMessageData(&copy);
        // Frees only the data and sets the pointer to null; the message and envelope structs still
        // have to be deleted by the caller.
        FreeMessageData(msg);
        EXPECT_EQ(msg->data, nullptr);
        delete msg;
        delete env;
    }
}

TEST(NetFormat, DecodeMessageRefusesBadSerialisedMessages) {
    // Wraps the bytes in two layers of five words each, with no cipher or compression. The outer
    // length counts the inner 20-byte header too: 28 bytes of message give 28 inside and 48
    // outside.
    auto plainLayers = [](const Bytes& serialised) {
        const auto n = static_cast<std::int32_t>(serialised.size());
        return Concat(Le({0, n + 20, 0, 0, n + 20, 0, n, 0, 0, n}), serialised);
    };
    // Six words, 24 bytes; with the data length word that follows, the smallest whole message is
    // 28 bytes, which is why 27 is too short.
    const Bytes head = Le({0, 7, 0, 0, 0, 0});
    const std::pair<const char*, Bytes> cases[] = {
        {"negative data length", plainLayers(Concat(head, Le({-1})))},
        {"data length beyond the bytes", plainLayers(Concat(Concat(head, Le({10})), Pattern(9)))},
        {"shorter than a message header", plainLayers(Pattern(27))},
        {"bad layer", Concat(Le({0x200, 28, 0, 0, 28}), Concat(head, Le({0})))},
    };
    for (const auto& [what, encoded] : cases) {
        const Bytes assembled = Assembled(encoded);
        // Starting from a non-null value shows that a failed decode itself sets both results to
        // null, leaving the caller nothing to free.
        PacketEnvelope* env = reinterpret_cast<PacketEnvelope*>(1);
        PacketMessage* msg = reinterpret_cast<PacketMessage*>(1);
        EXPECT_FALSE(DecodeMessage(assembled.data(), static_cast<int>(assembled.size()), &env, &msg,
                                   nullptr, 0, 0, 0, 4000))
            << what;
        EXPECT_EQ(env, nullptr) << what;
        EXPECT_EQ(msg, nullptr) << what;
    }
}

}  // namespace
