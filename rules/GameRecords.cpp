/*
 * Converts the hand, table and result records to byte buffers with fixed offsets and back. Each
 * layout is written once, as a Visit template; passing it a Writer encodes and passing it a Reader
 * decodes, so both directions share the same offsets. An encoder clears the buffer and then visits
 * the record. A decoder tests the size, reads into a temporary record, passes the values that have
 * limits through one Check, and copies to the caller's output only when that Check still holds.
 * The size test has to come first, because the Reader itself knows no buffer length.
 */
#include "rules/GameRecords.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace rules {

// The bytes are taken by shifting, so the result does not depend on the byte order of the machine.
// For example, -2 is stored as FE FF FF FF.
void PutInt32(std::uint8_t* p, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::int32_t GetInt32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    const std::uint32_t v =
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(v);
}

namespace {

// The two directions of one field list: Writer copies fields into bytes, Reader bytes into
// fields.
struct Writer {
    // A borrowed pointer without a length: whoever creates the Writer must provide room for the
    // whole record.
    std::uint8_t* base;
    void I32(std::size_t off, std::int32_t v) { PutInt32(base + off, v); }
    void U32(std::size_t off, std::uint32_t v) {
        // The cast only changes the type, not the bits: 0x80000000 is stored as 00 00 00 80.
        PutInt32(base + off, static_cast<std::int32_t>(v));
    }
    // Elements lie four bytes apart, so four dice at offset 92 fill bytes 92..107 and the next
    // field can start at 108.
    void Ints(std::size_t off, const std::int32_t* p, int n) {
        for (int i = 0; i < n; ++i)
            PutInt32(base + off + 4 * i, p[i]);
    }
    // Copies the full field width, including whatever follows a terminating zero.
    void Text(std::size_t off, const char* p, std::size_t n) { std::memcpy(base + off, p, n); }
};

struct Reader {
    const std::uint8_t* base;
    void I32(std::size_t off, std::int32_t& v) { v = GetInt32(base + off); }
    void U32(std::size_t off, std::uint32_t& v) {
        v = static_cast<std::uint32_t>(GetInt32(base + off));
    }
    void Ints(std::size_t off, std::int32_t* p, int n) {
        for (int i = 0; i < n; ++i)
            p[i] = GetInt32(base + off + 4 * i);
    }
    // The bytes arrive as they are, possibly without a terminating zero, so the text must be read
    // with a length limit as GameIdText does.
    void Text(std::size_t off, char* p, std::size_t n) { std::memcpy(p, base + off, n); }
};

// H is deduced as a const record for the Writer and a mutable one for the Reader, which lets one
// list serve both. The o argument moves the whole header. The listed fields end at byte 164; the
// remaining 32 bytes up to 196 belong to the unwritten array and are not visited, so they stay
// zero in both directions.
template <class IO, class H>
void VisitStartHeader(IO& io, H& h, std::size_t o) {
    io.Text(o + 0, h.gameId, sizeof h.gameId);
    io.I32(o + 32, h.handNumber);
    io.I32(o + 36, h.silverUnit);
    io.I32(o + 40, h.scoreUnit);
    io.I32(o + 44, h.banker);
    io.I32(o + 48, h.bankerRun);
    io.I32(o + 52, h.currentChair);
    io.U32(o + 56, h.status);
    io.I32(o + 60, h.startHuCode);
    io.I32(o + 64, h.firstDealChair);
    io.I32(o + 68, h.lastBanker);
    io.I32(o + 72, h.turnSeconds);
    io.I32(o + 76, h.cardParam3);
    io.I32(o + 80, h.cardParam2);
    io.I32(o + 84, h.allSilver);
    io.I32(o + 88, h.allFlag4000);
    io.Ints(o + 92, h.dice, 4);
    io.I32(o + 108, h.startCount);
    io.I32(o + 112, h.chiAllowed);
    io.Ints(o + 116, h.optionFlags, 3);
    io.I32(o + 128, h.wallStart);
    io.I32(o + 132, h.jokerIndex);
    io.I32(o + 136, h.jokerId);
    io.I32(o + 140, h.jokerId2);
    io.I32(o + 144, h.faceUpTile);
    io.I32(o + 148, h.tailTaken);
    io.I32(o + 152, h.nextHead);
    io.I32(o + 156, h.claimSeconds);
    io.I32(o + 160, h.autoMoveDelay);
}

template <class IO, class U>
void VisitMeldUnits(IO& io, U (&units)[kRecordChairs][kMaxMelds], std::size_t o) {
    for (int c = 0; c < kRecordChairs; ++c) {
        for (int m = 0; m < kMaxMelds; ++m) {
            auto& u = units[c][m];
            // Units are stored chair by chair: chair 1, meld 2 is unit 1 * 6 + 2 = 8 and starts 8
            // * 28 = 224 bytes after o.
            const std::size_t at = o + (c * kMaxMelds + m) * kMeldUnitSize;
            io.Ints(at, u.ids, 4);
            io.I32(at + 16, u.source);
            io.Ints(at + 20, u.spare, 2);
        }
    }
}

// One kind of meld takes 4 * 6 * 28 = 672 bytes of units plus 16 bytes of counts, so the next kind
// starts 688 bytes later. A change to kMaxMelds, kMaxThrown or the unit size therefore shifts all
// the offsets after it.
template <class IO, class B>
void VisitMeldBlock(IO& io, B& b, std::size_t o) {
    VisitMeldUnits(io, b.peng, o + 0);
    io.Ints(o + 672, b.pengCount, 4);
    VisitMeldUnits(io, b.chi, o + 688);
    io.Ints(o + 1360, b.chiCount, 4);
    VisitMeldUnits(io, b.mingGang, o + 1376);
    io.Ints(o + 2048, b.mingGangCount, 4);
    VisitMeldUnits(io, b.anGang, o + 2064);
    io.Ints(o + 2736, b.anGangCount, 4);
    VisitMeldUnits(io, b.pengGang, o + 2752);
    io.Ints(o + 3424, b.pengGangCount, 4);
    // The two-dimensional array is passed as one run of 144 values, row by row, so chair 1 starts
    // 36 * 4 = 144 bytes in, at 3584.
    io.Ints(o + 3440, &b.thrown[0][0], kRecordChairs * kMaxThrown);
    io.Ints(o + 4016, b.thrownCount, 4);
    io.Ints(o + 4032, &b.flowers[0][0], kRecordChairs * kMaxThrown);
    io.Ints(o + 4608, b.flowerCount, 4);
}

// Offsets are absolute here because the record always starts its buffer. It carries the counts of
// four hands but the ids of only one. The last listed field ends at 940, and the bytes from there
// to 956 are written as zero and ignored on reading.
template <class IO, class D>
void VisitStartData(IO& io, D& d) {
    VisitStartHeader(io, d.header, 0);
    io.Ints(196, d.handCount, 4);
    io.Ints(212, d.handIds, kHandSlots);
    io.Ints(340, &d.flowers[0][0], kRecordChairs * kMaxThrown);
    io.Ints(916, d.flowerCount, 4);
    io.Ints(932, d.tailTiles, 2);
}

// The header and the meld block reuse their own lists, the block moved to 196, right behind the
// header. It ends at 4820, so the 32 bytes before the hand counts are a gap, as are the 16 bytes
// before offset 5228; neither is read back.
template <class IO, class R>
void VisitGameRecord(IO& io, R& r) {
    VisitStartHeader(io, r.header, 0);
    VisitMeldBlock(io, r.melds, 196);
    io.Ints(4852, r.handCount, 4);
    io.Ints(4868, r.handIds, kHandSlots);
    io.Ints(4996, r.tailTiles, 2);
    io.Ints(5004, &r.recentOut[0][0], kRecordChairs * 12);
    io.Ints(5196, r.recentOutPos, 4);
    io.Ints(5228, r.reserved, 4);
    io.Ints(5244, &r.scoreHistory[0][0], kRecordChairs * 100);
    io.Ints(6844, r.scoreTotal, 4);
}

// Arrays by chair have eight entries up to the level names, but four from offset 580 on. The
// offsets leave gaps, for instance 548..559 and 728..831, so a field's place cannot be worked out
// by adding up the sizes before it.
template <class IO, class E>
void VisitGameEnd(IO& io, E& e) {
    io.I32(0, e.endFlags);
    io.I32(4, e.resultFlags);
    io.I32(8, e.chairCount);
    io.I32(12, e.handNumber);
    io.I32(16, e.banker);
    io.Ints(20, e.group, 8);
    io.I32(52, e.bankerCompare);
    io.Ints(56, e.endExtra, 8);
    io.Ints(88, e.chairMisc, 8);
    io.Ints(120, e.resultUnits, 8);
    io.I32(152, e.scoreUnit);
    io.I32(156, e.silverUnit);
    io.Ints(160, e.scoreBefore, 8);
    io.Ints(192, e.silverBefore, 8);
    io.Ints(224, e.scoreChange, 8);
    io.Ints(256, e.silverChange, 8);
    io.Ints(288, e.totalScoreChange, 8);
    io.Ints(320, e.totalSilverChange, 8);
    io.Ints(352, e.fee, 8);
    io.Ints(384, e.newLevel, 8);
    io.Text(416, &e.levelName[0][0], sizeof e.levelName);
    io.I32(544, e.startSilverUnit);
    io.I32(560, e.handNumberAdd);
    io.Ints(580, e.mingGangCount, 4);
    io.Ints(596, e.anGangCount, 4);
    io.Ints(612, e.pengGangCount, 4);
    io.Ints(628, e.flowerCount, 4);
    io.Ints(644, e.huResult, 4);
    io.Ints(660, e.won, 4);
    io.I32(676, e.huFromChair);
    io.I32(680, e.winChair);
    io.I32(684, e.huCard);
    io.I32(688, e.bankerRun);
    io.I32(692, e.nextBanker);
    io.I32(696, e.responsibleUser);
    io.I32(700, e.winCount);
    io.Ints(704, e.readyHand, 4);
    io.I32(724, e.chairResultCount);
    io.Ints(832, e.handCount, 4);
    io.Ints(848, &e.handIds[0][0], kRecordChairs * kHandSlots);
    io.Text(1360, e.fanNames, sizeof e.fanNames);
    io.I32(1616, e.bankerBonus);
}

// Offsets count from the start of one result, so the caller sets the base for each chair. The list
// ends at 168; the last 16 of the 184 bytes are the unused words.
template <class IO, class C>
void VisitChairResult(IO& io, C& c) {
    io.I32(0, c.chair);
    io.I32(4, c.kindBits);
    io.I32(8, c.waitBits);
    io.Ints(12, c.items, 32);
    io.I32(140, c.fanTotal);
    io.I32(144, c.mingGangs);
    io.I32(148, c.pengGangs);
    io.I32(152, c.anGangsTwice);
    io.I32(156, c.preScore);
    io.I32(160, c.stakeFactor);
    io.I32(164, c.fourOutCount);
}

// ---- Checks -------------------------------------------------------------------------------------

class Check {
public:
    // Collects the outcome of many tests. After the first failure the later tests do nothing, so
    // the text names the first bad field and callers can run a whole series before asking ok().
    // Both pointers are borrowed, and error may be null.
    Check(const char* record, std::string* error) : record_(record), error_(error) {}

    bool ok() const { return ok_; }

    // Both limits are inclusive, and a negative index marks a single field. A value of 9 for the
    // third die of a start header gives "start header: dice[2] is 9, outside 0..6".
    void Range(const char* field, int index, std::int32_t value, std::int32_t lo, std::int32_t hi) {
        if (!ok_ || (value >= lo && value <= hi)) return;
        ok_ = false;
        // Without a place for the text the failure still counts, because ok_ is already false.
        if (error_ == nullptr) return;
        char text[200];
        if (index >= 0) {
            std::snprintf(text, sizeof text, "%s: %s[%d] is %d, outside %d..%d", record_, field,
                          index, value, lo, hi);
        } else {
            std::snprintf(text, sizeof text, "%s: %s is %d, outside %d..%d", record_, field, value,
                          lo, hi);
        }
        *error_ = text;
    }
    // -1 is let through because it marks an empty slot; real ids run from 0 to kMaxTileId
    // inclusive.
    void Tiles(const char* field, const std::int32_t* ids, int n) {
        for (int i = 0; i < n; ++i)
            Range(field, i, ids[i], -1, kMaxTileId);
    }
    // Only a short buffer fails. Extra bytes are accepted, which DecodeGameEnd relies on when it
    // first asks for the fixed part alone.
    void Size(std::size_t size, std::size_t need) {
        if (!ok_ || size >= need) return;
        ok_ = false;
        if (error_ == nullptr) return;
        char text[200];
        std::snprintf(text, sizeof text, "%s: %zu bytes, %zu needed", record_, size, need);
        *error_ = text;
    }

private:
    const char* record_;
    std::string* error_;
    bool ok_ = true;
};

// Tests the chairs, dice, wall positions and tile ids of a header. The lower limit of -1 allows
// "none" for a chair, position or tile.
void CheckHeader(Check& c, const StartHeader& h) {
    c.Range("banker", -1, h.banker, -1, kRecordChairs - 1);
    c.Range("current chair", -1, h.currentChair, -1, kRecordChairs - 1);
    c.Range("first deal chair", -1, h.firstDealChair, -1, kRecordChairs - 1);
    c.Range("last banker", -1, h.lastBanker, -1, kRecordChairs - 1);
    for (int i = 0; i < 4; ++i)
        c.Range("dice", i, h.dice[i], 0, 6);
    c.Range("wall start", -1, h.wallStart, -1, kWallSlots - 1);
    c.Range("joker index", -1, h.jokerIndex, -1, kWallSlots - 1);
    c.Range("joker id", -1, h.jokerId, -1, kMaxTileId);
    c.Range("second joker id", -1, h.jokerId2, -1, kMaxTileId);
    c.Range("face-up tile", -1, h.faceUpTile, -1, kMaxTileId);
    // A count rather than a position, so it may equal kWallSlots, while the wall indexes stop one
    // below it.
    c.Range("tail count", -1, h.tailTaken, 0, kWallSlots);
    c.Range("head position", -1, h.nextHead, -1, kWallSlots - 1);
}

// Looks at all six slots of a chair, also those beyond its count. In an error text the index is
// the chair for a count, the place within the meld for a tile, and the meld for a source; the
// limits printed show which one it was.
void CheckUnits(Check& c, const char* field, const MeldUnit (&units)[kRecordChairs][kMaxMelds],
                const std::int32_t* counts) {
    for (int chair = 0; chair < kRecordChairs; ++chair) {
        c.Range(field, chair, counts[chair], 0, kMaxMelds);
        for (int m = 0; m < kMaxMelds; ++m) {
            c.Tiles(field, units[chair][m].ids, 4);
            c.Range(field, m, units[chair][m].source, -1, kRecordChairs - 1);
        }
    }
}

// The thrown tiles and flowers are likewise tested over their full 36 slots, so an entry behind
// the count must also hold -1 or a valid tile id.
void CheckMeldBlock(Check& c, const MeldBlock& b) {
    CheckUnits(c, "peng", b.peng, b.pengCount);
    CheckUnits(c, "chi", b.chi, b.chiCount);
    CheckUnits(c, "exposed gang", b.mingGang, b.mingGangCount);
    CheckUnits(c, "concealed gang", b.anGang, b.anGangCount);
    CheckUnits(c, "added gang", b.pengGang, b.pengGangCount);
    for (int chair = 0; chair < kRecordChairs; ++chair) {
        c.Range("thrown count", chair, b.thrownCount[chair], 0, kMaxThrown);
        c.Range("flower count", chair, b.flowerCount[chair], 0, kMaxThrown);
        c.Tiles("thrown tiles", b.thrown[chair], kMaxThrown);
        c.Tiles("flowers", b.flowers[chair], kMaxThrown);
    }
}

// There are four counts but a single list of ids, so handIds must have kHandSlots entries in
// total, not that many per chair.
void CheckHands(Check& c, const std::int32_t* handCount, const std::int32_t* handIds) {
    for (int chair = 0; chair < kRecordChairs; ++chair) {
        c.Range("hand count", chair, handCount[chair], 0, kHandSlots);
    }
    c.Tiles("hand ids", handIds, kHandSlots);
}

}  // namespace

void EncodeStartHeader(const StartHeader& header, std::uint8_t* out) {
    // Must come before the visit: it gives the bytes that no field covers a defined value instead
    // of what the buffer held before.
    std::memset(out, 0, kStartHeaderSize);
    Writer w{out};
    VisitStartHeader(w, header, 0);
}

void EncodeMeldBlock(const MeldBlock& block, std::uint8_t* out) {
    std::memset(out, 0, kMeldBlockSize);
    Writer w{out};
    // The block stands alone here and starts at 0; within a game record the same list starts at
    // 196.
    VisitMeldBlock(w, block, 0);
}

void EncodeStartData(const StartData& data, std::uint8_t* out) {
    std::memset(out, 0, kStartDataSize);
    Writer w{out};
    VisitStartData(w, data);
}

void EncodeGameRecord(const GameRecord& record, std::uint8_t* out) {
    std::memset(out, 0, kGameRecordSize);
    Writer w{out};
    VisitGameRecord(w, record);
}

// Writes only the fixed part. The results by chair follow it in the body that DecodeGameEnd reads,
// each made by EncodeChairResult.
void EncodeGameEndRecord(const GameEndRecord& record, std::uint8_t* out) {
    std::memset(out, 0, kGameEndRecordSize);
    Writer w{out};
    VisitGameEnd(w, record);
}

// For that body, out has to point to the end record's start plus 1652 + 184 * i for result i.
void EncodeChairResult(const ChairResult& result, std::uint8_t* out) {
    std::memset(out, 0, kChairResultSize);
    Writer w{out};
    VisitChairResult(w, result);
}

bool DecodeStartHeader(const std::uint8_t* data, std::size_t size, StartHeader& out,
                       std::string* error) {
    Check c("start header", error);
    c.Size(size, kStartHeaderSize);
    // Stops before the Reader runs, since reading a short buffer would go past its end.
    if (!c.ok()) return false;
    // Cleared first, so that the fields the list does not visit reach the caller as zero rather
    // than as random memory.
    StartHeader h = {};
    Reader r{data};
    VisitStartHeader(r, h, 0);
    CheckHeader(c, h);
    if (!c.ok()) return false;
    // Reached only when all tests passed; after a failure the caller's record still has its old
    // contents.
    out = h;
    return true;
}

bool DecodeMeldBlock(const std::uint8_t* data, std::size_t size, MeldBlock& out,
                     std::string* error) {
    Check c("meld block", error);
    c.Size(size, kMeldBlockSize);
    if (!c.ok()) return false;
    MeldBlock b = {};
    Reader r{data};
    VisitMeldBlock(r, b, 0);
    // The tests run on the copy b, after the whole block has been read, so no value is used before
    // it has been tested.
    CheckMeldBlock(c, b);
    if (!c.ok()) return false;
    out = b;
    return true;
}

bool DecodeStartData(const std::uint8_t* data, std::size_t size, StartData& out,
                     std::string* error) {
    Check c("start data", error);
    c.Size(size, kStartDataSize);
    if (!c.ok()) return false;
    StartData d = {};
    Reader r{data};
    VisitStartData(r, d);
    CheckHeader(c, d.header);
    CheckHands(c, d.handCount, d.handIds);
    // The flowers are tested here because start data has no meld block, whose check covers them in
    // a game record.
    for (int chair = 0; chair < kRecordChairs; ++chair) {
        c.Range("flower count", chair, d.flowerCount[chair], 0, kMaxThrown);
        c.Tiles("flowers", d.flowers[chair], kMaxThrown);
    }
    c.Tiles("tail tiles", d.tailTiles, 2);
    if (!c.ok()) return false;
    out = d;
    return true;
}

bool DecodeGameRecord(const std::uint8_t* data, std::size_t size, GameRecord& out,
                      std::string* error) {
    Check c("game record", error);
    c.Size(size, kGameRecordSize);
    if (!c.ok()) return false;
    auto g = std::make_unique<GameRecord>();  // 6.8 KB: kept off the caller's stack
    Reader r{data};
    VisitGameRecord(r, *g);
    CheckHeader(c, g->header);
    CheckMeldBlock(c, g->melds);
    CheckHands(c, g->handCount, g->handIds);
    c.Tiles("tail tiles", g->tailTiles, 2);
    for (int chair = 0; chair < kRecordChairs; ++chair) {
        c.Tiles("recent throws", g->recentOut[chair], 12);
        // A slot number in the chair's 12 recent throws, not a count, so 12 itself is refused.
        c.Range("recent throw slot", chair, g->recentOutPos[chair], 0, 11);
    }
    const bool ok = c.ok();
    if (ok) out = *g;
    return ok;
}

bool DecodeGameEnd(const std::uint8_t* data, std::size_t size, GameEndRecord& out,
                   ChairResult (&results)[kRecordChairs], std::string* error) {
    Check c("game result", error);
    c.Size(size, kGameEndRecordSize);
    if (!c.ok()) return false;
    GameEndRecord e = {};
    Reader r{data};
    VisitGameEnd(r, e);
    // The limits differ because the arrays do: the chair count and banker go with arrays of eight,
    // the win fields below with arrays of four.
    c.Range("chair count", -1, e.chairCount, 0, 8);
    c.Range("banker", -1, e.banker, -1, 7);
    c.Range("result count", -1, e.chairResultCount, 0, kRecordChairs);
    c.Range("discarding chair", -1, e.huFromChair, -1, kRecordChairs - 1);
    c.Range("winner chair", -1, e.winChair, -1, kRecordChairs - 1);
    c.Range("winning tile", -1, e.huCard, -1, kMaxTileId);
    c.Range("next banker", -1, e.nextBanker, -1, kRecordChairs - 1);
    c.Range("winner count", -1, e.winCount, 0, kRecordChairs);
    for (int chair = 0; chair < kRecordChairs; ++chair) {
        c.Range("hand count", chair, e.handCount[chair], 0, kHandSlots);
        c.Tiles("hand ids", e.handIds[chair], kHandSlots);
    }
    // This return must stay ahead of the next lines: chairResultCount is about to set a byte count
    // and a loop limit, and a negative or large value would spoil both.
    if (!c.ok()) return false;
    const int n = e.chairResultCount;
    // The second size test, now with the results included: two results need 1652 + 2 * 184 = 2020
    // bytes.
    c.Size(size, kGameEndRecordSize + kChairResultSize * static_cast<std::size_t>(n));
    if (!c.ok()) return false;
    ChairResult decoded[kRecordChairs] = {};
    for (int i = 0; i < n; ++i) {
        Reader rr{data + kGameEndRecordSize + kChairResultSize * i};
        VisitChairResult(rr, decoded[i]);
        // Failures are only noted during the loop, and the test after it decides, so neither
        // output is touched until all results have passed.
        c.Range("result chair", i, decoded[i].chair, 0, kRecordChairs - 1);
    }
    if (!c.ok()) return false;
    out = e;
    // Copies all four entries, not just n. With two results, entries 2 and 3 become zero, so
    // nothing from an earlier call is left in them.
    for (int i = 0; i < kRecordChairs; ++i)
        results[i] = decoded[i];
    return true;
}

// strnlen stops at the end of the field, so an id that fills all 32 bytes without a terminating
// zero is still read correctly.
std::string GameIdText(const StartHeader& header) {
    return std::string(header.gameId, strnlen(header.gameId, sizeof header.gameId));
}

// Works like GameIdText with a limit of 256 bytes. The bytes are returned unconverted, in the
// encoding of the record.
std::string FanNamesText(const GameEndRecord& record) {
    return std::string(record.fanNames, strnlen(record.fanNames, sizeof record.fanNames));
}

int DecodeRequestWords(const std::uint8_t* body, std::size_t size, std::int32_t* words,
                       int maxWords) {
    // No room (or a negative room) takes nothing: a negative limit must not read as a huge one.
    if (maxWords < 0 || !words || (!body && size > 0)) return -1;
    // Clears all of words first, so a short body leaves zeros in the words it did not supply. An
    // empty body, even a null one, gives 0 and an all-zero array.
    for (int i = 0; i < maxWords; ++i)
        words[i] = 0;
    // Rounds down: a body of 10 bytes holds two words, and its last two bytes are ignored.
    const std::size_t whole = size / 4;
    // The comparison is made in size_t before narrowing to int, so a very large size cannot wrap
    // to a small or negative count. A body of 40 bytes with maxWords 3 gives 3.
    const int n = whole < static_cast<std::size_t>(maxWords) ? static_cast<int>(whole) : maxWords;
    for (int i = 0; i < n; ++i)
        words[i] = GetInt32(body + 4 * i);
    return n;
}

}  // namespace rules
