// The mahjong protocol's bodies: each encodes to its size, little-endian at its offsets, and
// decodes back; a length that is not the body's, or a chair, tile, kind or count out of range,
// is refused with a text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "mahjong/wire/MahjongWire.h"

using namespace mjwire;

namespace {

// A valid sender for the bodies below: the fourth word, 2, is the chair, which sits at byte 12 and
// must be 0 to 3 to decode.
const RequestHeader kHeader{1001, 7, 3, 2};

// The top byte is widened to unsigned before its shift, since shifting a byte of 0x80 or more by
// 24 would overflow a signed int. FF FF FF FF thus comes back as -1. There is no bounds check:
// offset + 3 must lie inside b.
std::int32_t WordAt(const Bytes& b, std::size_t offset) {
    return static_cast<std::int32_t>(b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16 |
                                     static_cast<std::uint32_t>(b[offset + 3]) << 24);
}

// Takes the bytes by value, so one good encoding can be patched again and again without changing.
// Only four bytes are overwritten, low byte first: 136 becomes 88 00 00 00 and -8 becomes F8 FF FF
// FF. The length stays as it was, even when the patched word is a count.
Bytes With(Bytes b, std::size_t offset, std::int32_t value) {
    for (int i = 0; i < 4; ++i)
        b[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return b;
}

// Encodes, decodes, encodes again: the same bytes, of the body's size. A body that may come
// longer (the platform's session end, which this game extends) is read from a longer one.
template <typename Body>
void RoundTrip(const Body& body, std::size_t size, bool exact = true) {
    const Bytes bytes = Encode(body);
    // A failed ASSERT leaves only this helper; the calling test goes on with its next body.
    ASSERT_EQ(bytes.size(), size);
    Body back;
    std::string error;
    ASSERT_TRUE(Decode(bytes, &back, &error)) << error;
    // Comparing encodings spares the bodies an operator==, but an offset wrong in the same way on
    // both sides would still match. The offsets are therefore checked separately in
    // WordsAreLittleEndianAtTheirOffsets.
    EXPECT_EQ(Encode(back), bytes);
    // One byte less or more is not the body.
    Bytes shorter(bytes.begin(), bytes.end() - 1), longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(Decode(shorter, &back, &error));
    EXPECT_FALSE(error.empty());
    // The null error pointer is deliberate: a caller that doesn't want the text must get the same
    // answer.
    EXPECT_EQ(Decode(longer, &back, nullptr), !exact);
    EXPECT_FALSE(Decode(nullptr, 0, &back, nullptr));
}

}  // namespace

TEST(MahjongWire, EveryBodyRoundTripsAtItsSize) {
    // The -1 fills an own-tile slot that isn't used and must survive decoding, whereas -2 is
    // refused further down.
    ClaimBody claim{kHeader, 1, 53, {52, 54, -1}, 2, 0, -1};
    ThrowBody thrown;
    thrown.actor = {1002, 7, 3, 3, 1, 3, 2, 1001};
    // Twelve characters and their zero, so machineId must hold at least 13 bytes.
    std::strcpy(thrown.machineId, "00aabbccddee");
    thrown.value = 1;
    thrown.tiles = {5};
    RoundTrip(PlainBody{kHeader}, kPlainBodySize);
    RoundTrip(AnswerKanpaiBody{kHeader, 2001, 1}, kAnswerKanpaiSize);
    // 135 is the highest tile accepted; 136 is refused below.
    RoundTrip(PassBody{kHeader, 1, 135}, kPassSize);
    RoundTrip(claim, kClaimSize);
    RoundTrip(HuBody{kHeader, 1, 0, kHuRobGang, 2}, kHuSize);
    RoundTrip(FlowerBody{kHeader, 100}, kFlowerSize);
    RoundTrip(TableEventBody{kHeader, TABLE_EVENT_PLAYER_BACK}, kTableEventSize);
    RoundTrip(GangTakeBody{kHeader, 77}, kGangTakeSize);
    RoundTrip(ExitRequestBody{kHeader, "reason"}, kExitRequestSize);
    RoundTrip(ExitReplyBody{kHeader, 1002, 0}, kExitReplySize);
    RoundTrip(CatchBody{thrown.actor}, kCatchSize);
    RoundTrip(thrown, ThrowSize(1));
    // The same body is reused for the two ends of the tile list: none, then kMaxThrowTiles. Both
    // are valid, and the size must follow the count.
    thrown.tiles.clear();
    RoundTrip(thrown, ThrowSize(0));
    thrown.tiles.assign(kMaxThrowTiles, 9);
    RoundTrip(thrown, ThrowSize(kMaxThrowTiles));
    RoundTrip(TileThrownNotice{1001, 2, {1, 0x21, 0, 0x29}, 40}, kTileThrownSize);
    RoundTrip(HandSyncNotice{1001, 2, {1, 2, 3}}, HandSyncSize(3));
    RoundTrip(TileCaughtNotice{2, -1, 60, 1001}, kTileCaughtSize);
    RoundTrip(ClockExpiredNotice{3}, kClockExpiredSize);
    RoundTrip(GangClaimedNotice{1, 1, 20, kGangKindAdded, {0, 0, 0x28, 0}}, kGangClaimedSize);
    RoundTrip(FlowerReplacedNotice{kHeader, 10, -1, -1}, kFlowerReplacedSize);
    // Passing false expects one byte more to be accepted; one byte less must still be refused.
    RoundTrip(SessionEndNotice{1001, 2, 1, -8, -500}, kSessionEndSize, false);
    RoundTrip(CatchReply{2, 33, 70, 8}, kCatchReplySize);
    RoundTrip(DoGangReply{2, -1, 3, {10, -1}}, kDoGangReplySize);
    RoundTrip(GangReply{claim, 1}, kGangReplySize);
    RoundTrip(GangTakeReply{kHeader, 10, 8, 2, {11, 12}}, kGangTakeReplySize);
}

// The session's end ends with the silver change at byte 28: a body of 28 bytes is whole, and
// a longer one (as this game's server once sent, 32 bytes) is read the same.
TEST(MahjongWire, TheSessionEndIsTwentyEightBytes) {
    // The innermost call writes first, though the order is of no account because the words don't
    // overlap. Bytes 12 to 19 stay zero, and the last word, at 24, ends at byte 28.
    Bytes b = With(With(With(With(With(Bytes(28, 0), 0, 1002), 4, 1), 8, 1), 20, -8), 24, -500);
    for (std::size_t size : {28u, 32u}) {
        SCOPED_TRACE(size);
        // The first pass changes nothing; the second appends four zero bytes, which the decoder
        // must ignore.
        b.resize(size, 0);
        SessionEndNotice n;
        std::string error;
        ASSERT_TRUE(Decode(b, &n, &error)) << error;
        EXPECT_EQ(n.chair, 1);
        EXPECT_EQ(n.forced, 1);
        EXPECT_EQ(n.pointsChange, -8);
        EXPECT_EQ(n.silverChange, -500);
    }
    // Cuts the 32 bytes left by the loop to 27, so the silver change lacks its highest byte.
    b.resize(27);
    SessionEndNotice n;
    EXPECT_FALSE(Decode(b, &n, nullptr));
}

TEST(MahjongWire, WordsAreLittleEndianAtTheirOffsets) {
    ClaimBody claim{kHeader, 3, 0x41, {0x42, 0x43, -1}, 1, 0, 0};
    const Bytes c = Encode(claim);
    EXPECT_EQ(WordAt(c, 0), 1001);
    EXPECT_EQ(WordAt(c, 12), 2);
    EXPECT_EQ(c[20], 0x41);
    // Low byte first puts 0x41 at byte 20 and zero after it; the opposite order would put it at
    // byte 23.
    EXPECT_EQ(c[21], 0);
    // The third own tile: 24 + 2 * 4 = 32.
    EXPECT_EQ(WordAt(c, 32), -1);
    EXPECT_EQ(WordAt(c, 36), 1);
    ThrowBody thrown;
    thrown.actor = {1002, 7, 3, 3, 1, 3, 2, 1001};
    thrown.value = 1;
    thrown.tiles = {0x12, 0x34};
    const Bytes t = Encode(thrown);
    EXPECT_EQ(WordAt(t, 12), 3);   // the actor chair
    EXPECT_EQ(WordAt(t, 24), 2);   // the own chair
    EXPECT_EQ(WordAt(t, 80), 1);   // the value
    EXPECT_EQ(WordAt(t, 100), 2);  // n
    // The tiles start at 104, right after the count, so the second is at 104 + 4 = 108.
    EXPECT_EQ(WordAt(t, 108), 0x34);
    const Bytes n = Encode(TileThrownNotice{1001, 2, {0, 0, 0, 0x29}, 40});
    EXPECT_EQ(WordAt(n, 4), 2);
    // Only the last of the four entries is set, so a read from a neighbouring entry would give 0.
    EXPECT_EQ(WordAt(n, 36), 0x29);
    EXPECT_EQ(WordAt(n, 84), 40);
}

TEST(MahjongWire, FieldsOutOfRangeAreRefused) {
    const Bytes claim = Encode(ClaimBody{kHeader, 1, 53, {52, 54, -1}, 0, 0, 0});
    const Bytes hu = Encode(HuBody{kHeader, 1, 53, kHuOnDiscard, 0});
    ThrowBody thrown;
    thrown.actor = {1002, 7, 3, 3, 1, 3, 2, 1001};
    thrown.value = 1;
    thrown.tiles = {5};
    const Bytes t = Encode(thrown);
    // Each decode returns what Decode returned, so true means a bad body was accepted. Most cases
    // patch a single word of a valid encoding, which leaves that field as the reason for refusal.
    struct Case {
        const char* what;
        std::function<bool(std::string*)> decode;
    };
    const Case cases[] = {
        {"a source chair of 4",
         [&](std::string* e) {
             ClaimBody b;
             return Decode(With(claim, 16, 4), &b, e);
         }},
        {"a source chair of -1",
         [&](std::string* e) {
             ClaimBody b;
             return Decode(With(claim, 16, -1), &b, e);
         }},
        {"a claiming chair of -1, 4, 8 or 255 in the header",
         [&](std::string* e) {
             ClaimBody b;
             for (int chair : {-1, 4, 8, 255}) {
                 // Returns true at the first chair accepted, so a single one of the four is enough
                 // to fail the case.
                 if (Decode(With(claim, 12, chair), &b, e)) return true;
             }
             return false;
         }},
        {"tile 136",
         [&](std::string* e) {
             ClaimBody b;
             return Decode(With(claim, 20, 136), &b, e);
         }},
        {"an own tile of -2",
         [&](std::string* e) {
             ClaimBody b;
             return Decode(With(claim, 24, -2), &b, e);
         }},
        {"gang kind 3",
         [&](std::string* e) {
             ClaimBody b;
             return Decode(With(claim, 36, 3), &b, e);
         }},
        {"hu kind 3",
         [&](std::string* e) {
             HuBody b;
             return Decode(With(hu, 24, 3), &b, e);
         }},
        {"rob kind 9",
         [&](std::string* e) {
             HuBody b;
             return Decode(With(hu, 28, 9), &b, e);
         }},
        {"65 thrown tiles",
         [&](std::string* e) {
             ThrowBody b;
             return Decode(With(t, 100, 65), &b, e);
         }},
        {"two tiles in the length of one",
         [&](std::string* e) {
             ThrowBody b;
             // Only the count is raised; the bytes still hold one tile. A decoder that trusted the
             // count would read past the end.
             return Decode(With(t, 100, 2), &b, e);
         }},
        {"a thrown tile of 200",
         [&](std::string* e) {
             ThrowBody b;
             return Decode(With(t, 104, 200), &b, e);
         }},
        {"an actor chair of 8",
         [&](std::string* e) {
             ThrowBody b;
             return Decode(With(t, 12, 8), &b, e);
         }},
        {"a hand sync of 33 tiles",
         [&](std::string* e) {
             HandSyncNotice b;
             Bytes s = Encode(HandSyncNotice{1, 0, std::vector<std::int32_t>(32, 1)});
             // Grows the body to the length that 33 tiles would need, so the length agrees with
             // the patched count and only the limit on tiles can refuse it.
             s.resize(HandSyncSize(33));
             return Decode(With(s, 8, 33), &b, e);
         }},
        {"a reason without its zero",
         [&](std::string* e) {
             ExitRequestBody b;
             Bytes s = Encode(ExitRequestBody{kHeader, {}});
             // Fills the whole field from byte 16 to the end, leaving no zero to stop a string
             // read.
             std::fill(s.begin() + 16, s.end(), 'x');
             return Decode(s, &b, e);
         }},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a text left by an earlier refusal can't pass for this
        // one's.
        std::string error;
        EXPECT_FALSE(c.decode(&error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(MahjongWire, ALongReasonIsCutToItsFieldWithItsZero) {
    ExitRequestBody body{kHeader, {}};
    // Encode can't rely on finding a terminator here: it must keep 63 characters and put the zero
    // in the field's last byte, 16 + 63 = 79.
    std::memset(body.reason, 'y', sizeof body.reason);  // no zero at all
    const Bytes bytes = Encode(body);
    ASSERT_EQ(bytes.size(), kExitRequestSize);
    EXPECT_EQ(bytes[16 + 62], 'y');
    EXPECT_EQ(bytes[16 + 63], 0);
    EXPECT_STREQ(IdName(GR_DO_PENG), "GR_DO_PENG");
    // An unknown id gives an empty string, not null; EXPECT_STREQ would tell the two apart.
    EXPECT_STREQ(IdName(12345), "");
}
