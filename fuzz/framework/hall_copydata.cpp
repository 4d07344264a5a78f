// The hall's copy-data payloads as the main frame receives them: deciphered under the hall-link
// key (whole blocks only), then read as the table snapshot, a looker's or a player's record or
// a player-exit record; and the exit record the hall reads back. The input is taken both as the
// enciphered payload and as the deciphered bytes, so that the fuzzer reaches the records'
// structure. Every decode either refuses or gives a record whose encoding is no longer than the
// input, holds the input's bytes wherever it is not zero, and decodes to a record of the same
// encoding; enciphering the deciphered blocks gives the input's blocks back.
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/wire/HallWire.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

using Buffer = std::vector<unsigned char>;

Buffer Of(const CWireWriter& w) {
    return Buffer(w.Data(), w.Data() + w.Length());
}

// decode(encode(decode(x))) succeeds and encodes as decode(x) did.
template <typename Record, typename Decode, typename Encode>
void RoundTrip(const unsigned char* data, int size, Decode decode, Encode encode) {
    Record first{};
    if (!decode(CWireReader(data, size), &first)) return;
    const Buffer encoded = encode(first);
    Check(static_cast<int>(encoded.size()) <= size);
    for (std::size_t i = 0; i < encoded.size(); ++i)
        Check(encoded[i] == 0 || encoded[i] == data[i]);
    Record second{};
    Check(decode(CWireReader(encoded.data(), static_cast<int>(encoded.size())), &second));
    Check(encode(second) == encoded);
}

void Records(const unsigned char* data, int size) {
    RoundTrip<HallSnapshot>(
        data, size,
        [](const CWireReader& in, HallSnapshot* out) { return DecodeHallSnapshot(in, out); },
        [](const HallSnapshot& s) {
            CWireWriter w;
            EncodeHallSnapshot(s, w);
            return Of(w);
        });
    RoundTrip<PlayerRecord>(
        data, size,
        [](const CWireReader& in, PlayerRecord* out) { return DecodePlayerRecord(in, 0, out); },
        [](const PlayerRecord& r) {
            Buffer b(PLAYER_RECORD_SIZE);
            EncodePlayerRecord(r, b.data());
            return b;
        });
    RoundTrip<HallPlayerExit>(
        data, size,
        [](const CWireReader& in, HallPlayerExit* out) { return DecodePlayerExit(in, out); },
        [](const HallPlayerExit& e) {
            CWireWriter w;
            EncodePlayerExit(e, w);
            return Of(w);
        });
    RoundTrip<HallExitRecord>(
        data, size,
        [](const CWireReader& in, HallExitRecord* out) { return DecodeHallExitRecord(in, out); },
        [](const HallExitRecord& r) {
            Buffer b(HALL_EXIT_RECORD_SIZE);
            EncodeHallExitRecord(r, b.data());
            return b;
        });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    const int length = static_cast<int>(size);
    Records(data, length);
    Buffer payload;
    Check(DecipherHallPayload(data, length, payload));
    Check(payload.size() == size / 16 * 16);
    if (payload.empty()) return 0;
    Buffer again;
    Check(EncipherHallData(payload.data(), static_cast<int>(payload.size()), again));
    Check(again.size() == payload.size() && std::memcmp(again.data(), data, again.size()) == 0);
    Records(payload.data(), static_cast<int>(payload.size()));
    return 0;
}
