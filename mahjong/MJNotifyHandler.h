// The notification handlers of the mahjong game: three layers, each taking its ids in its own
// Dispatch and passing every other id to the next (this game's leave vote, the mahjong ids with
// this game's tail tile, the framework's platform ids). The mahjong layer's Dispatch admits play
// only for a hand the client holds and counts what shows the game moving. The handlers hold no
// state; they pass each body to the game-record store, the views, the seat panel and the table
// scene through the application object.
#pragma once

#include "framework/GameNotifyHandler.h"

class CMJGameNotifyHandler : public CGameNotifyHandler {
public:
    CMJGameNotifyHandler();
    ~CMJGameNotifyHandler() override;

    void Dispatch(int id, void* body, int length) override;
    void OnPlayerScore(void* body, int length) override;
    void OnSessionEnd(void* body, int length) override;
    void OnTableStart(void* startData, int length) override;

    // ---- Mahjong notifications, in slot order ----
    virtual void OnGameStart(void* body, int length);
    virtual void OnGameResult(void* body, int length);
    virtual void OnPlayerStarted(void* body, int length);
    virtual void OnTileThrown(void* body, int length);
    virtual void OnTileCaught(void* body, int length);
    virtual void OnAskKanpai(void* body, int length);
    virtual void OnKanpaiAnswer(void* body, int length);
    virtual void OnHandSync(void* body, int length);
    virtual void OnClockExpired(void* body, int length);
    virtual void OnPengClaimed(void* body, int length);
    virtual void OnPengDone(void* body, int length);
    virtual void OnChiClaimed(void* body, int length);
    virtual void OnChiDone(void* body, int length);
    virtual void OnGangClaimed(void* body, int length);
    virtual void OnGangDone(int id, void* body, int length);
    virtual void OnFlowerReplaced(void* body, int length);
    virtual void OnReportStall(void* body, int length);
    virtual void OnTableEvent(void* body, int length);
};

class CGameNotifyHandlerEx : public CMJGameNotifyHandler {
public:
    CGameNotifyHandlerEx();
    ~CGameNotifyHandlerEx() override;

    void Dispatch(int id, void* body, int length) override;
    void OnSessionEnd(void* body, int length) override;
    void OnChat(void* body, int length) override;
    void OnGameResult(void* body, int length) override;

    void OnExitRequest(void* body, int length);
    void OnExitReply(void* body, int length);
};

// When the main frame exists and has a window: the table view's ReturnToWaiting.
void ReturnTableToWaiting();

// The name of a request or notification id for the log and the trace, this game's
// ("GN_TILE_THROWN") or the platform's ("GN_SESSION_END"); "unnamed" for any other id.
const char* NotificationName(int id);
