// Control records: event slots, enabling and delivery to the owner.
#include "engine/core/ControlRecord.h"

#include "engine/core/CoreObject.h"
#include "engine/core/Entity.h"

#include <cstdlib>

// Manages what a control record owns, its slot table and perhaps its user data, and passes state
// changes to the owner. SetEvent fills the slots and GetEvent reads them back while the control is
// enabled. Moving hands both resources over and leaves the source with nothing to free, while
// Reset drops the user data and the entity link but keeps the slots, the owner and the enabled
// state.
ControlRecord::~ControlRecord() {
    if (events) {
        for (std::uint32_t i = 0; i < CONTROL_SLOTS; ++i)
            FreeEventParam(events[i].param);
    }
    FreeUserData();
}

ControlRecord::ControlRecord(ControlRecord&& other) noexcept {
    *this = std::move(other);
}

ControlRecord& ControlRecord::operator=(ControlRecord&& other) noexcept {
    if (this == &other) return *this;
    flags = other.flags;
    parentId = other.parentId;
    enabled = other.enabled;
    events = std::move(other.events);
    controlId = other.controlId;
    entityId = other.entityId;
    entity = other.entity;
    owner = other.owner;
    userData = other.userData;
    // The flags stay in the source, possibly with CTRL_OWN_USERDATA set, so its pointer must be
    // nulled or its destructor would free the block now held here.
    other.userData = nullptr;
    other.owner = nullptr;
    other.entity = nullptr;
    return *this;
}

void ControlRecord::AllocEvents() {
    events = std::make_unique<EventRecord[]>(CONTROL_SLOTS);
}

bool ControlRecord::HasEvents() const {
    if (!events) return false;
    for (std::uint32_t i = 0; i < CONTROL_SLOTS; ++i) {
        if (events[i].code) return true;
    }
    return false;
}

std::uint32_t ControlRecord::IsHitTestOn() const {
    return entity ? entity->GetHitTest() : 0;
}

EventRecord* ControlRecord::GetEvent(std::uint32_t slot) {
    if (!enabled || !events || slot >= CONTROL_SLOTS || !events[slot].code) return nullptr;
    return &events[slot];
}

std::uint32_t ControlRecord::SetEvent(std::uint32_t slot, std::uint32_t code, std::uint32_t target,
                                      void* param) {
    if (slot >= CONTROL_SLOTS) return 0;
    if (!events) AllocEvents();
    EventRecord& e = events[slot];
    std::uint32_t previous = e.code;
    // A parameter block of the slot is the slot's: each send delivers a copy of it.
    if (e.param != param) FreeEventParam(e.param);
    e = EventRecord{code, param, target};
    if (entity) {
        if (slot == 0) {
            if (!HasEvents()) entity->SetHitTest(0);
        } else if (!entity->GetHitTest()) {
            entity->SetHitTest(1);
        }
    }
    return previous;
}

std::uint32_t ControlRecord::SetEventBase(std::uint32_t slot, std::uint32_t base,
                                          std::uint32_t target, void* param) {
    // The code is derived from the slot number: base 100 with slot 3 stores 103.
    return SetEvent(slot, base + slot, target, param);
}

void ControlRecord::Reset() {
    // Must come before the flags are zeroed, because FreeUserData reads CTRL_OWN_USERDATA to
    // decide whether the block is freed or merely forgotten.
    FreeUserData();
    flags = 0;
    parentId = 0;
    controlId = 0;
    entityId = 0;
    if (entity) {
        entity->SetHitTest(0);
        entity->m_dwControlId = 0;
    }
    entity = nullptr;
}

bool ControlRecord::IsClickable() {
    return GetEvent(CE_CLICK) != nullptr && enabled;
}

void ControlRecord::SetEnabled(std::uint32_t on) {
    // Stored before the owner is told, so a handler that queries the record already sees the new
    // state.
    enabled = on;
    Notify(on ? CE_ENABLED : CE_DISABLED, nullptr);
}

std::uint32_t ControlRecord::SendToOwner(EventRecord* event) {
    return owner ? owner->OnMessage(event) : 0;
}

std::uint32_t ControlRecord::Notify(std::uint32_t code, void* param) {
    if (!owner) return 0;
    // The record lives on this stack frame, so the owner may use the pointer only during the call.
    EventRecord event{code, param, 0};
    return owner->OnMessage(&event);
}

void ControlRecord::FreeUserData() {
    if (flags & CTRL_OWN_USERDATA) std::free(userData);
    userData = nullptr;
}
