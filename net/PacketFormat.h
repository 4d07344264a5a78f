// The bytes a packet connection writes to and reads from its TCP stream: the greeting, the
// serialised message with its MessageHeader, the chunk items the encoded message is cut into,
// and the frame around each chunk with its PartHeader and CRC-32. Every integer on the wire is
// 32-bit little-endian.
#pragma once

#include <cstdint>

#include "net/ByteBuffer.h"
#include "platform/win/types.h"
#include "platform/win/winsock.h"

constexpr int MESSAGE_HEADER_SIZE = 24;
constexpr int PART_HEADER_SIZE = 52;
// A frame: [int32 L][PartHeader][int32 n][n bytes], L = n + FRAME_OVERHEAD.
constexpr int FRAME_OVERHEAD = PART_HEADER_SIZE + 4;
constexpr int MAX_CHUNK_SIZE = 4000;
// The shortest frame length the length check lets through besides real frames; such a frame
// holds no part and is dropped.
constexpr int SHORT_FRAME_LENGTH = 24;

// The greeting the connecting side sends first: [int32 21][the text and its zero].
constexpr int GREETING_LENGTH = 21;
extern const char GREETING_TEXT[GREETING_LENGTH];

// Part types.
constexpr int PART_MESSAGE = 1;
constexpr int PART_RESPONSE = 2;

// Local ids in header word 1 of a posted message.
constexpr int GN_SOCKET_CLOSED = 1;
constexpr int GN_SOCKET_ERROR = 2;

struct MessageHeader {
    std::int32_t word0;  // 0 as sent
    std::int32_t id;     // request id, result code or notification id
    std::int32_t reserved[4];
};

// A message as its owner sees it. data is a new[] block of length bytes (null for 0).
struct PacketMessage {
    MessageHeader header;
    std::int32_t length;
    unsigned char* data;
};

// Where a received message came from.
struct PacketEnvelope {
    SOCKET socket;
    std::int32_t messageId;       // per peer
    std::int32_t responseWanted;  // the sender waits for a response under messageId
    std::int32_t connectionId;    // of the connection that received it
    std::int32_t reserved[2];
};

struct PartHeader {
    std::int32_t type;       // PART_MESSAGE or PART_RESPONSE
    std::int32_t sequence;   // per peer, +1 for every frame sent
    std::int32_t checksum;   // 1 when crc holds the frame's CRC-32
    std::uint32_t crc;       //
    std::int32_t reserved4;  //
    std::int32_t reserved5;  //
    std::int32_t messageId;  // per peer; a response carries its request's id
    std::int32_t partIndex;  // 1-based
    std::int32_t lastPart;   // 1 on the last part of the message
    std::int32_t reserved9;
    std::int32_t responseWanted;
    std::int32_t reserved11;
    std::int32_t reserved12;
};

void EncodePartHeader(const PartHeader& h, unsigned char out[PART_HEADER_SIZE]);
PartHeader DecodePartHeader(const unsigned char in[PART_HEADER_SIZE]);

void StoreLe32(unsigned char* p, std::int32_t v);
std::int32_t LoadLe32(const unsigned char* p);

// Frees a message's data and clears the pointer (the length is left as it was).
void FreeMessageData(PacketMessage* msg);
// Copies header and length and duplicates the data.
void CopyPacketMessage(PacketMessage* dst, const PacketMessage* src);

// The input of the codec: [MessageHeader][int32 n][n bytes].
void SerializeMessage(const PacketMessage& msg, CByteBuffer& out);

// Cuts src into items [int32 n][n bytes] of maxChunk bytes (the last holds the rest); src ends
// empty. Returns the number of items.
int SplitIntoChunks(CByteBuffer& src, CByteBuffer& items, int maxChunk);
// Joins items back into dst; 0 (with a log line) when an item is longer than maxChunk, negative,
// or longer than the bytes left.
int JoinChunks(CByteBuffer& items, CByteBuffer& dst, int maxChunk);

// Turns a reassembled message ([24-byte envelope][items]) into new records; FALSE, with no
// records left, when the items, the layers or the serialised message do not decode.
BOOL DecodeMessage(const void* assembled, int size, PacketEnvelope** env, PacketMessage** msg,
                   const unsigned char* key, int keyBits, int cipherFlags, int compressionFlags,
                   int maxChunk);

// The frame length check: 24, or from 57 to maxChunk + 56.
BOOL IsValidFrameLength(std::int32_t length, int maxChunk);
// Builds [L][header][n][chunk] into frame; with checksum the CRC-32 goes into the header.
void BuildFrame(const unsigned char* chunk, int n, const PartHeader& header, BOOL checksum,
                CByteBuffer& frame);
// Checks the CRC-32 of a received frame (from its length word; L bytes follow it) when its
// checksum flag is set. The frame is not changed.
BOOL CheckFrameCrc(const unsigned char* frame, std::int32_t length);
