// Placeholder bodies: clearing, rebuilding and the waiting state.
// Each answers a plain default, so that the table runs without them; the file is replaced
// whole by the real operations (docs/mahjong.md).
#include "mahjong/scene/MJGameEx.h"

void CMJGame2::StartGame() {}

void CMJGame2::RebuildTable() {}

void CMJGame2::ClearTable() {}

void CMJGame2::ShowStartButtonIfAllowed() {}

void CMJGame2::EnterRunningGame() {}

void CMJGame2::ReturnToWaiting() {}

void CMJGame2::ShowWaitText() {}
