// Placeholder bodies: the turn clock and the dice roll.
// Each answers a plain default, so that the table runs without them; the file is replaced
// whole by the real operations (docs/mahjong.md).
#include "mahjong/scene/MJGameEx.h"

int CMJGame::IsClockRunning() {
    return 0;
}

int CMJGame::GetClockField() {
    return 0;
}

int CMJGame::GetClockSize() {
    return 0;
}

int CMJGame::GetClockSeconds() {
    return 0;
}

void CMJGame::SetClockSeconds(int /*seconds*/) {}

void CMJGame::DecClockSeconds() {}

int CMJGame::GetInputState() {
    return 0;
}

void CMJGame::GetClockRect(RECT* /*out*/) {}

int CMJGame::ResetClock() {
    return 0;
}

void CMJGame2::SetInputState(int /*state*/) {}

void CMJGame2::QE_MoveClockHand(int /*start*/, int /*end*/) {}

int CMJGame2::QE_GetPointTo() {
    return 0;
}

void CMJGame2::SetClockPointer(int /*position*/) {}

void CMJGame2::ShowClock() {}

void CMJGame2::StartClock() {}

void CMJGame2::RollDice() {}

std::uint32_t CMJGame2::QE_Moveing(int* /*steps*/) {
    return 0;
}
