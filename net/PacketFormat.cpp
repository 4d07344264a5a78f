/*
 * Converts packet messages to and from wire bytes. Outgoing, a message is serialised, and its
 * encoded form is cut into length-prefixed items and framed with a header and an optional CRC-32.
 * Incoming, the CRC check looks at one frame, and DecodeMessage takes a reassembled message
 * through joining, the codec's layers and parsing. Integers pass through StoreLe32 and LoadLe32,
 * so neither host byte order nor struct layout reaches the wire.
 */
#include "net/PacketFormat.h"

#include <cstring>
#include <memory>

#include "net/Crc32.h"
#include "net/FileLog.h"
#include "net/PacketCodec.h"

const char GREETING_TEXT[GREETING_LENGTH] = "Ioyul! Uuvx Iyuxxax.";

void StoreLe32(unsigned char* p, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    p[3] = static_cast<unsigned char>(u >> 24);
}

// Each byte is widened to unsigned before the shift, as a byte of 0x80 or more shifted by 24 would
// not fit a signed 32-bit int.
std::int32_t LoadLe32(const unsigned char* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

// The 13 words fill the 52 bytes in field order, which puts checksum at byte 8 and crc at byte 12.
// The frame's length word moves them to 12 and 16, the offsets BuildFrame and CheckFrameCrc use.
void EncodePartHeader(const PartHeader& h, unsigned char out[PART_HEADER_SIZE]) {
    const std::int32_t words[13] = {
        h.type,      h.sequence,  h.checksum,       static_cast<std::int32_t>(h.crc),
        h.reserved4, h.reserved5, h.messageId,      h.partIndex,
        h.lastPart,  h.reserved9, h.responseWanted, h.reserved11,
        h.reserved12};
    for (int i = 0; i < 13; ++i)
        StoreLe32(out + 4 * i, words[i]);
}

PartHeader DecodePartHeader(const unsigned char in[PART_HEADER_SIZE]) {
    std::int32_t w[13];
    for (int i = 0; i < 13; ++i)
        w[i] = LoadLe32(in + 4 * i);
    return {
        w[0],  w[1],  w[2], static_cast<std::uint32_t>(w[3]), w[4], w[5], w[6], w[7], w[8], w[9],
        w[10], w[11], w[12]};
}

void FreeMessageData(PacketMessage* msg) {
    if (!msg) return;
    delete[] msg->data;
    msg->data = nullptr;
}

// dst's old data pointer is overwritten and not freed, so dst must own no block, and it must not
// be src.
void CopyPacketMessage(PacketMessage* dst, const PacketMessage* src) {
    if (!dst || !src) return;
    dst->header = src->header;
    dst->length = src->length;
    dst->data = nullptr;
    if (src->data && src->length > 0) {
        dst->data = new unsigned char[static_cast<std::size_t>(src->length)];
        std::memcpy(dst->data, src->data, static_cast<std::size_t>(src->length));
    }
}

void SerializeMessage(const PacketMessage& msg, CByteBuffer& out) {
    unsigned char head[MESSAGE_HEADER_SIZE + 4];
    StoreLe32(head, msg.header.word0);
    StoreLe32(head + 4, msg.header.id);
    for (int i = 0; i < 4; ++i)
        StoreLe32(head + 8 + 4 * i, msg.header.reserved[i]);
    const std::int32_t n = msg.data && msg.length > 0 ? msg.length : 0;
    StoreLe32(head + MESSAGE_HEADER_SIZE, n);
    out.Clear();
    out.Reserve(sizeof(head) + static_cast<std::uint32_t>(n));
    out.Append(head, sizeof(head));
    if (n > 0) out.Append(msg.data, static_cast<std::uint32_t>(n));
}

// With chunks of 4000, 9000 bytes become items of 4000, 4000 and 1000, or 9012 bytes with the
// length words, which is just what Reserve asks for. A maxChunk out of range falls back to
// MAX_CHUNK_SIZE.
int SplitIntoChunks(CByteBuffer& src, CByteBuffer& items, int maxChunk) {
    items.Clear();
    if (maxChunk <= 0 || maxChunk > MAX_CHUNK_SIZE) maxChunk = MAX_CHUNK_SIZE;
    const std::uint32_t size = src.GetSize();
    const std::uint32_t chunk = static_cast<std::uint32_t>(maxChunk);
    items.Reserve(size + 4 * (size / chunk + 1));
    int count = 0;
    std::uint32_t offset = 0;
    while (offset < size) {
        const std::uint32_t n = size - offset > chunk ? chunk : size - offset;
        unsigned char word[4];
        StoreLe32(word, static_cast<std::int32_t>(n));
        items.Append(word, 4);
        items.Append(src.GetAt(offset), n);
        offset += n;
        ++count;
    }
    src.Discard(size);
    return count;
}

int JoinChunks(CByteBuffer& items, CByteBuffer& dst, int maxChunk) {
    dst.Clear();
    const std::uint32_t size = items.GetSize();
    dst.Reserve(size);
    int count = 0;
    std::uint32_t offset = 0;
    // The checks on n keep offset at or below size, so this unsigned difference cannot wrap.
    while (size - offset > 4) {
        const std::int32_t n = LoadLe32(items.GetAt(offset));
        if (n < 0 || n > maxChunk) {
            FileLogPrintf("packet length error! len = %ld", static_cast<long>(n));
            return 0;
        }
        if (static_cast<std::uint32_t>(n) > size - offset - 4) {
            FileLogPrintf("packet decompose error! len = %ld", static_cast<long>(n));
            return 0;
        }
        dst.Append(items.GetAt(offset + 4), static_cast<std::uint32_t>(n));
        offset += 4 + static_cast<std::uint32_t>(n);
        ++count;
    }
    items.Discard(size);
    return count;
}

// Both records are held by unique_ptr until everything has been checked, so a refusal frees what
// was built and leaves both pointers null. On success the caller owns the records and the
// message's data block.
BOOL DecodeMessage(const void* assembled, int size, PacketEnvelope** env, PacketMessage** msg,
                   const unsigned char* key, int keyBits, int cipherFlags, int compressionFlags,
                   int maxChunk) {
    if (!env || !msg) return FALSE;
    *env = nullptr;
    *msg = nullptr;
    if (!assembled || size < 24) return FALSE;
    const auto* bytes = static_cast<const unsigned char*>(assembled);
    auto envelope = std::make_unique<PacketEnvelope>();
    envelope->socket = static_cast<SOCKET>(static_cast<std::uint32_t>(LoadLe32(bytes)));
    envelope->messageId = LoadLe32(bytes + 4);
    envelope->responseWanted = LoadLe32(bytes + 8);
    envelope->connectionId = LoadLe32(bytes + 12);
    envelope->reserved[0] = LoadLe32(bytes + 16);
    envelope->reserved[1] = LoadLe32(bytes + 20);

    CByteBuffer items;
    items.Append(bytes + 24, static_cast<std::uint32_t>(size - 24));
    CByteBuffer data;
    if (JoinChunks(items, data, maxChunk) == 0) return FALSE;
    CPacketCodec codec(key, keyBits, cipherFlags, compressionFlags);
    if (!codec.Process(data, 2)) return FALSE;

    const std::uint32_t decoded = data.GetSize();
    // At least 28 bytes must be there before the fixed fields are read and before the subtraction
    // that bounds n, which would otherwise wrap. With 128 decoded bytes n may be up to 100.
    if (decoded < MESSAGE_HEADER_SIZE + 4) return FALSE;
    const unsigned char* p = data.GetAt(0);
    auto message = std::make_unique<PacketMessage>();
    message->header.word0 = LoadLe32(p);
    message->header.id = LoadLe32(p + 4);
    for (int i = 0; i < 4; ++i)
        message->header.reserved[i] = LoadLe32(p + 8 + 4 * i);
    const std::int32_t n = LoadLe32(p + MESSAGE_HEADER_SIZE);
    // The length comes from the peer: it must fit the bytes that are there.
    if (n < 0 || static_cast<std::uint32_t>(n) > decoded - MESSAGE_HEADER_SIZE - 4) return FALSE;
    message->length = n;
    message->data = nullptr;
    if (n > 0) {
        // The unique_ptr does not free this block, so no failing return may be added after it.
        message->data = new unsigned char[static_cast<std::size_t>(n)];
        std::memcpy(message->data, p + MESSAGE_HEADER_SIZE + 4, static_cast<std::size_t>(n));
    }
    *env = envelope.release();
    *msg = message.release();
    return TRUE;
}

BOOL IsValidFrameLength(std::int32_t length, int maxChunk) {
    if (length == SHORT_FRAME_LENGTH) return TRUE;
    return length >= FRAME_OVERHEAD + 1 && length <= maxChunk + FRAME_OVERHEAD;
}

// For a chunk of 100 bytes L is 156 and the frame 160 bytes long, as L does not count its own 4
// bytes.
void BuildFrame(const unsigned char* chunk, int n, const PartHeader& header, BOOL checksum,
                CByteBuffer& frame) {
    PartHeader h = header;
    h.checksum = 0;
    h.crc = 0;
    unsigned char head[4 + PART_HEADER_SIZE + 4];
    StoreLe32(head, n + FRAME_OVERHEAD);
    EncodePartHeader(h, head + 4);
    StoreLe32(head + 4 + PART_HEADER_SIZE, n);
    frame.Clear();
    frame.Reserve(sizeof(head) + static_cast<std::uint32_t>(n));
    frame.Append(head, sizeof(head));
    if (n > 0) frame.Append(chunk, static_cast<std::uint32_t>(n));
    if (checksum) {
        CCrc32 crc;
        // Computed while both words are still 0 and stored afterwards; CheckFrameCrc puts zeros in
        // the same places.
        const std::uint32_t value = crc.Compute(frame.GetAt(0), frame.GetSize());
        StoreLe32(frame.GetAt(12), 1);
        StoreLe32(frame.GetAt(16), static_cast<std::int32_t>(value));
    }
}

// frame must hold length + 4 bytes. A length of 16 is the least that reaches the end of the CRC
// word at byte 20 and keeps the last Update from a negative count.
BOOL CheckFrameCrc(const unsigned char* frame, std::int32_t length) {
    if (!frame || length < 16) return FALSE;
    if (LoadLe32(frame + 12) == 0) return TRUE;
    const auto saved = static_cast<std::uint32_t>(LoadLe32(frame + 16));
    // The CRC runs over the frame with the checksum flag and the CRC word taken as 0.
    static const unsigned char zeros[8] = {};
    CCrc32 crc;
    // The register carries on over the three pieces and is inverted at the end. For a length of
    // 156 they are 12, 8 and 140 bytes, the 160 of the whole frame.
    std::uint32_t reg = 0xFFFFFFFFu;
    crc.Update(frame, 12, &reg);
    crc.Update(zeros, 8, &reg);
    crc.Update(frame + 20, length + 4 - 20, &reg);
    return ~reg == saved;
}
