// The mahjong protocol's bodies (mahjong_wire), each over the whole input: the requests the
// server reads and pushes on, the notifications and the replies the client reads. Every decode
// either refuses with an error text or gives a body whose encoding has the input's length (a
// session end may be longer), holds the input's bytes wherever it is not zero, and decodes to a
// body of the same encoding.
#include <cstdint>
#include <string>

#include "mahjong/wire/MahjongWire.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

template <typename Body>
void RoundTrip(const std::uint8_t* data, std::size_t size, bool longerAccepted = false) {
    Body first{};
    std::string error;
    if (!mjwire::Decode(data, size, &first, &error)) {
        Check(!error.empty());
        return;
    }
    const mjwire::Bytes encoded = mjwire::Encode(first);
    Check(encoded.size() == size || (longerAccepted && encoded.size() < size));
    for (std::size_t i = 0; i < encoded.size(); ++i)
        Check(encoded[i] == 0 || encoded[i] == data[i]);
    Body second{};
    Check(mjwire::Decode(encoded, &second, &error));
    Check(mjwire::Encode(second) == encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mjwire;
    // Requests (several are pushed to the other players as they are).
    RoundTrip<PlainBody>(data, size);
    RoundTrip<AnswerKanpaiBody>(data, size);
    RoundTrip<PassBody>(data, size);
    RoundTrip<ClaimBody>(data, size);
    RoundTrip<HuBody>(data, size);
    RoundTrip<FlowerBody>(data, size);
    RoundTrip<TableEventBody>(data, size);
    RoundTrip<GangTakeBody>(data, size);
    RoundTrip<ExitRequestBody>(data, size);
    RoundTrip<ExitReplyBody>(data, size);
    RoundTrip<CatchBody>(data, size);
    RoundTrip<ThrowBody>(data, size);
    // Notifications.
    RoundTrip<TileThrownNotice>(data, size);
    RoundTrip<HandSyncNotice>(data, size);
    RoundTrip<TileCaughtNotice>(data, size);
    RoundTrip<ClockExpiredNotice>(data, size);
    RoundTrip<GangClaimedNotice>(data, size);
    RoundTrip<FlowerReplacedNotice>(data, size);
    RoundTrip<SessionEndNotice>(data, size, true);
    // Replies.
    RoundTrip<CatchReply>(data, size);
    RoundTrip<DoGangReply>(data, size);
    RoundTrip<GangReply>(data, size);
    RoundTrip<GangTakeReply>(data, size);
    // Decoding from no bytes at all is a refusal, never a read.
    RoundTrip<PlainBody>(nullptr, size);
    return 0;
}
