/*
 * Works out chairs and positions by remainder arithmetic around the own chair, which is asked from
 * the application at each call and not stored here. ChairFromPosition and PositionFromChair build
 * on NextChair, PrevChair and OppositeChair, so a changed chair count takes effect at the next
 * call. A result of -1 means there is no such chair or position. The view size and sound calls
 * pass on to the frame and the application.
 */
#include "framework/GameChairMapper.h"

#include "framework/GameApp.h"
#include "framework/GameFrameWnd.h"

namespace {

// The non-negative remainder of v divided by m (m > 0).
int Mod(int v, int m) {
    // The remainder takes the sign of v: -1 % 4 is -1, which the next line turns into 3.
    const int r = v % m;
    return r < 0 ? r + m : r;
}

}  // namespace

CGameChairMapper::~CGameChairMapper() = default;

int CGameChairMapper::OwnChair() {
    CGameApp* app = CGameApp::Get();
    return app ? app->GetChair() : 0;
}

// An unsupported chair count sets both outputs to -1, but a chair outside 0 to 3 leaves them as
// the caller had them.
void CGameChairMapper::GetSideChairs(int chair, int& a, int& b) {
    if (m_nChairCount != 3 && m_nChairCount != 4) {
        a = b = -1;
        return;
    }
    static const int kFour[4][2] = {{1, 3}, {0, 2}, {1, 3}, {0, 2}};
    static const int kThree[4][2] = {{2, 3}, {0, 2}, {0, 3}, {0, 2}};
    if (chair < 0 || chair > 3) return;
    const int(*pairs)[2] = m_nChairCount == 4 ? kFour : kThree;
    a = pairs[chair][0];
    b = pairs[chair][1];
}

void CGameChairMapper::GetOtherPositions(int pos, int& a, int& b) {
    switch (pos) {
        case 0:
            a = 2;
            b = 1;
            break;
        case 1:
            a = 0;
            b = 2;
            break;
        case 2:
            a = 0;
            b = 1;
            break;
        default:
            return;
    }
    if (m_nChairCount == 3 && a == 1) {
        a = b;
        b = 1;
    }
}

int CGameChairMapper::ChairFromPosition(int pos) {
    const int own = OwnChair();
    switch (pos) {
        case 3:
            return own;
        case 0:
            return NextChair(own);
        case 1:
            return OppositeChair(own);
        case 2:
            return PrevChair(own);
        default:
            return -1;
    }
}

// Position 1 is skipped at a 3-player table, so 2 steps to 0; with four players 0 steps round to
// 3.
int CGameChairMapper::PrevPosition(int pos) {
    if (m_nChairCount == 3 && pos == 2) return 0;
    return Mod(pos + 3, 4);
}

int CGameChairMapper::NextPosition(int pos) {
    if (m_nChairCount == 3 && pos == 0) return 2;
    return Mod(pos + 1, 4);
}

int CGameChairMapper::OppositePosition(int pos) {
    return Mod(pos + 2, 4);
}

// With own chair 1 of 4, chair 2 gives position 0, chair 3 gives 1 and chair 0 gives 2.
int CGameChairMapper::PositionFromChair(int chair) {
    const int own = OwnChair();
    if (chair == own) return 3;
    if (chair == NextChair(own)) return 0;
    // At a 3-player table the previous chair is tested before the opposite one.
    if (chair == PrevChair(own)) return 2;
    if (chair == OppositeChair(own)) return 1;
    return -1;
}

int CGameChairMapper::PrevChair(int chair) {
    // Mod would divide by zero without this.
    if (m_nChairCount <= 0) return -1;
    return Mod(chair + m_nChairCount - 1, m_nChairCount);
}

int CGameChairMapper::NextChair(int chair) {
    if (m_nChairCount <= 0) return -1;
    return Mod(chair + 1, m_nChairCount);
}

int CGameChairMapper::OppositeChair(int chair) {
    return Mod(chair + 2, 4);
}

int CGameChairMapper::GetViewWidth() {
    CGameFrameWnd* frame = CGameApp::GetMainFrame();
    return frame ? frame->GetTableViewWidth() : 0;
}

int CGameChairMapper::GetViewHeight() {
    CGameFrameWnd* frame = CGameApp::GetMainFrame();
    return frame ? frame->GetTableViewHeight() : 0;
}

int CGameChairMapper::PlaySound(int soundId, int flags) {
    CGameApp* app = CGameApp::Get();
    if (app) app->PlaySound(soundId, flags);
    return 0;
}
