/*
 * Translates the mahjong table's message structs to and from little-endian byte bodies with fixed
 * offsets. An Encode overload sizes a zeroed Writer for its message and fills in the words; the
 * matching Decode wraps the received bytes in a Reader, checks the length first, copies the fields
 * out and then tests their ranges. The two sides share no layout table, so an offset changed in
 * one must be changed in the other. A false result from Decode leaves the reason in the caller's
 * error string, if one was given. IdName stands apart and turns message ids into text.
 */
#include "mahjong/wire/MahjongWire.h"

#include <algorithm>
#include <cstring>

namespace mjwire {

namespace {

// Writes little-endian words into a body of a fixed size; unwritten bytes stay zero.
class Writer {
public:
    // The body gets its full length here and never grows. Offsets that no call writes therefore go
    // out as zero, which is how gaps between fields are filled.
    explicit Writer(std::size_t size) : m_bytes(size, 0) {}
    // A word that would cross the end of the body is dropped without a sign, so a wrong offset
    // shows up as a zero field and not as an error. Going through an unsigned value makes the
    // shifts well defined for negatives: -1 becomes four FF bytes, and 300 becomes 2C 01 00 00.
    Writer& Word(std::size_t offset, std::int32_t value) {
        if (offset + 4 <= m_bytes.size()) {
            const auto v = static_cast<std::uint32_t>(value);
            for (int i = 0; i < 4; ++i)
                m_bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
        return *this;
    }
    // Takes 16 bytes, which is why the fields that follow a header at offset 0 start at offset 16.
    Writer& Header(std::size_t offset, const RequestHeader& h) {
        return Word(offset, h.userId)
            .Word(offset + 4, h.roomId)
            .Word(offset + 8, h.table)
            .Word(offset + 12, h.chair);
    }
    // Copies at most field - 1 characters, so the last byte of the field keeps the zero it was
    // created with. With a field of 8, a text of ten characters is cut to seven. The source need
    // not be terminated within the field, since strnlen stops at the limit. If the whole field
    // does not fit in the body, nothing is copied.
    Writer& Text(std::size_t offset, const char* text, std::size_t field) {
        // The field keeps a terminating zero.
        const std::size_t n = strnlen(text, field - 1);
        if (offset + field <= m_bytes.size()) std::memcpy(&m_bytes[offset], text, n);
        return *this;
    }
    // Moves the buffer out instead of copying it, so this has to be the last call on a Writer.
    Bytes Take() { return std::move(m_bytes); }

private:
    Bytes m_bytes;
};

// Reads little-endian words of a body whose length has been checked, and gathers the first
// range error.
class Reader {
public:
    // Keeps the pointers only: the received bytes and the error string must outlive the Reader.
    // The error string may be null, in which case only the result tells of a failure.
    Reader(const std::uint8_t* data, std::size_t size, std::string* error)
        : m_data(data), m_size(size), m_error(error) {}

    // Has to succeed before Word or Bytes is used, because it is the test that turns away a null
    // pointer; those two compare offsets with the size alone. A null body fails even when the
    // expected size is met.
    bool Size(std::size_t expected, const char* what) {
        if (m_data != nullptr && m_size == expected) return true;
        return Fail(std::string(what) + ": " + std::to_string(m_size) + " bytes, expected " +
                    std::to_string(expected));
    }
    // Serves bodies whose exact length is not known yet or that may carry more than is read. For a
    // body with a tile count, it guarantees the head is there before the count is read from it.
    bool AtLeast(std::size_t expected, const char* what) {
        if (m_data != nullptr && m_size >= expected) return true;
        return Fail(std::string(what) + ": " + std::to_string(m_size) + " bytes, at least " +
                    std::to_string(expected) + " expected");
    }
    // Builds the value from the highest byte down, so the result does not depend on the byte order
    // of the machine: 2C 01 00 00 gives 300, and four FF bytes give -1. An offset past the end
    // reads as 0, which cannot be told from a real zero.
    std::int32_t Word(std::size_t offset) const {
        if (offset + 4 > m_size) return 0;
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | m_data[offset + static_cast<std::size_t>(i)];
        return static_cast<std::int32_t>(v);
    }
    // The braces fill RequestHeader by position, so its members must stay declared in wire order:
    // user id, room id, table, chair.
    RequestHeader Header(std::size_t offset) const {
        return {Word(offset), Word(offset + 4), Word(offset + 8), Word(offset + 12)};
    }
    // Copies raw characters and adds no terminating zero; the caller has to see to that. If the
    // range does not fit in the body, the destination is left as it was.
    void Bytes(std::size_t offset, char* out, std::size_t n) const {
        if (offset + n <= m_size) std::memcpy(out, m_data + offset, n);
    }
    // Each check keeps the first failure's text.
    Reader& Chair(std::int32_t v, const char* field) { return Check(IsChair(v), field, v); }
    Reader& Tile(std::int32_t v, const char* field) { return Check(IsTile(v), field, v); }
    Reader& TileOrNone(std::int32_t v, const char* field) {
        return Check(IsTileOrNone(v), field, v);
    }
    Reader& Range(std::int32_t v, std::int32_t lo, std::int32_t hi, const char* field) {
        return Check(v >= lo && v <= hi, field, v);
    }
    // Returns the Reader whether or not the test passed, so a chain runs to its end and only Ok
    // tells the outcome. An allow flag of 2, for example, leaves the text "allow flag out of
    // range: 2", and a later failure in the same chain does not replace it.
    Reader& Check(bool ok, const char* field, std::int32_t v) {
        if (!ok && m_ok) Fail(std::string(field) + " out of range: " + std::to_string(v));
        return *this;
    }
    bool Ok() const { return m_ok; }

private:
    // Always returns false, so that Size and AtLeast can report and return in one statement. The
    // failed state is never reset, so a Reader that has failed once stays failed.
    bool Fail(const std::string& text) {
        m_ok = false;
        if (m_error) *m_error = text;
        return false;
    }
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::string* m_error;
    bool m_ok = true;
};

// Fills the first 32 bytes of a catch or throw body; the throw's own fields start right behind it
// at offset 32.
void PutActor(Writer& w, const ActorBlock& a) {
    w.Word(0, a.actorUserId)
        .Word(4, a.roomId)
        .Word(8, a.table)
        .Word(12, a.actorChair)
        .Word(16, a.flag)
        .Word(20, a.ownTable)
        .Word(24, a.ownChair)
        .Word(28, a.ownUserId);
}

// Words 0-9 of a claim body: the header, the source chair, the tile, the own tiles, the kind.
void PutClaim(Writer& w, const ClaimBody& b) {
    // Stops at offset 36 because the two bodies that share these words differ afterwards: a claim
    // goes on with extra and wallIndex, a gang reply with its robber count at 40.
    w.Header(0, b.header)
        .Word(16, b.chair)
        .Word(20, b.tile)
        .Word(24, b.tiles[0])
        .Word(28, b.tiles[1])
        .Word(32, b.tiles[2])
        .Word(36, b.kind);
}

ActorBlock GetActor(const Reader& r) {
    // Filled by position, not by name: ActorBlock must declare its eight members in the order
    // PutActor writes them. Swapping two members there would exchange their values on decoding
    // only.
    return {r.Word(0),  r.Word(4),  r.Word(8),  r.Word(12),
            r.Word(16), r.Word(20), r.Word(24), r.Word(28)};
}

}  // namespace

// ---- Requests ----------------------------------------------------------------------------------

Bytes Encode(const PlainBody& b) {
    return Writer(kPlainBodySize).Header(0, b.header).Take();
}

// Shows the pattern of the simple decoders. On a wrong length, out is not touched; where ranges
// are checked, that happens after the fields are stored, so a false result can leave refused
// values in out. The error string is written on failure only and is not cleared on success.
bool Decode(const std::uint8_t* data, std::size_t size, PlainBody* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kPlainBodySize, "plain body")) return false;
    out->header = r.Header(0);
    return true;
}

Bytes Encode(const AnswerKanpaiBody& b) {
    return Writer(kAnswerKanpaiSize)
        .Header(0, b.header)
        .Word(16, b.askerUserId)
        .Word(20, b.allow)
        .Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, AnswerKanpaiBody* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kAnswerKanpaiSize, "look answer")) return false;
    out->header = r.Header(0);
    out->askerUserId = r.Word(16);
    out->allow = r.Word(20);
    return r.Range(out->allow, 0, 1, "allow flag").Ok();
}

Bytes Encode(const PassBody& b) {
    return Writer(kPassSize).Header(0, b.header).Word(16, b.chair).Word(20, b.tile).Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, PassBody* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kPassSize, "pass")) return false;
    out->header = r.Header(0);
    out->chair = r.Word(16);
    out->tile = r.Word(20);
    return r.Chair(out->chair, "thrower chair").Tile(out->tile, "tile").Ok();
}

Bytes Encode(const ClaimBody& b) {
    Writer w(kClaimSize);
    PutClaim(w, b);
    return w.Word(40, b.extra).Word(44, b.wallIndex).Take();
}

// The three own tiles sit at offsets 24, 28 and 32, and each may be the "none" value, since not
// every claim uses three. The kind may be 0 as well as a gang kind. The word extra is handed on
// without a range check.
bool Decode(const std::uint8_t* data, std::size_t size, ClaimBody* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kClaimSize, "claim")) return false;
    out->header = r.Header(0);
    out->chair = r.Word(16);
    out->tile = r.Word(20);
    for (int i = 0; i < 3; ++i)
        out->tiles[i] = r.Word(24 + 4 * static_cast<std::size_t>(i));
    out->kind = r.Word(36);
    out->extra = r.Word(40);
    out->wallIndex = r.Word(44);
    // The header names the chair that claims or melds: a chair of the table.
    return r.Chair(out->header.chair, "chair")
        .Chair(out->chair, "source chair")
        .Tile(out->tile, "tile")
        .TileOrNone(out->tiles[0], "own tile")
        .TileOrNone(out->tiles[1], "own tile")
        .TileOrNone(out->tiles[2], "own tile")
        .Range(out->kind, 0, kGangKindAdded, "gang kind")
        .TileOrNone(out->wallIndex, "wall index")
        .Ok();
}

Bytes Encode(const HuBody& b) {
    return Writer(kHuSize)
        .Header(0, b.header)
        .Word(16, b.chair)
        .Word(20, b.tile)
        .Word(24, b.kind)
        .Word(28, b.robKind)
        .Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, HuBody* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kHuSize, "hu")) return false;
    out->header = r.Header(0);
    out->chair = r.Word(16);
    out->tile = r.Word(20);
    out->kind = r.Word(24);
    out->robKind = r.Word(28);
    // Compared with the three named kinds one by one, because a range check would also accept a
    // number lying between them.
    const bool kindOk =
        out->kind == kHuOnDiscard || out->kind == kHuSelfDrawn || out->kind == kHuRobGang;
    return r.Chair(out->chair, "source chair")
        .Tile(out->tile, "tile")
        .Check(kindOk, "hu kind", out->kind)
        .Range(out->robKind, 0, kGangKindAdded, "robbed gang kind")
        .Ok();
}

Bytes Encode(const FlowerBody& b) {
    return Writer(kFlowerSize).Header(0, b.header).Word(16, b.tile).Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, FlowerBody* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kFlowerSize, "flower")) return false;
    out->header = r.Header(0);
    out->tile = r.Word(16);
    return r.Tile(out->tile, "flower tile").Ok();
}

Bytes Encode(const TableEventBody& b) {
    return Writer(kTableEventSize).Header(0, b.header).Word(16, b.code).Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, TableEventBody* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kTableEventSize, "table event")) return false;
    out->header = r.Header(0);
    out->code = r.Word(16);
    return r.Chair(out->header.chair, "chair").Ok();
}

Bytes Encode(const GangTakeBody& b) {
    return Writer(kGangTakeSize).Header(0, b.header).Word(16, b.tile).Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, GangTakeBody* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kGangTakeSize, "gang take")) return false;
    out->header = r.Header(0);
    out->tile = r.Word(16);
    return r.Tile(out->tile, "tile").Ok();
}

Bytes Encode(const ExitRequestBody& b) {
    return Writer(kExitRequestSize).Header(0, b.header).Text(16, b.reason, kExitReasonSize).Take();
}

// The reason must hold a zero somewhere in its field. If it does not, the text is wiped before the
// failure is returned, so that out never holds an unterminated string even if a caller prints it.
bool Decode(const std::uint8_t* data, std::size_t size, ExitRequestBody* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kExitRequestSize, "exit request")) return false;
    out->header = r.Header(0);
    r.Bytes(16, out->reason, kExitReasonSize);
    const bool terminated = std::memchr(out->reason, 0, kExitReasonSize) != nullptr;
    if (!terminated) std::memset(out->reason, 0, kExitReasonSize);
    return r.Check(terminated, "reason without its terminating zero", 64).Ok();
}

Bytes Encode(const ExitReplyBody& b) {
    return Writer(kExitReplySize)
        .Header(0, b.header)
        .Word(16, b.requesterUserId)
        .Word(20, b.agree)
        .Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, ExitReplyBody* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kExitReplySize, "exit reply")) return false;
    out->header = r.Header(0);
    out->requesterUserId = r.Word(16);
    out->agree = r.Word(20);
    return r.Range(out->agree, 0, 1, "agree flag").Ok();
}

Bytes Encode(const CatchBody& b) {
    Writer w(kCatchSize);
    PutActor(w, b.actor);
    return w.Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, CatchBody* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kCatchSize, "catch")) return false;
    out->actor = GetActor(r);
    return r.Chair(out->actor.actorChair, "actor chair")
        .Chair(out->actor.ownChair, "own chair")
        .Ok();
}

// The tile count is capped first and then used for the body size, the count word and the loop, so
// the three agree. Tiles beyond kMaxThrowTiles are left out without an error.
Bytes Encode(const ThrowBody& b) {
    const int n = static_cast<int>(std::min<std::size_t>(b.tiles.size(), kMaxThrowTiles));
    Writer w(ThrowSize(n));
    PutActor(w, b.actor);
    w.Text(32, b.machineId, kMachineIdSize).Word(80, b.value).Word(100, n);
    for (int i = 0; i < n; ++i)
        w.Word(kThrowHeadSize + 4 * static_cast<std::size_t>(i),
               b.tiles[static_cast<std::size_t>(i)]);
    return w.Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, ThrowBody* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.AtLeast(kThrowHeadSize, "throw")) return false;
    const std::int32_t n = r.Word(100);
    // The count comes from the sender, so it is bounded before ThrowSize and the resize below use
    // it; a negative or huge number would otherwise reach both. Only then can the exact length be
    // checked, which makes sure that the announced tiles are really present.
    if (!r.Range(n, 0, kMaxThrowTiles, "throw tile count").Ok()) return false;
    if (!r.Size(ThrowSize(n), "throw of its tile count")) return false;
    out->actor = GetActor(r);
    r.Bytes(32, out->machineId, kMachineIdSize);
    // Unlike the exit reason, a machine id that fills its whole field is not refused: its last
    // character is overwritten with the terminating zero.
    out->machineId[kMachineIdSize - 1] = '\0';
    out->value = r.Word(80);
    out->tiles.resize(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < out->tiles.size(); ++i) {
        out->tiles[i] = r.Word(kThrowHeadSize + 4 * i);
        // The result is not tested here. A bad tile marks the Reader as failed, the loop goes on,
        // and the Ok at the end returns false with the text of the first bad tile.
        r.Tile(out->tiles[i], "thrown tile");
    }
    return r.Chair(out->actor.actorChair, "actor chair")
        .Chair(out->actor.ownChair, "own chair")
        .Range(out->value, 0, 3, "throw value")
        .Ok();
}

// ---- Notifications -----------------------------------------------------------------------------

Bytes Encode(const TileThrownNotice& b) {
    // Offsets 8 to 23 and those between the claim bits and the tile at 84 are not set and stay
    // zero; the decoder skips them too. The claim bits hold one word per chair, indexed by chair
    // number.
    Writer w(kTileThrownSize);
    w.Word(0, b.userId).Word(4, b.chair).Word(84, b.tile);
    for (int c = 0; c < kChairs; ++c)
        w.Word(24 + 4 * static_cast<std::size_t>(c), b.claimBits[c]);
    return w.Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, TileThrownNotice* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kTileThrownSize, "tile thrown")) return false;
    out->userId = r.Word(0);
    out->chair = r.Word(4);
    for (int c = 0; c < kChairs; ++c)
        out->claimBits[c] = r.Word(24 + 4 * static_cast<std::size_t>(c));
    out->tile = r.Word(84);
    return r.Chair(out->chair, "thrower chair").Tile(out->tile, "tile").Ok();
}

Bytes Encode(const HandSyncNotice& b) {
    // Uses the same cap as the throw body. Tile i lies at 12 + 4 * i, behind user id, chair and
    // count, so three tiles take offsets 12, 16 and 20.
    const int n = static_cast<int>(std::min<std::size_t>(b.tiles.size(), kMaxSyncTiles));
    Writer w(HandSyncSize(n));
    w.Word(0, b.userId).Word(4, b.chair).Word(8, n);
    for (int i = 0; i < n; ++i)
        w.Word(12 + 4 * static_cast<std::size_t>(i), b.tiles[static_cast<std::size_t>(i)]);
    return w.Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, HandSyncNotice* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.AtLeast(HandSyncSize(0), "hand sync")) return false;
    const std::int32_t n = r.Word(8);
    // Same order as for a throw: head, count, exact length, and only then the resize. An empty
    // hand is valid and has just the 12 bytes of the head.
    if (!r.Range(n, 0, kMaxSyncTiles, "hand sync tile count").Ok()) return false;
    if (!r.Size(HandSyncSize(n), "hand sync of its tile count")) return false;
    out->userId = r.Word(0);
    out->chair = r.Word(4);
    out->tiles.resize(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < out->tiles.size(); ++i) {
        out->tiles[i] = r.Word(12 + 4 * i);
        r.Tile(out->tiles[i], "hand tile");
    }
    return r.Chair(out->chair, "chair").Ok();
}

Bytes Encode(const TileCaughtNotice& b) {
    return Writer(kTileCaughtSize)
        .Word(0, b.chair)
        .Word(4, b.tile)
        .Word(8, b.wallIndex)
        .Word(12, b.userId)
        .Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, TileCaughtNotice* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kTileCaughtSize, "tile caught")) return false;
    out->chair = r.Word(0);
    out->tile = r.Word(4);
    out->wallIndex = r.Word(8);
    out->userId = r.Word(12);
    // The drawn tile may be withheld as "none", but the wall index must be a real one. It goes
    // through the same test as a tile number, so both share one range.
    return r.Chair(out->chair, "chair")
        .TileOrNone(out->tile, "tile")
        .Tile(out->wallIndex, "wall index")
        .Ok();
}

Bytes Encode(const ClockExpiredNotice& b) {
    return Writer(kClockExpiredSize).Word(0, b.chair).Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, ClockExpiredNotice* out,
            std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kClockExpiredSize, "clock expired")) return false;
    out->chair = r.Word(0);
    return r.Chair(out->chair, "chair").Ok();
}

Bytes Encode(const GangClaimedNotice& b) {
    Writer w(kGangClaimedSize);
    w.Word(0, b.chair).Word(4, b.source).Word(8, b.tile).Word(12, b.code);
    for (int c = 0; c < kChairs; ++c)
        w.Word(16 + 4 * static_cast<std::size_t>(c), b.claimBits[c]);
    return w.Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, GangClaimedNotice* out,
            std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kGangClaimedSize, "gang claimed")) return false;
    out->chair = r.Word(0);
    out->source = r.Word(4);
    out->tile = r.Word(8);
    out->code = r.Word(12);
    for (int c = 0; c < kChairs; ++c)
        out->claimBits[c] = r.Word(16 + 4 * static_cast<std::size_t>(c));
    // The lower bound is the first gang kind, not 0 as in a claim body: this notice must name
    // which gang was claimed.
    return r.Chair(out->chair, "chair")
        .Chair(out->source, "source chair")
        .Tile(out->tile, "tile")
        .Range(out->code, kGangKindDiscard, kGangKindAdded, "gang kind")
        .Ok();
}

Bytes Encode(const FlowerReplacedNotice& b) {
    return Writer(kFlowerReplacedSize)
        .Header(0, b.header)
        .Word(16, b.flower)
        .Word(20, b.replacement)
        .Word(24, b.wallIndex)
        .Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, FlowerReplacedNotice* out,
            std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kFlowerReplacedSize, "flower replaced")) return false;
    out->header = r.Header(0);
    out->flower = r.Word(16);
    out->replacement = r.Word(20);
    out->wallIndex = r.Word(24);
    // The flower laid down must be a real tile, while the replacement and its wall index may both
    // be "none".
    return r.Chair(out->header.chair, "chair")
        .Tile(out->flower, "flower")
        .TileOrNone(out->replacement, "replacement")
        .TileOrNone(out->wallIndex, "wall index")
        .Ok();
}

Bytes Encode(const SessionEndNotice& b) {
    return Writer(kSessionEndSize)
        .Word(0, b.userId)
        .Word(4, b.chair)
        .Word(8, b.forced)
        .Word(20, b.pointsChange)
        .Word(24, b.silverChange)
        .Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, SessionEndNotice* out, std::string* error) {
    Reader r(data, size, error);
    // Accepts a longer body and ignores what follows the known part. The words at 12 and 16 are
    // read by nothing here, and the encoder sends them as zero.
    if (!r.AtLeast(kSessionEndSize, "session end")) return false;
    out->userId = r.Word(0);
    out->chair = r.Word(4);
    out->forced = r.Word(8);
    out->pointsChange = r.Word(20);
    out->silverChange = r.Word(24);
    return r.Chair(out->chair, "chair").Ok();
}

// ---- Replies -----------------------------------------------------------------------------------

Bytes Encode(const CatchReply& b) {
    return Writer(kCatchReplySize)
        .Word(0, b.chair)
        .Word(4, b.tile)
        .Word(8, b.wallIndex)
        .Word(12, b.claimBits)
        .Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, CatchReply* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kCatchReplySize, "catch reply")) return false;
    out->chair = r.Word(0);
    out->tile = r.Word(4);
    out->wallIndex = r.Word(8);
    out->claimBits = r.Word(12);
    // Here the wall index may be "none", in contrast to the caught-tile notice. The claim bits are
    // passed on unchecked.
    return r.Chair(out->chair, "chair")
        .TileOrNone(out->tile, "tile")
        .TileOrNone(out->wallIndex, "wall index")
        .Ok();
}

Bytes Encode(const DoGangReply& b) {
    return Writer(kDoGangReplySize)
        .Word(0, b.chair)
        .Word(4, b.tile)
        .Word(8, b.tailTaken)
        .Word(12, b.offered[0])
        .Word(16, b.offered[1])
        .Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, DoGangReply* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kDoGangReplySize, "gang reply")) return false;
    out->chair = r.Word(0);
    out->tile = r.Word(4);
    out->tailTaken = r.Word(8);
    out->offered[0] = r.Word(12);
    out->offered[1] = r.Word(16);
    // The tail count may be anything from 0 up to and including kTileCount. The two offered tiles
    // are tested one by one, so either may be "none" while the other is set.
    return r.Chair(out->chair, "chair")
        .TileOrNone(out->tile, "tile")
        .Range(out->tailTaken, 0, kTileCount, "tail count")
        .TileOrNone(out->offered[0], "offered tile")
        .TileOrNone(out->offered[1], "offered tile")
        .Ok();
}

Bytes Encode(const GangReply& b) {
    Writer w(kGangReplySize);
    PutClaim(w, b.claim);
    // Takes the place that extra has in a claim body, so extra and wallIndex of b.claim are not
    // sent.
    return w.Word(40, b.robbers).Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, GangReply* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kGangReplySize, "gang claim reply")) return false;
    // Words 0-9 are a claim body's; its words 10 and 11 are not part of the reply.
    Bytes claim(data, data + 40);
    // The claim decoder insists on exactly kClaimSize bytes, so the 40 copied ones are padded with
    // zeros. As a result, extra and wallIndex of the decoded claim come out as 0 and carry no
    // information.
    claim.resize(kClaimSize, 0);
    // Runs with a Reader of its own but the same error string, so the text names the claim field
    // that failed. In that case robbers is not set.
    if (!Decode(claim, &out->claim, error)) return false;
    out->robbers = r.Word(40);
    return r.Range(out->robbers, 0, kChairs, "robber count").Ok();
}

Bytes Encode(const GangTakeReply& b) {
    return Writer(kGangTakeReplySize)
        .Header(0, b.header)
        .Word(16, b.tile)
        .Word(20, b.claimBits)
        .Word(24, b.tailTaken)
        .Word(28, b.offered[0])
        .Word(32, b.offered[1])
        .Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, GangTakeReply* out, std::string* error) {
    Reader r(data, size, error);
    if (!r.Size(kGangTakeReplySize, "gang take reply")) return false;
    out->header = r.Header(0);
    out->tile = r.Word(16);
    out->claimBits = r.Word(20);
    out->tailTaken = r.Word(24);
    out->offered[0] = r.Word(28);
    out->offered[1] = r.Word(32);
    // Stricter than the gang reply above: the tile taken must be a real one and cannot be "none".
    return r.Chair(out->header.chair, "chair")
        .Tile(out->tile, "tile")
        .Range(out->tailTaken, 0, kTileCount, "tail count")
        .TileOrNone(out->offered[0], "offered tile")
        .TileOrNone(out->offered[1], "offered tile")
        .Ok();
}

const char* IdName(int id) {
    struct Entry {
        int id;
        const char* name;
    };
    // The names are string literals, so the returned pointer stays valid for the whole run and
    // must not be freed. A new message id has to be added here by hand; until then it has no name.
    static const Entry kNames[] = {
        {GR_CATCH_TILE, "GR_CATCH_TILE"},
        {GR_THROW_TILE, "GR_THROW_TILE"},
        {GR_ASK_KANPAI, "GR_ASK_KANPAI"},
        {GR_ANSWER_KANPAI, "GR_ANSWER_KANPAI"},
        {GR_PASS, "GR_PASS"},
        {GR_PENG, "GR_PENG"},
        {GR_GANG, "GR_GANG"},
        {GR_CHI, "GR_CHI"},
        {GR_DO_PENG, "GR_DO_PENG"},
        {GR_DO_CHI, "GR_DO_CHI"},
        {GR_DO_GANG, "GR_DO_GANG"},
        {GR_DO_SELF_GANG, "GR_DO_SELF_GANG"},
        {GR_DO_ANNOUNCED_GANG, "GR_DO_ANNOUNCED_GANG"},
        {GR_REPLACE_FLOWER, "GR_REPLACE_FLOWER"},
        {GR_HU, "GR_HU"},
        {GR_REPORT_STALL, "GR_REPORT_STALL"},
        {GR_TABLE_EVENT, "GR_TABLE_EVENT"},
        {GR_229505, "request 229505"},
        {GR_GANG_TAKE_TILE, "GR_GANG_TAKE_TILE"},
        {GR_EXIT_REQUEST, "GR_EXIT_REQUEST"},
        {GR_EXIT_REPLY, "GR_EXIT_REPLY"},
        {GN_GAME_START, "GN_GAME_START"},
        {GN_GAME_RESULT, "GN_GAME_RESULT"},
        {GN_KANPAI_ANSWER, "GN_KANPAI_ANSWER"},
        {GN_TILE_THROWN, "GN_TILE_THROWN"},
        {GN_HAND_SYNC, "GN_HAND_SYNC"},
        {GN_TILE_CAUGHT, "GN_TILE_CAUGHT"},
        {GN_CLOCK_EXPIRED, "GN_CLOCK_EXPIRED"},
        {GN_PENG_CLAIMED, "GN_PENG_CLAIMED"},
        {GN_CHI_CLAIMED, "GN_CHI_CLAIMED"},
        {GN_GANG_CLAIMED, "GN_GANG_CLAIMED"},
        {GN_PENG_DONE, "GN_PENG_DONE"},
        {GN_CHI_DONE, "GN_CHI_DONE"},
        {GN_GANG_DONE, "GN_GANG_DONE"},
        {GN_SELF_GANG_DONE, "GN_SELF_GANG_DONE"},
        {GN_ANNOUNCED_GANG_DONE, "GN_ANNOUNCED_GANG_DONE"},
        {GN_FLOWER_REPLACED, "GN_FLOWER_REPLACED"},
    };
    for (const Entry& e : kNames) {
        if (e.id == id) return e.name;
    }
    // An unknown id gives an empty string rather than null, so the result can be printed or
    // compared without a check.
    return "";
}

}  // namespace mjwire
