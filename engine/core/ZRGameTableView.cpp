// The engine's host view.
#include "engine/core/ZRGameTableView.h"

#include "engine/base/EngineUtil.h"
#include "engine/core/EngineSystem.h"
#include "engine/core/MouseManager.h"
#include "engine/render/ResourceManager.h"
#include "framework/GameFrameWnd.h"
#include "framework/wire/WireIds.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CZRGameTableView, CGameTableView)

BEGIN_MESSAGE_MAP(CZRGameTableView, CGameTableView)
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
ON_WM_TIMER()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_SETCURSOR()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_MOUSEWHEEL()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONUP()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
END_MESSAGE_MAP()

namespace {
void EngineMessageBox(const char* text, const char* title, bool errorIcon) {
    MessageBoxA(nullptr, text, title, MB_OK | (errorIcon ? MB_ICONHAND : 0));
}

HWND EngineMainWindow() {
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

// Minimised or not yet shown counts as hidden: no frame is composed then.
bool EngineMainWindowVisible() {
    HWND main = EngineMainWindow();
    return main && IsWindowVisible(main) && !IsIconic(main);
}

void WakeView(void* view) {
    static_cast<CZRGameTableView*>(view)->ScheduleTick();
}

// The frame timer's procedure in the callback clock mode.
void CALLBACK FrameTimerProc(HWND hwnd, UINT, UINT_PTR, DWORD) {
    if (auto* view = dynamic_cast<CZRGameTableView*>(CWnd::FromHandle(hwnd))) view->RunFrame();
}
}  // namespace

void InstallEngineWindowCalls() {
    SetEngineWindowCalls({EngineMessageBox, EngineMainWindow, EngineMainWindowVisible});
}

CZRGameTableView* FindEngineTableView() {
    auto* frame = dynamic_cast<CGameFrameWnd*>(AfxGetMainWnd());
    return frame ? dynamic_cast<CZRGameTableView*>(frame->GetTableView()) : nullptr;
}

CZRGameTableView::CZRGameTableView() : CGameTableView(IDD_ZR_GAME_TABLE) {}

CZRGameTableView::~CZRGameTableView() = default;

std::uint32_t CZRGameTableView::SetGame(EngineSystem* game) {
    m_pGame = game;
    if (!game || !game->CanStart()) return 0;
    InstallEngineWindowCalls();
    game->InitSettings();
    game->OnBeforeInit();
    game->Init();
    return 1;
}

void CZRGameTableView::SetScreenOnInitialUpdate(std::uint32_t flag) {
    if (!m_dwStarted) m_dwScreenOnInitialUpdate = flag;
}

void CZRGameTableView::KillEngineTimers() {
    if (!m_hWnd) return;
    if (m_dwStarted) KillTimer(m_nFrameTimer);
    m_bFrameTimerArmed = false;
    m_bTimersKilled = true;  // never armed again (the engine is going)
    if (m_nHoverTimer) KillTimer(m_nHoverTimer);
    m_nHoverTimer = 0;
    SetEngineWakeCall(nullptr, nullptr);
}

void CZRGameTableView::RefreshOrigin() {
    CRect window;
    GetWindowRect(&window);
    m_pGame->SetWindowOrigin(window.left, window.top);
}

void CZRGameTableView::InitEngineScreen() {
    if (m_dwStarted || !m_pGame || m_dwScreenCreated) return;
    CClientDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The view's client size is the form's size.
    m_nClientWidth = client.Width();
    m_nClientHeight = client.Height();
    m_pGame->InitScreen(&dc, GetViewWidth(), GetViewHeight());
    RefreshOrigin();
    m_dwScreenCreated = 1;
    m_pGame->OnScreenCreated();
    m_pGame->LoadResources();
}

void CZRGameTableView::OnInitialUpdate() {
    CGameTableView::OnInitialUpdate();
    if (m_dwScreenOnInitialUpdate) InitEngineScreen();
}

LRESULT CZRGameTableView::OnGameEntered(WPARAM, LPARAM) {
    if (!m_pGame || m_dwStarted) return 0;
    // Made here when the initial update does not make it (or never ran).
    InitEngineScreen();
    // The frame timer has the id 0. It is armed for the next moment the engine has something
    // to do and sleeps otherwise; the engine wakes it when work arrives. The hover timer runs
    // while the cursor is inside the view: from the first move into it.
    m_nHoverTimer = ResourceManager::GetInstance()->NewResId();
    SetEngineWakeCall(WakeView, this);
    m_pGame->InitData();
    m_pGame->StartGame();
    m_dwStarted = 1;
    if (m_dwScreenOnInitialUpdate) m_pGame->OnLayout();
    ScheduleTick();
    return 0;
}

void CZRGameTableView::ArmFrameTimer(std::uint32_t delay) {
    delay = std::max<std::uint32_t>(delay, 1);
    std::uint32_t due = GetTickCount() + delay;
    // An armed timer that comes as soon stays as it is.
    if (m_bFrameTimerArmed && static_cast<std::int32_t>(m_dwFrameTimerDue - due) <= 0) return;
    SetTimer(m_nFrameTimer, delay, GetClockMode() == 1 ? nullptr : FrameTimerProc);
    m_bFrameTimerArmed = true;
    m_dwFrameTimerDue = due;
}

void CZRGameTableView::ScheduleTick() {
    // During a tick the tick itself arms the timer when it ends.
    if (!m_pGame || !m_dwStarted || m_bTicking || m_bTimersKilled || !m_hWnd) return;
    std::uint32_t delay = m_pGame->NextTickDelay();
    if (delay != INFINITE) ArmFrameTimer(delay);
}

void CZRGameTableView::Tick() {
    m_bTicking = true;
    std::uint32_t started = GetTickCount();
    bool frame = false;
    if (GetClockMode() == 1) {
        frame = m_pGame->RunTick();
    } else {
        EngineCore* core = m_pGame->GetEngineCore();
        if (core->HasPendingWork()) core->Update();
        m_pGame->PumpEvents();
        frame = m_pGame->IsFrameDue();
        if (frame) {
            m_pGame->OnBeforeRender();
            m_pGame->ComposeFrame();
            m_pGame->OnAfterRender();
        }
    }
    if (frame) RecordFrame(started);
    m_bTicking = false;
    // The timer fired: armed again for the next moment something is due, or stopped.
    m_bFrameTimerArmed = false;
    if (m_bTimersKilled || !m_hWnd) return;
    std::uint32_t delay = m_pGame->NextTickDelay();
    if (delay == INFINITE) {
        KillTimer(m_nFrameTimer);
    } else {
        ArmFrameTimer(delay);
    }
}

std::int32_t CZRGameTableView::AverageFrameTime(std::int32_t ms) {
    m_frameTimes[m_dwFrameIndex % 100] = ms;
    ++m_dwFrameIndex;
    std::int64_t sum = 0;
    for (std::int32_t t : m_frameTimes)
        sum += t;
    return static_cast<std::int32_t>(sum / 100);
}

void CZRGameTableView::RecordFrame(std::uint32_t started) {
    // Only what the frame changed goes to the window (nothing when nothing was composed).
    for (const RECT& changed : m_pGame->ChangedRects())
        InvalidateRect(&changed, FALSE);
    m_pGame->SetAverageFrameTime(
        AverageFrameTime(static_cast<std::int32_t>(GetTickCount() - started)));
}

void CZRGameTableView::OnTimer(UINT_PTR id) {
    if (!m_pGame) return;
    if (id == m_nFrameTimer && m_dwStarted) {
        Tick();
        return;
    }
    if (id == m_nHoverTimer && m_nHoverTimer) {
        if (CursorInView()) {
            m_pGame->OnHoverTimer(static_cast<std::uint32_t>(id));
        } else {
            CursorLeft();
        }
        return;
    }
    m_pGame->OnTimer(static_cast<std::uint32_t>(id));
}

void CZRGameTableView::RunFrame() {
    if (m_pGame && m_dwStarted) Tick();
}

void CZRGameTableView::OnSize(UINT type, int cx, int cy) {
    CGameTableView::OnSize(type, cx, cy);
    // A minimised view (a zero side) keeps its buffers.
    if (!m_pGame || !m_pGame->IsScreenReady() || cx <= 0 || cy <= 0) return;
    CClientDC dc(this);
    m_pGame->ResizeScreen(&dc, cx, cy);
    RefreshOrigin();
    if (m_dwStarted) m_pGame->OnLayout();
    // The window shows the picture of its new size; a fixed logical size is stretched again by
    // the next frame (the resize made the whole view dirty).
    InvalidateRect(nullptr, FALSE);
    ScheduleTick();
}

void CZRGameTableView::OnDestroy() {
    if (m_pGame) {
        KillEngineTimers();
        m_pGame->Cleanup();
    }
    CGameTableView::OnDestroy();
}

BOOL CZRGameTableView::OnSetCursor(CWnd*, UINT, UINT) {
    if (m_pGame) {
        if (MouseManager* mouse = m_pGame->GetMouseManager()) mouse->ApplyCursor();
    }
    return FALSE;
}

void CZRGameTableView::OnDraw(CDC* dc) {
    if (!m_pGame) return;
    m_pGame->Present(dc);
    // A window shown again composes what changed while it was hidden.
    ScheduleTick();
}

bool CZRGameTableView::InputReady() const {
    return m_pGame && m_pGame->IsScreenReady();
}

bool CZRGameTableView::CursorInView() {
    POINT cursor;
    GetCursorPos(&cursor);
    CRect window;
    GetWindowRect(&window);
    return window.PtInRect(cursor) != FALSE;
}

void CZRGameTableView::CursorLeft() {
    if (!m_dwCursorInside) return;
    m_dwCursorInside = 0;
    if (m_nHoverTimer) KillTimer(m_nHoverTimer);
    m_pGame->OnMouseLeaveWindow();
}

void CZRGameTableView::OnMouseMove(UINT flags, CPoint point) {
    if (m_pGame && m_nHoverTimer && !m_dwCursorInside) {
        // The cursor came in: the hover timer runs until it leaves (told by the leave message,
        // or seen by the timer when it left over a child window).
        m_dwCursorInside = 1;
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        TrackMouseEvent(&track);
        SetTimer(m_nHoverTimer, 100, nullptr);
        m_pGame->OnMouseEnterWindow();
    }
    if (InputReady()) m_pGame->OnMouseMove(flags, point.x, point.y);
}

void CZRGameTableView::OnMouseLeave() {
    if (m_pGame && !CursorInView()) CursorLeft();
}

BOOL CZRGameTableView::OnMouseWheel(UINT flags, short delta, CPoint point) {
    if (InputReady()) m_pGame->OnMouseWheel(flags, delta, point.x, point.y);
    return TRUE;
}

#define FORWARD_BUTTON(name, hook)                                \
    void CZRGameTableView::name(UINT flags, CPoint point) {       \
        if (InputReady()) m_pGame->hook(flags, point.x, point.y); \
    }
FORWARD_BUTTON(OnLButtonDown, OnLButtonDown)
FORWARD_BUTTON(OnLButtonDblClk, OnLButtonDown)
FORWARD_BUTTON(OnLButtonUp, OnLButtonUp)
FORWARD_BUTTON(OnMButtonDown, OnMButtonDown)
FORWARD_BUTTON(OnMButtonUp, OnMButtonUp)
FORWARD_BUTTON(OnRButtonDown, OnRButtonDown)
FORWARD_BUTTON(OnRButtonUp, OnRButtonUp)
#undef FORWARD_BUTTON

void CZRGameTableView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (InputReady()) m_pGame->OnKeyDown(key, repeat, flags);
    Default();
}

void CZRGameTableView::OnKeyUp(UINT key, UINT repeat, UINT flags) {
    if (InputReady()) m_pGame->OnKeyUp(key, repeat, flags);
    Default();
}

BOOL CZRGameTableView::PreTranslateMessage(MSG* msg) {
    if (msg->message >= 0x100 && msg->message <= 0x108) {
        // Keys typed anywhere in the frame reach the engine first.
        SendMessage(msg->message, msg->wParam, msg->lParam);
        return FALSE;
    }
    return CGameTableView::PreTranslateMessage(msg);
}
