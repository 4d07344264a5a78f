// Placeholder bodies: hand layout and display.
// Each answers a plain default, so that the table runs without them; the file is replaced
// whole by the real operations (docs/mahjong.md).
#include "mahjong/scene/MJGameEx.h"

int CMJGame::OnViewRButtonUp(UINT /*flags*/, int /*x*/, int /*y*/) {
    return 0;
}

void CMJGame::ShowHandOpen(int /*position*/, const int* /*ids*/) {}

void CMJGame::ShowHandOpenWithCaught(int /*position*/, const int* /*ids*/) {}

void CMJGame2::BindHandTiles(int /*position*/) {}

void CMJGame2::ClearHands() {}

int CMJGame2::GetMeldRowX(int /*position*/) {
    return 0;
}

int CMJGame2::GetMeldRowY(int /*position*/) {
    return 0;
}

void CMJGame2::GetHandRect(int /*position*/, RECT* /*out*/) {}

int CMJGame2::GetHandLength(int /*position*/) {
    return 0;
}

int CMJGame2::GetHandDepth(int /*position*/) {
    return 0;
}

void CMJGame2::SetCaughtTile(int /*position*/, int /*tile*/) {}

void CMJGame2::ShowHandOpen0(const int* /*ids*/) {}

void CMJGame2::ShowHandOpen1(const int* /*ids*/) {}

void CMJGame2::ShowHandOpen2(const int* /*ids*/) {}

void CMJGame2::ShowHandOpen3(const int* /*ids*/) {}

void CMJGame2::ShowHandOpenWithCaught0(const int* /*ids*/) {}

void CMJGame2::ShowHandOpenWithCaught1(const int* /*ids*/) {}

void CMJGame2::ShowHandOpenWithCaught2(const int* /*ids*/) {}

void CMJGame2::ShowHandOpenWithCaught3(const int* /*ids*/) {}

void CMJGameEx::SetCaughtTile(int position, int tile) {
    CMJGame2::SetCaughtTile(position, tile);
}
