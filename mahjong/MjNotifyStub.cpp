// Placeholder bodies: the mahjong notification handlers. Each passes its notification to the
// framework's handler or does nothing; the file is replaced whole by the real handlers
// (docs/mahjong.md).
#include "mahjong/MJNotifyHandler.h"

CMJGameNotifyHandler::CMJGameNotifyHandler() = default;
CMJGameNotifyHandler::~CMJGameNotifyHandler() = default;

void CMJGameNotifyHandler::Dispatch(int id, void* body, int length) {
    CGameNotifyHandler::Dispatch(id, body, length);
}
void CMJGameNotifyHandler::OnPlayerScore(void* body, int length) {
    CGameNotifyHandler::OnPlayerScore(body, length);
}
void CMJGameNotifyHandler::OnSessionEnd(void* body, int length) {
    CGameNotifyHandler::OnSessionEnd(body, length);
}
void CMJGameNotifyHandler::OnTableStart(void* /*startData*/, int /*length*/) {}
void CMJGameNotifyHandler::OnGameStart(void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnGameResult(void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnPlayerStarted(void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnTileThrown(void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnTileCaught(void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnAskKanpai(void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnKanpaiAnswer(void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnHandSync(void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnClockExpired(void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnPengClaimed(void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnPengDone(void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnChiClaimed(void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnChiDone(void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnGangClaimed(void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnGangDone(int /*id*/, void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnFlowerReplaced(void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnReportStall(void* /*body*/, int /*length*/) {}
void CMJGameNotifyHandler::OnTableEvent(void* /*body*/, int /*length*/) {}

CGameNotifyHandlerEx::CGameNotifyHandlerEx() = default;
CGameNotifyHandlerEx::~CGameNotifyHandlerEx() = default;

void CGameNotifyHandlerEx::Dispatch(int id, void* body, int length) {
    CMJGameNotifyHandler::Dispatch(id, body, length);
}
void CGameNotifyHandlerEx::OnSessionEnd(void* body, int length) {
    CMJGameNotifyHandler::OnSessionEnd(body, length);
}
void CGameNotifyHandlerEx::OnChat(void* body, int length) {
    CMJGameNotifyHandler::OnChat(body, length);
}
void CGameNotifyHandlerEx::OnGameResult(void* body, int length) {
    CMJGameNotifyHandler::OnGameResult(body, length);
}
void CGameNotifyHandlerEx::OnExitRequest(void* /*body*/, int /*length*/) {}
void CGameNotifyHandlerEx::OnExitReply(void* /*body*/, int /*length*/) {}

void ReturnTableToWaiting() {}
