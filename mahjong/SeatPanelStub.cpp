// Placeholder bodies: the seat panel. Each answers a plain default; the file is replaced whole
// by the real seat panel (docs/mahjong.md).
#include "mahjong/MJGameApp.h"

CMJSeatPanel::CMJSeatPanel() = default;
CMJSeatPanel::~CMJSeatPanel() = default;

CMJGameData* CMJSeatPanel::GetGameData() {
    CMJGameApp* app = CMJGameApp::Get();
    return app ? app->GetGameData() : nullptr;
}
void CMJSeatPanel::CreateFonts() {}
void CMJSeatPanel::DrawSeats(CDC* /*dc*/) {}
void CMJSeatPanel::LoadBankerBitmap() {}
void CMJSeatPanel::RefreshSeats() {}
void CMJSeatPanel::PickVoiceFolder() {}
void CMJSeatPanel::GetSeatRect(int /*position*/, RECT* /*out*/) {}
void CMJSeatPanel::DrawSeat(CDC* /*dc*/, int /*position*/) {}
void CMJSeatPanel::SetAllStarted(int /*value*/) {}
void CMJSeatPanel::SetAllBanker(int /*value*/) {}
void CMJSeatPanel::SetBanker(int /*chair*/, int /*value*/) {}
void CMJSeatPanel::RedrawSeat(int /*position*/) {}
void CMJSeatPanel::OnGameStart() {}
void CMJSeatPanel::OnPlayerStarted(int /*chair*/) {}
void CMJSeatPanel::Reset() {}

CSeatPanelEx::CSeatPanelEx() = default;
CSeatPanelEx::~CSeatPanelEx() = default;

void CSeatPanelEx::DrawSeat(CDC* dc, int position) {
    CMJSeatPanel::DrawSeat(dc, position);
}
