// The scene: the screen, every entity by id, every control record, the event queue, the
// animation requests (applies), the registered engine objects, the id counters and the frame
// gate. Embedded in the engine system; UI thread only.
#pragma once

#include "engine/core/ControlRecord.h"
#include "engine/core/Entity.h"
#include "engine/core/EventRecord.h"
#include "engine/core/SoundPlayer.h"
#include "platform/ui/gdi.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <vector>

class CoreObject;
class Screen;
class EngineCore;
class EngineSystem;

// The 22 words handed to an apply's callback. Words 0..16 are numbers (see the start operations
// for their meaning), then the owned data pointer, its flag and the completion event.
struct ApplyParams {
    std::uint32_t w[17];  // 0 last due tick, 2 start time, 3 period, others per callback
    void* data;           // freed (std::free) when the apply ends, if ownsData
    std::uint32_t ownsData;
    EventRecord completion;

    std::int32_t I(int word) const { return static_cast<std::int32_t>(w[word]); }
};

using ApplyCallback = std::uint32_t (*)(Entity* entity, ApplyParams* params, EngineCore* core,
                                        std::uint32_t now);

// Apply record flags.
constexpr std::uint32_t APPLY_REMOVE_ENTITY = 1;
constexpr std::uint32_t APPLY_GROUP_HEAD = 16;

// An apply (id non-zero) or, with id 0, a request whose code is in flags and whose arguments are
// in the words after the callback.
struct ApplyRecord {
    std::uint32_t id;
    std::uint32_t flags;
    ApplyParams params;
    Entity* entity;
    ApplyCallback callback;
    std::uint32_t group;
    std::uint32_t batch;
    std::uint32_t pauser;  // requests: pauser
    std::uint32_t paused;  // requests: stop mode
    std::uint32_t level;
    std::uint32_t successor;  // requests: the entity or apply id
    std::uint32_t entityId;   // the entity is looked up again by this id before every use
};

// Request codes (flags of a request record).
constexpr std::uint32_t REQ_BEGIN_BATCH = 1;
constexpr std::uint32_t REQ_NEW_BATCH = 2;
constexpr std::uint32_t REQ_END_BATCH = 4;
constexpr std::uint32_t REQ_RELEASE_BATCH = 8;
constexpr std::uint32_t REQ_RESUME_GROUP = 16;
constexpr std::uint32_t REQ_RESUME_ENTITY = 64;
constexpr std::uint32_t REQ_STOP = 256;
constexpr std::uint32_t REQ_STOP_ENTITY = 512;
constexpr std::uint32_t REQ_PAUSE_ENTITY = 4096;
constexpr std::uint32_t REQ_PAUSE = 8192;

// Serial group and batch record.
struct BatchRecord {
    std::uint32_t next;
    std::uint32_t pending;
    std::uint32_t waitsFor;
    std::uint32_t follower;
    std::uint32_t resumeGroup;
    std::uint32_t resumeApply;
    EventRecord completion;
};

void InitApplyParams(ApplyParams* out, std::uint32_t period, std::uint32_t code, void* param,
                     std::uint32_t target);

class EngineCore {
public:
    EngineCore();
    ~EngineCore();
    EngineCore(const EngineCore&) = delete;
    EngineCore& operator=(const EngineCore&) = delete;

    Screen* GetScreen() const { return m_pScreen.get(); }
    // The engine system the core is embedded in.
    EngineSystem* GetSystem() const { return m_pSystem; }
    void SetSystem(EngineSystem* system) { m_pSystem = system; }
    SoundPlayer* GetSoundPlayer() { return &m_sound; }

    // Entities.
    Entity* CreateEntity(std::uint32_t kind, const char* name, std::int32_t x, std::int32_t y,
                         std::int32_t w, std::int32_t h, double angle, std::int32_t z,
                         std::uint32_t visible, double alpha);
    Entity* FindEntity(std::uint32_t id) const;
    void RemoveEntity(std::uint32_t id);
    void DestroyEntity(Entity* entity);
    std::uint32_t AddChildEntity(std::uint32_t parentId, std::uint32_t childId,
                                 std::uint32_t flags);
    void RemoveChildEntity(std::uint32_t parentId, std::uint32_t childId);
    std::uint32_t NewEntityId() { return ++m_dwEntityCounter; }
    std::uint32_t NewControlId() { return ++m_dwControlCounter; }
    std::size_t EntityCount() const { return m_entities.size(); }
    const std::map<std::uint32_t, std::unique_ptr<Entity>>& Entities() const { return m_entities; }

    // Frame gate and rendering.
    bool IsRenderDue();
    // Milliseconds until IsRenderDue answers true (0 when it would now).
    std::uint32_t UntilNextFrame();
    std::int32_t Render(HDC target);
    void SetFrameInterval(std::uint32_t ms) { m_dwFrameInterval = ms; }
    std::uint32_t GetFrameInterval() const { return m_dwFrameInterval; }
    std::uint32_t GetTime() const { return m_dwNow; }

    // Registered objects (owned).
    CoreObject* RegisterObject(CoreObject* object);
    void UnregisterObject(CoreObject* object);
    std::size_t ObjectCount() const { return m_objects.size(); }
    bool IsRegistered(const CoreObject* object) const;
    // Whether a pointer (from an event parameter) names a live entity or control record.
    bool HoldsEntity(const Entity* entity) const;
    bool HoldsControl(const ControlRecord* control) const;
    void Shutdown();

    // Events.
    std::uint32_t PostEvent(std::uint32_t code, void* param);
    std::uint32_t PostEventTo(std::uint32_t target, std::uint32_t code, void* param,
                              std::uint32_t mode);
    std::uint32_t SendEvent(EventRecord* event, std::uint32_t mode);
    EventRecord PopEvent();
    std::size_t EventCount() const { return m_events.size(); }

    // Controls.
    ControlRecord* NewControl();
    ControlRecord* CreateControl(std::uint32_t entityId, std::uint32_t flags);
    std::uint32_t BindControl(ControlRecord* control, Entity* entity, std::uint32_t flags);
    std::uint32_t UnbindControlById(std::uint32_t controlId);
    std::uint32_t UnbindControl(ControlRecord* control);
    std::uint32_t AddChildControl(std::uint32_t parentId, std::uint32_t childId);
    std::uint32_t AddChildControl(ControlRecord* parent, ControlRecord* child);
    std::uint32_t DeleteControl(std::uint32_t id);
    ControlRecord* FindControl(std::uint32_t id);
    void BringToFront(std::uint32_t id);
    void SendToBack(std::uint32_t id);
    std::uint32_t GetFrontControl();
    std::uint32_t SetFocusControl(std::uint32_t id);
    std::uint32_t GetFocusControl() const { return m_dwFocusControl; }
    std::size_t ControlCount() const { return m_controls.size(); }
    void SetMouseControlId(std::uint32_t id) { m_dwMouseControl = id; }
    std::uint32_t GetMouseControlId() const { return m_dwMouseControl; }

    // Applies.
    std::uint32_t AddApply(std::uint32_t entityId, const ApplyParams& params,
                           ApplyCallback callback, std::uint32_t group, std::uint32_t flags,
                           std::uint32_t pauser, std::uint32_t level);
    std::uint32_t AddApplyBlock(std::uint32_t entityId, const ApplyParams* params,
                                ApplyCallback callback, std::uint32_t group, std::uint32_t flags,
                                std::uint32_t pauser, std::uint32_t level);
    std::uint32_t QueueRequest(const ApplyRecord& request);
    void Update();
    void ProcessRequests();
    bool HasPendingWork() const { return !m_applies.empty() || !m_requests.empty(); }
    // Milliseconds until Update has something to do: 0 with a request queued or an apply to
    // end, else until the soonest running apply is due; INFINITE when every apply is paused
    // (or there is none): a paused apply waits for its resume, which wakes the host.
    std::uint32_t UntilNextApply();
    std::uint32_t NewApplyId();
    std::uint32_t NewEventId();
    std::uint32_t PauseApply(std::uint32_t id, std::uint32_t pauser);
    std::uint32_t ResumeApply(std::uint32_t id);
    bool IsEventRunning(std::uint32_t group) const;
    // Marks the entity's applies of level <= threshold as ended (mode as a stop request).
    void StopEntityApplies(std::uint32_t entityId, std::uint32_t threshold, std::uint32_t mode);
    std::size_t ApplyCount() const { return m_applies.size(); }
    std::size_t GroupCount() const { return m_groups.size(); }
    std::size_t RequestCount() const { return m_requests.size(); }
    const std::list<ApplyRecord>& Applies() const { return m_applies; }
    std::uint32_t GetCurrentBatch() const { return m_dwCurrentBatch; }

    // Ids past this log a warning each time they are issued.
    static constexpr std::uint32_t kIdWarning = 2000000000u;
    // Test hooks: the counters continue from these values.
    void SetCountersForTesting(std::uint32_t entity, std::uint32_t apply, std::uint32_t event,
                               std::uint32_t control);

private:
    // Queues an event; the first one wakes the host's frame timer.
    void QueueEvent(const EventRecord& event);
    void DestroyControlRecord(std::map<std::uint32_t, ControlRecord>::iterator found);
    void EndApply(ApplyRecord& record, bool send);
    void CarryOutRequest(const ApplyRecord& request);
    void ResumeRecord(ApplyRecord& record);
    ApplyRecord* FindApply(std::uint32_t id);
    void StopRecord(ApplyRecord& record, std::uint32_t mode);
    void ReleaseBatch(std::uint32_t batch);
    void CountDownBatch(std::uint32_t batch);
    // The live entity of an apply: null when it has none or its entity is gone.
    Entity* ApplyEntity(const ApplyRecord& record) const;

    std::unique_ptr<Screen> m_pScreen;
    std::map<std::uint32_t, std::unique_ptr<Entity>> m_entities;
    std::map<std::uint32_t, ControlRecord> m_controls;
    std::list<ApplyRecord> m_applies;
    std::vector<ApplyRecord> m_requests;
    std::map<std::uint32_t, BatchRecord> m_groups;
    std::deque<EventRecord> m_events;
    std::vector<CoreObject*> m_objects;
    std::uint32_t m_dwEntityCounter = 0;
    std::uint32_t m_dwApplyCounter = 0;
    std::uint32_t m_dwEventCounter = 0;
    std::uint32_t m_dwControlCounter = 0;
    std::uint32_t m_dwFocusControl = 0;
    std::uint32_t m_dwNow = 0;
    std::uint32_t m_dwFrameInterval = 40;
    std::uint32_t m_dwLastRender = 0;
    char m_szPath[260] = {};
    std::uint32_t m_dwPreviousBatch = 0;
    std::uint32_t m_dwCurrentBatch = 0;
    std::uint32_t m_dwMouseControl = 0;
    SoundPlayer m_sound;
    bool m_bShutdown = false;
    EngineSystem* m_pSystem = nullptr;
};
