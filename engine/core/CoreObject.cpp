// The roots of the engine's objects.
#include "engine/core/CoreObject.h"

#include "engine/core/EngineCore.h"
#include "engine/core/MouseManager.h"

// Ties an engine object to its control record and to the core that manages both. Each access goes
// through the core's lookup, so the accessors give null or 0 once the record or the core is
// absent. Destroy leads to this object's own deletion, so nothing of it may be used after that
// call.
std::uint32_t EngineObject::OnMessage(EventRecord*) {
    return 1;
}

CoreObject::~CoreObject() {
    // A record that outlives its owner must not call it.
    if (ControlRecord* record = GetControlRecord()) {
        if (record->owner == this) record->owner = nullptr;
    }
}

ControlRecord* CoreObject::GetControlRecord() const {
    if (!m_pCore || !m_dwControlId) return nullptr;
    return m_pCore->FindControl(m_dwControlId);
}

void CoreObject::SetControlRecord(ControlRecord* record) {
    // Null clears the id only; a former record's owner field stays as it was.
    m_dwControlId = record ? record->controlId : 0;
    if (record) record->owner = this;
}

void CoreObject::Destroy() {
    if (!m_pCore) return;
    if (ControlRecord* record = GetControlRecord()) {
        m_pCore->DeleteControl(record->controlId);
    } else {
        m_pCore->UnregisterObject(this);
    }
}

void CoreObject::SetCursor(int cursorId) {
    if (MouseManager* mouse = FindMouseManager()) mouse->SetSystemCursor(cursorId);
}

void CoreObject::SetCursorByName(const char* name) {
    if (MouseManager* mouse = FindMouseManager()) mouse->SetNamedCursor(name);
}

MouseManager* CoreObject::FindMouseManager() const {
    if (!m_pCore) return nullptr;
    ControlRecord* record = m_pCore->FindControl(m_pCore->GetMouseControlId());
    // The cast gives null when the owner is unset or is another kind of object.
    return record ? dynamic_cast<MouseManager*>(record->owner) : nullptr;
}

std::uint32_t CoreObject::GetControlId() const {
    ControlRecord* record = GetControlRecord();
    return record ? record->controlId : 0;
}

MouseState* CoreObject::GetMouseState() const {
    MouseManager* mouse = FindMouseManager();
    return mouse ? &mouse->State() : nullptr;
}
