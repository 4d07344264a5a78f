// How a connection takes frames: the length and CRC checks, message reassembly and the
// matching of response parts, fed straight into a connection's frame handling.
#include <gtest/gtest.h>

#include <vector>

#include "net/PacketCodec.h"
#include "tests/net/NetTestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A connection without a socket that records what it would deliver.
class RecordingSocket : public CPacketSocket {
public:
    RecordingSocket() : CPacketSocket(nullptr, 0, 0, 0, 1, MAX_CHUNK_SIZE) {
        AddPeer(nullptr, 0);
        CString key;
        peer = GetFirstPeer(key);
    }
    BOOL DeliverMessage(const unsigned char* data, int size, PeerRecord*) override {
        delivered.emplace_back(data, data + size);
        return TRUE;
    }
    BOOL DeliverResponse(const unsigned char* data, int size, PeerRecord* p) override {
        responses.emplace_back(data, data + size);
        ExpectResponse(0, p);
        return TRUE;
    }
    // Builds a frame and hands it over as the receiving side does.
    BOOL Feed(int type, int messageId, int partIndex, int last, const Bytes& chunk,
              BOOL checksum = TRUE) {
        PartHeader h{};
        h.type = type;
        h.messageId = messageId;
        h.partIndex = partIndex;
        h.lastPart = last;
        CByteBuffer frame;
        BuildFrame(chunk.data(), static_cast<int>(chunk.size()), h, checksum, frame);
        return FeedRaw(Bytes(frame.GetAt(0), frame.GetAt(0) + frame.GetSize()));
    }
    BOOL FeedRaw(const Bytes& frame) {
        const std::int32_t length = LoadLe32(frame.data());
        return ValidateFrame(frame.data() + 4, length, peer) &&
               HandleFrame(frame.data() + 4, length, peer);
    }
    PeerRecord* peer = nullptr;
    std::vector<Bytes> delivered;
    std::vector<Bytes> responses;
};

// The chunk items of a delivered message (after its 24-byte envelope).
int MessageIdOf(const Bytes& assembled) {
    return LoadLe32(assembled.data() + 4);
}

TEST(NetReassembly, PartsInOrderMakeOneMessage) {
    RecordingSocket s;
    EXPECT_TRUE(s.Feed(PART_MESSAGE, 5, 1, 0, Bytes(4000, 1)));
    EXPECT_TRUE(s.Feed(PART_MESSAGE, 5, 2, 0, Bytes(4000, 2)));
    EXPECT_TRUE(s.delivered.empty());
    EXPECT_TRUE(s.Feed(PART_MESSAGE, 5, 3, 1, Bytes(7, 3)));
    ASSERT_EQ(s.delivered.size(), 1u);
    EXPECT_EQ(MessageIdOf(s.delivered[0]), 5);
    EXPECT_EQ(s.delivered[0].size(), 24u + 3 * 4 + 8007);
}

TEST(NetReassembly, GapAbandonsTheMessageAndTheNextStartsCleanly) {
    RecordingSocket s;
    EXPECT_TRUE(s.Feed(PART_MESSAGE, 1, 1, 0, Bytes(10, 1)));
    EXPECT_TRUE(s.Feed(PART_MESSAGE, 1, 2, 0, Bytes(10, 2)));
    EXPECT_TRUE(s.Feed(PART_MESSAGE, 1, 4, 1, Bytes(10, 4)));  // part 3 missing
    EXPECT_TRUE(s.delivered.empty());
    EXPECT_TRUE(s.Feed(PART_MESSAGE, 2, 2, 1, Bytes(10, 2)));  // no first part: ignored
    EXPECT_TRUE(s.delivered.empty());
    EXPECT_TRUE(s.Feed(PART_MESSAGE, 3, 1, 1, Bytes(10, 9)));
    ASSERT_EQ(s.delivered.size(), 1u);
    EXPECT_EQ(MessageIdOf(s.delivered[0]), 3);
}

TEST(NetReassembly, FirstPartOfANewMessageIsNotLost) {
    RecordingSocket s;
    EXPECT_TRUE(s.Feed(PART_MESSAGE, 1, 1, 0, Bytes(10, 1)));  // its last part never comes
    EXPECT_TRUE(s.Feed(PART_MESSAGE, 2, 1, 0, Bytes(10, 1)));
    EXPECT_TRUE(s.Feed(PART_MESSAGE, 2, 2, 1, Bytes(10, 2)));
    ASSERT_EQ(s.delivered.size(), 1u);
    EXPECT_EQ(MessageIdOf(s.delivered[0]), 2);
}

TEST(NetReassembly, ResponsePartsMatchTheRequestWaitedFor) {
    RecordingSocket s;
    InterlockedExchange(&s.peer->nextMessageId, 7);  // ids 1..7 were sent
    // Nothing awaited: a response to a request that was sent is late and dropped; one to a
    // request never sent is an error.
    EXPECT_TRUE(s.Feed(PART_RESPONSE, 6, 1, 1, Bytes(10, 0)));
    EXPECT_FALSE(s.Feed(PART_RESPONSE, 8, 1, 1, Bytes(10, 0)));

    s.ExpectResponse(7, s.peer);
    EXPECT_TRUE(s.Feed(PART_RESPONSE, 6, 1, 1, Bytes(10, 0)));  // older: ignored
    EXPECT_TRUE(s.Feed(PART_RESPONSE, 7, 1, 0, Bytes(10, 1)));
    EXPECT_TRUE(s.Feed(PART_RESPONSE, 7, 1, 0, Bytes(10, 1)));  // repeated part: ignored
    EXPECT_TRUE(s.responses.empty());
    EXPECT_TRUE(s.Feed(PART_RESPONSE, 7, 2, 1, Bytes(10, 2)));
    ASSERT_EQ(s.responses.size(), 1u);
    EXPECT_EQ(MessageIdOf(s.responses[0]), 7);

    // The request times out between two parts of its response: the rest is late, not an error.
    s.ExpectResponse(7, s.peer);
    EXPECT_TRUE(s.Feed(PART_RESPONSE, 7, 1, 0, Bytes(10, 1)));
    s.ExpectResponse(0, s.peer);
    EXPECT_TRUE(s.Feed(PART_RESPONSE, 7, 2, 1, Bytes(10, 2)));
    EXPECT_EQ(s.responses.size(), 1u);

    s.ExpectResponse(7, s.peer);
    EXPECT_FALSE(s.Feed(PART_RESPONSE, 7, 3, 1, Bytes(10, 3)));  // a part from the future
    int expected = -1;
    s.GetResponseState(&expected, nullptr, s.peer);
    EXPECT_EQ(expected, 0);
    s.ExpectResponse(7, s.peer);
    EXPECT_FALSE(s.Feed(PART_RESPONSE, 9, 1, 1, Bytes(10, 3)));  // a newer id
}

TEST(NetReassembly, RefusesBadFrames) {
    RecordingSocket s;
    auto frame = [](int type, int id, int part, Bytes chunk) {
        PartHeader h{};
        h.type = type;
        h.messageId = id;
        h.partIndex = part;
        h.lastPart = 1;
        CByteBuffer b;
        BuildFrame(chunk.data(), static_cast<int>(chunk.size()), h, TRUE, b);
        return Bytes(b.GetAt(0), b.GetAt(0) + b.GetSize());
    };
    Bytes badCrc = frame(PART_MESSAGE, 1, 1, Bytes(20, 5));
    badCrc[70] ^= 1;
    Bytes chunkLength = frame(PART_MESSAGE, 1, 1, Bytes(20, 5));
    StoreLe32(chunkLength.data() + 56, 21);  // says more than the frame holds
    StoreLe32(chunkLength.data() + 12, 0);   // no CRC, so only the length is wrong
    Bytes tooLong(4 + 4057, 0);
    StoreLe32(tooLong.data(), 4057);
    const std::pair<const char*, Bytes> cases[] = {
        {"bad CRC", badCrc},
        {"part type 0", frame(0, 1, 1, Bytes(5, 1))},
        {"part type 3", frame(3, 1, 1, Bytes(5, 1))},
        {"message id 0", frame(PART_MESSAGE, 0, 1, Bytes(5, 1))},
        {"negative message id", frame(PART_MESSAGE, -4, 1, Bytes(5, 1))},
        {"part index 0", frame(PART_MESSAGE, 1, 0, Bytes(5, 1))},
        {"chunk length beyond the frame", chunkLength},
        {"frame length 4057", tooLong},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_FALSE(s.FeedRaw(bytes)) << what;
    EXPECT_TRUE(s.delivered.empty());

    // The 24-byte frame passes the length check, holds no part and is dropped.
    Bytes shortFrame(28, 0);
    StoreLe32(shortFrame.data(), 24);
    EXPECT_TRUE(s.FeedRaw(shortFrame));
    // Without the checksum flag a frame is taken as it is.
    EXPECT_TRUE(s.Feed(PART_MESSAGE, 2, 1, 1, Bytes(5, 1), FALSE));
    EXPECT_EQ(s.delivered.size(), 1u);
}

TEST(NetReassembly, MessageSizeIsBounded) {
    RecordingSocket s;
    const Bytes chunk(4000, 7);
    int part = 1;
    BOOL ok = TRUE;
    while (ok && part < 5000)
        ok = s.Feed(PART_MESSAGE, 1, part++, 0, chunk);
    EXPECT_FALSE(ok);
    EXPECT_LT(static_cast<std::uint64_t>(part) * 4000, MAX_MESSAGE_SIZE + 3 * 4000);
    // The connection goes on with the next message.
    EXPECT_TRUE(s.Feed(PART_MESSAGE, 2, 1, 1, Bytes(5, 1)));
    EXPECT_EQ(s.delivered.size(), 1u);
}

}  // namespace
