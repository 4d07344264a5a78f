// The application's hooks for the game values the side panels show; the game layer answers
// them from its game data.
#include "framework/GameApp.h"

int CGameApp::GetHandNumber() {
    return 0;
}

int CGameApp::IsSilverGame() {
    return 0;
}

int CGameApp::GetChairCount() {
    return 4;
}

COLORREF CGameApp::GetBackColor() {
    return RGB(255, 255, 255);
}
