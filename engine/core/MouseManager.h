// Turns the host window's mouse, wheel, key and 100 ms timer input into control events: which
// entity lies under the cursor, which control it is bound to, presses, clicks, double clicks,
// drags, hovering and held keys. Fires each event once globally (from its own control record)
// and once for the control concerned. Also owns the window cursor.
#pragma once

#include "engine/base/EntityGeometry.h"
#include "engine/core/CoreObject.h"
#include "platform/ui/gdi.h"

#include <cstdint>

// State bits of MouseState.
constexpr std::uint32_t MS_LBUTTON = 0x10;
constexpr std::uint32_t MS_RBUTTON = 0x20;
constexpr std::uint32_t MS_MOVED = 0x1000;
constexpr std::uint32_t MS_HOVERING = 0x10000;
constexpr std::uint32_t MS_MBUTTON = 0x80000;
constexpr std::uint32_t KEY_HELD = 0x10000000;

struct MouseState {
    std::uint32_t hoveredEntity;
    std::uint32_t lastHit;
    std::uint32_t pressedEntity;
    std::uint32_t hoveredControl;
    std::uint32_t state;
    std::int32_t x;
    std::int32_t y;
    std::int32_t dx;
    std::int32_t dy;
    EntityGeometry geometry;
    std::uint32_t keyFlags;
    std::uint32_t keyDown;
    std::uint32_t keyUp;
    std::uint32_t keyRepeat;
};

class Entity;

class MouseManager : public CoreObject {
public:
    MouseManager();

    std::uint32_t OnInit() override;
    void SetCursor(int cursorId) override { SetSystemCursor(cursorId); }
    void SetCursorByName(const char* name) override { SetNamedCursor(name); }

    void OnMouseMove(std::int32_t x, std::int32_t y, std::uint32_t keys);
    void OnMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta, std::uint32_t keys);
    void OnLButtonDown(std::int32_t x, std::int32_t y, std::uint32_t keys);
    void OnLButtonUp(std::int32_t x, std::int32_t y, std::uint32_t keys);
    void OnRButtonDown(std::int32_t x, std::int32_t y, std::uint32_t keys);
    void OnRButtonUp(std::int32_t x, std::int32_t y, std::uint32_t keys);
    void OnMButtonDown(std::int32_t x, std::int32_t y, std::uint32_t keys);
    void OnMButtonUp(std::int32_t x, std::int32_t y, std::uint32_t keys);
    void OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags);
    void OnKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags);
    void OnTimer(std::uint32_t timerId);
    void Refresh();
    void Reset();
    void SetHoverTime(std::uint32_t ms) { m_dwHoverTime = ms; }
    std::uint32_t GetHoverTime() const { return m_dwHoverTime; }

    void SetSystemCursor(int cursorId);
    void SetNamedCursor(const char* name);
    void ApplyCursor();
    HCURSOR GetCursorHandle() const { return m_hCursor; }

    MouseState& State() { return m_state; }
    // The hovered entity, looked up by its id (null when it is gone).
    Entity* HoveredEntity() const;
    std::uint32_t GetPressInterval() const { return m_dwPressInterval; }

private:
    // Sends the template of slot n of the manager's own record (global handlers).
    std::uint32_t SendGlobal(std::uint32_t slot);
    // Sends the template of slot n of the control; refused while another entity is pressed.
    std::uint32_t SendToControl(std::uint32_t controlId, std::uint32_t slot);
    std::uint32_t SendTemplate(const EventRecord* slotTemplate);
    void EndHover();

    MouseState m_state{};
    std::uint32_t m_dwHoveredId = 0;  // the hovered entity, by id
    std::uint32_t m_dwHoverTime = 1500;
    std::uint32_t m_dwDoubleClickTime = 500;
    HCURSOR m_hCursor = nullptr;
    std::uint32_t m_dwHoverElapsed = 0;
    std::uint32_t m_dwPressInterval = 5000;
    std::uint32_t m_dwKeyHeldElapsed = 0;
    std::uint32_t m_dwCursorSet = 0;
};
