// Tile faces and voices: the scene's suit, face and picture cell of a tile id, its sort key and
// voice number, the four ids of one face, the 32-entry tile lists, and the voices that announce
// the players' actions and thrown tiles from each seat's voice folder.
#include <string>

#include "engine/core/SoundPlayer.h"
#include "mahjong/MJGameApp.h"

namespace {

// The picture cell of the empty face (and of an id this client does not know).
constexpr int kBlankCell = 46;

bool IsQuietApp() {
    CGameApp* app = CGameApp::Get();
    return app && app->IsQuiet();
}

}  // namespace

int CMJGame::GetFaceImageIndex(int tile) {
    if (tile >= 0 && tile <= 35) return tile % 9;
    if (tile >= 36 && tile <= 71) return tile % 9 + 9;
    if (tile >= 72 && tile <= 107) return tile % 9 + 18;
    if (tile >= 108 && tile <= 135) return (tile - 108) % 7 + 27;
    if (tile >= 136 && tile <= 143) return tile - 136 + 34;
    if (tile >= 144 && tile <= 147) return tile - 144 + 42;
    if ((tile >= 148 && tile <= 151) || tile == TILE_UNKNOWN) return kBlankCell;
    return 0;
}

void CMJGame::RemoveFromList(int* list, int tile) {
    if (!list) return;
    for (int i = 0; i < MJ_TILE_LIST; ++i) {
        if (list[i] == tile) list[i] = -1;
    }
}

void CMJGame::ClearList(int* list) {
    if (!list) return;
    for (int i = 0; i < MJ_TILE_LIST; ++i)
        list[i] = -1;
}

int CMJGame::CountList(const int* list) {
    if (!list) return 0;
    int n = 0;
    for (int i = 0; i < MJ_TILE_LIST; ++i) {
        if (list[i] != -1) ++n;
    }
    return n;
}

int CMJGame::GetTileSuit(int tile) {
    if (tile < 0) return 0;
    if (tile <= 35) return 0;
    if (tile <= 71) return 1;
    if (tile <= 107) return 2;
    if (tile <= 135) return 3;
    if (tile <= 143) return 4;
    if (tile <= 151) return 5;
    return -1;
}

int CMJGame::GetTileFace(int tile) {
    if (tile < 0 || tile > 151) return 0;
    if (tile <= 107) return tile % 9 + 1;
    if (tile <= 135) return (tile - 108) % 7 + 1;
    if (tile <= 143) return tile - 136 + 1;
    return tile - 144 + 1;
}

int CMJGame::GetSortKey(int tile) {
    // Stand-ins for the joker sort in the joker's place unless the record says otherwise; a
    // hand without a joker has no such place, and the stand-in keeps its own key.
    if (IsJokerStandInTile(tile)) {
        CMJGameData* data = GetGameData();
        const int joker = data ? data->GetJokerId() : -1;
        if (data && data->GetSubstituteFlag() == 0 && joker >= 0)
            return GetTileSuit(joker) * 10 + GetTileFace(joker);
    }
    return GetTileSuit(tile) * 10 + GetTileFace(tile);
}

int CMJGame::GetTileVoiceNumber(int tile) {
    return GetSortKey(tile);
}

void CMJGame::GetFaceTileIds(int tile, int* out) {
    if (!out) return;
    const int suit = GetTileSuit(tile);
    const int first = suit * 36 + GetTileFace(tile) - 1;
    out[0] = first;
    if (suit >= 0 && suit <= 2) {
        out[1] = first + 9;
        out[2] = first + 18;
        out[3] = first + 27;
    } else if (suit == 3) {
        out[1] = first + 7;
        out[2] = first + 14;
        out[3] = first + 21;
    }
}

int CMJGame::GetOtherFaceTileIds(int tile, int* out) {
    if (!out) return 0;
    // Suits with one tile of a face fill only the first entry.
    int ids[4] = {-1, -1, -1, -1};
    GetFaceTileIds(tile, ids);
    int n = 0;
    for (int id : ids) {
        if (id != -1 && id != tile) out[n++] = id;
    }
    return n;
}

const char* CMJGame::GetVoiceFolder(int position) {
    CMJGameApp* app = App();
    CMJSeatPanel* seats = app ? app->GetSeatPanel() : nullptr;
    const SeatRecord* seat = seats ? seats->Seat(position) : nullptr;
    return seat ? seat->voiceFolder : "";
}

const char* CMJGame::GetActionVoice(int action) {
    switch (action) {
        case 0:
            return "peng0";
        case 1:
            return "peng1";
        case 2:
        case 4:
        case 6:
            return "gang0";
        case 3:
            return "gang1";
        case 5:
        case 7:
            return "gang2";
        case 8:
            return "chi0";
        case 9:
            return "chi1";
        case 10:
            return "hu0";
        case 11:
            return "hu1";
        case 12:
            return "hua0";
        case 13:
            return "hua1";
        default:
            return "";
    }
}

namespace {

// Plays a file of a seat's voice folder. The path is built in a string of its own, so that a
// folder that fills the seat record's whole field cannot overflow a fixed buffer; a seat
// without a voice folder plays nothing.
void PlaySeatVoice(CMJGame2* game, int position, const std::string& file) {
    if (IsQuietApp()) return;
    const char* folder = game->GetVoiceFolder(position);
    if (!folder || !*folder) return;
    const std::string path = std::string(folder) + file;
    game->GetEngineCore()->GetSoundPlayer()->PlayEffect(path.c_str());
}

}  // namespace

void CMJGame2::PlayVoiceNumber(int position, int tile) {
    PlaySeatVoice(this, position, std::to_string(GetTileVoiceNumber(tile)) + ".wav");
}

void CMJGame2::PlayVoice(int position, const char* name) {
    PlaySeatVoice(this, position, std::string(name ? name : "") + ".wav");
}
