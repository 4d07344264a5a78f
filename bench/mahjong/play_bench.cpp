// Play on the mid-hand table (788 x 762), in one run:
//  (a) auto-play's throw choice (ChooseDiscard, the weighted evaluation of every hand without
//      one tile) over 10,000 own hands dealt from a fixed seed: 14 tiles each, none, one or
//      two of them pengs or chis lying open, the rest standing; the other seats' discards and
//      melds are the table's. Counters: "median_us" and "p99_us" per decision over all of
//      them, "x_bound" the median by the goal of 30 us (above 1: the goal is missed).
//  (b) another seat's throw: the thrown-tile notification, encoded as the server sends it,
//      through the application's notification handler into the scene, then the engine's
//      clock (driven, frozen otherwise) moved on by one frame interval and one engine tick run,
//      which composes the next frame. Counters: "ms" per notification and frame (the best
//      round) and "x_frame" that by the frame interval (goal: at most 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "bench/mahjong/BenchTable.h"
#include "framework/GameNotifyHandler.h"
#include "mahjong/wire/MahjongWire.h"
#include "platform/win/window.h"

namespace {

using mj_bench::Now;
using mj_bench::Table;

constexpr int kHands = 10000;
constexpr int kHandTiles = 14;

using OwnHand = std::array<TileRecord, kHandTiles>;

// The own hands: the caught tile and the standing tiles first, then the open melds' tiles.
std::vector<OwnHand> DealHands() {
    std::mt19937 random(20261212);
    std::vector<OwnHand> hands(kHands);
    for (OwnHand& hand : hands) {
        bool taken[136] = {};
        std::vector<int> ids;
        std::vector<int> meldKinds;
        const int melds = static_cast<int>(random() % 3);
        for (int m = 0; m < melds;) {
            // A peng (three copies of one value) or a chi (one copy each of three values) of a
            // suit; the ids of a suit's value v (0..8): suit * 36 + v + 9 * copy. A meld that
            // finds too few copies left is drawn again.
            const int suit = static_cast<int>(random() % 3);
            const int value = static_cast<int>(random() % 7);
            const bool peng = random() % 2 == 0;
            std::vector<int> meld;
            for (int k = 0; k < 3; ++k) {
                const int v = peng ? value : value + k;
                for (int copy = 0; copy < 4; ++copy) {
                    const int id = suit * 36 + v + 9 * copy;
                    if (taken[id] || std::find(meld.begin(), meld.end(), id) != meld.end())
                        continue;
                    meld.push_back(id);
                    break;
                }
            }
            if (meld.size() != 3) continue;
            for (int id : meld) {
                taken[id] = true;
                ids.push_back(id);
            }
            meldKinds.push_back(peng ? MELD_PENG : MELD_CHI);
            ++m;
        }
        std::vector<int> standing;
        while (static_cast<int>(standing.size()) < kHandTiles - 3 * melds) {
            const int id = static_cast<int>(random() % 136);
            if (taken[id]) continue;
            taken[id] = true;
            standing.push_back(id);
        }
        for (int i = 0; i < kHandTiles; ++i) {
            TileRecord& r = hand[i];
            r = TileRecord{};
            r.bUsed = 1;
            r.nFace = 1;
            r.nPosition = 3;
            const int open = i - static_cast<int>(standing.size());
            if (open < 0) {
                r.nTile = standing[i];
                r.bStanding = 1;
            } else {
                r.nTile = ids[open];
                r.nMeld = meldKinds[open / 3];
            }
        }
    }
    return hands;
}

void BM_AutoPlayChoice(benchmark::State& state) {
    Table t;
    const std::vector<OwnHand> hands = DealHands();
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(kHands) * 3);
    TileRecord* own = t.scene.m_hands[3];
    for (auto _ : state) {
        for (const OwnHand& hand : hands) {
            for (int i = 0; i < MJ_HAND_RECORDS; ++i)
                own[i] = i < kHandTiles ? hand[i] : TileRecord{};
            const double start = Now();
            const int choice = t.scene.ChooseDiscard();
            times.push_back(Now() - start);
            benchmark::DoNotOptimize(choice);
            if (choice < 0 || choice >= kHandTiles || !own[choice].bStanding) {
                state.SkipWithError("the choice is no standing tile of the hand");
                return;
            }
        }
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["median_us"] = median * 1e6;
    state.counters["p99_us"] = times[times.size() * 99 / 100] * 1e6;
    state.counters["x_bound"] = median / 30e-6;
}
BENCHMARK(BM_AutoPlayChoice)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ThrownTileToFrame(benchmark::State& state) {
    FreezeTickCountForTesting(true);
    {
        Table t;
        t.scene.SetFullRedraw(false);
        CGameNotifyHandler* handler = t.app.GetNotifyHandler();
        const DWORD interval = t.scene.GetFrameInterval();
        // Chair 3 (the seat before the own one) throws, alternately two tiles nobody holds.
        mjwire::TileThrownNotice notice;
        notice.userId = 1004;
        notice.chair = 3;
        mjwire::Bytes bodies[2];
        for (int k = 0; k < 2; ++k) {
            notice.tile = k ? 57 : 103;
            bodies[k] = mjwire::Encode(notice);
        }
        int n = 0;
        bool composed = true;
        auto once = [&] {
            mjwire::Bytes& body = bodies[n++ % 2];
            handler->Dispatch(mjwire::GN_TILE_THROWN, body.data(), static_cast<int>(body.size()));
            AdvanceTickCountForTesting(interval);
            composed = t.scene.RunTick() && composed;
        };
        for (auto _ : state)
            once();
        double best = 1e9;
        for (int round = 0; round < 5; ++round) {
            const double start = Now();
            for (int i = 0; i < 20; ++i)
                once();
            best = std::min(best, (Now() - start) / 20);
        }
        if (!composed) state.SkipWithError("an engine tick composed no frame");
        state.counters["ms"] = best * 1e3;
        state.counters["x_frame"] = best / (interval * 1e-3);
    }
    FreezeTickCountForTesting(false);
}
BENCHMARK(BM_ThrownTileToFrame)->Unit(benchmark::kMillisecond);

}  // namespace
