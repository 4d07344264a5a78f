// The game records that the table logic fills for the players: the start data of a hand, the
// game record (the table as a whole) and the end record with one result per chair. Each record
// is encoded and decoded with explicit little-endian 32-bit fields at fixed offsets; a decoded
// record is checked field by field, so that no count, chair, wall index or tile id from the wire
// reaches an array index unchecked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rules {

constexpr std::size_t kMeldUnitSize = 28;
constexpr std::size_t kStartHeaderSize = 196;
constexpr std::size_t kMeldBlockSize = 4624;
constexpr std::size_t kStartDataSize = 956;
constexpr std::size_t kGameRecordSize = 6860;
constexpr std::size_t kGameEndRecordSize = 1652;
constexpr std::size_t kChairResultSize = 184;
constexpr int kRecordChairs = 4;  // chairs of the mahjong records
constexpr int kMaxMelds = 6;      // melds of one kind per chair
constexpr int kMaxThrown = 36;    // thrown tiles or flowers per chair
constexpr int kHandSlots = 32;    // tile ids of one hand
constexpr int kWallSlots = 168;   // wall positions a table may have
constexpr int kMaxTileId = 151;

struct MeldUnit {
    std::int32_t ids[4];
    std::int32_t source;  // chair the claimed tile came from; -1 in an empty slot
    std::int32_t spare[2];
};

struct StartHeader {
    char gameId[32];
    std::int32_t handNumber;
    std::int32_t silverUnit;
    std::int32_t scoreUnit;
    std::int32_t banker;
    std::int32_t bankerRun;
    std::int32_t currentChair;
    std::uint32_t status;
    std::int32_t startHuCode;     // CLAIM_HU when the banker's dealt hand already wins
    std::int32_t firstDealChair;  // DWORD 16
    std::int32_t lastBanker;      // DWORD 17
    std::int32_t turnSeconds;
    std::int32_t cardParam3;  // DWORD 19
    std::int32_t cardParam2;  // DWORD 20
    std::int32_t allSilver;
    std::int32_t allFlag4000;
    std::int32_t dice[4];
    std::int32_t startCount;
    std::int32_t chiAllowed;
    std::int32_t optionFlags[3];  // option bits 0x20000000, 0x40000000, 0x80000000 as 0 or 1
    std::int32_t wallStart;
    std::int32_t jokerIndex;
    std::int32_t jokerId;
    std::int32_t jokerId2;
    std::int32_t faceUpTile;
    std::int32_t tailTaken;
    std::int32_t nextHead;
    std::int32_t claimSeconds;
    std::int32_t autoMoveDelay;
    std::int32_t unwritten[8];
};

struct MeldBlock {
    MeldUnit peng[kRecordChairs][kMaxMelds];
    std::int32_t pengCount[kRecordChairs];
    MeldUnit chi[kRecordChairs][kMaxMelds];
    std::int32_t chiCount[kRecordChairs];
    MeldUnit mingGang[kRecordChairs][kMaxMelds];
    std::int32_t mingGangCount[kRecordChairs];
    MeldUnit anGang[kRecordChairs][kMaxMelds];
    std::int32_t anGangCount[kRecordChairs];
    MeldUnit pengGang[kRecordChairs][kMaxMelds];
    std::int32_t pengGangCount[kRecordChairs];
    std::int32_t thrown[kRecordChairs][kMaxThrown];
    std::int32_t thrownCount[kRecordChairs];
    std::int32_t flowers[kRecordChairs][kMaxThrown];
    std::int32_t flowerCount[kRecordChairs];
};

struct StartData {
    StartHeader header;
    std::int32_t handCount[kRecordChairs];
    std::int32_t handIds[kHandSlots];
    std::int32_t flowers[kRecordChairs][kMaxThrown];
    std::int32_t flowerCount[kRecordChairs];
    std::int32_t tailTiles[2];
};

struct GameRecord {
    StartHeader header;
    MeldBlock melds;
    std::int32_t handCount[kRecordChairs];
    std::int32_t handIds[kHandSlots];
    std::int32_t tailTiles[2];
    std::int32_t recentOut[kRecordChairs][12];
    std::int32_t recentOutPos[kRecordChairs];
    std::int32_t reserved[4];
    std::int32_t scoreHistory[kRecordChairs][100];
    std::int32_t scoreTotal[kRecordChairs];
};

struct GameEndRecord {
    std::int32_t
        endFlags;  // 0x2 drawn; 0x1000000 discard win; 0x2000000 self-drawn; 0x4000000 robbed gang
    std::int32_t resultFlags;
    std::int32_t chairCount;
    std::int32_t handNumber;
    std::int32_t banker;
    std::int32_t group[8];
    std::int32_t bankerCompare;
    std::int32_t endExtra[8];
    std::int32_t chairMisc[8];
    std::int32_t resultUnits[8];
    std::int32_t scoreUnit;
    std::int32_t silverUnit;
    std::int32_t scoreBefore[8];
    std::int32_t silverBefore[8];
    std::int32_t scoreChange[8];
    std::int32_t silverChange[8];
    std::int32_t totalScoreChange[8];
    std::int32_t totalSilverChange[8];
    std::int32_t fee[8];
    std::int32_t newLevel[8];
    char levelName[8][16];
    std::int32_t startSilverUnit;
    std::int32_t handNumberAdd;  // offset 560
    std::int32_t mingGangCount[kRecordChairs];
    std::int32_t anGangCount[kRecordChairs];
    std::int32_t pengGangCount[kRecordChairs];
    std::int32_t flowerCount[kRecordChairs];
    std::int32_t huResult[kRecordChairs];
    std::int32_t won[kRecordChairs];
    std::int32_t huFromChair;
    std::int32_t winChair;
    std::int32_t huCard;
    std::int32_t bankerRun;
    std::int32_t nextBanker;
    std::int32_t responsibleUser;
    std::int32_t winCount;
    std::int32_t readyHand[kRecordChairs];
    std::int32_t chairResultCount;  // offset 724
    std::int32_t handCount[kRecordChairs];
    std::int32_t handIds[kRecordChairs][kHandSlots];
    char fanNames[256];  // the 32 item names joined by '|', GBK
    std::int32_t bankerBonus;
};

struct ChairResult {
    std::int32_t chair;
    std::int32_t kindBits;
    std::int32_t waitBits;
    std::int32_t items[32];
    std::int32_t fanTotal;
    std::int32_t mingGangs;
    std::int32_t pengGangs;
    std::int32_t anGangsTwice;
    std::int32_t preScore;
    std::int32_t stakeFactor;
    std::int32_t fourOutCount;
    std::int32_t unused[4];
};

// Encoders write exactly the record's size into out (unlisted bytes zero).
void EncodeStartHeader(const StartHeader& header, std::uint8_t* out);
void EncodeMeldBlock(const MeldBlock& block, std::uint8_t* out);
void EncodeStartData(const StartData& data, std::uint8_t* out);
void EncodeGameRecord(const GameRecord& record, std::uint8_t* out);
void EncodeGameEndRecord(const GameEndRecord& record, std::uint8_t* out);
void EncodeChairResult(const ChairResult& result, std::uint8_t* out);

// Decoders: false with a clear error text when the buffer is short or a field is out of range.
bool DecodeStartData(const std::uint8_t* data, std::size_t size, StartData& out,
                     std::string* error);
bool DecodeGameRecord(const std::uint8_t* data, std::size_t size, GameRecord& out,
                      std::string* error);
// The body of a game result: the end record and chairResultCount results (at most four).
bool DecodeGameEnd(const std::uint8_t* data, std::size_t size, GameEndRecord& out,
                   ChairResult (&results)[kRecordChairs], std::string* error);
bool DecodeStartHeader(const std::uint8_t* data, std::size_t size, StartHeader& out,
                       std::string* error);
bool DecodeMeldBlock(const std::uint8_t* data, std::size_t size, MeldBlock& out,
                     std::string* error);

// The game id and the fan-name list as text (bounded by their fields).
std::string GameIdText(const StartHeader& header);
std::string FanNamesText(const GameEndRecord& record);

// Little-endian 32-bit access to a record buffer; the table logic writes its records with these.
void PutInt32(std::uint8_t* p, std::int32_t value);
std::int32_t GetInt32(const std::uint8_t* p);

// Copies a request body into words (zero-filled to maxWords); answers the number of whole words
// the body held (at most maxWords); -1, with nothing written, for a negative maxWords or no
// buffer.
int DecodeRequestWords(const std::uint8_t* body, std::size_t size, std::int32_t* words,
                       int maxWords);

}  // namespace rules
