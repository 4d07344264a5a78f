// The first layer's bodies of the operations that served only the GDI-drawn table (view mode 1),
// which this program never shows: they do nothing. The running versions are CMJGame2's and
// CMJGameEx's.
#include "mahjong/scene/MJGame.h"

void CMJGame::LoadResources() {}

void CMJGame::InitData() {}

void CMJGame::StartGame() {}

std::uint32_t CMJGame::OnGameEvent(EventRecord /*event*/) {
    return 1;
}

void CMJGame::OnExit() {}

void CMJGame::OnLayout() {}

void CMJGame::ReloadSkin() {}

// The GDI table's four fonts (the side seats' turned): made by the constructor, drawn with by
// nothing in this program.
void CMJGame::CreateFonts() {
    LOGFONT lf{};
    if (!GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf)) return;
    lf.lfHeight = -16;
    lf.lfWeight = 400;
    static const int kEscapements[4] = {0, 0, 2700, 900};
    for (int i = 0; i < 4; ++i) {
        lf.lfEscapement = kEscapements[i];
        m_fonts[i].DeleteObject();
        m_fonts[i].CreateFontIndirect(&lf);
    }
}

CGameTableView* CMJGame::LoadGameObjects() {
    return nullptr;
}

void CMJGame::ResetTable() {}

void CMJGame::OnStart() {}

void CMJGame::OnPeng() {}

void CMJGame::OnGang() {}

void CMJGame::OnChi() {}

void CMJGame::OnHu() {}

void CMJGame::OnPass() {}

void CMJGame::DrawTable(CDC* /*dc*/) {}

void CMJGame::OnGameStart() {}

void CMJGame::OnGameResult(const void* /*body*/, int /*length*/) {}

void CMJGame::OnFlowerReplaced(const void* /*body*/, int /*length*/) {}

void CMJGame::OnTileThrown(const void* /*body*/, int /*length*/) {}

void CMJGame::OnTileCaught(const void* /*body*/, int /*length*/) {}

void CMJGame::OnClockExpired(const void* /*body*/, int /*length*/) {}

void CMJGame::OnPengDone(const void* /*body*/, int /*length*/) {}

void CMJGame::OnPengClaimed(const void* /*body*/, int /*length*/) {}

void CMJGame::OnChiDone(const void* /*body*/, int /*length*/) {}

void CMJGame::OnChiClaimed(const void* /*body*/, int /*length*/) {}

void CMJGame::OnGangClaimed(const void* /*body*/, int /*length*/) {}

void CMJGame::OnGangDone(int /*id*/, const void* /*body*/, int /*length*/) {}

void CMJGame::OnHandSync(const void* /*body*/, int /*length*/) {}

void CMJGame::OnTableEvent(const void* /*body*/, int /*length*/) {}

void CMJGame::GetInfoBoxRect(RECT* /*out*/) {}

void CMJGame::DrawPlayerInfo(CDC* /*dc*/) {}

void CMJGame::ShowScores() {}

void CMJGame::AnimateDice() {}

void CMJGame::DrawDice(int /*frame*/) {}

void CMJGame::BindThrownTile(int /*position*/) {}

void CMJGame::ClearThrownTiles() {}

void CMJGame::DrawThrownTile(CDC* /*dc*/, int /*position*/) {}

void CMJGame::DealHands() {}

void CMJGame::BindHandTiles(int /*position*/) {}

void CMJGame::DropDraggedTile(int /*target*/) {}

void CMJGame::MarkGangTiles() {}

void CMJGame::ClearHands() {}

int CMJGame::GetMeldRowX(int /*position*/) {
    return 0;
}

int CMJGame::GetMeldRowY(int /*position*/) {
    return 0;
}

void CMJGame::GetHandRect(int /*position*/, RECT* /*out*/) {}

int CMJGame::GetHandLength(int /*position*/) {
    return 0;
}

int CMJGame::GetHandDepth(int /*position*/) {
    return 0;
}

void CMJGame::DrawHand0(CDC* /*dc*/) {}

void CMJGame::DrawHand1(CDC* /*dc*/) {}

void CMJGame::DrawHand2(CDC* /*dc*/) {}

void CMJGame::DrawHand3(CDC* /*dc*/) {}

void CMJGame::DrawHand(CDC* /*dc*/, int /*position*/) {}

void CMJGame::LoadHandsFromGameData(int /*value*/) {}

int CMJGame::OnViewMouseMove(UINT /*flags*/, int /*x*/, int /*y*/) {
    return 0;
}

int CMJGame::OnViewRButtonDown(UINT /*flags*/, int /*x*/, int /*y*/) {
    return 0;
}

int CMJGame::OnViewLButtonDown(UINT /*flags*/, int /*x*/, int /*y*/) {
    return 0;
}

void CMJGame::ClearWall() {}

void CMJGame::DrawWall(CDC* /*dc*/) {}

void CMJGame::BindWall() {}

void CMJGame::DrawShownTileZoom(CDC* /*dc*/) {}

void CMJGame::UpdateWall() {}

void CMJGame::InitDiscards() {}

void CMJGame::DrawDiscards0(CDC* /*dc*/) {}

void CMJGame::DrawDiscards1(CDC* /*dc*/) {}

void CMJGame::DrawDiscards2(CDC* /*dc*/) {}

void CMJGame::DrawDiscards3(CDC* /*dc*/) {}

void CMJGame::DrawDiscards(CDC* /*dc*/, int /*position*/) {}

void CMJGame::BindDiscards(int /*position*/) {}

void CMJGame::DrawFlowers0(CDC* /*dc*/) {}

void CMJGame::DrawFlowers1(CDC* /*dc*/) {}

void CMJGame::DrawFlowers2(CDC* /*dc*/) {}

void CMJGame::DrawFlowers3(CDC* /*dc*/) {}

void CMJGame::DrawFlowers(CDC* /*dc*/, int /*position*/) {}

void CMJGame::BindFlowers(int /*position*/) {}

void CMJGame::PlayVoiceNumber(int /*position*/, int /*tile*/) {}

void CMJGame::PlayVoice(int /*position*/, const char* /*name*/) {}

void CMJGame::SetCaughtTile(int /*position*/, int /*tile*/) {}

void CMJGame::ShowHandOpen0(const int* /*ids*/) {}

void CMJGame::ShowHandOpen1(const int* /*ids*/) {}

void CMJGame::ShowHandOpen2(const int* /*ids*/) {}

void CMJGame::ShowHandOpen3(const int* /*ids*/) {}

void CMJGame::ShowHandOpenWithCaught0(const int* /*ids*/) {}

void CMJGame::ShowHandOpenWithCaught1(const int* /*ids*/) {}

void CMJGame::ShowHandOpenWithCaught2(const int* /*ids*/) {}

void CMJGame::ShowHandOpenWithCaught3(const int* /*ids*/) {}

void CMJGame::PlaceChi0(const int* /*body*/) {}

void CMJGame::PlaceChi1(const int* /*body*/) {}

void CMJGame::PlaceChi2(const int* /*body*/) {}

void CMJGame::PlaceChi3(const int* /*body*/) {}

void CMJGame::PlacePeng0(const int* /*body*/) {}

void CMJGame::PlacePeng1(const int* /*body*/) {}

void CMJGame::PlacePeng2(const int* /*body*/) {}

void CMJGame::PlacePeng3(const int* /*body*/) {}

void CMJGame::PlaceGang0(const int* /*body*/) {}

void CMJGame::PlaceGang1(const int* /*body*/) {}

void CMJGame::PlaceGang2(const int* /*body*/) {}

void CMJGame::PlaceGang3(const int* /*body*/) {}

void CMJGame::PlaceSelfGang0(const int* /*body*/) {}

void CMJGame::PlaceSelfGang1(const int* /*body*/) {}

void CMJGame::PlaceSelfGang2(const int* /*body*/) {}

void CMJGame::PlaceSelfGang3(const int* /*body*/) {}

void CMJGame::PlaceAnnouncedGang0(const int* /*body*/) {}

void CMJGame::PlaceAnnouncedGang1(const int* /*body*/) {}

void CMJGame::PlaceAnnouncedGang2(const int* /*body*/) {}

void CMJGame::PlaceAnnouncedGang3(const int* /*body*/) {}

void CMJGame::SortHand(TileRecord* /*records*/, int /*first*/, int /*last*/) {}

void CMJGame::LoadSkinBitmaps() {}

void CMJGame::InsertCaughtTile(int /*position*/) {}

void CMJGame::SetInputState(int /*state*/) {}

void CMJGame::DrawClock(CDC* /*dc*/) {}

void CMJGame::QE_MoveClockHand(int /*start*/, int /*end*/) {}

int CMJGame::QE_GetPointTo() {
    return 0;
}

void CMJGame::SetClockPointer(int /*position*/) {}

void CMJGame::ShowClock() {}

void CMJGame::StartClock() {}

void CMJGame::RebuildTable() {}

void CMJGame::ClearTable() {}

int CMJGame::DoHu() {
    return 0;
}

int CMJGame::DoSelfGang(int /*tile*/) {
    return 0;
}

int CMJGame::DoAnnouncedGang(int /*tile*/) {
    return 0;
}

int CMJGame::DoGang() {
    return 0;
}

int CMJGame::DoPeng() {
    return 0;
}

int CMJGame::DoChi() {
    return 0;
}

int CMJGame::ReplaceFlower(int /*index*/) {
    return 0;
}

int CMJGame::ThrowTile(int /*index*/) {
    return 0;
}

void CMJGame::OnClockTimeout() {}

void CMJGame::HideOperationButtons() {}

void CMJGame::SetOperationButton(int /*index*/, int /*enable*/) {}

void CMJGame::ShowOperationButtons(int /*enable*/) {}

void CMJGame::ShowBarButtons(int /*show*/) {}

void CMJGame::LayoutBars() {}

void CMJGame::PrepareOperations() {}

void CMJGame::RollDice() {}

void CMJGame::KillAutoMoveTimers() {}

int CMJGame::CatchTile() {
    return 0;
}

void CMJGame::FlashJokerTile() {}

void CMJGame::FindSelfGang() {}

void CMJGame::SetSelfHuOption(int /*claimBits*/) {}
