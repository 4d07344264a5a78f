// The view that hosts the engine in the main frame: it creates the engine's screen on its
// window, runs the frame timer (events at the next millisecond, a frame every 30 ms while
// something changes, asleep while nothing is due) and the 100 ms hover timer (while the cursor
// is inside), forwards mouse and
// key input, shows the composed picture and tears the engine down with the window.
#pragma once

#include "framework/GameFormView.h"

#include <cstdint>

class EngineSystem;

constexpr UINT IDD_ZR_GAME_TABLE = 140;

class CZRGameTableView : public CGameTableView {
    DECLARE_DYNCREATE(CZRGameTableView)
public:
    CZRGameTableView();
    ~CZRGameTableView() override;

    // Hands the view its engine: CanStart (0 stops here), InitSettings, OnBeforeInit, Init.
    std::uint32_t SetGame(EngineSystem* game);
    EngineSystem* GetGame() const { return m_pGame; }
    // 1: the screen is made at the initial update and OnLayout runs at start; 0: the screen is
    // made when the table is entered. Ignored once started.
    void SetScreenOnInitialUpdate(std::uint32_t flag);
    void KillEngineTimers();
    void InitEngineScreen();
    // Stores a frame time in the ring of 100 and answers their average.
    std::int32_t AverageFrameTime(std::int32_t ms);
    // The frame timer's tick of the callback clock mode.
    void RunFrame();
    // Arms the frame timer for the engine's next due moment (EngineSystem::NextTickDelay)
    // unless it is armed to come as soon; the engine's wake call.
    void ScheduleTick();
    bool IsFrameTimerArmed() const { return m_bFrameTimerArmed; }
    bool IsStarted() const { return m_dwStarted != 0; }
    UINT_PTR GetFrameTimerId() const { return m_nFrameTimer; }
    UINT_PTR GetHoverTimerId() const { return m_nHoverTimer; }

    void OnDraw(CDC* dc) override;
    void OnInitialUpdate() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMButtonDown(UINT flags, CPoint point);
    afx_msg void OnMButtonUp(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
    DECLARE_MESSAGE_MAP()

private:
    bool InputReady() const;
    bool CursorInView();
    // The cursor is no longer inside: the hover timer stops and the engine is told.
    void CursorLeft();
    void RecordFrame(std::uint32_t started);
    // One tick of the frame timer, then the timer armed again or stopped.
    void Tick();
    void ArmFrameTimer(std::uint32_t delay);
    void RefreshOrigin();

    EngineSystem* m_pGame = nullptr;
    std::int32_t m_frameTimes[100] = {};
    std::uint32_t m_dwFrameIndex = 0;
    std::uint32_t m_dwCursorInside = 0;
    UINT_PTR m_nFrameTimer = 0;
    UINT_PTR m_nHoverTimer = 0;
    bool m_bFrameTimerArmed = false;
    bool m_bTicking = false;
    bool m_bTimersKilled = false;
    std::uint32_t m_dwFrameTimerDue = 0;
    std::uint32_t m_dwStarted = 0;
    std::uint32_t m_dwScreenOnInitialUpdate = 0;
    std::uint32_t m_dwScreenCreated = 0;
};

// The engine host view of the application's main frame (null when there is none).
CZRGameTableView* FindEngineTableView();
// Lends the engine the window layer's message box, main window and its visibility.
void InstallEngineWindowCalls();
