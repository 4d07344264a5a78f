// The event pump and the system commands.
#include "engine/base/EngineUtil.h"
#include "engine/core/ButtonFrame.h"
#include "engine/core/EngineFramework.h"
#include "engine/core/EngineSystem.h"
#include "engine/core/MouseManager.h"
#include "engine/core/Screen.h"
#include "platform/ui/mfc.h"

#include <algorithm>
#include <cstdio>

// Takes queued events from the core on each tick and routes them: those with a target go to the
// core's SendEvent, system command codes to the handlers below, the rest to OnGameEvent. For
// untargeted events the handler's answer settles who frees the parameter: non-zero leaves it to
// the pump, while 0 means that the handler has dealt with it or that it is no block to free, such
// as a pointer to an entity. A handler must therefore never free the parameter and answer
// non-zero. Commands carrying object pointers check with the core that the object still exists
// before using it.
std::uint32_t EngineSystem::SendEvent(EventRecord* event, std::uint32_t mode) {
    return event ? m_core.SendEvent(event, mode) : 0;
}

// The core takes the target first, so the arguments change order here.
std::uint32_t EngineSystem::PostEventTo(std::uint32_t code, void* param, std::uint32_t target,
                                        std::uint32_t mode) {
    return m_core.PostEventTo(target, code, param, mode);
}

void EngineSystem::PumpEvents() {
    // Only the events queued before this pass are taken: a handler that posts again is served
    // on the next tick, so the pass always ends.
    for (std::size_t n = m_core.EventCount(); n; --n) {
        EventRecord event = m_core.PopEvent();
        // A record with code 0 is no event and ends the pass, whatever is left of the count.
        if (!event.code) break;
        if (event.target) {
            // The pump leaves the parameter alone after this call; the answer-based freeing below
            // is for untargeted events only.
            m_core.SendEvent(&event, 0);
            continue;
        }
        std::uint32_t result = (event.code >= SYSCMD_FIRST && event.code <= SYSCMD_LAST)
                                   ? DispatchSystemCommand(event)
                                   : OnGameEvent(event);
        if (result && event.param) FreeEventParam(event.param);
    }
    // The music's checks count milliseconds, however far apart the passes are.
    std::uint32_t now = GetTickCount();
    // The first pass counts as 1 ms, and so does a pass within the same tick. The unsigned
    // subtraction stays right when GetTickCount wraps: from 0xfffffff0 to 0x10 gives 32.
    std::uint32_t elapsed = m_dwLastPump ? std::max<std::uint32_t>(now - m_dwLastPump, 1) : 1;
    m_dwLastPump = now;
    m_core.GetSoundPlayer()->Update(elapsed);
}

// The three code ranges are tested before the single codes, so a code inside a range never reaches
// the switch. The answer goes back to the pump as its decision on freeing event.param.
std::uint32_t EngineSystem::DispatchSystemCommand(EventRecord event) {
    std::uint32_t code = event.code;
    if (code >= SYSCMD_LOOK_BASE && code <= SYSCMD_LOOK_LAST) return OnLookCommand(event);
    if (code >= SYSCMD_MOUSE_FIRST && code <= SYSCMD_MOUSE_LAST) return OnMouseCommand(event);
    if (code >= SYSCMD_BUTTONFRAME_FIRST && code <= SYSCMD_BUTTONFRAME_LAST)
        return OnButtonFrameCommand(event);
    switch (code) {
        case SYSCMD_HOOK1:
            return OnSystemHook1(event.param);
        case SYSCMD_HOOK2:
            return OnSystemHook2();
        case SYSCMD_SHOW_TEXT:
            if (event.param)
                ShowMessageBox(static_cast<const char*>(event.param), 1, 1000, -1000, -1000, 100,
                               80, 0, 0, 0);
            return 1;
        case SYSCMD_DESTROY_OBJECT: {
            // Only an object the core still holds is destroyed.
            auto* object = static_cast<CoreObject*>(event.param);
            // The event may have waited in the queue while the object was destroyed, so the
            // pointer is only compared until the core confirms it. The answer is 0 because the
            // parameter is the object itself, not a parameter block; the next two commands work
            // the same way.
            if (m_core.IsRegistered(object)) object->Destroy();
            return 0;
        }
        case SYSCMD_REMOVE_ENTITY: {
            auto* entity = static_cast<Entity*>(event.param);
            if (m_core.HoldsEntity(entity)) m_core.RemoveEntity(entity->GetId());
            return 0;
        }
        case SYSCMD_DELETE_CONTROL: {
            auto* control = static_cast<ControlRecord*>(event.param);
            if (m_core.HoldsControl(control)) m_core.DeleteControl(control->controlId);
            return 0;
        }
        default: {
            char text[64];
            std::snprintf(text, sizeof(text), "警告：一个未响应的系统回调命令:%u", code);
            Log(text);
            return 1;
        }
    }
}

namespace {
// Gives the parameter as a mouse state only if its block is large enough to hold one, so a missing
// or shorter parameter yields null instead of a read past its end.
const MouseState* StateOf(const EventRecord& event) {
    return event.param && EventParamSize(event.param) >= sizeof(MouseState)
               ? static_cast<const MouseState*>(event.param)
               : nullptr;
}
}  // namespace

// Applies the standard looks, click and drag to the entity under the mouse.
std::uint32_t EngineSystem::OnLookCommand(EventRecord event) {
    const MouseState* state = StateOf(event);
    ControlRecord* control = state ? m_core.FindControl(state->hoveredControl) : nullptr;
    Entity* entity = control ? m_core.FindEntity(control->entityId) : nullptr;
    // The entity found by id must also be the one the control points to; a mismatch means that the
    // binding is out of date. Answering 1 lets the pump free the parameter, as nothing has been
    // freed here yet.
    if (!entity || entity != control->entity) return 1;
    switch (event.code) {
        case SYSCMD_ENTER_LOOK:
        case SYSCMD_RELEASE_LOOK:
            entity->SetAlpha(1.0);
            entity->Refresh();
            break;
        case SYSCMD_LEAVE_LOOK:
            entity->SetAlpha(0.8);
            entity->Refresh();
            break;
        case SYSCMD_PRESS_LOOK:
            entity->SetAlpha(0.3);
            entity->Refresh();
            break;
        case SYSCMD_CLICK:
            if (EventRecord* click = control->GetEvent(CE_CLICKCOMMAND)) {
                // The event is sent as a copy with its own parameter, so the one stored in the
                // control remains for the next click. The control is not used after the send,
                // whose handler may delete it.
                EventRecord command = *click;
                command.param = CopyEventParam(command.param);
                m_core.SendEvent(&command, 0);
            }
            break;
        case SYSCMD_DRAG:
            entity->MoveBy(state->dx, state->dy);
            entity->Refresh();
            break;
        default:
            break;
    }
    // The mouse state copy is kept by nobody: it goes here.
    FreeEventParam(event.param);
    return 0;
}

// Cases that return 1 leave the parameter to the pump; those that break reach the release at the
// end and answer 0. A new case must take exactly one of these ways, or the block is freed twice or
// not at all.
std::uint32_t EngineSystem::OnMouseCommand(EventRecord event) {
    const MouseState* state = StateOf(event);
    switch (event.code) {
        case SYSCMD_LOG_MOUSE: {
            if (!state) return 1;
            char text[96];
            std::snprintf(text, sizeof(text), "MousePoint:(%d,%d)\r\n", state->x, state->y);
            AppendEngineChatText(text);
            std::snprintf(text, sizeof(text), "GetObject:%u\r\n", state->hoveredControl);
            AppendEngineChatText(text);
            return 1;
        }
        case SYSCMD_DRAG_TO_MOUSE: {
            ControlRecord* control = state ? m_core.FindControl(state->hoveredControl) : nullptr;
            Entity* entity = control ? m_core.FindEntity(control->entityId) : nullptr;
            if (!entity) return 1;
            // The mouse state is in screen coordinates while entities are placed in the world, so
            // the point is converted for the entity's own layer first.
            POINT p = GetScreen()->ScreenToWorld(entity->GetLayer(), state->x, state->y);
            entity->SetPosition(p.x, p.y);
            entity->Refresh();
            return 1;
        }
        case SYSCMD_MOUSE_REFRESH:
            if (MouseManager* mouse = GetMouseManager()) mouse->Refresh();
            break;
        case SYSCMD_SET_CURSOR:
            SetCursorByName(static_cast<const char*>(event.param));
            break;
        case SYSCMD_EDGE_SCROLL:
            if (state) EdgeScroll(*state);
            return 1;
        default:
            break;
    }
    // These answer 0, so the pump frees nothing: a block that came with them (a mouse state
    // copy, a cursor name in a block) is kept by nobody and goes here, as with the looks.
    FreeEventParam(event.param);
    return 0;
}

// Moves the view while the mouse is within 10 pixels of an edge, provided it is over an existing
// control. The tests are independent, so a corner scrolls in both directions.
std::uint32_t EngineSystem::EdgeScroll(const MouseState& state) {
    if (!m_core.FindControl(state.hoveredControl)) return 1;
    const ScreenView& view = GetScreen()->View();
    std::int32_t w = view.width, h = view.height, x = state.x, y = state.y;
    std::int32_t speed = m_nMouseSpeed;
    // With a width of 800 this covers x 791 to 800. The cursor is put back to 790, just outside
    // the band, so the user has to push again to scroll further. The origin turns the view
    // position into the desktop position SetCursorPos needs.
    if (w - 10 < x && x <= w) {
        SetCursorPos(m_nOriginX + w - 10, m_nOriginY + y);
        GetScreen()->MoveView(speed, 0);
    }
    if (0 <= x && x < 10) {
        SetCursorPos(m_nOriginX + 10, m_nOriginY + y);
        GetScreen()->MoveView(-speed, 0);
    }
    if (0 <= y && y < 10) {
        SetCursorPos(m_nOriginX + x, m_nOriginY + 10);
        GetScreen()->MoveView(0, -speed);
    }
    if (h - 10 < y && y <= h) {
        SetCursorPos(m_nOriginX + x, m_nOriginY + h);
        GetScreen()->MoveView(0, speed);
    }
    return 1;
}

std::uint32_t EngineSystem::OnButtonFrameCommand(EventRecord event) {
    if (event.code != SYSCMD_RESET_BUTTONFRAME) return 0;
    auto* object = static_cast<CoreObject*>(event.param);
    // The registration test must come first: a dynamic_cast reads the object, which is undefined
    // once it has been destroyed. Each path answers 0, so the pump never frees the frame as a
    // parameter block.
    auto* frame = m_core.IsRegistered(object) ? dynamic_cast<BUTTONFRAME*>(object) : nullptr;
    if (!frame) return 0;
    for (std::int32_t i = 0; i < frame->GetButtonCount(); ++i) {
        ControlRecord* control = frame->GetButton(i);
        auto* image =
            control ? dynamic_cast<ImageEntity*>(m_core.FindEntity(control->entityId)) : nullptr;
        if (!image) continue;
        std::uint32_t id = control->controlId;
        image->SetBackColor(0);
        image->Refresh();
        control->SetEnabled(1);
        // The record is looked up again by the id saved above, so if it has gone in the meantime
        // the result is null rather than a dangling pointer. The leave event is then sent as a
        // copy, which keeps the stored one for later use.
        control = m_core.FindControl(id);
        if (EventRecord* leave = control ? control->GetEvent(CE_LEAVE) : nullptr) {
            EventRecord copy = *leave;
            copy.param = CopyEventParam(copy.param);
            m_core.SendEvent(&copy, 0);
        }
    }
    return 0;
}
