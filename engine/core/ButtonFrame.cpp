// The button frame: a bar of button slots over a three-part frame picture.
#include "engine/core/ButtonFrame.h"

#include "engine/base/EngineUtil.h"
#include "engine/core/EngineCore.h"
#include "engine/core/EngineSystem.h"
#include "engine/core/MouseManager.h"
#include "engine/core/Screen.h"

#include <cstring>

// Keeps a row of controls in slots along a plane entity that is dressed with a left cap, a right
// cap and repeated middle pictures. Entities and controls are held by id and looked up in the core
// at each use, so one deleted elsewhere shows up as null. Init makes the plane, BuildFrame its
// pictures, LayoutFrame places them and works out the slot offsets, and LayoutButtons moves the
// controls there. SetButtonCount takes the controls off, rebuilds and puts them back. OnMessage
// turns the cursor entering and leaving into fades, and enables the buttons once the frame is
// shown.
Entity* BUTTONFRAME::GetFrameEntity() const {
    return (m_pCore && m_dwFrameId) ? m_pCore->FindEntity(m_dwFrameId) : nullptr;
}

// Index 0 is the left cap, 1 the right cap, and 2 onward the middle pieces, where piece i belongs
// to slot i - 2.
Entity* BUTTONFRAME::Part(std::size_t i) const {
    return (m_pCore && i < m_parts.size()) ? m_pCore->FindEntity(m_parts[i]) : nullptr;
}

// Forgets the slots and parts without removing their entities or controls from the core; the frame
// entity and its id stay too.
void BUTTONFRAME::Release() {
    m_slots.clear();
    m_parts.clear();
    m_nCount = 0;
    m_nPartCount = 0;
}

// Needs the core. A negative count becomes 0. The picture list is kept by pointer for later
// rebuilds, so it must outlive its use here. Without pictures the frame has no size or parts until
// SetButtonCount supplies some.
std::uint32_t BUTTONFRAME::Init(std::int32_t count, ImageFrameList* frames, std::uint32_t style) {
    if (!m_pCore) return 0;
    m_nCount = count > 0 ? count : 0;
    m_dwStyle = style;
    m_pFrames = frames;
    Entity* frame = m_pCore->CreateEntity(BIT_NONE, "某平面", 0, 0, 0, 0, 0.0, 1, 0, 1.0);
    frame->AttachToLayer(m_pCore->GetScreen(), 4);
    m_dwFrameId = frame->GetId();
    if (ControlRecord* record = GetControlRecord()) m_pCore->BindControl(record, frame, 144);
    // Must be set, and the slots below must exist, before BuildFrame: LayoutFrame returns at once
    // without this mark and writes its offsets into the slots.
    m_dwInitialised = 1;
    m_slots.assign(static_cast<std::size_t>(m_nCount), ButtonSlot{});
    if (frames) BuildFrame();
    return 1;
}

std::uint32_t BUTTONFRAME::SetEvent(std::uint32_t slot, std::uint32_t code, std::uint32_t target) {
    ControlRecord* record = GetControlRecord();
    if (!m_dwInitialised || !record) {
        WriteGameLog("按键框控件设定错误，框体尚未初始化");
        return 0;
    }
    return record->SetEvent(slot, code, target, nullptr);
}

// The list must hold at least three pictures in the order left, right, middle; otherwise nothing
// is built.
void BUTTONFRAME::BuildFrame() {
    Entity* frame = GetFrameEntity();
    if (!m_pFrames || !frame || m_pFrames->count < 3 || !m_pFrames->items) return;
    const ImageFrame& left = m_pFrames->items[0];
    const ImageFrame& right = m_pFrames->items[1];
    const ImageFrame& middle = m_pFrames->items[2];
    m_nPartCount = m_nCount + 2;
    m_parts.assign(static_cast<std::size_t>(m_nPartCount), 0);
    // Five slots with a middle of 40 and caps of 10 give a width of 5 * 40 + 10 + 10 = 220. The
    // left cap alone sets the height.
    frame->SetSize(m_nCount * middle.width + right.width + left.width, left.height);
    frame->Refresh();
    // The pictures go one level above the plane; OnButton puts the controls two above it, so they
    // lie over the pictures.
    std::int32_t z = frame->GetZ();
    for (std::int32_t i = 0; i < m_nPartCount; ++i) {
        const ImageFrame& picture = i == 0 ? left : i == 1 ? right : middle;
        auto* part = static_cast<ImageEntity*>(m_pCore->CreateEntity(
            BIT_SINGLE, "框体位图", 0, 0, picture.width, picture.height, 0.0, z + 1, 0, 1.0));
        part->Load(picture, 0xff00ff);
        part->AttachToLayer(m_pCore->GetScreen(), 4);
        frame->AddChild(part, BF_LINK);
        m_parts[static_cast<std::size_t>(i)] = part->GetId();
    }
    LayoutFrame();
}

// Positions are centres, so the walk starts from the left edge and adds half of each width. A
// frame at x 300, 220 wide, starts at 190: a left cap of 10 is centred at 195, and the first
// middle piece of 40 at 220, which gives slot 0 the offset -80.
void BUTTONFRAME::LayoutFrame() {
    Entity* frame = GetFrameEntity();
    if (!m_dwInitialised || !frame) return;
    std::int32_t fx = frame->GetX(), fy = frame->GetY();
    std::int32_t left = fx - (frame->GetWidth() + 1) / 2;
    std::int32_t cursor = left;
    if (Entity* cap = Part(0)) {
        cap->SetPosition((cap->GetWidth() + 1) / 2 + left, fy);
        cap->Refresh();
        cursor = left + cap->GetWidth();
    }
    for (std::size_t i = 2; i < m_parts.size(); ++i) {
        Entity* piece = Part(i);
        // A missing piece takes no room, so the ones after it close up.
        if (!piece) continue;
        std::int32_t cx = (piece->GetWidth() + 1) / 2 + cursor;
        piece->SetPosition(cx, fy);
        piece->Refresh();
        if (ButtonSlot* slot = Slot(static_cast<std::int32_t>(i) - 2)) {
            // Kept relative to the frame's centre, so LayoutButtons can place the controls
            // wherever the frame is.
            slot->offsetX = cx - fx;
            slot->offsetY = 0;
        }
        cursor += piece->GetWidth();
    }
    // The right cap is second in the list but is placed last, because the cursor reaches its edge
    // only after the middle pieces.
    if (Entity* cap = Part(1)) {
        cap->SetPosition((cap->GetWidth() + 1) / 2 + cursor, fy);
        cap->Refresh();
    }
    LayoutButtons();
}

// Returns the number of slots whose control exists, counting one even if its entity is gone.
std::int32_t BUTTONFRAME::LayoutButtons() {
    Entity* frame = GetFrameEntity();
    if (!frame) return 0;
    std::int32_t fx = frame->GetX(), fy = frame->GetY();
    std::int32_t filled = 0;
    // Redraws are sent after the placing is done, and each control is looked up again by id, so
    // one that disappeared during an earlier Notify is passed over.
    std::vector<std::uint32_t> notify;
    for (std::int32_t i = 0; i < m_nCount; ++i) {
        ControlRecord* control = GetButton(i);
        if (!control) continue;
        ++filled;
        notify.push_back(control->controlId);
        Entity* entity = m_pCore->FindEntity(control->entityId);
        if (!entity) continue;
        ButtonSlot& slot = m_slots[static_cast<std::size_t>(i)];
        entity->SetPosition(fx + slot.offsetX, fy + slot.offsetY);
        // A slot of 0 x 0 leaves the control its own size.
        if ((slot.width || slot.height) &&
            (entity->GetWidth() != slot.width || entity->GetHeight() != slot.height))
            entity->SetSize(slot.width, slot.height);
        entity->Refresh();
    }
    for (std::uint32_t id : notify) {
        if (ControlRecord* control = m_pCore->FindControl(id)) control->Notify(CE_REDRAW, nullptr);
    }
    return filled;
}

// Returns the control that was in the slot before, without deleting it; null means an empty slot
// or an index out of range. A null control empties the slot. The position is not changed here:
// call LayoutButtons afterwards, as SetButtonCount does.
ControlRecord* BUTTONFRAME::OnButton(std::int32_t i, ControlRecord* control) {
    ButtonSlot* slot = Slot(i);
    if (!slot) {
        WriteGameLog("BUTTONFRAME::OnButton()错误,一个越界的请求");
        return nullptr;
    }
    if (control && slot->controlId == control->controlId) return control;
    ControlRecord* previous = m_pCore->FindControl(slot->controlId);
    slot->controlId = control ? control->controlId : 0;
    slot->control = control;
    Entity* frame = GetFrameEntity();
    Entity* entity = control ? m_pCore->FindEntity(control->entityId) : nullptr;
    if (entity && frame) {
        entity->SetZ(frame->GetZ() + 2);
        frame->AddChild(entity, BF_LINK);
    }
    return previous;
}

// Takes the control out of the slot and out of the frame's children, and hands it back alive; it
// is then the caller's to place or delete. Null for an empty slot, a bad index or a control that
// no longer exists.
ControlRecord* BUTTONFRAME::OffButton(std::int32_t i) {
    ButtonSlot* slot = Slot(i);
    if (!slot) {
        WriteGameLog("BUTTONFRAME::OffButton()错误,一个越界的请求");
        return nullptr;
    }
    if (!slot->controlId) return nullptr;
    ControlRecord* control = m_pCore->FindControl(slot->controlId);
    // Cleared before LayoutButtons runs, so that the removed control is not moved or told to
    // redraw.
    slot->controlId = 0;
    slot->control = nullptr;
    if (!control) return nullptr;
    if (Entity* frame = GetFrameEntity()) frame->RemoveChild(control->entityId);
    LayoutButtons();
    return control;
}

ControlRecord* BUTTONFRAME::GetButton(std::int32_t i) {
    ButtonSlot* slot = Slot(i);
    if (!slot) {
        WriteGameLog("BUTTONFRAME::GetButton错误,一个越界的请求");
        return nullptr;
    }
    ControlRecord* control = slot->controlId ? m_pCore->FindControl(slot->controlId) : nullptr;
    if (!control) {
        // Controls deleted elsewhere leave their slots.
        slot->controlId = 0;
        slot->control = nullptr;
        return nullptr;
    }
    // The id decides; the pointer is refreshed from it on each successful lookup.
    slot->control = control;
    return control;
}

// A count of -1 keeps the number of slots and null frames keep the pictures. Returns how many
// controls found no slot, or -1 when count and frames are both the present ones. Mode 1 deletes
// those controls; any other mode hands them over in surplus, if given.
std::int32_t BUTTONFRAME::SetButtonCount(std::int32_t count, ImageFrameList* frames,
                                         std::uint32_t mode, std::vector<ControlRecord*>* surplus) {
    if (count == m_nCount && frames == m_pFrames) return -1;
    if (count == -1) count = m_nCount;
    if (!frames) frames = m_pFrames;
    if (count < 0) count = 0;
    std::int32_t oldCount = m_nCount;
    // Ids are gathered while the old slots still exist, with 0 standing for an empty slot.
    std::vector<std::uint32_t> kept;
    for (std::int32_t i = 0; i < m_nCount; ++i) {
        ControlRecord* control = OffButton(i);
        kept.push_back(control ? control->controlId : 0);
    }
    m_nCount = count;
    m_slots.assign(static_cast<std::size_t>(count), ButtonSlot{});
    Entity* frame = GetFrameEntity();
    for (std::uint32_t part : m_parts) {
        if (frame) frame->RemoveChild(part);
        m_pCore->RemoveEntity(part);
    }
    m_parts.clear();
    m_nPartCount = 0;
    m_pFrames = frames;
    if (frames) BuildFrame();
    // Controls are packed from slot 0 and gaps close: ids 7, 0, 9, 12 with a count of 2 put 7 and
    // 9 into slots 0 and 1, and 12 is left over.
    std::int32_t next = 0;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (next >= count || static_cast<std::int32_t>(k) >= oldCount) break;
        ControlRecord* control = m_pCore->FindControl(kept[k]);
        if (!control) continue;
        OnButton(next++, control);
        // A zeroed id marks a placed control; what is still non-zero afterwards is the surplus.
        kept[k] = 0;
    }
    // Needed again, because the layout done by BuildFrame ran while the slots were still empty.
    LayoutButtons();
    std::int32_t left = 0;
    for (std::uint32_t id : kept) {
        ControlRecord* control = id ? m_pCore->FindControl(id) : nullptr;
        if (!control) continue;
        ++left;
        if (mode == 1) {
            m_pCore->DeleteControl(id);
        } else if (surplus) {
            surplus->push_back(control);
        }
    }
    return left;
}

std::int32_t BUTTONFRAME::GetWidth() const {
    Entity* frame = GetFrameEntity();
    return frame ? frame->GetWidth() : 0;
}

std::int32_t BUTTONFRAME::GetHeight() const {
    Entity* frame = GetFrameEntity();
    return frame ? frame->GetHeight() : 0;
}

// Turns the cursor about the frame's centre by its angle, then tests an upright rectangle. The
// edges do not count: at x 300 and width 220, 191 to 409 is inside. Without a mouse state the
// answer is false, so OnMessage takes such a leave as a real one.
bool BUTTONFRAME::CursorInside(const MouseState* state) const {
    Entity* frame = GetFrameEntity();
    if (!frame || !state) return false;
    const EntityGeometry& g = frame->Geometry();
    POINT p = RotatePoint(state->x, state->y, g.x, g.y, g.angle, 0);
    std::int32_t hw = (g.width + 1) / 2, hh = (g.height + 1) / 2;
    return g.x - hw < p.x && p.x < g.x + hw && g.y - hh < p.y && p.y < g.y + hh;
}

void BUTTONFRAME::Fade(bool in) {
    ControlRecord* record = GetControlRecord();
    Entity* frame = GetFrameEntity();
    EngineSystem* system = m_pCore ? m_pCore->GetSystem() : nullptr;
    if (!record || !frame || !system) return;
    // Ends what is still running on the frame first, so that a fade in and a fade out do not pull
    // against each other.
    system->StopApplies(frame->GetId(), 3, 1);
    if (in) {
        // The fade in carries a CE_REDRAW for the frame's own control; when it arrives, OnMessage
        // enables the buttons if the style asks for it.
        auto* state = static_cast<MouseState*>(NewEventParam(sizeof(MouseState)));
        state->hoveredControl = record->controlId;
        system->StartFade(frame, 0.1, 1.0, 0, 0, CE_REDRAW, state, 0, record->controlId);
        return;
    }
    for (std::int32_t i = 0; i < m_nCount; ++i) {
        ControlRecord* control = GetButton(i);
        Entity* entity = control ? m_pCore->FindEntity(control->entityId) : nullptr;
        if (!entity) continue;
        // The key colour is set by a different call for images and planes; a control with another
        // kind of entity is passed over and not disabled here.
        if (auto* image = dynamic_cast<ImageEntity*>(entity)) {
            image->SetBackColor(0xff00ff);
        } else if (auto* plane = dynamic_cast<PlaneEntity*>(entity)) {
            plane->SetKeyColor(0xff00ff);
        } else {
            continue;
        }
        entity->Refresh();
        std::uint32_t id = control->controlId;
        control->SetEnabled(0);
        if (!m_pCore->FindControl(id)) continue;
    }
    system->StartFade(frame, -0.1, 0.0, 0, 0, 0, nullptr, 0, 0);
}

void BUTTONFRAME::EnableButtons(bool enable) {
    for (std::int32_t i = 0; i < m_nCount; ++i) {
        // Tested on each turn, since the calls below may run handlers that change the hover state.
        // Enabling thus stops once the cursor has left, and disabling stops once it is back.
        if ((m_dwHovered != 0) != enable) return;
        ControlRecord* control = GetButton(i);
        Entity* entity = control ? m_pCore->FindEntity(control->entityId) : nullptr;
        if (!entity || (entity->GetKind() != BIT_SINGLE && entity->GetKind() != BIT_PLANE))
            continue;
        std::uint32_t id = control->controlId;
        control->SetEnabled(enable ? 1 : 0);
        // Looked up again because the control may be gone after SetEnabled.
        if (ControlRecord* again = m_pCore->FindControl(id)) {
            EventRecord redraw{CE_REDRAW, nullptr, 0};
            again->SendToOwner(&redraw);
        }
    }
}

std::uint32_t BUTTONFRAME::OnMessage(EventRecord* event) {
    if (!event) return 0;
    // The size is checked before the cast, so a shorter parameter counts as no mouse state.
    const MouseState* state = event->param && EventParamSize(event->param) >= sizeof(MouseState)
                                  ? static_cast<const MouseState*>(event->param)
                                  : nullptr;
    std::uint32_t result = 0;
    switch (event->code) {
        case CE_ENTER:
            if (!(m_dwStyle & BF_HOVER_FADE)) break;
            // Only the first enter starts a fade; later ones while hovered are just answered.
            if (CursorInside(state) && !m_dwHovered) {
                m_dwHovered = 1;
                Fade(true);
            }
            result = 1;
            break;
        case CE_LEAVE:
            if (!(m_dwStyle & BF_HOVER_FADE)) break;
            // A leave with the cursor still within the frame, as when it passes onto a button,
            // changes nothing.
            if (!CursorInside(state) && m_dwHovered) {
                // Must come before EnableButtons(false), which returns at once while the frame
                // still counts as hovered.
                m_dwHovered = 0;
                EnableButtons(false);
                Fade(false);
            }
            result = 1;
            break;
        case CE_REDRAW:
            if (m_dwStyle & BF_ENABLE_WHEN_SHOWN) EnableButtons(true);
            // The fade's mouse state is kept by nobody: the sender frees it.
            result = 1;
            break;
        default:
            break;
    }
    // The frame keeps no parameter: one it does not answer for is freed here, as the engine's
    // own look commands do (the sender frees only on a non-zero answer).
    if (!result) FreeEventParam(event->param);
    return result;
}
