// The platform protocol's bodies of framework_wire, each over the whole input: the
// notifications the client handles (stand-up, the user and limit notices, open hours, the
// server's message, scores, the random table's players, a player's record), the chat and call
// bodies the server pushes, the replies the client reads, and the requests the local server
// reads. Every decode either refuses or gives a body whose encoding is no longer than the input,
// holds the input's bytes wherever it is not zero, and decodes to a body of the same encoding.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/wire/WireRecords.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

using Buffer = std::vector<unsigned char>;

template <typename Encode>
Buffer Written(Encode encode) {
    CWireWriter w;
    encode(w);
    return Buffer(w.Data(), w.Data() + w.Length());
}

// decode(encode(decode(x))) succeeds and encodes as decode(x) did; that encoding is at most
// longer bytes longer than the input and holds the input's bytes wherever it is not zero.
template <typename Body, typename Decode, typename Encode>
void RoundTrip(const unsigned char* data, int size, Decode decode, Encode encode, int longer = 0) {
    Body first{};
    if (!decode(CWireReader(data, size), &first)) return;
    const Buffer encoded = Written([&](CWireWriter& w) { encode(first, w); });
    Check(static_cast<int>(encoded.size()) <= size + longer);
    for (std::size_t i = 0; i < encoded.size(); ++i)
        Check(encoded[i] == 0 || (static_cast<int>(i) < size && encoded[i] == data[i]));
    Body second{};
    Check(decode(CWireReader(encoded.data(), static_cast<int>(encoded.size())), &second));
    Check(Written([&](CWireWriter& w) { encode(second, w); }) == encoded);
}

struct Rounds {
    std::int32_t userId, limit;
};
struct Version {
    std::int32_t major, minor;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    const int n = static_cast<int>(size);
    // Notifications.
    RoundTrip<StandUpNotice>(
        data, n, [](const CWireReader& in, StandUpNotice* o) { return DecodeStandUp(in, o); },
        [](const StandUpNotice& b, CWireWriter& w) { EncodeStandUp(b, w); });
    RoundTrip<std::int32_t>(
        data, n, [](const CWireReader& in, std::int32_t* o) { return DecodeUserNotice(in, o); },
        [](std::int32_t userId, CWireWriter& w) { EncodeUserNotice(userId, w); });
    RoundTrip<Rounds>(
        data, n,
        [](const CWireReader& in, Rounds* o) {
            return DecodeTotalRoundsNotice(in, &o->userId, &o->limit);
        },
        [](const Rounds& b, CWireWriter& w) { EncodeTotalRoundsNotice(b.userId, b.limit, w); });
    RoundTrip<std::int32_t>(
        data, n,
        [](const CWireReader& in, std::int32_t* o) { return DecodeTableRoundsNotice(in, o); },
        [](std::int32_t limit, CWireWriter& w) { EncodeTableRoundsNotice(limit, w); });
    RoundTrip<OpenHoursNotice>(
        data, n, [](const CWireReader& in, OpenHoursNotice* o) { return DecodeOpenHours(in, o); },
        [](const OpenHoursNotice& b, CWireWriter& w) { EncodeOpenHours(b, w); });
    RoundTrip<std::string>(
        data, n, [](const CWireReader& in, std::string* o) { return DecodeServerMessage(in, o); },
        [](const std::string& text, CWireWriter& w) { EncodeServerMessage(text.c_str(), w); },
        1);  // a message that runs to the end of the body gets its terminating zero
    RoundTrip<std::vector<ScoreEntry>>(
        data, n,
        [](const CWireReader& in, std::vector<ScoreEntry>* o) { return DecodeScoreNotice(in, o); },
        [](const std::vector<ScoreEntry>& b, CWireWriter& w) { EncodeScoreNotice(b, w); });
    RoundTrip<PlayerWireRecord>(
        data, n,
        [](const CWireReader& in, PlayerWireRecord* o) { return DecodePlayerWire(in, 0, o); },
        [](const PlayerWireRecord& r, CWireWriter& w) {
            w.Resize(PLAYER_WIRE_RECORD_SIZE);
            EncodePlayerWire(r, w.Vector().data());
        });
    // The random table's players: the kept records and the start data that follows them.
    TablePlayersBlock block{};
    const CWireReader in(data, n);
    if (DecodeTablePlayers(in, &block)) {
        Check(block.startDataOffset >= TABLE_PLAYERS_HEAD_SIZE && block.startDataLength >= 0 &&
              block.startDataOffset + block.startDataLength == n);
        Check(static_cast<int>(block.players.size()) == (block.count < 8 ? block.count : 8));
        if (block.count <= MAX_CHAIRS) {
            const Buffer encoded = Written([&](CWireWriter& w) {
                EncodeTablePlayers(block.tableNo, block.players, data + block.startDataOffset,
                                   block.startDataLength, w);
            });
            TablePlayersBlock again{};
            Check(DecodeTablePlayers(CWireReader(encoded.data(), static_cast<int>(encoded.size())),
                                     &again));
            Check(again.tableNo == block.tableNo && again.count == block.count &&
                  again.startDataLength == block.startDataLength);
        }
    }
    // Pushed requests and replies.
    RoundTrip<ChatBody>(
        data, n, [](const CWireReader& in, ChatBody* o) { return DecodeChatBody(in, o); },
        [](const ChatBody& b, CWireWriter& w) { EncodeChatBody(b, w); });
    RoundTrip<CallBody>(
        data, n, [](const CWireReader& in, CallBody* o) { return DecodeCallBody(in, o); },
        [](const CallBody& b, CWireWriter& w) { EncodeCallBody(b, w); });
    RoundTrip<Version>(
        data, n,
        [](const CWireReader& in, Version* o) {
            return DecodeVersionReply(in, &o->major, &o->minor);
        },
        [](const Version& b, CWireWriter& w) { EncodeVersionReply(b.major, b.minor, w); },
        // The client reads the two words it needs of a reply shorter than the seven words.
        VERSION_REPLY_SIZE - 8);
    std::int32_t word = 0;
    Check(DecodeFirstWord(in, &word) == (n >= 4));
    // Requests the local server reads.
    RoundTrip<EnterGameHead>(
        data, n, [](const CWireReader& in, EnterGameHead* o) { return DecodeEnterHead(in, o); },
        [](const EnterGameHead& b, CWireWriter& w) { EncodeEnterHead(b, w); });
    RoundTrip<LeaveBody>(
        data, n, [](const CWireReader& in, LeaveBody* o) { return DecodeLeaveBody(in, o); },
        [](const LeaveBody& b, CWireWriter& w) { EncodeLeaveBody(b, w); });
    RoundTrip<GameRequestHeader>(
        data, n,
        [](const CWireReader& in, GameRequestHeader* o) { return DecodeRequestHeader(in, 0, o); },
        [](const GameRequestHeader& h, CWireWriter& w) { EncodeRequestHeader(h, w, 0); });
    return 0;
}
