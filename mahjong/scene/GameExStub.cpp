// Placeholder bodies: this game's own table operations (each passes to the layer below).
// Each answers a plain default, so that the table runs without them; the file is replaced
// whole by the real operations (docs/mahjong.md).
#include "mahjong/scene/MJGameEx.h"

void CMJGameEx::OnTimer(std::uint32_t id) {
    CMJGame2::OnTimer(id);
}

CGameTableView* CMJGameEx::LoadGameObjects() {
    return CMJGame2::LoadGameObjects();
}

void CMJGameEx::ResetGameExtra() {
    CMJGame2::ResetGameExtra();
}

void CMJGameEx::OnGameStart() {
    CMJGame2::OnGameStart();
}

void CMJGameEx::OnGameResult(const void* body, int length) {
    CMJGame2::OnGameResult(body, length);
}

void CMJGameEx::OnTileThrown(const void* body, int length) {
    CMJGame2::OnTileThrown(body, length);
}

void CMJGameEx::OnGangDone(int id, const void* body, int length) {
    CMJGame2::OnGangDone(id, body, length);
}

void CMJGameEx::OnTableEvent(const void* body, int length) {
    CMJGame2::OnTableEvent(body, length);
}

void CMJGameEx::ShowScores() {
    CMJGame2::ShowScores();
}

void CMJGameEx::UpdateWall() {
    CMJGame2::UpdateWall();
}

void CMJGameEx::BindDiscards(int position) {
    CMJGame2::BindDiscards(position);
}

void CMJGameEx::RebuildTable() {
    CMJGame2::RebuildTable();
}

int CMJGameEx::DoSelfGang(int tile) {
    return CMJGame2::DoSelfGang(tile);
}

int CMJGameEx::DoAnnouncedGang(int tile) {
    return CMJGame2::DoAnnouncedGang(tile);
}

int CMJGameEx::DoGang() {
    return CMJGame2::DoGang();
}

int CMJGameEx::ThrowTile(int index) {
    return CMJGame2::ThrowTile(index);
}

void CMJGameEx::OnClockTimeout() {
    CMJGame2::OnClockTimeout();
}

std::uint32_t CMJGameEx::OnOtherControlEvent(EventRecord event) {
    return CMJGame2::OnOtherControlEvent(event);
}

void CMJGameEx::CreateSeatPlanes() {
    CMJGame2::CreateSeatPlanes();
}

void CMJGameEx::ReturnToWaiting() {
    CMJGame2::ReturnToWaiting();
}

void CMJGameEx::ShowWaitText() {
    CMJGame2::ShowWaitText();
}

int CMJGameEx::SendThrowTileEx(int /*tile*/, int /*kind*/) {
    return 0;
}

void CMJGameEx::OnGangTakeTile(const void* /*body*/, int /*length*/) {}

void CMJGameEx::ShowSpeechBubble(const void* /*body*/, int /*length*/) {}

int CMJGameEx::SendGangTakeTile(int /*tile*/) {
    return 0;
}

int CMJGameEx::SendDoSelfGangCode(int /*tile*/, int* /*outBody*/, int* /*out8*/) {
    return 0;
}

void CMJGameEx::UpdateGangChoiceTiles(int /*tailCount*/, int /*tile1*/, int /*tile2*/) {}

void CMJGameEx::ShowTangCards() {}

void CMJGameEx::ShowLordPicture(int /*position*/) {}

POINT CMJGameEx::GetBubblePoint(int /*position*/) {
    return POINT{};
}
