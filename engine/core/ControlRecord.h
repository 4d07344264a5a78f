// A control: what makes an entity interactive. The record binds one entity, names the object
// that receives the control's events and holds 30 event slots, one template per ControlEvent.
#pragma once

#include "engine/core/EventRecord.h"

#include <cstdint>
#include <memory>

class CoreObject;
class Entity;

// Control record flags.
constexpr std::uint32_t CTRL_REMOVE_ENTITY = 0x10;  // deleting the control removes its entity
constexpr std::uint32_t CTRL_OWN_USERDATA = 0x20;   // user data freed (std::free) with the control
constexpr std::uint32_t CTRL_DIE_WITH_ENTITY = 0x80;  // removing the entity deletes the control
constexpr std::uint32_t CTRL_BUTTON = 0x90;           // what buttons and button frames use

// The record lives in the core's control map, which owns its slot table: records are moved,
// never copied, so one table has one owner.
struct ControlRecord {
    std::uint32_t flags = 0;
    std::uint32_t parentId = 0;
    std::uint32_t enabled = 1;
    std::unique_ptr<EventRecord[]> events;  // CONTROL_SLOTS templates; null until the first set
    std::uint32_t controlId = 0;
    std::uint32_t entityId = 0;
    Entity* entity = nullptr;
    CoreObject* owner = nullptr;
    void* userData = nullptr;

    ControlRecord() = default;
    ~ControlRecord();
    ControlRecord(const ControlRecord&) = delete;
    ControlRecord& operator=(const ControlRecord&) = delete;
    ControlRecord(ControlRecord&&) noexcept;
    ControlRecord& operator=(ControlRecord&&) noexcept;

    void AllocEvents();
    bool HasEvents() const;
    std::uint32_t IsHitTestOn() const;
    // The slot's template while the control is enabled and the slot holds a code; else null.
    EventRecord* GetEvent(std::uint32_t slot);
    // Stores {code, param, target} in the slot; the previous code (0 for slot 30 or above, which
    // changes nothing). Clearing slot 0 with no code left turns the entity's hit test off; any
    // other slot turns it on.
    std::uint32_t SetEvent(std::uint32_t slot, std::uint32_t code, std::uint32_t target,
                           void* param);
    std::uint32_t SetEventBase(std::uint32_t slot, std::uint32_t base, std::uint32_t target,
                               void* param);
    void Reset();
    bool IsClickable();
    void SetEnabled(std::uint32_t on);
    std::uint32_t SendToOwner(EventRecord* event);
    std::uint32_t Notify(std::uint32_t code, void* param);
    void FreeUserData();
};
