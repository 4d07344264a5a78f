#include "tests/mahjong/MidHandTable.h"

#include <initializer_list>

namespace mj_test {

namespace {

void Discard(CMJGameEx& scene, int position, std::initializer_list<int> tiles) {
    for (int t : tiles)
        scene.AddDiscard(position, t);
}

}  // namespace

std::vector<int> MeldBody(int chair, int giver, int x, int h1, int h2, int h3) {
    std::vector<int> body(16, 0);
    body[3] = chair;
    body[4] = giver;
    body[5] = x;
    body[6] = h1;
    body[7] = h2;
    body[8] = h3;
    return body;
}

rules::GameRecord MidHandRecord() {
    rules::GameRecord r{};
    rules::StartHeader& h = r.header;
    h.handNumber = 3;
    h.silverUnit = 5;
    h.scoreUnit = 2;
    h.banker = 1;
    h.currentChair = 0;
    h.status = 0x1;  // a hand runs, in a claim window
    h.lastBanker = -1;
    h.turnSeconds = 15;
    h.claimSeconds = 8;
    h.allSilver = 1;
    h.dice[0] = 3;
    h.dice[1] = 4;
    h.chiAllowed = 1;
    h.wallStart = 10;
    h.nextHead = 96;
    h.tailTaken = 3;
    h.jokerIndex = h.jokerId = h.jokerId2 = h.faceUpTile = -1;
    rules::MeldBlock& m = r.melds;
    for (auto* kind : {&m.peng, &m.chi, &m.mingGang, &m.anGang, &m.pengGang}) {
        for (auto& chair : *kind) {
            for (rules::MeldUnit& u : chair) {
                for (auto& id : u.ids)
                    id = -1;
                u.source = -1;
            }
        }
    }
    for (auto* lists : {&m.thrown, &m.flowers})
        for (auto& chair : *lists)
            for (auto& id : chair)
                id = -1;
    for (int chair = 0; chair < 4; ++chair)
        r.handCount[chair] = 13;
    for (int i = 0; i < rules::kHandSlots; ++i)
        r.handIds[i] = i < 13 ? i * 4 : -1;
    r.tailTiles[0] = r.tailTiles[1] = -1;
    for (auto& chair : r.recentOut)
        for (auto& id : chair)
            id = -1;
    return r;
}

void LayMidHandTable(CMJGameEx& scene) {
    // Every hand dealt: hidden for the others, the own 13 tiles sorted.
    const int own[13] = {0, 4, 9, 13, 22, 31, 44, 53, 62, 85, 94, 100, 120};
    for (int p = 0; p < 4; ++p) {
        for (int i = 1; i <= 13; ++i) {
            scene.m_hands[p][i].bUsed = 1;
            scene.m_hands[p][i].bStanding = 1;
        }
    }
    for (int i = 0; i < 13; ++i)
        scene.m_hands[3][i + 1].nTile = own[i];
    scene.SortHand(scene.m_hands[3], 1, 13);
    // Own: a peng of five of dots from the top seat (chair 2).
    scene.PlacePeng(3, MeldBody(0, 2, 76, 85, 94).data());
    scene.m_hands[3][0].bUsed = 0;
    // Left (chair 1): a chi from the top seat and a concealed gang of east wind.
    scene.PlaceChi(0, MeldBody(1, 2, 38, 39, 40).data());
    scene.PlaceSelfGang(0, MeldBody(1, -1, 108, 115, 122, 129).data());
    // Top (chair 2): a gang of nine of characters from the right and a peng of red from me.
    scene.PlaceGang(1, MeldBody(2, 3, 8, 17, 26, 35).data());
    scene.PlacePeng(1, MeldBody(2, 0, 112, 119, 126).data());
    // Right (chair 3): a chi from me, and a peng of green from the top made an added gang.
    scene.PlaceChi(2, MeldBody(3, 0, 78, 79, 80).data());
    scene.PlacePeng(2, MeldBody(3, 2, 113, 120, 127).data());
    scene.PlaceAnnouncedGang(2, MeldBody(3, -1, 134, -1, -1).data());
    for (int p = 0; p < 3; ++p)
        scene.m_hands[p][0].bUsed = 0;
    Discard(scene, 0, {1, 27, 110, 66, 99, 55, 3, 131, 70, 12, 58, 91});
    Discard(scene, 1, {5, 118, 47, 36, 81, 24, 135, 60, 102, 15, 42});
    Discard(scene, 2, {124, 7, 74, 33, 98, 51, 111, 19, 64, 87, 28, 45, 130});
    Discard(scene, 3, {116, 2,  71, 93, 48, 25,  106, 11, 57, 83, 30,
                       68,  97, 20, 41, 89, 132, 6,   77, 34, 59, 104});
    scene.AddFlower(0, 136);
    scene.AddFlower(0, 139);
    scene.AddFlower(3, 141);
    scene.m_thrown[0].bUsed = 1;
    scene.m_thrown[0].nTile = 18;
    scene.UpdateWall();
    scene.m_clock.shown = 1;
    scene.m_clock.seconds = 8;
    scene.SetClockPointer(6);
    scene.ShowScores();
    // The left seat's one of characters may be taken for a peng, or passed.
    scene.PrepareOperations();
    scene.SetOperationButton(CLAIM_OPTION_PENG, 1);
    scene.SetOperationButton(CLAIM_OPTION_PASS, 1);
    scene.RebindTiles(TILE_KIND_ALL);
}

}  // namespace mj_test
