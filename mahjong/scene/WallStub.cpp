// Placeholder bodies: the wall.
// Each answers a plain default, so that the table runs without them; the file is replaced
// whole by the real operations (docs/mahjong.md).
#include "mahjong/scene/MJGameEx.h"

void CMJGame::SetWallInUse(int /*flag*/) {}

void CMJGame::GetWallRect(int /*side*/, RECT* /*out*/) {}

void CMJGame::GetWallTileRect(int /*record*/, RECT* /*out*/) {}

void CMJGame::GetShownWallTileRect(RECT* /*out*/) {}

void CMJGame::GetShownTileZoomRect(RECT* /*out*/) {}

void CMJGame::GetWallStacks(int* /*stacks*/) {}

int CMJGame::GetSideStacks(int /*side*/) {
    return 0;
}

int CMJGame::GetWallFirstRecord(int /*side*/) {
    return 0;
}

void CMJGame2::ClearWall() {}

void CMJGame2::BindWall() {}

void CMJGame2::DrawShownTileZoom(CDC* /*dc*/) {}

void CMJGame2::UpdateWall() {}
