// Placeholder bodies: melds.
// Each answers a plain default, so that the table runs without them; the file is replaced
// whole by the real operations (docs/mahjong.md).
#include "mahjong/scene/MJGameEx.h"

void CMJGame::RebuildMelds() {}

void CMJGame::PlaceChi(int /*position*/, const int* /*body*/) {}

void CMJGame::PlacePeng(int /*position*/, const int* /*body*/) {}

void CMJGame::PlaceGang(int /*position*/, const int* /*body*/) {}

void CMJGame::PlaceSelfGang(int /*position*/, const int* /*body*/) {}

void CMJGame::PlaceAnnouncedGang(int /*position*/, const int* /*body*/) {}

void CMJGame::TakeTwoFromHand(int /*position*/, const int* /*body*/) {}

void CMJGame::TakeThreeFromHand(int /*position*/, const int* /*body*/) {}

void CMJGame::TakeFourFromHand(int /*position*/, const int* /*body*/) {}

void CMJGame::TakeOneFromHand(int /*position*/, const int* /*body*/) {}

void CMJGame2::PlaceChi0(const int* /*body*/) {}

void CMJGame2::PlaceChi1(const int* /*body*/) {}

void CMJGame2::PlaceChi2(const int* /*body*/) {}

void CMJGame2::PlaceChi3(const int* /*body*/) {}

void CMJGame2::PlacePeng0(const int* /*body*/) {}

void CMJGame2::PlacePeng1(const int* /*body*/) {}

void CMJGame2::PlacePeng2(const int* /*body*/) {}

void CMJGame2::PlacePeng3(const int* /*body*/) {}

void CMJGame2::PlaceGang0(const int* /*body*/) {}

void CMJGame2::PlaceGang1(const int* /*body*/) {}

void CMJGame2::PlaceGang2(const int* /*body*/) {}

void CMJGame2::PlaceGang3(const int* /*body*/) {}

void CMJGame2::PlaceSelfGang0(const int* /*body*/) {}

void CMJGame2::PlaceSelfGang1(const int* /*body*/) {}

void CMJGame2::PlaceSelfGang2(const int* /*body*/) {}

void CMJGame2::PlaceSelfGang3(const int* /*body*/) {}

void CMJGame2::PlaceAnnouncedGang0(const int* /*body*/) {}

void CMJGame2::PlaceAnnouncedGang1(const int* /*body*/) {}

void CMJGame2::PlaceAnnouncedGang2(const int* /*body*/) {}

void CMJGame2::PlaceAnnouncedGang3(const int* /*body*/) {}

void CMJGameEx::TakeThreeFromHand(int position, const int* body) {
    CMJGame2::TakeThreeFromHand(position, body);
}

void CMJGameEx::TakeFourFromHand(int position, const int* body) {
    CMJGame2::TakeFourFromHand(position, body);
}

void CMJGameEx::TakeOneFromHand(int position, const int* body) {
    CMJGame2::TakeOneFromHand(position, body);
}
