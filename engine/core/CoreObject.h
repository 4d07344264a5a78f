// The roots of the engine's objects: every object of the engine is an EngineObject; one that is
// registered with the core and may own a control record is a CoreObject.
#pragma once

#include "engine/core/EventRecord.h"

#include <cstdint>

class EngineCore;
class MouseManager;
struct ControlRecord;
struct MouseState;

class EngineObject {
public:
    EngineObject() = default;
    virtual ~EngineObject() = default;
    EngineObject(const EngineObject&) = delete;
    EngineObject& operator=(const EngineObject&) = delete;

    virtual void Release() {}
    virtual void DestroyBody() {}
    // 1: the receiver has not kept the event, so the sender may free its parameter.
    virtual std::uint32_t OnMessage(EventRecord* event);
    virtual void AttachCore(EngineCore* core) { m_pCore = core; }
    virtual std::uint32_t OnInit() { return 0; }

    EngineCore* GetCore() const { return m_pCore; }

protected:
    EngineCore* m_pCore = nullptr;
};

class CoreObject : public EngineObject {
public:
    ~CoreObject() override;

    // Deletes the control record through the core (which unregisters and deletes this object),
    // or, without a record, unregisters this object (which deletes it).
    virtual void Destroy();
    virtual void SetCursor(int cursorId);
    virtual void SetCursorByName(const char* name);

    // The mouse manager that the core keeps (the owner of its control record).
    MouseManager* FindMouseManager() const;
    std::uint32_t GetControlId() const;
    MouseState* GetMouseState() const;

    // The control record this object owns (null when none).
    ControlRecord* GetControlRecord() const;
    // Makes record the object's own: the record's owner becomes this object.
    void SetControlRecord(ControlRecord* record);

protected:
    // The record is found by its id, so that a record deleted elsewhere is never read.
    std::uint32_t m_dwControlId = 0;
};
