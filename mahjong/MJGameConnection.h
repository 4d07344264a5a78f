// The game-server connection of the mahjong game: the framework's connection with one
// operation per mahjong request. Waited requests block the UI thread until the reply or the
// request's time-out (10 seconds); a waited mahjong request that fails starts the
// application's resynchronisation. After some waited requests have been delivered, the request
// body sent is handed to the table scene as an echo (OnGameNotify).
//
// The operations that send a body built by the caller (the scene's senders) take the body as a
// pointer to the request's words and send the size the protocol gives that request
// (mahjong/wire/MahjongWire.h); out buffers receive a fixed number of reply words.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/GameConnection.h"

class CMJGameConnection : public CGameConnection {
public:
    CMJGameConnection();
    ~CMJGameConnection() override;

    // Ids up to 220000: the framework's call unchanged. Ids above: the framework's call; a
    // waited request that failed calls the application's OnRequestFailed and answers FALSE,
    // everything else TRUE (a request sent without waiting always reports success).
    BOOL SendRequest(CString& text, int requestId, int& size, void* body, int& result, void*& reply,
                     BOOL waitReply) override;
    int GetRequestTimeout(int requestId) override;
    // Whether the server answered the last GR_RESYNC_TABLE (with any result): a connection that
    // answers is alive, even when it refuses the resync.
    BOOL WasResyncAnswered() const { return m_bResyncAnswered; }

    // ---- Mahjong requests, in slot order ----
    virtual BOOL SendAskKanpai();
    virtual BOOL SendAnswerKanpai(int askerUserId, int allow);
    virtual BOOL SendPass(CString& text, const void* body);
    // 0 when not delivered, else the result code; echo GR_HU.
    virtual int SendHu(CString& text, const void* body);
    // requestId: GR_DO_GANG, GR_DO_SELF_GANG or GR_DO_ANNOUNCED_GANG; out8: 8 reply words.
    virtual BOOL SendDoGang(CString& text, int requestId, const void* body, int* out8, int* result);
    virtual BOOL SendDoPeng(CString& text, int* result, const void* body);
    virtual BOOL SendDoChi(CString& text, const void* body, int* result);
    virtual BOOL SendChi(CString& text, const void* body);
    virtual BOOL SendPeng(CString& text, const void* body);
    virtual BOOL SendGang(CString& text, const void* body, int* out12);
    // body: the throw block (104 + 4 n bytes; n at byte 100).
    virtual BOOL SendThrowTile(CString& text, const void* body);
    virtual int SendThrowTileWait(CString& text, const void* body);
    virtual BOOL SendThrowTileNoWait(CString& text, const void* body);
    virtual BOOL SendCatchTile(CString& text, const void* body, int* out8);
    virtual BOOL SendCatchTileNoWait(CString& text, const void* body);
    virtual BOOL SendReplaceFlower(CString& text, const void* body, int* out8);
    virtual BOOL SendReportStall();
    virtual BOOL SendTableEvent(int eventCode);
    virtual BOOL Send229505();

    // Tests: called with every echo before the table scene gets it.
    using EchoHook = void (*)(int id, const void* body, int size, void* context);
    static void SetEchoHookForTesting(EchoHook hook, void* context);

protected:
    // Sends a body of a fixed size; with wait, copies `words` leading reply words into out
    // when the result is GRC_OK and the reply holds them. Answers delivered (SendRequest's
    // result); result receives the reply's result code when delivered.
    BOOL SendWords(CString& text, int requestId, const void* body, int size, BOOL wait, int* result,
                   int* out, int words);
    // Sends a body the connection built itself, without waiting.
    BOOL SendBuilt(int requestId, const std::vector<std::uint8_t>& body);
    // Hands the request body to the table scene's OnGameNotify under the id.
    void Echo(int id, const void* body, int size);
    // The size of a throw block (104 + 4 n; n clamped to 0..64).
    static int ThrowSize(const void* body);
    // A delivered own throw or catch was refused: the table resynchronises, unless the hand has
    // ended by the end of the recovery's pause.
    static void ResyncAfterRefusal(int requestId, int code);

private:
    BOOL m_bResyncAnswered = FALSE;
    BOOL m_bShortReply = FALSE;  // the last SendWords got a reply too short for its caller
};

class CGameConnectionEx : public CMJGameConnection {
public:
    CGameConnectionEx();
    ~CGameConnectionEx() override;

    BOOL SendRequest(CString& text, int requestId, int& size, void* body, int& result, void*& reply,
                     BOOL waitReply) override;
    int GetRequestTimeout(int requestId) override;
    void GetResultText(CString& text, int result) override;
    // The enter-game and resync replies: kept only when they are a game record the store takes.
    BOOL StoreReply(const void* data, int size) override;
    BOOL Send229505() override;

    BOOL SendGangTakeTile(int* result, const void* body, int* out9);
    BOOL SendExitRequest(const char* reason);
    BOOL SendExitReply(int requesterUserId, int agree);
};
