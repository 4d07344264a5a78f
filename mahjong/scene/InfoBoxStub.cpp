// Placeholder bodies: the info box and the score label.
// Each answers a plain default, so that the table runs without them; the file is replaced
// whole by the real operations (docs/mahjong.md).
#include "mahjong/scene/MJGameEx.h"

int CMJGame::GetTextMargin() {
    return 0;
}

int CMJGame::GetInfoBoxWidth() {
    return 0;
}

int CMJGame::GetInfoBoxHeight() {
    return 0;
}

void CMJGame::GetScoreRect(RECT* /*out*/) {}

void CMJGame::GetInfoRect(RECT* /*out*/) {}

void CMJGame2::GetInfoBoxRect(RECT* /*out*/) {}

void CMJGame2::ShowScores() {}
