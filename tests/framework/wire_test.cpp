// The shared byte formats: every field at its offset, round trips, and bodies whose counts or
// lengths do not fit being refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/wire/HallWire.h"

namespace {

// The offset is in bytes, so word n of a body is read at 4 * n.
std::int32_t At(const unsigned char* p, int offset) {
    return GetLe32(p + offset);
}

TEST(Wire, PlayerRecordFieldsSitAtTheirOffsets) {
    // Most fields are given their own byte offset as value, which lets one loop below check them
    // all: whatever is found at offset 72 must be 72. A field written to the wrong place shows up
    // as a wrong number.
    PlayerRecord r{};
    r.userId = 11;
    r.flags = PLAYER_FLAG_HIGHLIGHTED;
    r.portrait = 72;
    r.silver = 80;
    r.level = 84;
    r.score = 104;
    r.expSeconds = 136;
    r.tableNo = 140;
    r.chair = 144;
    r.isLooker = 148;
    r.isFriend = 160;
    r.isUnwelcome = 164;
    r.isKnown = 168;
    CopyTextField(r.name, sizeof(r.name), "name");
    CopyTextField(r.watchedName, sizeof(r.watchedName), "watched");
    // The last byte of the array is set so that the round trip fails if the array is dropped or
    // copied short.
    r.carried224[95] = 0x5A;
    unsigned char bytes[PLAYER_RECORD_SIZE];
    EncodePlayerRecord(r, bytes);
    for (int offset : {72, 80, 84, 104, 136, 140, 144, 148, 160, 164, 168})
        EXPECT_EQ(At(bytes, offset), offset);
    EXPECT_EQ(At(bytes, 4), 0x1000);
    EXPECT_STREQ(reinterpret_cast<char*>(bytes + 20), "name");
    EXPECT_STREQ(reinterpret_cast<char*>(bytes + 192), "watched");
    PlayerRecord back{};
    ASSERT_TRUE(DecodePlayerRecord(CWireReader(bytes, sizeof(bytes)), 0, &back));
    // Compares the raw memory of both structures, which works because both start out zeroed.
    EXPECT_EQ(std::memcmp(&back, &r, sizeof(r)), 0);
    // One byte less than a full record must be refused rather than decoded in part.
    EXPECT_FALSE(DecodePlayerRecord(CWireReader(bytes, sizeof(bytes) - 1), 0, &back));
}

TEST(Wire, DecodedTextsEndInsideTheirFields) {
    unsigned char bytes[PLAYER_WIRE_RECORD_SIZE];
    // No zero byte anywhere, so the decoder itself has to end the texts: 31 characters and a zero
    // for the name, 15 and a zero for the nickname.
    std::memset(bytes, 'A', sizeof(bytes));
    PlayerWireRecord r{};
    ASSERT_TRUE(DecodePlayerWire(CWireReader(bytes, sizeof(bytes)), 0, &r));
    EXPECT_EQ(std::strlen(r.name), 31u);
    EXPECT_EQ(std::strlen(r.nickname), 15u);
}

// A text that fills its field without a zero is cut at its last whole character: a pushed chat
// text of 80 bytes (39 Chinese characters and "！") showed the first byte of "！" as "?".
TEST(Wire, AFullTextFieldIsCutAtAWholeCharacter) {
    std::string chinese;
    for (int i = 0; i < 12; ++i)
        chinese += "天下太";
    // 12 * 3 + 3 = 39 characters of two bytes each make 78 bytes, so one more two-byte character
    // fills the field of 80 exactly.
    chinese += "人和福";
    // A full field must give up its last byte to the terminator. For plain letters that leaves 79;
    // in the Chinese text byte 79 is the first half of a character, so the cut moves back to 78.
    // The third case has only 78 bytes and a zero after them, so nothing is cut.
    const struct {
        std::string field;  // the field's 80 bytes, or fewer and zeros
        std::string text;
    } cases[] = {
        {chinese + "！", chinese},
        {std::string(80, 'A'), std::string(79, 'A')},
        // A text with its zero is read as it is (also when it ends in half a character).
        {chinese.substr(0, 76) + "a\xA3", chinese.substr(0, 76) + "a\xA3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The writer starts at the full body size, so the bytes after a shorter text stay zero;
        // the text begins at byte 48.
        CWireWriter bytes(CHAT_BODY_SIZE);
        bytes.Bytes(48, c.field.data(), static_cast<int>(c.field.size()));
        ChatBody chat{};
        ASSERT_TRUE(DecodeChatBody(CWireReader(bytes.Data(), bytes.Length()), &chat));
        EXPECT_EQ(std::string(chat.text), c.text);
    }
}

TEST(Wire, RoomInfoWordsAndTexts) {
    // Here most values are the field's word number rather than its byte offset, so noticeId = 3 is
    // expected at byte 12 and noticeSeconds = 70 at byte 280.
    RoomInfo room{};
    room.noticeId = 3;
    room.roomOptions = 4;
    room.noticeSeconds = 70;
    room.roomOptionsB = 73;
    room.value76 = 76;
    room.param77 = 77;
    room.hasLevelNames = 80;
    CopyTextField(room.noticeHost, sizeof(room.noticeHost), "127.0.0.1:80");
    unsigned char bytes[ROOM_INFO_SIZE];
    EncodeRoomInfo(room, bytes);
    EXPECT_EQ(At(bytes, 12), 3);
    EXPECT_EQ(At(bytes, 16), 4);
    EXPECT_EQ(At(bytes, 280), 70);
    for (int word : {73, 76, 77, 80})
        EXPECT_EQ(At(bytes, 4 * word), word);
    EXPECT_STREQ(reinterpret_cast<char*>(bytes + 148), "127.0.0.1:80");
}

TEST(Wire, RequestBodiesHaveTheirSizesAndFields) {
    EnterGameHead h{};
    h.userId = 5;
    h.gameId = 7;
    h.isLooker = 1;
    h.quickDraw = 1;
    h.value76 = 76;
    // 31 characters, the longest identifier that fits with its zero, so a field one byte too short
    // would cut it.
    CopyTextField(h.machineId, MACHINE_ID_SIZE, "0123456789abcdef0123456789abcde");
    CWireWriter enter;
    EncodeEnterHead(h, enter);
    ASSERT_EQ(enter.Length(), ENTER_HEAD_SIZE);
    EXPECT_EQ(At(enter.Data(), 56), 1);   // word 14
    EXPECT_EQ(At(enter.Data(), 72), 1);   // word 18
    EXPECT_EQ(At(enter.Data(), 88), 76);  // word 22
    EXPECT_STREQ(reinterpret_cast<const char*>(enter.Data() + 24),
                 "0123456789abcdef0123456789abcde");

    ChatBody chat{};
    chat.header = {1, 2, 3, 4};
    // Fills the text up to its last byte, which stays zero from the initialisation.
    std::memset(chat.text, 'x', sizeof(chat.text) - 1);
    CWireWriter c;
    EncodeChatBody(chat, c);
    ASSERT_EQ(c.Length(), CHAT_BODY_SIZE);
    // The encoder sends at most 61 characters, fewer than the field can hold; the decoder accepts
    // longer texts, as the test above shows.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(c.Data() + 48)), 61u);
    ChatBody back{};
    ASSERT_TRUE(DecodeChatBody(CWireReader(c.Data(), c.Length()), &back));
    EXPECT_EQ(back.header.chair, 4);
    // One byte short of the body's 128, being 48 of header and 80 of text.
    EXPECT_FALSE(DecodeChatBody(CWireReader(c.Data(), 127), &back));

    LeaveBody leave{};
    leave.userId = 9;
    leave.notSelf = 1;
    leave.ownUserId = 5;
    CWireWriter l;
    EncodeLeaveBody(leave, l);
    ASSERT_EQ(l.Length(), LEAVE_BODY_SIZE);
    // Word 4 and word 7 of the body, read by byte offset.
    EXPECT_EQ(At(l.Data(), 16), 1);
    EXPECT_EQ(At(l.Data(), 28), 5);
}

TEST(Wire, NotificationBodiesAreCheckedAgainstTheirLength) {
    // The encoder takes the count from the vector: two entries make 20 + 2 * 52 = 124 bytes.
    std::vector<ScoreEntry> entries(2);
    entries[1].userId = 42;
    entries[1].score = 900;
    CWireWriter score;
    EncodeScoreNotice(entries, score);
    ASSERT_EQ(score.Length(), 20 + 2 * 52);
    std::vector<ScoreEntry> back;
    ASSERT_TRUE(DecodeScoreNotice(CWireReader(score.Data(), score.Length()), &back));
    EXPECT_EQ(back[1].score, 900);
    EXPECT_FALSE(DecodeScoreNotice(CWireReader(score.Data(), score.Length() - 1), &back));
    // The count is the first word and is overwritten in place, so the body keeps its true length
    // and only the claim is false.
    score.Int(0, -1);
    EXPECT_FALSE(DecodeScoreNotice(CWireReader(score.Data(), score.Length()), &back));
    // The largest count matters on its own: multiplied by 52 in 32 bits it would overflow, and a
    // length check built on that product could pass.
    score.Int(0, 0x7fffffff);
    EXPECT_FALSE(DecodeScoreNotice(CWireReader(score.Data(), score.Length()), &back));

    OpenHoursNotice hours{};
    // Nine is one more than the decoder accepts. The encoder writes it unchecked, which is what
    // lets this test produce a refused body.
    hours.count = 9;
    CWireWriter h;
    EncodeOpenHours(hours, h);
    OpenHoursNotice hoursBack{};
    EXPECT_FALSE(DecodeOpenHours(CWireReader(h.Data(), h.Length()), &hoursBack));
    // Patches the count at byte 8 down to the limit of eight; the same bytes are then accepted, so
    // the count alone caused the refusal.
    h.Int(8, 8);
    EXPECT_TRUE(DecodeOpenHours(CWireReader(h.Data(), h.Length()), &hoursBack));
    EXPECT_FALSE(DecodeOpenHours(CWireReader(h.Data(), 91), &hoursBack));

    std::string text;
    // Eight bytes of header and then a text without a zero, which has to end where the payload
    // ends.
    const char unterminated[] = {0, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'};
    ASSERT_TRUE(DecodeServerMessage(CWireReader(unterminated, sizeof(unterminated)), &text));
    EXPECT_EQ(text, "ab");
    // A header with no text after it is refused instead of giving an empty message.
    EXPECT_FALSE(DecodeServerMessage(CWireReader(unterminated, 8), &text));
}

TEST(Wire, TablePlayersKeepEightAndFindTheStartData) {
    // Two players more than the block keeps, so the count on the wire and the number stored
    // differ.
    std::vector<PlayerWireRecord> players(10);
    for (int i = 0; i < 10; ++i)
        players[i].userId = 100 + i;
    const char start[] = "start";
    CWireWriter w;
    EncodeTablePlayers(6, players, start, sizeof(start), w);
    TablePlayersBlock block;
    ASSERT_TRUE(DecodeTablePlayers(CWireReader(w.Data(), w.Length()), &block));
    EXPECT_EQ(block.tableNo, 6);
    EXPECT_EQ(block.count, 10);
    ASSERT_EQ(block.players.size(), 8u);
    EXPECT_EQ(block.players[7].userId, 107);
    EXPECT_EQ(block.chairIds[7], 107);
    // The offset is worked out from the ten records on the wire, not the eight kept: 64 + 136 * 10
    // = 1424. Using the stored number would point into the ninth record.
    EXPECT_EQ(block.startDataOffset, 64 + 136 * 10);
    EXPECT_EQ(block.startDataLength, static_cast<int>(sizeof(start)));
    // Cut one byte before the last record ends, so the announced ten players no longer fit.
    EXPECT_FALSE(DecodeTablePlayers(CWireReader(w.Data(), 64 + 136 * 10 - 1), &block));
}

// Leaves the seated and looker counts of the table at zero: the encoder derives them from the
// vectors, as the round trip below confirms. The two cleared structures would otherwise hold
// undefined bytes.
HallSnapshot TwoPlayerSnapshot() {
    HallSnapshot s;
    std::memset(&s.room, 0, sizeof(s.room));
    std::memset(&s.table, 0, sizeof(s.table));
    s.room.hasLevelNames = 1;
    s.table.tableNo = 3;
    s.seated.resize(2);
    s.seated[0].userId = 1;
    s.seated[1].userId = 2;
    s.lookers.resize(1);
    s.lookers[0].userId = 3;
    std::strcpy(s.levelNames, "a|b||c");
    return s;
}

TEST(Wire, SnapshotRoundTripsAndShortPayloadsAreRefused) {
    CWireWriter w;
    EncodeHallSnapshot(TwoPlayerSnapshot(), w);
    // Room, table, three player records and level names: 444 + 176 + 960 + 360 = 1940 bytes.
    ASSERT_EQ(w.Length(), 444 + 176 + 3 * 320 + 360);
    HallSnapshot back;
    ASSERT_TRUE(DecodeHallSnapshot(CWireReader(w.Data(), w.Length()), &back));
    EXPECT_EQ(back.table.seatedCount, 2);
    EXPECT_EQ(back.lookers[0].userId, 3);
    EXPECT_STREQ(back.levelNames, "a|b||c");
    EXPECT_FALSE(DecodeHallSnapshot(CWireReader(w.Data(), w.Length() - 1), &back));
    // A looker count that the payload does not hold.
    w.Int(444 + 12, 4);
    // The word at 444 + 12 lies in the table part, just behind the room. It now claims four
    // lookers where the payload has one.
    EXPECT_FALSE(DecodeHallSnapshot(CWireReader(w.Data(), w.Length()), &back));
    // A negative count would shrink the expected size and slip past a check that only looks for
    // too few bytes.
    w.Int(444 + 12, -1);
    EXPECT_FALSE(DecodeHallSnapshot(CWireReader(w.Data(), w.Length()), &back));
}

TEST(Wire, HallPayloadsDecipherByWholeBlocks) {
    CWireWriter w;
    EncodeHallSnapshot(TwoPlayerSnapshot(), w);
    std::vector<unsigned char> sealed;
    ASSERT_TRUE(EncipherHallData(w.Data(), w.Length(), sealed));
    // The 1940 bytes are not a multiple of 16, so the sealed data is longer than the input; the
    // comparison below therefore covers only the original length.
    EXPECT_EQ(sealed.size() % 16, 0u);
    std::vector<unsigned char> open;
    ASSERT_TRUE(DecipherHallPayload(sealed.data(), static_cast<int>(sealed.size()), open));
    EXPECT_EQ(std::memcmp(open.data(), w.Data(), w.Length()), 0);
    // A trailing partial block is left out, never read past.
    ASSERT_TRUE(DecipherHallPayload(sealed.data(), 16 + 5, open));
    EXPECT_EQ(open.size(), 16u);
    // Less than one block is still a success with an empty result, and the output of the previous
    // call must be gone.
    ASSERT_TRUE(DecipherHallPayload(sealed.data(), 7, open));
    EXPECT_TRUE(open.empty());
}

TEST(Wire, ExitRecordAndPlayerExit) {
    HallExitRecord r;
    r.frameWnd = 0x00300005;
    r.userId = 1;
    r.requiredMajor = 4;
    r.disconnectedPlaying = 1;
    r.gameId = 7;
    r.requiredMinor = 2;
    // Not initialised on purpose of the check below: the zeros in words 9 to 46 can be relied on
    // only if the encoder writes the entire record.
    unsigned char bytes[HALL_EXIT_RECORD_SIZE];
    EncodeHallExitRecord(r, bytes);
    EXPECT_EQ(At(bytes, 0), 0x00300005);
    EXPECT_EQ(At(bytes, 16), 4);
    EXPECT_EQ(At(bytes, 24), 1);
    EXPECT_EQ(At(bytes, 28), 7);
    EXPECT_EQ(At(bytes, 32), 2);
    for (int w = 9; w < 47; ++w)
        EXPECT_EQ(At(bytes, 4 * w), 0);

    HallPlayerExit e{0x00300001, 9, 2, 3};
    CWireWriter pw;
    EncodePlayerExit(e, pw);
    HallPlayerExit eb{};
    ASSERT_TRUE(DecodePlayerExit(CWireReader(pw.Data(), pw.Length()), &eb));
    EXPECT_EQ(eb.hallWnd, 0x00300001u);
    // The body is four words, so 15 bytes are one too few.
    EXPECT_FALSE(DecodePlayerExit(CWireReader(pw.Data(), 15), &eb));
}

TEST(Wire, CommandLineHasFifteenFieldsInOrder) {
    // Fields that are not set here must still appear, as 0, so that each later field keeps its
    // position.
    HallCommandLine c;
    c.gameId = 7;
    std::strcpy(c.serverHost, "127.0.0.1");
    c.roomId = 2;
    c.hallWnd = 0x00300001;
    c.userId = 1001;
    c.tableNo = 3;
    c.chair = 1;
    // The bar separates the fields, so one inside the title would shift everything after it; the
    // formatter turns it into a space.
    std::strcpy(c.title, "a|b");
    c.serverPort = 21299;
    c.roomOptionsB = 64;
    // The window handle is written in decimal: 0x00300001 = 3145729. The quotes around the whole
    // line make it a single program argument despite the space in the title.
    EXPECT_EQ(FormatHallCommandLine(c),
              "\"7|127.0.0.1|2|3145729|0|1001|3|1|0|0|a b|21299|0|64|0\"");
}

TEST(Wire, TimeoutsOfTheFrameworkRequests) {
    EXPECT_EQ(FrameworkRequestTimeout(GR_ASK_LEAVE), 5);
    EXPECT_EQ(FrameworkRequestTimeout(GR_QUERY_PLAYING), 5);
    EXPECT_EQ(FrameworkRequestTimeout(GR_ENTER_GAME), 30);
    EXPECT_EQ(FrameworkRequestTimeout(GR_CHECK_VERSION), 15);
    EXPECT_EQ(FrameworkRequestTimeout(GR_CHAT), 10);
}

}  // namespace
