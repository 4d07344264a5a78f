// Placeholder bodies: the operation buttons, the claim flow and the time-out action.
// Each answers a plain default, so that the table runs without them; the file is replaced
// whole by the real operations (docs/mahjong.md).
#include "mahjong/scene/MJGameEx.h"

void CMJGame::SpareOperation1() {}

void CMJGame::SpareOperation2() {}

void CMJGame::SpareOperation3() {}

void CMJGame::SpareOperation4() {}

void CMJGame::SpareOperation5() {}

void CMJGame::SpareOperation6() {}

void CMJGame::BeforeFindSelfGang() {}

int CMJGame2::DoSelfGang(int /*tile*/) {
    return 0;
}

int CMJGame2::DoAnnouncedGang(int /*tile*/) {
    return 0;
}

int CMJGame2::DoGang() {
    return 0;
}

int CMJGame2::DoPeng() {
    return 0;
}

int CMJGame2::DoChi() {
    return 0;
}

int CMJGame2::ReplaceFlower(int /*index*/) {
    return 0;
}

int CMJGame2::ThrowTile(int /*index*/) {
    return 0;
}

void CMJGame2::OnClockTimeout() {}

void CMJGame2::HideOperationButtons() {}

void CMJGame2::SetOperationButton(int /*index*/, int /*enable*/) {}

void CMJGame2::ShowOperationButtons(int /*enable*/) {}

void CMJGame2::ShowBarButtons(int /*show*/) {}

void CMJGame2::LayoutBars() {}

void CMJGame2::PrepareOperations() {}

void CMJGame2::KillAutoMoveTimers() {}

int CMJGame2::CatchTile() {
    return 0;
}

void CMJGame2::FlashJokerTile() {}

void CMJGame2::FindSelfGang() {}

void CMJGame2::SetSelfHuOption(int /*claimBits*/) {}
