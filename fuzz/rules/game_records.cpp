// The rules library's record decoders: the start data and its header, a meld block, a game
// record, a game result with its chairs' results, and request bodies as words, each over the
// whole input.
#include <cstdint>
#include <string>

#include "rules/GameRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rules;
    std::string error;
    StartHeader header{};
    if (DecodeStartHeader(data, size, header, &error)) GameIdText(header);
    MeldBlock meld{};
    DecodeMeldBlock(data, size, meld, &error);
    StartData start{};
    DecodeStartData(data, size, start, &error);
    GameRecord record{};
    DecodeGameRecord(data, size, record, &error);
    GameEndRecord end{};
    ChairResult results[kRecordChairs]{};
    if (DecodeGameEnd(data, size, end, results, &error)) FanNamesText(end);
    std::int32_t words[64];
    DecodeRequestWords(data, size, words, static_cast<int>(size % 65));
    return 0;
}
