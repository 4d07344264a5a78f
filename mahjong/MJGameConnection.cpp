/*
 * Sends the table's moves to the server and feeds some of the player's own moves back into the
 * local scene. The Send methods go through SendWords, which unpacks the reply's 32-bit words, and
 * from there through SendRequest, where a waited mahjong request that fails starts the
 * application's recovery. A delivered move can still be refused, so delivery and result code are
 * kept apart. Echoed moves reach the scene through the same entry as a notification, after the
 * waited request returns. CGameConnectionEx adds the check of a stored game record, the gang's
 * tile request and the exit vote's messages.
 */
#include "mahjong/MJGameConnection.h"

#include <cstring>

#include "mahjong/MJGameApp.h"
#include "mahjong/wire/MahjongWire.h"
#include "net/FileLog.h"
#include "platform/win/gbk.h"

namespace {

// Frees a reply of SendRequest when the scope ends.
struct ReplyHolder {
    // Must have come from new unsigned char[], as the destructor frees it with delete[]; null is
    // harmless there.
    void* reply = nullptr;
    ~ReplyHolder() { delete[] static_cast<unsigned char*>(reply); }
};

// The fields are filled by position, so the order here has to follow the declaration of
// mjwire::RequestHeader.
mjwire::RequestHeader WireHeader(const GameRequestHeader& h) {
    return mjwire::RequestHeader{h.userId, h.roomId, h.tableNo, h.chair};
}

// Byte offset of the tile count in a throw body; ThrowSize reads 4 bytes there, so a body needs at
// least 104 bytes.
constexpr int kThrowCountOffset = 100;

// One hook for the whole process, shared by the connection objects; null means no hook.
CMJGameConnection::EchoHook g_echoHook = nullptr;
void* g_echoContext = nullptr;

}  // namespace

// The context is kept as a bare pointer and handed back with each echo, so it must outlive the
// hook. A null hook switches the calls off.
void CMJGameConnection::SetEchoHookForTesting(EchoHook hook, void* context) {
    g_echoHook = hook;
    g_echoContext = context;
}

// ---- CMJGameConnection ----

CMJGameConnection::CMJGameConnection() = default;
CMJGameConnection::~CMJGameConnection() = default;

// For a mahjong request, FALSE comes back only when the reply was waited for and the send failed.
// An unwaited one returns TRUE even if the framework could not send it.
BOOL CMJGameConnection::SendRequest(CString& text, int requestId, int& size, void* body,
                                    int& result, void*& reply, BOOL waitReply) {
    if (requestId <= GR_FRAMEWORK_LAST) {
        const BOOL sent =
            CGameConnection::SendRequest(text, requestId, size, body, result, reply, waitReply);
        // The resync's outcome is kept for CMJGameApp::GiveUp, which leaves the client at the
        // table when the server did answer. A failure in this branch does not call
        // OnRequestFailed, so a failed resync cannot start a recovery from inside itself.
        if (requestId == GR_RESYNC_TABLE) m_bResyncAnswered = sent;
        return sent;
    }
    const BOOL sent =
        CGameConnection::SendRequest(text, requestId, size, body, result, reply, waitReply);
    if (waitReply && !sent) {
        // The first resync try runs inside this call, so the table may already be rebuilt when the
        // caller sees FALSE. Table state read before the send may be out of date by then.
        if (CMJGameApp* app = CMJGameApp::Get()) app->OnRequestFailed();
        return FALSE;
    }
    return TRUE;
}

int CMJGameConnection::GetRequestTimeout(int requestId) {
    if (requestId == mjwire::GR_THROW_TILE || requestId == mjwire::GR_CATCH_TILE) return 10;
    return CGameConnection::GetRequestTimeout(requestId);
}

// Shared path of the mahjong sends. FALSE means the request failed; a refusal by the server
// returns TRUE with its code in result. The out buffer needs room for the given number of words
// and is written only when the code is GRC_OK and the reply is long enough.
BOOL CMJGameConnection::SendWords(CString& text, int requestId, const void* body, int size,
                                  BOOL wait, int* result, int* out, int words) {
    text.Empty();
    m_bShortReply = FALSE;
    int length = size;
    int code = 0;
    ReplyHolder holder;
    // The framework's call takes a writable pointer; it only reads the body.
    if (!SendRequest(text, requestId, length, const_cast<void*>(body), code, holder.reply, wait))
        return FALSE;
    // Without waiting there is no code to report, so result and out stay as the caller set them.
    if (!wait) return TRUE;
    // For words = 8 the reply must hold 32 bytes; a longer one is accepted and the rest ignored.
    if (code == GRC_OK && out && words > 0) {
        if (!holder.reply || length < 4 * words) {
            // A reply too short for what the caller reads: the move cannot be applied, and the
            // table is brought back in step with the server.
            FileLogPrintf("reply of request %d holds %d bytes, %d expected", requestId,
                          holder.reply ? length : 0, 4 * words);
            code = GRC_REQUEST_FAILED;
            // Lets SendCatchTile see that the recovery was already asked for. The resync may
            // succeed within OnRequestFailed, and a later OnMoveRefused would then begin a second
            // one.
            m_bShortReply = TRUE;
            if (result) *result = code;
            if (CMJGameApp* app = CMJGameApp::Get()) app->OnRequestFailed();
            return TRUE;
        }
        for (int i = 0; i < words; ++i)
            out[i] = rules::GetInt32(static_cast<const std::uint8_t*>(holder.reply) + 4 * i);
    }
    if (result) *result = code;
    return TRUE;
}

// Passes on the request's own body, not the reply, so the scene sees what the client sent. The
// hook runs before the scene and also when there is no game.
void CMJGameConnection::Echo(int id, const void* body, int size) {
    if (g_echoHook) g_echoHook(id, body, size, g_echoContext);
    CMJGameApp* app = CMJGameApp::Get();
    if (app && app->GetGame()) app->GetGame()->OnGameNotify(id, body, size);
}

// Gives the bytes to send for a throw, which depend on its tile count. A count of -3 is sized as 0
// tiles, one of 70 as the maximum.
int CMJGameConnection::ThrowSize(const void* body) {
    int n = rules::GetInt32(static_cast<const std::uint8_t*>(body) + kThrowCountOffset);
    // The list holds at most 64 ids; a count beyond it would send bytes past the body.
    if (n < 0 || n > mjwire::kMaxThrowTiles) {
        FileLogPrintf("throw body counts %d tiles; sent with %d", n, n < 0 ? 0 : 64);
        n = n < 0 ? 0 : mjwire::kMaxThrowTiles;
    }
    return static_cast<int>(mjwire::ThrowSize(n));
}

// For bodies built here and sent without waiting. The text is a throwaway and the result is TRUE
// whatever became of the send.
BOOL CMJGameConnection::SendBuilt(int requestId, const std::vector<std::uint8_t>& body) {
    CString text;
    SendWords(text, requestId, body.data(), static_cast<int>(body.size()), FALSE, nullptr, nullptr,
              0);
    return TRUE;
}

BOOL CMJGameConnection::SendAskKanpai() {
    return SendBuilt(mjwire::GR_ASK_KANPAI,
                     mjwire::Encode(mjwire::PlainBody{WireHeader(OwnHeader())}));
}

BOOL CMJGameConnection::SendAnswerKanpai(int askerUserId, int allow) {
    return SendBuilt(mjwire::GR_ANSWER_KANPAI, mjwire::Encode(mjwire::AnswerKanpaiBody{
                                                   WireHeader(OwnHeader()), askerUserId, allow}));
}

BOOL CMJGameConnection::SendPass(CString& text, const void* body) {
    SendWords(text, mjwire::GR_PASS, body, mjwire::kPassSize, FALSE, nullptr, nullptr, 0);
    return TRUE;
}

// Returns the server's code, or 0 without an echo when the request failed. The echo does not
// depend on the code.
int CMJGameConnection::SendHu(CString& text, const void* body) {
    int result = 0;
    if (!SendWords(text, mjwire::GR_HU, body, mjwire::kHuSize, TRUE, &result, nullptr, 0)) return 0;
    Echo(mjwire::GR_HU, body, mjwire::kHuSize);
    return result;
}

// Needs room for 8 ints in out8. There is no echo, so the caller has to apply the reply itself. On
// a failed send result is left untouched; on a refusal it holds the code.
BOOL CMJGameConnection::SendDoGang(CString& text, int requestId, const void* body, int* out8,
                                   int* result) {
    int code = 0;
    if (!SendWords(text, requestId, body, mjwire::kClaimSize, TRUE, &code, out8, 8)) return FALSE;
    if (result) *result = code;
    return code == GRC_OK;
}

BOOL CMJGameConnection::SendDoPeng(CString& text, int* result, const void* body) {
    int code = 0;
    if (!SendWords(text, mjwire::GR_DO_PENG, body, mjwire::kClaimSize, TRUE, &code, nullptr, 0))
        return FALSE;
    // Echoed under the notification's id, so the scene takes the own move as it takes a notified
    // one. This happens before the code is looked at.
    Echo(mjwire::GN_PENG_DONE, body, mjwire::kClaimSize);
    if (result) *result = code;
    return code == GRC_OK;
}

BOOL CMJGameConnection::SendDoChi(CString& text, const void* body, int* result) {
    int code = 0;
    if (!SendWords(text, mjwire::GR_DO_CHI, body, mjwire::kClaimSize, TRUE, &code, nullptr, 0))
        return FALSE;
    Echo(mjwire::GN_CHI_DONE, body, mjwire::kClaimSize);
    if (result) *result = code;
    return code == GRC_OK;
}

BOOL CMJGameConnection::SendChi(CString& text, const void* body) {
    SendWords(text, mjwire::GR_CHI, body, mjwire::kClaimSize, FALSE, nullptr, nullptr, 0);
    return TRUE;
}

BOOL CMJGameConnection::SendPeng(CString& text, const void* body) {
    SendWords(text, mjwire::GR_PENG, body, mjwire::kClaimSize, FALSE, nullptr, nullptr, 0);
    return TRUE;
}

// Fills 12 ints, from a reply of at least 48 bytes. FALSE covers both a failed send and a refusal,
// as the code is not handed out.
BOOL CMJGameConnection::SendGang(CString& text, const void* body, int* out12) {
    int code = 0;
    if (!SendWords(text, mjwire::GR_GANG, body, mjwire::kClaimSize, TRUE, &code, out12, 12))
        return FALSE;
    return code == GRC_OK;
}

// TRUE means delivered, not accepted: the code is dropped. Callers that must know of a refusal use
// SendThrowTileWait, which in turn gives no echo.
BOOL CMJGameConnection::SendThrowTile(CString& text, const void* body) {
    const int size = ThrowSize(body);
    int code = 0;
    if (!SendWords(text, mjwire::GR_THROW_TILE, body, size, TRUE, &code, nullptr, 0)) return FALSE;
    Echo(mjwire::GN_TILE_THROWN, body, size);
    return TRUE;
}

// A delivered own throw or catch that the server refused: the hand is not what the table
// shows, so the table is brought back in step with the server, unless the server had ended
// the hand (CMJGameApp::OnMoveRefused).
void CMJGameConnection::ResyncAfterRefusal(int requestId, int code) {
    FileLogPrintf("%s refused with code %d; the table resynchronises unless the hand has ended",
                  mjwire::IdName(requestId), code);
    // The application waits RECOVERY_PAUSE_MS before the first try and drops the recovery if the
    // hand's serial has changed by then. If a recovery already runs, this is only logged.
    if (CMJGameApp* app = CMJGameApp::Get()) app->OnMoveRefused();
}

// On GRC_SEND_FAILED the recovery was already asked for by SendRequest, so only a delivered
// refusal is reported here. Other codes go back to the caller without a resync.
int CMJGameConnection::SendThrowTileWait(CString& text, const void* body) {
    int code = 0;
    if (!SendWords(text, mjwire::GR_THROW_TILE, body, ThrowSize(body), TRUE, &code, nullptr, 0))
        return mjwire::GRC_SEND_FAILED;
    if (code == mjwire::GRC_THROW_REFUSED) ResyncAfterRefusal(mjwire::GR_THROW_TILE, code);
    return code;
}

BOOL CMJGameConnection::SendThrowTileNoWait(CString& text, const void* body) {
    SendWords(text, mjwire::GR_THROW_TILE, body, ThrowSize(body), FALSE, nullptr, nullptr, 0);
    return TRUE;
}

namespace {

// The catch and flower replies: GRC_NO_TILE leaves -1 in word 1 of the caller's buffer.
BOOL TileReply(int code, int* out8) {
    // SendWords leaves the buffer alone for a code other than GRC_OK, so the mark has to be set
    // here. After other failures word 1 keeps the caller's value.
    if (code == mjwire::GRC_NO_TILE && out8) out8[1] = -1;
    return code == GRC_OK;
}

}  // namespace

BOOL CMJGameConnection::SendCatchTile(CString& text, const void* body, int* out8) {
    int code = 0;
    if (!SendWords(text, mjwire::GR_CATCH_TILE, body, mjwire::kCatchSize, TRUE, &code, out8, 8))
        return FALSE;
    Echo(mjwire::GN_TILE_CAUGHT, body, mjwire::kCatchSize);
    // A short reply has started the resync already; no tile left is no refusal.
    if (code != GRC_OK && code != mjwire::GRC_NO_TILE && !m_bShortReply)
        ResyncAfterRefusal(mjwire::GR_CATCH_TILE, code);
    return TileReply(code, out8);
}

BOOL CMJGameConnection::SendCatchTileNoWait(CString& text, const void* body) {
    SendWords(text, mjwire::GR_CATCH_TILE, body, mjwire::kCatchSize, FALSE, nullptr, nullptr, 0);
    return TRUE;
}

// Unlike a refused catch, a refused flower starts no resync; the caller just gets FALSE.
BOOL CMJGameConnection::SendReplaceFlower(CString& text, const void* body, int* out8) {
    int code = 0;
    if (!SendWords(text, mjwire::GR_REPLACE_FLOWER, body, mjwire::kFlowerSize, TRUE, &code, out8,
                   8))
        return FALSE;
    Echo(mjwire::GN_FLOWER_REPLACED, body, mjwire::kFlowerSize);
    return TileReply(code, out8);
}

BOOL CMJGameConnection::SendReportStall() {
    return SendBuilt(mjwire::GR_REPORT_STALL,
                     mjwire::Encode(mjwire::PlainBody{WireHeader(OwnHeader())}));
}

BOOL CMJGameConnection::SendTableEvent(int eventCode) {
    return SendBuilt(mjwire::GR_TABLE_EVENT,
                     mjwire::Encode(mjwire::TableEventBody{WireHeader(OwnHeader()), eventCode}));
}

BOOL CMJGameConnection::Send229505() {
    return SendBuilt(mjwire::GR_229505, mjwire::Encode(mjwire::PlainBody{WireHeader(OwnHeader())}));
}

// ---- CGameConnectionEx ----

CGameConnectionEx::CGameConnectionEx() = default;
CGameConnectionEx::~CGameConnectionEx() = default;

BOOL CGameConnectionEx::SendRequest(CString& text, int requestId, int& size, void* body,
                                    int& result, void*& reply, BOOL waitReply) {
    return CMJGameConnection::SendRequest(text, requestId, size, body, result, reply, waitReply);
}

int CGameConnectionEx::GetRequestTimeout(int requestId) {
    if (requestId == mjwire::GR_THROW_TILE || requestId == mjwire::GR_CATCH_TILE) return 10;
    return CMJGameConnection::GetRequestTimeout(requestId);
}

void CGameConnectionEx::GetResultText(CString& text, int result) {
    CGameConnection::GetResultText(text, result);
}

BOOL CGameConnectionEx::StoreReply(const void* data, int size) {
    // An enter-game or resync reply is the table's game record: a short or damaged one is
    // refused (the enter fails, the resync try counts as failed) and the store stays as it was.
    if (size > 0 && !CGameDataEx::CheckThisGameRecord(data, size)) return FALSE;
    // A reply of size 0 has skipped the record check and is left to the framework.
    return CGameConnection::StoreReply(data, size);
}

BOOL CGameConnectionEx::Send229505() {
    return CMJGameConnection::Send229505();
}

// Expects 9 words, 36 bytes, and gives no echo. A short reply also returns FALSE, with
// GRC_REQUEST_FAILED in result.
BOOL CGameConnectionEx::SendGangTakeTile(int* result, const void* body, int* out9) {
    CString text;
    int code = 0;
    if (!SendWords(text, mjwire::GR_GANG_TAKE_TILE, body, mjwire::kGangTakeSize, TRUE, &code, out9,
                   9))
        return FALSE;
    if (result) *result = code;
    return code == GRC_OK;
}

BOOL CGameConnectionEx::SendExitRequest(const char* reason) {
    // Zeroed first, so the bytes after a short reason do not carry stack contents.
    mjwire::ExitRequestBody body{};
    body.header = WireHeader(OwnHeader());
    // Zero-terminated within its 64 bytes, never cut inside a character.
    GbkCopy(body.reason, sizeof body.reason, reason ? reason : "");
    return SendBuilt(mjwire::GR_EXIT_REQUEST, mjwire::Encode(body));
}

BOOL CGameConnectionEx::SendExitReply(int requesterUserId, int agree) {
    return SendBuilt(mjwire::GR_EXIT_REPLY, mjwire::Encode(mjwire::ExitReplyBody{
                                                WireHeader(OwnHeader()), requesterUserId, agree}));
}
