// Placeholder bodies: applying the server's notifications to the table.
// Each answers a plain default, so that the table runs without them; the file is replaced
// whole by the real operations (docs/mahjong.md).
#include "mahjong/scene/MJGameEx.h"

void CMJGame::OnGameNotify(int /*id*/, const void* /*body*/, int /*length*/) {}

void CMJGame::OnKanpaiAnswer(const void* /*body*/, int /*length*/) {}

void CMJGame2::OnGameStart() {}

void CMJGame2::OnGameResult(const void* /*body*/, int /*length*/) {}

void CMJGame2::OnFlowerReplaced(const void* /*body*/, int /*length*/) {}

void CMJGame2::OnTileThrown(const void* /*body*/, int /*length*/) {}

void CMJGame2::OnTileCaught(const void* /*body*/, int /*length*/) {}

void CMJGame2::OnClockExpired(const void* /*body*/, int /*length*/) {}

void CMJGame2::OnPengDone(const void* /*body*/, int /*length*/) {}

void CMJGame2::OnPengClaimed(const void* /*body*/, int /*length*/) {}

void CMJGame2::OnChiDone(const void* /*body*/, int /*length*/) {}

void CMJGame2::OnChiClaimed(const void* /*body*/, int /*length*/) {}

void CMJGame2::OnGangClaimed(const void* /*body*/, int /*length*/) {}

void CMJGame2::OnGangDone(int /*id*/, const void* /*body*/, int /*length*/) {}

void CMJGame2::OnHandSync(const void* /*body*/, int /*length*/) {}

void CMJGame2::OnTableEvent(const void* /*body*/, int /*length*/) {}
