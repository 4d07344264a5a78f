/*
 * Pins the byte layout and the range checks of the encoded game records. Each layout test fills
 * structs, encodes them, reads single integers back at fixed offsets, then decodes the bytes and
 * compares whole structs. The rejection test starts from an encoding that decodes, spoils one
 * integer at a time and expects an error naming the field. The offsets are written out as numbers
 * and not derived from the structs, so a field that moves or changes size fails here even if
 * encoder and decoder still agree with each other.
 */
#include "rules/GameRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace rules;

namespace {

// A record with every field set to a distinct value that stays inside the checked ranges.
StartHeader SampleHeader() {
    // Zeroes the fields not set below, so that whole-struct comparisons have defined bytes to
    // compare.
    StartHeader h = {};
    // Copies exactly 30 characters and no terminator, so GameIdText has to supply the end of the
    // string itself.
    std::memcpy(h.gameId, "0123456789abcdef0123456789abcd", 30);
    h.handNumber = 7;
    h.silverUnit = 20;
    h.scoreUnit = 3;
    h.banker = 2;
    h.bankerRun = 4;
    h.currentChair = 1;
    h.status = 0x101;
    h.startHuCode = 8;
    h.firstDealChair = 2;
    h.lastBanker = 3;
    h.turnSeconds = 20;
    // The largest 32-bit value, to show that this field keeps its full width.
    h.cardParam3 = 0x7FFFFFFF;
    h.cardParam2 = 2;
    h.allSilver = 1;
    h.dice[0] = 1;
    h.dice[3] = 6;
    h.startCount = 4;
    h.chiAllowed = 1;
    h.optionFlags[2] = 1;
    h.wallStart = 54;
    // -1 in these tile fields must pass the decoder's range checks, although it is not a tile id.
    h.jokerIndex = -1;
    h.jokerId = -1;
    h.jokerId2 = -1;
    h.faceUpTile = -1;
    h.tailTaken = 3;
    h.nextHead = 108;
    h.claimSeconds = 10;
    h.autoMoveDelay = 2;
    return h;
}

void FillMelds(MeldBlock& b) {
    // Filling with 0xFF makes every 32-bit integer -1. That suits ids and sources but not counts,
    // which the loop therefore sets back to 0.
    std::memset(&b, 0xFF, sizeof b);  // every id and source -1
    for (int c = 0; c < 4; ++c) {
        b.pengCount[c] = b.chiCount[c] = b.mingGangCount[c] = 0;
        b.anGangCount[c] = b.pengGangCount[c] = b.thrownCount[c] = b.flowerCount[c] = 0;
    }
    b.pengCount[1] = 1;
    // One unit is seven integers, 28 bytes: four ids, of which the last is unused here, then the
    // source chair at byte 16, then two more.
    b.peng[1][0] = {{4, 13, 22, -1}, 3, {0, 0}};
    b.thrownCount[3] = 2;
    b.thrown[3][0] = 135;
    b.thrown[3][1] = 0;
    b.flowerCount[0] = 1;
    b.flowers[0][0] = 136;
}

}  // namespace

TEST(GameRecords, SizesAndOffsets) {
    auto record = std::make_unique<GameRecord>();
    // Sets every byte, including any padding, because the round trip below is compared with
    // memcmp.
    std::memset(record.get(), 0, sizeof *record);
    record->header = SampleHeader();
    FillMelds(record->melds);
    record->handCount[2] = 14;
    record->handIds[0] = 77;
    record->tailTiles[1] = 99;
    // The last of twelve slots in row 1, so its flat index is 1 * 12 + 11 = 23, the number used in
    // its pin.
    record->recentOut[1][11] = 120;
    record->recentOutPos[3] = 11;
    record->scoreHistory[2][49] = -12345;
    record->scoreTotal[3] = 777;
    std::vector<std::uint8_t> bytes(kGameRecordSize);
    EncodeGameRecord(*record, bytes.data());
    // A byte offset from the start of the record and the integer expected there. Sums show the
    // path: in 196 + 6 * 28, the melds start at 196 and chair 0's six units of 28 bytes come
    // before chair 1's first.
    struct Pin {
        std::size_t offset;
        std::int32_t value;
    } pins[] = {
        {32, 7},
        {44, 2},
        {56, 0x101},
        {60, 8},
        {76, 0x7FFFFFFF},
        {92, 1},
        {104, 6},
        {124, 1},
        {128, 54},
        {148, 3},
        {160, 2},            // start header
        {196 + 672 + 4, 1},  // peng count of chair 1
        {196 + 6 * 28, 4},
        {196 + 6 * 28 + 16, 3},  // its first peng unit
        {196 + 4016 + 12, 2},
        {196 + 3440 + 3 * 144, 135},  // thrown tiles of chair 3
        {196 + 4032, 136},
        {196 + 4608, 1},  // flowers of chair 0
        {4852 + 8, 14},
        {4868, 77},
        {5000, 99},
        {5004 + 4 * 23, 120},
        {5196 + 12, 11},
        {5244 + 4 * (200 + 49), -12345},
        {6844 + 12, 777},
    };
    for (const Pin& p : pins)
        EXPECT_EQ(GetInt32(&bytes[p.offset]), p.value) << p.offset;
    EXPECT_EQ(std::memcmp(bytes.data(), "0123456789abcdef", 16), 0);

    auto back = std::make_unique<GameRecord>();
    std::string error;
    ASSERT_TRUE(DecodeGameRecord(bytes.data(), bytes.size(), *back, &error)) << error;
    // Compares everything, so it also catches a field that has no pin but is lost or swapped on
    // the way.
    EXPECT_EQ(std::memcmp(back.get(), record.get(), sizeof *record), 0);
    EXPECT_EQ(GameIdText(back->header), "0123456789abcdef0123456789abcd");

    StartData start = {};
    start.header = SampleHeader();
    start.handCount[0] = 13;
    start.handIds[31] = 5;
    start.flowers[3][35] = 140;
    // 36 fills every flower slot of the chair and is the largest count accepted; 37 is refused in
    // the rejection test.
    start.flowerCount[3] = 36;
    start.tailTiles[0] = 12;
    std::vector<std::uint8_t> sb(kStartDataSize);
    EncodeStartData(start, sb.data());
    EXPECT_EQ(GetInt32(&sb[196]), 13);
    EXPECT_EQ(GetInt32(&sb[212 + 124]), 5);
    // The last flower slot: 3 * 36 + 35 = 143, so it lies at 340 + 572 = 912, directly before the
    // counts at 916.
    EXPECT_EQ(GetInt32(&sb[340 + 4 * (3 * 36 + 35)]), 140);
    EXPECT_EQ(GetInt32(&sb[916 + 12]), 36);
    EXPECT_EQ(GetInt32(&sb[932]), 12);
    StartData startBack;
    ASSERT_TRUE(DecodeStartData(sb.data(), sb.size(), startBack, &error)) << error;
    EXPECT_EQ(std::memcmp(&startBack, &start, sizeof start), 0);
}

TEST(GameRecords, EndRecordAndChairResults) {
    GameEndRecord end = {};
    end.endFlags = 0x2000000;
    end.chairCount = 4;
    end.banker = 1;
    end.totalScoreChange[3] = -64;
    // Fifteen letters and the terminator fill the 16 bytes exactly. Entry 7 starts at 416 + 112 =
    // 528 and ends at 544, where the next pinned field begins.
    std::memcpy(end.levelName[7], "fifteen-chars!!", 16);
    end.startSilverUnit = 5;
    end.handNumberAdd = 1;
    end.huResult[2] = 3;
    end.won[2] = 1;
    end.huFromChair = -1;
    end.winChair = 2;
    end.huCard = 100;
    end.nextBanker = 2;
    end.winCount = 1;
    end.chairResultCount = 4;
    end.handCount[3] = 13;
    end.handIds[3][31] = 44;
    std::strcpy(end.fanNames, "平胡|大对子|");
    end.bankerBonus = 9;
    // The chair results follow the end record without a gap, one after another in steps of
    // kChairResultSize.
    std::vector<std::uint8_t> body(kGameEndRecordSize + 4 * kChairResultSize);
    EncodeGameEndRecord(end, body.data());
    ChairResult results[4] = {};
    for (int c = 0; c < 4; ++c) {
        results[c].chair = c;
        // Differs from chair to chair, so a wrong step between results would bring up another
        // chair's number.
        results[c].items[18] = c;
        results[c].fanTotal = 10 + c;
        results[c].fourOutCount = 1;
        EncodeChairResult(results[c], body.data() + kGameEndRecordSize + kChairResultSize * c);
    }
    struct Pin {
        std::size_t offset;
        std::int32_t value;
    } pins[] = {{0, 0x2000000},
                {8, 4},
                {16, 1},
                {288 + 12, -64},
                {544, 5},
                {560, 1},
                {644 + 8, 3},
                {660 + 8, 1},
                {676, -1},
                {680, 2},
                {684, 100},
                {692, 2},
                {700, 1},
                {724, 4},
                {832 + 12, 13},
                {848 + 3 * 128 + 124, 44},
                {1616, 9},
                {1652 + 184 * 2 + 12 + 4 * 18, 2},
                {1652 + 184 * 3 + 140, 13},
                {1652 + 184 + 164, 1}};
    for (const Pin& p : pins)
        EXPECT_EQ(GetInt32(&body[p.offset]), p.value) << p.offset;
    EXPECT_EQ(std::memcmp(&body[416 + 7 * 16], "fifteen-chars!!", 16), 0);

    GameEndRecord back;
    ChairResult backResults[4];
    std::string error;
    ASSERT_TRUE(DecodeGameEnd(body.data(), body.size(), back, backResults, &error)) << error;
    EXPECT_EQ(std::memcmp(&back, &end, sizeof end), 0);
    EXPECT_EQ(backResults[3].fanTotal, 13);
    EXPECT_EQ(FanNamesText(back), "平胡|大对子|");
    // Four results announced but only three present.
    EXPECT_FALSE(DecodeGameEnd(body.data(), body.size() - 1, back, backResults, &error));
    // The message has to speak of the size, which shows that the short body was caught by the
    // length check and not by a field's range.
    EXPECT_NE(error.find("bytes"), std::string::npos);
}

TEST(GameRecords, OutOfRangeFieldsAreRejected) {
    // One integer to overwrite, a value outside its range and the text the error must contain. For
    // example, 33 hand tiles exceed the 32 slots, and 136 + 16 = 152 is no longer a tile id.
    struct Case {
        std::size_t offset;
        std::int32_t value;
        const char* field;
    } cases[] = {
        {724, 5, "result count"},       {724, -1, "result count"},       {680, 4, "winner chair"},
        {676, 9, "discarding chair"},   {684, 136 + 16, "winning tile"}, {832, 33, "hand count"},
        {848 + 4 * 7, 200, "hand ids"}, {8, 9, "chair count"},           {692, -2, "next banker"},
        {1652, 4, "result chair"},
    };
    // Room for a single chair result, enough for the last case to reach the first field of that
    // result at offset 1652.
    std::vector<std::uint8_t> good(kGameEndRecordSize + kChairResultSize);
    GameEndRecord end = {};
    end.chairResultCount = 1;
    end.huFromChair = end.winChair = end.huCard = -1;
    EncodeGameEndRecord(end, good.data());
    GameEndRecord back;
    ChairResult results[4];
    std::string error;
    // The unspoiled bytes must decode, so that each failure below is due to the one changed
    // integer.
    ASSERT_TRUE(DecodeGameEnd(good.data(), good.size(), back, results, &error)) << error;
    for (const Case& c : cases) {
        auto bad = good;
        PutInt32(&bad[c.offset], c.value);
        // A marker in the output record, which a decoder that wrote fields before finishing its
        // checks would overwrite.
        back.winChair = 77;
        EXPECT_FALSE(DecodeGameEnd(bad.data(), bad.size(), back, results, &error)) << c.offset;
        EXPECT_NE(error.find(c.field), std::string::npos) << error;
        EXPECT_EQ(back.winChair, 77);  // nothing decoded into the caller's record
    }

    std::vector<std::uint8_t> start(kStartDataSize);
    StartData data = {};
    data.header = SampleHeader();
    // Sets all hand ids to -1 while the hand counts stay 0. The id at 212 is still checked in the
    // cases below, so unused slots have to be valid too.
    std::memset(data.handIds, 0xFF, sizeof data.handIds);
    EncodeStartData(data, start.data());
    StartData out;
    ASSERT_TRUE(DecodeStartData(start.data(), start.size(), out, &error)) << error;
    const Case startCases[] = {
        {44, 4, "banker"},        {52, -2, "current chair"}, {92, 7, "dice"},
        {128, 168, "wall start"}, {148, 169, "tail count"},  {196 + 4, 33, "hand count"},
        {212, 152, "hand ids"},   {916, 37, "flower count"}, {932, -5, "tail tiles"}};
    for (const Case& c : startCases) {
        auto bad = start;
        PutInt32(&bad[c.offset], c.value);
        EXPECT_FALSE(DecodeStartData(bad.data(), bad.size(), out, &error)) << c.offset;
        EXPECT_NE(error.find(c.field), std::string::npos) << error;
    }
    EXPECT_FALSE(DecodeStartData(start.data(), kStartDataSize - 4, out, &error));

    // A meld count larger than its six slots, and a ring slot beyond twelve.
    auto record = std::make_unique<GameRecord>();
    std::memset(record.get(), 0, sizeof *record);
    record->header = SampleHeader();
    FillMelds(record->melds);
    std::vector<std::uint8_t> rb(kGameRecordSize);
    EncodeGameRecord(*record, rb.data());
    auto out2 = std::make_unique<GameRecord>();
    ASSERT_TRUE(DecodeGameRecord(rb.data(), rb.size(), *out2, &error)) << error;
    // The limits are one past the end: 7 for six units, 37 for 36 thrown tiles, slot 12 for a ring
    // numbered 0 to 11. The last case spoils the source of chair 0's first peng unit, which is
    // refused although that chair's peng count is 0.
    for (const Case& c : {Case{196 + 1360, 7, "chi"}, Case{196 + 4016, 37, "thrown count"},
                          Case{5196, 12, "recent throw slot"}, Case{196 + 16, 4, "peng"}}) {
        auto bad = rb;
        PutInt32(&bad[c.offset], c.value);
        EXPECT_FALSE(DecodeGameRecord(bad.data(), bad.size(), *out2, &error)) << c.offset;
        EXPECT_NE(error.find(c.field), std::string::npos) << error;
    }
}

TEST(GameRecords, RequestWords) {
    // Ten bytes hold two whole little-endian words, 1 and -1, and two bytes over that do not make
    // a third.
    const std::uint8_t body[10] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 9, 9};
    // Filled with 5, so that the zeros expected in the last two words must have been written by
    // the call.
    std::int32_t words[4] = {5, 5, 5, 5};
    EXPECT_EQ(DecodeRequestWords(body, sizeof body, words, 4), 2);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], -1);
    EXPECT_EQ(words[2], 0);  // the partial word and the rest read as zero
    EXPECT_EQ(words[3], 0);
    // The limit caps the result: two words are available, but only one may be stored.
    EXPECT_EQ(DecodeRequestWords(body, sizeof body, words, 1), 1);
    // A negative limit is refused without a word written (it read as a huge one).
    std::int32_t guarded[3] = {5, 5, 5};
    // Passes the middle element, so that a write on either side of the pointer would show in the
    // neighbours.
    EXPECT_EQ(DecodeRequestWords(body, sizeof body, guarded + 1, -1), -1);
    EXPECT_EQ(guarded[0], 5);
    EXPECT_EQ(guarded[1], 5);
    EXPECT_EQ(guarded[2], 5);
    EXPECT_EQ(DecodeRequestWords(body, sizeof body, words, 0), 0);
}
