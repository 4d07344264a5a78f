// Placeholder bodies: tile faces and voices.
// Each answers a plain default, so that the table runs without them; the file is replaced
// whole by the real operations (docs/mahjong.md).
#include "mahjong/scene/MJGameEx.h"

int CMJGame::GetFaceImageIndex(int /*tile*/) {
    return 0;
}

void CMJGame::RemoveFromList(int* /*list*/, int /*tile*/) {}

void CMJGame::ClearList(int* /*list*/) {}

int CMJGame::CountList(const int* /*list*/) {
    return 0;
}

int CMJGame::GetTileSuit(int /*tile*/) {
    return 0;
}

int CMJGame::GetTileFace(int /*tile*/) {
    return 0;
}

int CMJGame::GetSortKey(int /*tile*/) {
    return 0;
}

int CMJGame::GetTileVoiceNumber(int /*tile*/) {
    return 0;
}

void CMJGame::GetFaceTileIds(int /*tile*/, int* /*out*/) {}

int CMJGame::GetOtherFaceTileIds(int /*tile*/, int* /*out*/) {
    return 0;
}

const char* CMJGame::GetVoiceFolder(int /*position*/) {
    return "";
}

const char* CMJGame::GetActionVoice(int /*action*/) {
    return "";
}

void CMJGame2::PlayVoiceNumber(int /*position*/, int /*tile*/) {}

void CMJGame2::PlayVoice(int /*position*/, const char* /*name*/) {}
