// Auto-play: the client plays the own seat on every second tick of the turn clock. It wins,
// gangs and pengs whenever the buttons offer it, answers the tail-tile choice and the
// discard-pile question at random, passes on everything else, and on the own turn throws the
// tile whose removal leaves the best-scoring hand by a weighted evaluation (weights of [AI] in
// the game's INI file).
#include "engine/base/EngineUtil.h"
#include "mahjong/MJGameApp.h"
#include "rules/TileCodes.h"

namespace {

constexpr int kShapes = 49;  // TileShape 0..48 of this game
constexpr int kSuits = 5;    // characters, bamboos, dots, honours, flowers
constexpr int kHandIndices = 14;

bool Clickable(ControlRecord* control) {
    return control && control->IsClickable();
}

// A shape of this game's tiles, or 0 when the rules know none.
int Shape(int tile, std::uint32_t flags) {
    const int shape = rules::GetTileShape(tile, flags);
    return shape > 0 && shape < kShapes ? shape : 0;
}

}  // namespace

void CMJGameEx::LoadSettings() {
    CMJGame2::LoadSettings();
    CGameApp* app = CGameApp::Get();
    const CString ini = app ? app->GetIniPath() : CString();
    auto read = [&](const char* key, int fallback) {
        return static_cast<int>(GetPrivateProfileInt("AI", key, fallback, ini));
    };
    const AutoPlayWeights defaults;
    m_weights.shape = read("weight_shape", defaults.shape);
    m_weights.shun = read("weight_Shun", defaults.shun);
    m_weights.jiang = read("weight_Jiang", defaults.jiang);
    m_weights.pengPeng = read("weight_PnPn", defaults.pengPeng);
    m_weights.gang = read("weight_Gang", defaults.gang);
    m_weights.jiang258 = read("weight_258Jiang", defaults.jiang258);
    m_weights.tile258 = read("weight_258", defaults.tile258);
    m_weights.feng = read("weight_Feng", defaults.feng);
    m_weights.sevenPairs = read("weight_7dui", defaults.sevenPairs);
    m_weights.use = read("weight_use", defaults.use);
}

void CMJGameEx::AutoPlayStep() {
    if (IsLooker()) return;
    ControlRecord* pass = m_opButtons[CLAIM_OPTION_PASS];
    if (QE_GetPointTo() != 6 && !Clickable(pass)) return;
    if (static_cast<unsigned>(++m_nAutoPlayTicks) < static_cast<unsigned>(m_nAutoPlayPeriod))
        return;
    m_nAutoPlayTicks = 0;
    // The tail-tile choice and the discard-pile answer are drawn with equal chance.
    auto pressEither = [this](std::uint32_t first) {
        PostEventTo(first + static_cast<std::uint32_t>(EngineRand() % 2), nullptr, 0, 0);
    };
    if (Clickable(m_opButtons[CLAIM_OPTION_HU])) {
        OnHu();
        return;
    }
    if (Clickable(m_opButtons[CLAIM_OPTION_GANG]) && Clickable(pass)) {
        // A gang on another player's discard.
        OnGang();
        if (m_pGangChoicePanel && m_pGangChoicePanel->IsVisible())
            pressEither(MJEV_GANG_CHOICE_LEFT);
        return;
    }
    if (Clickable(m_opButtons[CLAIM_OPTION_PENG])) {
        OnPeng();
        return;
    }
    if (Clickable(m_opButtons[CLAIM_OPTION_GANG]) && HasCaughtTile(3)) {
        // A gang from the own hand: the last tile the choosing mode leaves selectable.
        OnGang();
        int candidate = -1;
        for (int i = 0; i < kHandIndices; ++i) {
            const TileRecord& r = m_hands[3][i];
            if (r.bStanding == 1 && r.bUsed == 1 && r.bDisabled != 1) candidate = r.nTile;
        }
        if (candidate >= 0) {
            int others[4] = {-1, -1, -1, -1};
            GetOtherFaceTileIds(candidate, others);
            const TileRecord* holder = HandRecord(3, FindHandTile(3, others[0]));
            if (!holder) return;
            if (holder->nMeld == MELD_NONE || holder->nMeld == MELD_PENG) {
                if (holder->nMeld == MELD_NONE) {
                    DoSelfGang(candidate);
                } else {
                    DoAnnouncedGang(candidate);
                }
                pressEither(MJEV_GANG_CHOICE_LEFT);
            }
        }
    }
    if (Clickable(pass)) {
        OnPass();
        return;
    }
    if (!HasCaughtTile(3)) return;
    const int index = ChooseDiscard();
    const TileRecord* record = HandRecord(3, index);
    if (record && IsFlowerTile(record->nTile)) {
        ReplaceFlower(index);
        return;
    }
    ThrowTile(index);
    if (m_pTangHuPrompt && m_pTangHuPrompt->IsVisible()) pressEither(MJEV_TANGHU_YES);
}

int CMJGameEx::ChooseDiscard() {
    const std::uint32_t flags = GetGameFlags();
    int hand[MJ_TILE_LIST];
    for (int& id : hand)
        id = -1;
    for (int i = 0; i < kHandIndices; ++i) {
        const TileRecord& r = m_hands[3][i];
        if (r.bStanding == 1 && r.bUsed == 1 && !IsJokerTile(r.nTile)) hand[i] = r.nTile;
    }
    // What can be seen: every shown discard, every lying tile of every seat, the own hand.
    int seen[kShapes] = {};
    const int maxSeat = GetMaxSeatTiles() < MJ_HAND_RECORDS ? GetMaxSeatTiles() : MJ_HAND_RECORDS;
    for (int chair = 0; chair < 4; ++chair) {
        const int p = PositionFromChair(chair);
        if (p < 0 || p >= MJ_POSITIONS) continue;
        for (const TileRecord& r : m_discards[p]) {
            if (r.bUsed == 1 && r.nFace == 1) seen[Shape(r.nTile, flags)] += 1;
        }
        for (int i = 0; i < maxSeat; ++i) {
            const TileRecord& r = m_hands[p][i];
            if (r.bUsed == 1 && r.bStanding == 0) seen[Shape(r.nTile, flags)] += 1;
        }
    }
    int meldSuits[kSuits] = {};
    for (int i = 0; i < maxSeat; ++i) {
        const TileRecord& r = m_hands[3][i];
        if (r.bUsed == 1 && r.bStanding == 1) seen[Shape(r.nTile, flags)] += 1;
        if (r.bUsed == 1 && r.bStanding == 0) {
            const int shape = Shape(r.nTile, flags);
            if (shape) meldSuits[shape / 10] += 1;
        }
    }
    seen[0] = 0;
    int available[kShapes];
    for (int s = 0; s < kShapes; ++s)
        available[s] = 4 - seen[s];
    int score[MJ_TILE_LIST] = {};
    for (int i = 0; i < kHandIndices; ++i) {
        if (hand[i] != -1) score[i] = EvaluateHand(hand, available, meldSuits, i);
    }
    int best = 0;
    for (int i = 1; i < MJ_TILE_LIST; ++i) {
        if (score[i] > score[best]) best = i;
    }
    return best;
}

int CMJGameEx::EvaluateHand(const int* hand, const int* available, const int* meldSuits, int skip) {
    const std::uint32_t flags = GetGameFlags();
    const AutoPlayWeights& w = m_weights;
    // The suits of the melds: none, or one only (k).
    int n = 0, k = 0;
    for (int s = 0; s < kSuits; ++s) {
        if (meldSuits[s]) {
            ++n;
            k = s;
        }
    }
    int counts[kShapes + 2] = {};
    int suitCount[kSuits] = {};
    int shapes[kHandIndices] = {};
    for (int i = 0; i < kHandIndices; ++i) {
        if (i == skip || hand[i] == -1) continue;
        shapes[i] = Shape(hand[i], flags);
        if (!shapes[i]) continue;
        counts[shapes[i]] += 1;
        suitCount[shapes[i] / 10] += 1;
    }
    int bonus[MJ_TILE_LIST] = {};
    for (int i = 0; i < kHandIndices; ++i) {
        if (i == skip || !shapes[i]) continue;
        const int suit = shapes[i] / 10;
        if (n == 0 || (n == 1 && suit == k)) bonus[i] += suitCount[suit] * w.shape;
    }
    // Pairs (not consumed): the first counts as the eyes, each further one with its tile still
    // available as a step towards a triplet.
    int pairs = 0, live = 0;
    for (int s = 0; s < kShapes; ++s) {
        if (counts[s] == 2) {
            ++pairs;
            if (available[s] > 0) ++live;
        }
    }
    int score = 0;
    if (pairs > 0) {
        if (live == pairs) --live;
        score = w.jiang + live * (w.jiang + w.use);
    }
    for (int s = 0; s < kShapes; ++s) {
        if (counts[s] != 3) continue;
        score += w.pengPeng + (available[s] != 0 ? w.use : 0);
        counts[s] = 0;
    }
    for (int s = 0; s <= 30; ++s) {
        while (counts[s] > 0 && counts[s + 1] > 0 && counts[s + 2] > 0) {
            --counts[s];
            --counts[s + 1];
            --counts[s + 2];
            score += 2 * w.shun;
        }
    }
    for (int s = 0; s <= 30; ++s) {
        while (counts[s] > 0 && counts[s + 1] > 0 && available[s + 2] > 0) {
            --counts[s];
            --counts[s + 1];
            score += w.shun;
        }
    }
    for (int i = 0; i < MJ_TILE_LIST; ++i) {
        if (i != skip) score += bonus[i];
    }
    return score;
}
