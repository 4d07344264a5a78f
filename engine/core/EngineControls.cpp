// The engine system's control API: slots, showing, enabling, moving, mouse queries, deferred
// deletion and the creation of buttons and button frames.
#include "engine/base/EngineUtil.h"
#include "engine/core/ButtonFrame.h"
#include "engine/core/Controls.h"
#include "engine/core/EngineSystem.h"
#include "engine/core/MouseManager.h"
#include "engine/core/ScreenLayer.h"

#include <algorithm>

// Carries out what callers ask of controls: it sets their event slots, shows, enables, moves and
// colours their entities, and creates buttons. Bound first checks that a control still has its
// entity. Showing, hiding and moving then redraw the entity and have the mouse manager refresh
// where the pointer may be affected. Entities to be deleted later are collected by id until
// FlushDeletes starts their removal.
std::uint32_t EngineSystem::SetControlEvent(ControlRecord* control, std::uint32_t slot,
                                            std::uint32_t code) {
    return control ? control->SetEvent(slot, code, 0, nullptr) : 0;
}

std::uint32_t EngineSystem::SetControlSystemEvent(ControlRecord* control, std::uint32_t slot,
                                                  std::uint32_t base) {
    return control ? control->SetEventBase(slot, base, 0, nullptr) : 0;
}

// Works on the record of the mouse's own control. Returns 0 when the slot is not below
// CONTROL_SLOTS or that record does not exist.
std::uint32_t EngineSystem::SetMouseEvent(std::uint32_t slot, std::uint32_t code,
                                          std::uint32_t target) {
    if (slot >= CONTROL_SLOTS) {
        Log("鼠标控件设置错误，不合理的状态值");
        return 0;
    }
    ControlRecord* record = m_core.FindControl(m_dwMouseControl);
    return record ? record->SetEvent(slot, code, target, nullptr) : 0;
}

void EngineSystem::SetHoverTime(std::uint32_t ms) {
    if (MouseManager* mouse = GetMouseManager()) mouse->SetHoverTime(ms);
}

// out must not be null. Without a mouse manager the result is (0, 0), the same as a real position
// there.
void EngineSystem::GetMousePos(POINT* out) const {
    MouseManager* mouse = GetMouseManager();
    *out = mouse ? POINT{mouse->State().x, mouse->State().y} : POINT{0, 0};
}

namespace {
// The pointer stored in the control is only compared, not followed, until the id has led to the
// same entity. A removed or unbound entity gives null.
Entity* Bound(EngineCore& core, ControlRecord* control) {
    if (!control) return nullptr;
    Entity* entity = core.FindEntity(control->entityId);
    return entity == control->entity ? entity : nullptr;
}
}  // namespace

void EngineSystem::BT_Show(ControlRecord* control, std::uint32_t show) {
    if (!control) {
        Log("控件操作（显示）错误，控件不存在");
        return;
    }
    Entity* entity = Bound(m_core, control);
    if (!entity) {
        Log("控件操作（显示）错误，控件未与实体绑定");
        return;
    }
    ShowObject(entity, show);
}

void EngineSystem::BT_Enable(ControlRecord* control, std::uint32_t enable) {
    Entity* entity = Bound(m_core, control);
    if (!entity) return;
    if (enable) {
        // Each call shifts alpha, so enabling and disabling must alternate: disabling at 1.0 sets
        // 0.8, and enabling then sets 1.0 again. The three slots get their system events back, not
        // codes that were set individually before.
        entity->SetAlpha(entity->GetAlpha() + 0.2);
        entity->Refresh();
        control->SetEventBase(CE_CLICK, SYSCMD_LOOK_BASE, 0, nullptr);
        control->SetEventBase(CE_LBUTTONDOWN, SYSCMD_LOOK_BASE, 0, nullptr);
        control->SetEventBase(CE_LBUTTONUP, SYSCMD_LOOK_BASE, 0, nullptr);
    } else {
        control->SetEvent(CE_CLICK, 0, 0, nullptr);
        control->SetEvent(CE_LBUTTONDOWN, 0, 0, nullptr);
        control->SetEvent(CE_LBUTTONUP, 0, 0, nullptr);
        // The cap makes the dimming show from any start: 1.2 becomes 0.8, not 1.0.
        entity->SetAlpha(std::min(entity->GetAlpha(), 1.0) - 0.2);
        entity->Refresh();
    }
}

std::uint32_t EngineSystem::BT_Move(ControlRecord* control, std::int32_t x, std::int32_t y) {
    if (!control) {
        Log("控件移动错误，控件不存在");
        return 0;
    }
    // An unbound control passes null on, which MoveObject logs and answers with 0.
    return MoveObject(Bound(m_core, control), x, y);
}

void EngineSystem::BT_SetBackColor(ControlRecord* control, std::uint32_t color) {
    if (!control) {
        Log("BT_SetBackColor::error，控件不存在");
        return;
    }
    Entity* entity = Bound(m_core, control);
    if (!entity) return;
    // The entity's real type decides; one that is not an ImageEntity is logged and left unchanged.
    auto* image = dynamic_cast<ImageEntity*>(entity);
    if (!image) {
        Log("BT_SetBackColor::error,Object is not a BIT_SINGLE");
        return;
    }
    image->SetBackColor(color);
    image->Refresh();
}

void EngineSystem::ShowObject(Entity* entity, std::uint32_t show) {
    if (!entity) {
        Log("物体隐藏错误，一个不存在的物体");
        return;
    }
    MouseManager* mouse = GetMouseManager();
    if (show) {
        entity->Show();
        entity->Refresh();
        // An entity appearing under the pointer can change what is hovered. On hiding, this
        // matters only if it was the hovered one.
        if (entity->GetHitTest() && IsMouseOver(entity) && mouse) mouse->Refresh();
    } else {
        entity->Hide();
        entity->Refresh();
        if (entity->GetHitTest() && mouse && mouse->HoveredEntity() == entity) mouse->Refresh();
    }
}

std::uint32_t EngineSystem::MoveObject(Entity* entity, std::int32_t x, std::int32_t y) {
    if (!entity) {
        Log("物体移动错误，一个不存在的物体");
        return 0;
    }
    entity->SetPosition(x, y);
    entity->Refresh();
    MouseManager* mouse = GetMouseManager();
    if (entity->GetHitTest() && !IsMouseOver(entity) && mouse) mouse->Refresh();
    // The result tells whether the mouse manager has this entity as hovered after the move.
    return mouse && mouse->HoveredEntity() == entity ? 1 : 0;
}

// Turns the pointer about the entity's centre instead of turning the rectangle, so that one
// upright comparison serves for each angle.
bool EngineSystem::IsMouseOver(Entity* entity) const {
    MouseManager* mouse = GetMouseManager();
    if (!entity || !mouse) return false;
    const EntityGeometry& g = entity->Geometry();
    std::int32_t mx = mouse->State().x, my = mouse->State().y;
    std::int32_t px = mx, py = my;
    if (g.angle != 0.0) {
        POINT p = RotatePoint(mx, my, g.x, g.y, g.angle, 0);
        px = p.x;
        py = p.y;
    }
    // Half sizes round up and the comparisons are strict. Width 5 at x 100 gives 3, so 98 to 102
    // hit, which is five pixels.
    std::int32_t hw = (g.width + 1) / 2, hh = (g.height + 1) / 2;
    return g.x - hw < px && px < g.x + hw && g.y - hh < py && py < g.y + hh;
}

// Keeps the id and not a pointer, so an entity that goes before the flush is simply not found
// then. Returns the number of ids waiting.
std::uint32_t EngineSystem::DeleteLater(std::uint32_t entityId) {
    m_deferred.push_back(entityId);
    return static_cast<std::uint32_t>(m_deferred.size());
}

void EngineSystem::FlushDeletes() {
    std::vector<std::uint32_t> ids;
    // Emptied first, so that ids added during the removals wait for the next flush and do not
    // disturb the loop.
    ids.swap(m_deferred);
    for (std::uint32_t id : ids) {
        StopApplies(id, 3, 1);
        if (Entity* entity = m_core.FindEntity(id)) StartRemove(entity, 0, 0, 0, nullptr);
    }
}

AdvancedButton* EngineSystem::CreateAdvancedButton(std::uint32_t clickCode, std::int32_t x,
                                                   std::int32_t y, std::int32_t w, std::int32_t h,
                                                   std::uint32_t visible) {
    // MakeControlObject takes the bare object before Create sets it up; the two creators below
    // keep this order.
    auto* button = MakeControlObject(new AdvancedButton(0xff00ff));
    button->Create(clickCode, x, y, w, h, visible);
    return button;
}

CloseButton* EngineSystem::CreateCloseButton(std::uint32_t target, std::uint32_t code, void* param,
                                             std::int32_t x, std::int32_t y, std::int32_t w,
                                             std::int32_t h, std::uint32_t visible) {
    auto* button = MakeControlObject(new CloseButton);
    button->Create(target, code, param, x, y, w, h, visible);
    return button;
}

BUTTONFRAME* EngineSystem::CreateButtonFrame(std::int32_t count, ImageFrameList* frames) {
    auto* frame = MakeControlObject(new BUTTONFRAME);
    frame->Init(count, frames, 0);
    return frame;
}
