// Placeholder bodies: the scene's request senders.
// Each answers a plain default, so that the table runs without them; the file is replaced
// whole by the real operations (docs/mahjong.md).
#include "mahjong/scene/MJGameEx.h"

void CMJGame::Send229505() {}

int CMJGame::SendReplaceFlower(int /*tile*/, int* /*out8*/) {
    return 0;
}

int CMJGame::SendThrowTile(int /*tile*/) {
    return 0;
}

int CMJGame::SendDoChi(const int* /*pair*/, int* /*outBody*/) {
    return 0;
}

int CMJGame::SendChi() {
    return 0;
}

int CMJGame::SendGang(int* /*out12*/) {
    return 0;
}

int CMJGame::SendGang2(const int* /*tiles3*/, int* /*out12*/) {
    return 0;
}

int CMJGame::SendHu() {
    return 0;
}

int CMJGame::SendHu2() {
    return 0;
}

int CMJGame::SendPass() {
    return 0;
}

int CMJGame::SendDoPeng(int* /*outBody*/) {
    return 0;
}

int CMJGame::SendDoGang(int* /*outBody*/, int* /*out8*/) {
    return 0;
}

int CMJGame::SendDoSelfGang(int /*tile*/, int* /*outBody*/, int* /*out8*/) {
    return 0;
}

int CMJGame::SendDoAnnouncedGang(const int* /*tiles3*/, int* /*outBody*/, int* /*out8*/) {
    return 0;
}

int CMJGame::SendPeng() {
    return 0;
}

int CMJGame::SendCatchTile(int* /*out8*/) {
    return 0;
}

int CMJGame::SendCatchTileNoWait() {
    return 0;
}

int CMJGame::SendThrowTileNoWait() {
    return 0;
}

int CMJGame2::SendThrowTileWait(int /*tile*/) {
    return 0;
}

int CMJGame2::SendDoGang2(int* /*outBody*/, int* /*out8*/) {
    return 0;
}

int CMJGame2::SendDoAnnouncedGang2(const int* /*tiles3*/, int* /*outBody*/, int* /*out8*/) {
    return 0;
}

int CMJGame2::SendDoChi2(const int* /*pair*/, int* /*outBody*/) {
    return 0;
}
