// Placeholder bodies: discards, flowers and thrown tiles.
// Each answers a plain default, so that the table runs without them; the file is replaced
// whole by the real operations (docs/mahjong.md).
#include "mahjong/scene/MJGameEx.h"

void CMJGame::SetThrownTilesInUse(int /*flag*/) {}

void CMJGame::GetThrownTileRect(int /*position*/, RECT* /*out*/) {}

int CMJGame::HasThrownTile(int /*position*/) {
    return 0;
}

void CMJGame::RestoreThrownTile() {}

void CMJGame::SetDiscardsUsed(int /*flag*/) {}

void CMJGame::GetDiscardRect(int /*position*/, RECT* /*out*/) {}

void CMJGame::AddDiscard(int /*position*/, int /*tile*/) {}

void CMJGame::RestoreDiscards() {}

int CMJGame::GetLastDiscard(int /*position*/) {
    return 0;
}

void CMJGame::InitFlowers() {}

int CMJGame::CountFlowers(int /*position*/) {
    return 0;
}

void CMJGame::GetFlowerAreaRect(int /*position*/, RECT* /*out*/) {}

void CMJGame::GetUsedFlowerRect(int /*position*/, RECT* /*out*/) {}

void CMJGame::RestoreFlowers() {}

void CMJGame::AddFlower(int /*position*/, int /*tile*/) {}

void CMJGame2::BindThrownTile(int /*position*/) {}

void CMJGame2::ClearThrownTiles() {}

void CMJGame2::InitDiscards() {}

void CMJGame2::BindDiscards(int /*position*/) {}

void CMJGame2::BindFlowers(int /*position*/) {}
