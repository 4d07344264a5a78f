// The mouse manager: hit tests, enter and leave, presses, clicks, double clicks, drags, hover,
// wheel, keys held and the cursor.
#include "engine/core/MouseManager.h"

#include "engine/core/EngineCore.h"
#include "engine/core/Screen.h"
#include "engine/render/ResourceManager.h"
#include "platform/ui/mfc.h"

#include <cstring>

// Turns raw mouse, wheel, key and timer input into event sends, with m_state as the shared record
// that handlers receive a copy of. OnMouseMove is the centre: it updates the position, offers
// drags, runs the hit test and switches the hovered entity, whose id and control the button
// methods then use. Sends pass through SendTemplate, and a nonzero result can stop further
// handling of drags and double clicks. OnTimer supplies the time base for double clicks, hovering
// and held keys, so those depend on its being called every 100 ms.
MouseManager::MouseManager() {
    SetSystemCursor(32512);
}

std::uint32_t MouseManager::OnInit() {
    m_state = MouseState{};
    m_dwHoveredId = 0;
    return 0;
}

Entity* MouseManager::HoveredEntity() const {
    return (m_pCore && m_dwHoveredId) ? m_pCore->FindEntity(m_dwHoveredId) : nullptr;
}

// Works on a stack copy, so the slot's template is never altered. The result is SendEvent's
// answer, which callers read as "handled" when nonzero; a missing core or empty slot gives 0, the
// same as unhandled.
std::uint32_t MouseManager::SendTemplate(const EventRecord* slotTemplate) {
    if (!m_pCore || !slotTemplate) return 0;
    EventRecord event = *slotTemplate;
    // Every send carries its own parameter: a copy of the slot's, or of the mouse state.
    if (event.param) {
        event.param = CopyEventParam(event.param);
    } else {
        event.param = NewEventParam(sizeof(MouseState));
        // A byte copy freezes the state as it is at this send, so MouseState must stay trivially
        // copyable.
        std::memcpy(event.param, &m_state, sizeof(MouseState));
    }
    return m_pCore->SendEvent(&event, 0);
}

std::uint32_t MouseManager::SendGlobal(std::uint32_t slot) {
    ControlRecord* own = GetControlRecord();
    return own ? SendTemplate(own->GetEvent(slot)) : 0;
}

std::uint32_t MouseManager::SendToControl(std::uint32_t controlId, std::uint32_t slot) {
    if (!m_pCore || !controlId) return 0;
    // The pressed entity holds back control events while the cursor is elsewhere: with 7 pressed
    // and 9 hovered, sends to every control are refused until the press ends. With pressedEntity
    // at 0 nothing is refused. Wheel and key events call SendTemplate directly and so bypass this
    // test.
    if (m_state.pressedEntity && m_state.pressedEntity != m_state.hoveredEntity) return 0;
    ControlRecord* control = m_pCore->FindControl(controlId);
    return control ? SendTemplate(control->GetEvent(slot)) : 0;
}

// Leaves hoveredEntity and pressedEntity alone: the caller sets the first right after, and a press
// must survive the cursor leaving its entity.
void MouseManager::EndHover() {
    m_dwHoverElapsed = 0;
    m_state.state &= ~MS_HOVERING;
    m_dwHoveredId = 0;
    m_state.hoveredControl = 0;
}

void MouseManager::OnMouseMove(std::int32_t x, std::int32_t y, std::uint32_t) {
    if (x != m_state.x || y != m_state.y) {
        // Any real movement pushes the interval past the double-click limit, so two presses at
        // different places never pair up.
        m_dwPressInterval = 5000;
        m_state.state |= MS_MOVED;
    }
    // The deltas need the old position, so they are taken before x and y are overwritten. Refresh
    // passes the stored position, which gives deltas of 0 and leaves MS_MOVED as it was.
    m_state.dx = x - m_state.x;
    m_state.dy = y - m_state.y;
    m_state.x = x;
    m_state.y = y;
    SendGlobal(CE_MOVE);
    if (m_state.state & MS_LBUTTON) SendGlobal(CE_LDRAG);
    if (m_state.state & MS_RBUTTON) SendGlobal(CE_RDRAG);
    if (m_state.state & MS_HOVERING) SendGlobal(CE_HOVERMOVE);
    if (!m_pCore) return;
    Entity* hovered = HoveredEntity();
    // The global handlers above may have removed the control, so its id is checked again before it
    // is used.
    if (hovered && !m_pCore->FindControl(m_state.hoveredControl)) m_state.hoveredControl = 0;
    // A control that answers the drag with nonzero keeps the mouse: the hit test is skipped and
    // the hovered entity stays the same, even if the cursor is already outside it.
    if ((m_state.state & MS_RBUTTON) && (m_state.state & MS_MOVED) && hovered &&
        m_state.hoveredControl && SendToControl(m_state.hoveredControl, CE_RDRAG)) {
        m_state.state &= ~MS_MOVED;
        return;
    }
    if ((m_state.state & MS_LBUTTON) && (m_state.state & MS_MOVED) && HoveredEntity() &&
        m_state.hoveredControl && SendToControl(m_state.hoveredControl, CE_LDRAG)) {
        m_state.state &= ~MS_MOVED;
        return;
    }
    std::uint32_t hit = m_pCore->GetScreen()->HitTest(x, y);
    m_state.lastHit = hit;
    // Looked up again because the drag handlers have run since the last lookup and may have
    // destroyed the entity.
    hovered = HoveredEntity();
    if (m_dwHoveredId && hovered && hit == m_dwHoveredId) {
        if (m_state.hoveredControl) SendToControl(m_state.hoveredControl, CE_MOVE);
        m_state.state &= ~MS_MOVED;
        return;
    }
    if (m_dwHoveredId) {
        // The cursor left it (or it is gone).
        std::uint32_t control = m_state.hoveredControl;
        // Control id and hover flag are read before any leave handler runs, since a handler can
        // change m_state. The leave events go out while hoveredEntity still names the old entity,
        // so a pressed entity's control still gets its leave.
        bool hovering = (m_state.state & MS_HOVERING) != 0;
        SendGlobal(CE_LEAVE);
        if (control) {
            SendToControl(control, CE_LEAVE);
            if (hovering) SendToControl(control, CE_HOVERMOVE);
        }
        EndHover();
    }
    // Must be set before the enter event, because SendToControl compares it with pressedEntity.
    // Dragging from pressed entity 7 onto 9 therefore sends no enter to the control of 9.
    m_state.hoveredEntity = hit;
    if (!hit) return;
    Entity* entity = m_pCore->FindEntity(hit);
    if (!entity) {
        m_state.hoveredEntity = 0;
        return;
    }
    m_dwHoveredId = hit;
    m_state.hoveredControl = entity->GetControlId();
    m_state.geometry = entity->Geometry();
    if (m_state.hoveredControl) {
        SendToControl(m_state.hoveredControl, CE_ENTER);
        if (m_state.state & MS_MOVED) SendToControl(m_state.hoveredControl, CE_MOVE);
        m_state.state &= ~MS_MOVED;
    }
}

void MouseManager::OnLButtonDown(std::int32_t, std::int32_t, std::uint32_t) {
    m_state.state &= ~MS_HOVERING;
    m_state.state |= MS_LBUTTON;
    // The interval counts 100 ms ticks since the last press on a control. With the limit at 500, a
    // second press after four ticks (400) is a double click, and after five (500) it is a new
    // press.
    bool doubleClick = m_dwPressInterval < m_dwDoubleClickTime;
    bool sent = false;
    if (doubleClick) {
        m_dwPressInterval = 5000;
        sent = SendGlobal(CE_DBLCLICK) != 0;
    }
    if (!doubleClick || !sent) SendGlobal(CE_LBUTTONDOWN);
    if (HoveredEntity() && m_state.hoveredControl) {
        // A control that takes the double click gets no ordinary press. The interval stays at
        // 5000, so a third quick press starts afresh.
        if (doubleClick && SendToControl(m_state.hoveredControl, CE_DBLCLICK)) return;
        m_dwPressInterval = 0;
        // A press counts for the control only when no movement is pending. The entity is recorded
        // after the send, so during the handler pressedEntity still has its earlier value.
        if (!(m_state.state & MS_MOVED)) {
            SendToControl(m_state.hoveredControl, CE_LBUTTONDOWN);
            m_state.pressedEntity = m_state.hoveredEntity;
        }
    }
}

void MouseManager::OnLButtonUp(std::int32_t, std::int32_t, std::uint32_t) {
    // The button bit has to go first, as Refresh below does nothing while a left or right button
    // is held.
    m_state.state &= ~(MS_LBUTTON | MS_HOVERING);
    SendGlobal(CE_LBUTTONUP);
    SendGlobal(CE_CLICK);
    // Released away from the pressed entity: no click reaches a control. Clearing the hover ids
    // makes Refresh treat whatever lies under the cursor as newly entered, and clearing
    // pressedEntity lets that enter through.
    if (m_state.hoveredEntity != m_state.pressedEntity) {
        m_state.hoveredEntity = 0;
        m_state.hoveredControl = 0;
        m_state.pressedEntity = 0;
        m_dwHoveredId = 0;
        Refresh();
        return;
    }
    m_state.pressedEntity = 0;
    if (HoveredEntity() && m_state.hoveredControl) {
        // Kept in a local so that the click goes to the control that got the release, even if the
        // release handler changes the hover.
        std::uint32_t control = m_state.hoveredControl;
        SendToControl(control, CE_LBUTTONUP);
        SendToControl(control, CE_CLICK);
    }
}

void MouseManager::OnRButtonDown(std::int32_t, std::int32_t, std::uint32_t) {
    m_state.state &= ~MS_HOVERING;
    m_state.state |= MS_RBUTTON;
    SendGlobal(CE_RBUTTONDOWN);
    // Unlike the left and middle buttons, a right press does not set pressedEntity, so it never
    // holds back events for other controls.
    if (m_state.hoveredControl && !(m_state.state & MS_MOVED))
        SendToControl(m_state.hoveredControl, CE_RBUTTONDOWN);
}

void MouseManager::OnRButtonUp(std::int32_t, std::int32_t, std::uint32_t) {
    m_state.state &= ~(MS_RBUTTON | MS_HOVERING);
    SendGlobal(CE_RBUTTONUP);
    if (HoveredEntity() && m_state.hoveredControl)
        SendToControl(m_state.hoveredControl, CE_RBUTTONUP);
}

void MouseManager::OnMButtonDown(std::int32_t, std::int32_t, std::uint32_t) {
    m_state.state &= ~MS_HOVERING;
    m_state.state |= MS_MBUTTON;
    SendGlobal(CE_MBUTTONDOWN);
    if (HoveredEntity() && m_state.hoveredControl && !(m_state.state & MS_MOVED)) {
        SendToControl(m_state.hoveredControl, CE_MBUTTONDOWN);
        m_state.pressedEntity = m_state.hoveredEntity;
    }
}

void MouseManager::OnMButtonUp(std::int32_t, std::int32_t, std::uint32_t) {
    m_state.state &= ~(MS_MBUTTON | MS_HOVERING);
    SendGlobal(CE_MBUTTONUP);
    if (HoveredEntity() && m_state.hoveredControl)
        SendToControl(m_state.hoveredControl, CE_MBUTTONUP);
    // The press that the middle button started ends with its release.
    if (m_state.pressedEntity == m_state.hoveredEntity) m_state.pressedEntity = 0;
}

void MouseManager::OnMouseWheel(std::int32_t, std::int32_t, std::int32_t delta, std::uint32_t) {
    if (!delta) return;
    // Only the sign of delta counts; its size is not passed on. The control event goes to the
    // front control, not to the hovered one.
    std::uint32_t code = delta < 0 ? CE_WHEELBACK : CE_WHEELFORWARD;
    SendGlobal(code);
    if (!m_pCore) return;
    if (std::uint32_t front = m_pCore->GetFrontControl()) {
        ControlRecord* control = m_pCore->FindControl(front);
        if (control) SendTemplate(control->GetEvent(code));
    }
}

void MouseManager::OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) {
    m_state.keyFlags = flags;
    m_state.keyDown = key;
    // A key is never in both fields: pressing the key last released clears keyUp, and OnKeyUp does
    // the reverse for keyDown.
    if (m_state.keyUp == key) m_state.keyUp = 0;
    m_state.keyRepeat = repeat;
    SendGlobal(CE_KEYDOWN);
    if (m_pCore && m_pCore->GetFocusControl()) {
        if (ControlRecord* focus = m_pCore->FindControl(m_pCore->GetFocusControl()))
            SendTemplate(focus->GetEvent(CE_KEYDOWN));
    }
    m_dwKeyHeldElapsed = 0;
}

void MouseManager::OnKeyUp(std::uint32_t key, std::uint32_t, std::uint32_t flags) {
    m_state.keyFlags = flags;
    m_state.keyUp = key;
    if (m_state.keyDown == key) m_state.keyDown = 0;
    SendGlobal(CE_KEYUP);
    if (m_pCore && m_pCore->GetFocusControl()) {
        if (ControlRecord* focus = m_pCore->FindControl(m_pCore->GetFocusControl()))
            SendTemplate(focus->GetEvent(CE_KEYUP));
    }
    m_dwKeyHeldElapsed = 0;
}

void MouseManager::OnTimer(std::uint32_t) {
    m_dwPressInterval += 100;
    if (HoveredEntity()) {
        m_dwHoverElapsed += 100;
        // With the default of 1500 this first holds on the 16th tick (1600). MS_HOVERING then
        // blocks repeats, but a button press clears that bit and not the elapsed time, so the next
        // tick over the same entity sends the hover again.
        if (m_dwHoverElapsed > m_dwHoverTime && !(m_state.state & MS_HOVERING)) {
            m_state.state |= MS_HOVERING;
            SendGlobal(CE_HOVER);
            SendToControl(m_state.hoveredControl, CE_HOVER);
        }
    }
    if (m_state.keyDown) {
        m_dwKeyHeldElapsed += 100;
        // First holds on the sixth tick (600) and then on each later one, because the count is not
        // reset here; OnKeyDown and OnKeyUp reset it. KEY_HELD stays in keyFlags until the next
        // key event overwrites them.
        if (m_dwKeyHeldElapsed > m_dwDoubleClickTime) {
            m_state.keyFlags |= KEY_HELD;
            SendGlobal(CE_KEYHELD);
            if (m_pCore && m_pCore->GetFocusControl()) {
                if (ControlRecord* focus = m_pCore->FindControl(m_pCore->GetFocusControl()))
                    SendTemplate(focus->GetEvent(CE_KEYHELD));
            }
        }
    }
}

// Repeats the hit test at the last position, for when entities changed under a resting cursor.
// Skipped during a left or right press so that a drag is not disturbed.
void MouseManager::Refresh() {
    if (!m_pCore || !m_pCore->GetScreen()) return;
    if (m_state.state & (MS_LBUTTON | MS_RBUTTON)) return;
    OnMouseMove(m_state.x, m_state.y, 0);
}

// Ends held buttons through their normal release handlers, right before left, since the left
// release may call Refresh, which refuses while the right bit is set. The far-off position then
// makes the hovered entity get its leave events.
void MouseManager::Reset() {
    if (m_state.state & MS_RBUTTON) OnRButtonUp(m_state.x, m_state.y, 0);
    if (m_state.state & MS_LBUTTON) OnLButtonUp(m_state.x, m_state.y, 0);
    OnMouseMove(-10000, -10000, 0);
}

void MouseManager::SetSystemCursor(int cursorId) {
    // With a null instance LoadCursor returns a shared system cursor, which must not be destroyed.
    m_hCursor = LoadCursor(nullptr, MAKEINTRESOURCE(cursorId));
    m_dwCursorSet = 1;
    ApplyCursor();
}

void MouseManager::SetNamedCursor(const char* name) {
    m_hCursor = static_cast<HCURSOR>(ResourceManager::GetInstance()->GetCursor(name));
    m_dwCursorSet = 1;
    ApplyCursor();
}

void MouseManager::ApplyCursor() {
    if (m_dwCursorSet) ::SetCursor(m_hCursor);
}
