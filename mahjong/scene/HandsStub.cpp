// Placeholder bodies: hands and the caught tile.
// Each answers a plain default, so that the table runs without them; the file is replaced
// whole by the real operations (docs/mahjong.md).
#include "mahjong/scene/MJGameEx.h"

void CMJGame::ShowHandFaces(int /*position*/) {}

int CMJGame::IsHandKnown(int /*position*/) {
    return 0;
}

int CMJGame::HasCaughtTile(int /*position*/) {
    return 0;
}

void CMJGame::EndDragAtCursor() {}

int CMJGame::FindHandTile(int /*position*/, int /*tile*/) {
    return 0;
}

int CMJGame::GetLastHandIndex(int /*position*/) {
    return 0;
}

int CMJGame::GetRaisedIndex(int /*position*/) {
    return 0;
}

int CMJGame::HitTestOwnHand(int /*x*/, int /*y*/) {
    return 0;
}

int CMJGame::HitTestOwnTile(int /*x*/, int /*y*/) {
    return 0;
}

int CMJGame::HitTestOwnColumn(int /*x*/, int /*y*/) {
    return 0;
}

void CMJGame::SetRaisedTile(int /*position*/, int /*record*/) {}

void CMJGame::RemoveHandTile(int /*position*/, int /*tile*/) {}

int CMJGame::MarkSelectableTiles() {
    return 0;
}

void CMJGame::MarkChiTiles() {}

void CMJGame::ClearHandMarks() {}

void CMJGame::ClearFlashMarks() {}

void CMJGame::ConcealHand(int /*position*/) {}

void CMJGame::SetHandTiles(int /*position*/, const int* /*ids*/) {}

int CMJGame::CollectHandTiles(int /*position*/, int* /*out*/) {
    return 0;
}

int CMJGame::CollectRaisedTiles(int* /*out*/) {
    return 0;
}

void CMJGame::SpareHandOperation(int /*value*/) {}

int CMJGame::FillHandTiles(int /*position*/, const int* /*ids*/) {
    return 0;
}

int CMJGame::FillHandTilesWithCaught(int /*position*/, const int* /*ids*/) {
    return 0;
}

void CMJGame::MoveFirstTileToCaught(int /*position*/) {}

void CMJGame2::DealHands() {}

void CMJGame2::DropDraggedTile(int /*target*/) {}

void CMJGame2::MarkGangTiles() {}

void CMJGame2::LoadHandsFromGameData(int /*value*/) {}

void CMJGame2::SortHand(TileRecord* /*records*/, int /*first*/, int /*last*/) {}

void CMJGame2::InsertCaughtTile(int /*position*/) {}

void CMJGame2::ResetOwnTilePositions() {}

int CMJGame2::CollectHandTilesExcept(int* /*out*/, int /*count*/, int /*tile*/) {
    return 0;
}
