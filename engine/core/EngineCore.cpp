// The core: entities, controls, events, registered objects and the frame gate.
#include "engine/core/EngineCore.h"

#include "engine/base/EngineUtil.h"
#include "engine/core/CoreObject.h"
#include "engine/core/EntityKinds.h"
#include "engine/core/Screen.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cstring>

// Owns the entities, the control records and the event queue, and deletes the registered objects.
// An entity and its control name each other, and both ends of that binding have to change
// together. Destruction can start at either end and reach the other, as well as child entities and
// the object that owns the control. Foreign code may run on the way, so ids are looked up again
// after such steps. Targeted events normally go straight to the control's owner, while the others
// wait for PopEvent.
EngineCore::EngineCore() : m_pScreen(std::make_unique<Screen>()) {
    // The engine never writes "GameLog.ini"; an old one in the current folder goes.
    char dir[MAX_PATH] = {};
    GetCurrentDirectory(MAX_PATH, dir);
    std::string path = std::string(dir) + "\\GameLog.ini";
    // A strict comparison leaves room for the terminating zero that is copied as well.
    if (path.size() < sizeof(m_szPath)) {
        std::memcpy(m_szPath, path.c_str(), path.size() + 1);
        DeleteFile(m_szPath);
    }
}

EngineCore::~EngineCore() {
    Shutdown();
    // Shutdown has already deleted the owners of controls; this takes the objects that are left.
    // The loop ends because UnregisterObject takes each one off the list.
    while (!m_objects.empty())
        UnregisterObject(m_objects.back());
    m_pScreen->Destroy();
    m_sound.CloseMusic();
    m_sound.DisableBass();
}

// ---------------------------------------------------------------------------------------------
// Entities.

Entity* EngineCore::CreateEntity(std::uint32_t kind, const char* name, std::int32_t x,
                                 std::int32_t y, std::int32_t w, std::int32_t h, double angle,
                                 std::int32_t z, std::uint32_t visible, double alpha) {
    std::unique_ptr<Entity> entity;
    switch (kind) {
        case BIT_NONE:
            entity = std::make_unique<Entity>();
            break;
        case BIT_SINGLE:
            entity = std::make_unique<ImageEntity>();
            break;
        case BIT_SEQUENCE:
            entity = std::make_unique<SequenceEntity>();
            break;
        case BIT_POINTS:
            entity = std::make_unique<PointSetEntity>();
            break;
        case BIT_RECORDS:
            entity = std::make_unique<RecordArrayEntity>();
            break;
        case BIT_MIRROR:
            entity = std::make_unique<MirrorEntity>();
            break;
        case BIT_PLANE:
            entity = std::make_unique<PlaneEntity>();
            break;
        case BIT_PARTICLE:
            entity = std::make_unique<ParticleEntity>();
            break;
        // An unknown kind returns before an id is used up.
        default:
            return nullptr;
    }
    entity->InitGeometry(name, x, y, w, h, angle, z, visible, alpha);
    entity->m_dwId = NewEntityId();
    // Taken before the move, which leaves the unique_ptr empty. The map owns the entity from then
    // on, so callers must not delete it.
    Entity* stored = entity.get();
    m_entities.emplace(stored->m_dwId, std::move(entity));
    return stored;
}

Entity* EngineCore::FindEntity(std::uint32_t id) const {
    auto found = m_entities.find(id);
    return found == m_entities.end() ? nullptr : found->second.get();
}

void EngineCore::RemoveEntity(std::uint32_t id) {
    // Mode 0 keeps the completions, which are sent when the next Update ends the marked applies.
    // Applies above level 7 are not marked here; Update ends them once it finds their entity gone.
    StopEntityApplies(id, 7, 0);
    Entity* entity = FindEntity(id);
    if (!entity) return;
    m_pScreen->RemoveFrontItem(entity->GetItemId());
    DestroyEntity(entity);
}

// Children go first, then the control, then the entity itself. Each step may end up destroying
// this same entity, so the map is asked again before it is touched further. A pointer whose id now
// leads elsewhere is ignored.
void EngineCore::DestroyEntity(Entity* entity) {
    if (!entity) return;
    std::uint32_t id = entity->GetId();
    if (FindEntity(id) != entity) return;
    while (!entity->m_children.empty()) {
        // Copied, since the link leaves the list while it is still needed. The front is read anew
        // each round because a removal changes the list.
        ChildLink link = entity->m_children.front();
        if (link.flags & LINK_DESTROY) {
            std::size_t before = entity->m_children.size();
            RemoveEntity(link.childId);
            // A child that could not be found is unlinked so that the walk ends.
            if (FindEntity(id) != entity) return;
            if (entity->m_children.size() == before) entity->RemoveChild(link.childId);
        } else {
            // A child without LINK_DESTROY is only unlinked and lives on.
            entity->RemoveChild(link.childId);
        }
    }
    if (FindEntity(id) != entity) return;
    if (std::uint32_t controlId = entity->GetControlId()) {
        auto found = m_controls.find(controlId);
        if (found != m_controls.end()) {
            if (found->second.flags & CTRL_DIE_WITH_ENTITY) {
                // The control goes with its owner; the entity is unbound first so that the
                // deletion does not remove it a second time.
                found->second.entity = nullptr;
                found->second.entityId = 0;
                found->second.flags &= ~CTRL_REMOVE_ENTITY;
                entity->m_dwControlId = 0;
                DestroyControlRecord(found);
            } else {
                // Without CTRL_DIE_WITH_ENTITY the control outlives its entity and can be given
                // another through BindControl.
                entity->SetHitTest(0);
                entity->m_dwControlId = 0;
                found->second.entityId = 0;
                found->second.entity = nullptr;
                found->second.flags = 0;
            }
        }
    }
    // Searched only now, as destroying the control may have changed the map.
    auto found = m_entities.find(id);
    if (found == m_entities.end() || found->second.get() != entity) return;
    if (m_dwFocusControl && !FindControl(m_dwFocusControl)) m_dwFocusControl = 0;
    // Release runs while the entity can still be found by its id; the erase then deletes it.
    entity->Release();
    m_entities.erase(found);
}

std::uint32_t EngineCore::AddChildEntity(std::uint32_t parentId, std::uint32_t childId,
                                         std::uint32_t flags) {
    Entity* parent = FindEntity(parentId);
    if (!parent) {
        WriteGameLog("添加子实体错误，父体不存在");
        return 0;
    }
    Entity* child = FindEntity(childId);
    if (!child) {
        WriteGameLog("添加子实体错误，子体不存在");
        return 0;
    }
    return parent->AddChild(child, flags);
}

void EngineCore::RemoveChildEntity(std::uint32_t parentId, std::uint32_t childId) {
    Entity* parent = FindEntity(parentId);
    if (!parent) {
        WriteGameLog("去除子实体错误，父体不存在");
        return;
    }
    parent->RemoveChild(childId);
}

// ---------------------------------------------------------------------------------------------
// Frame gate.

bool EngineCore::IsRenderDue() {
    std::uint32_t now = UpdateEngineTime();
    m_dwNow = now;
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it gives 32.
    if (now - m_dwLastRender < m_dwFrameInterval) return false;
    // A true answer uses up the frame, so it should be asked once per pass and followed by Render.
    m_dwLastRender = now;
    return true;
}

// Asks without moving the gate. With an interval of 16 and 10 passed since the last frame it
// returns 6.
std::uint32_t EngineCore::UntilNextFrame() {
    std::uint32_t since = UpdateEngineTime() - m_dwLastRender;
    return since >= m_dwFrameInterval ? 0 : m_dwFrameInterval - since;
}

std::int32_t EngineCore::Render(HDC target) {
    // Draws with the time stored by the last IsRenderDue or Update, not with a fresh reading.
    return m_pScreen->Render(m_dwNow, target);
}

// ---------------------------------------------------------------------------------------------
// Registered objects.

CoreObject* EngineCore::RegisterObject(CoreObject* object) {
    if (object) m_objects.push_back(object);
    return object;
}

void EngineCore::UnregisterObject(CoreObject* object) {
    if (!object) return;
    auto found = std::find(m_objects.begin(), m_objects.end(), object);
    if (found != m_objects.end()) {
        m_objects.erase(found);
        object->Release();
    }
    // An object that was not on the list is deleted too, but without a call to Release.
    delete object;
}

bool EngineCore::IsRegistered(const CoreObject* object) const {
    return object && std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

// Compares addresses without following the pointer, so it may be asked about an entity that could
// already be deleted.
bool EngineCore::HoldsEntity(const Entity* entity) const {
    if (!entity) return false;
    for (const auto& [id, stored] : m_entities) {
        if (stored.get() == entity) return true;
    }
    return false;
}

bool EngineCore::HoldsControl(const ControlRecord* control) const {
    if (!control) return false;
    for (const auto& [id, stored] : m_controls) {
        if (&stored == control) return true;
    }
    return false;
}

// Runs once; later calls return at the flag. Applies go first, while entities and controls still
// exist, and the event queue is emptied last, because the steps before it can still add events.
void EngineCore::Shutdown() {
    if (m_bShutdown) return;
    m_bShutdown = true;
    // Requests still waiting become records here, so that the loop below frees their data and
    // completions as well.
    ProcessRequests();
    for (ApplyRecord& record : m_applies) {
        EndApply(record, false);
        // Completions dropped by the shutdown take their parameters with them.
        FreeEventParam(record.params.completion.param);
        record.params.completion = EventRecord{};
    }
    m_applies.clear();
    m_groups.clear();
    // Starts from the beginning each time, because deleting one control may take others with it.
    while (!m_controls.empty())
        DeleteControl(m_controls.begin()->first);
    while (!m_entities.empty()) {
        auto first = m_entities.begin();
        // Taken out of the map before Release, so that a lookup made during it no longer finds the
        // entity.
        std::unique_ptr<Entity> entity = std::move(first->second);
        m_entities.erase(first);
        entity->Release();
    }
    // Events still queued are discarded with their parameters.
    for (EventRecord& event : m_events)
        FreeEventParam(event.param);
    m_events.clear();
}

// ---------------------------------------------------------------------------------------------
// Events.

std::uint32_t EngineCore::PostEvent(std::uint32_t code, void* param) {
    // Code 0 stands for no event, and the posting calls refuse it.
    if (!code) return 0;
    QueueEvent(EventRecord{code, param, 0});
    return 1;
}

// With a target and mode 0 the owner is called before this returns; otherwise the event is queued
// together with its target. Once a nonzero code is accepted the parameter no longer belongs to the
// caller: it is freed here, kept by the receiver or held in the queue.
std::uint32_t EngineCore::PostEventTo(std::uint32_t target, std::uint32_t code, void* param,
                                      std::uint32_t mode) {
    if (!code) return 0;
    if (target && mode == 0) {
        ControlRecord* control = FindControl(target);
        if (!control) {
            // Nobody will receive the event: its parameter goes with it.
            FreeEventParam(param);
            return 0;
        }
        EventRecord event{code, param, 0};
        // The owner may delete itself and its record: nothing of them is read afterwards.
        std::uint32_t result = control->SendToOwner(&event);
        if (result && param) FreeEventParam(param);
        return 1;
    }
    QueueEvent(EventRecord{code, param, target});
    return 1;
}

// Mode 1 queues even an event that has a target. Without a target the event is queued in each
// mode.
std::uint32_t EngineCore::SendEvent(EventRecord* event, std::uint32_t mode) {
    if (!event || !event->code) return 0;
    if (!event->target || mode == 1) {
        QueueEvent(*event);
        return 1;
    }
    return PostEventTo(event->target, event->code, event->param, 0);
}

void EngineCore::QueueEvent(const EventRecord& event) {
    // Only the step from empty to not empty wakes the host; later events join a queue it was
    // already woken for.
    bool first = m_events.empty();
    m_events.push_back(event);
    if (first) WakeEngineHost();
}

EventRecord EngineCore::PopEvent() {
    // Code 0 tells the caller that the queue is empty.
    if (m_events.empty()) return EventRecord{0, nullptr, 0};
    EventRecord event = m_events.front();
    m_events.pop_front();
    return event;
}

// ---------------------------------------------------------------------------------------------
// Controls.

ControlRecord* EngineCore::NewControl() {
    ControlRecord record;
    record.controlId = NewControlId();
    // Read before the record is moved into the map.
    std::uint32_t id = record.controlId;
    auto placed = m_controls.emplace(id, std::move(record));
    // Entries of a std::map keep their address when others come or go, so the pointer holds until
    // this record is erased.
    return &placed.first->second;
}

ControlRecord* EngineCore::FindControl(std::uint32_t id) {
    if (!id) return nullptr;
    auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : &found->second;
}

namespace {
void LogConflict() {
    WriteGameLog("控件申请冲突，申请绑定实体已被其他控件绑定!");
    WriteGameLog("强制解除原有绑定，可能造成逻辑错误，care!");
}
}  // namespace

ControlRecord* EngineCore::CreateControl(std::uint32_t entityId, std::uint32_t flags) {
    Entity* entity = FindEntity(entityId);
    if (!entity) {
        WriteGameLog("控件申请失败，未能获取指定实体");
        return nullptr;
    }
    // An entity has one control at a time. The former one loses its entity but stays in the map
    // with its owner.
    if (ControlRecord* other = FindControl(entity->GetControlId())) {
        LogConflict();
        other->entityId = 0;
        other->entity = nullptr;
    }
    ControlRecord* record = NewControl();
    entity->m_dwControlId = record->controlId;
    record->flags = flags;
    record->entityId = entityId;
    record->entity = entity;
    return record;
}

std::uint32_t EngineCore::BindControl(ControlRecord* control, Entity* entity, std::uint32_t flags) {
    if (!control) {
        WriteGameLog("控件绑定失败，控件不存在");
        return 0;
    }
    if (!entity) {
        WriteGameLog("控件绑定失败，指定实体不能为空");
        return 0;
    }
    ControlRecord* other = FindControl(entity->GetControlId());
    // Binding a control again to the entity it already has is no conflict and merely renews the
    // flags.
    if (other && other != control) {
        LogConflict();
        other->entityId = 0;
        other->entity = nullptr;
    }
    // A control bound elsewhere before lets its old entity go.
    if (control->entity && control->entity != entity &&
        control->entity->GetControlId() == control->controlId) {
        control->entity->m_dwControlId = 0;
        control->entity->SetHitTest(0);
    }
    control->entityId = entity->GetId();
    control->entity = entity;
    entity->m_dwControlId = control->controlId;
    // Hit testing is switched on only for a control that has events to receive.
    if (!entity->GetHitTest() && control->HasEvents()) entity->SetHitTest(1);
    control->flags = flags;
    return 1;
}

std::uint32_t EngineCore::UnbindControlById(std::uint32_t controlId) {
    ControlRecord* control = FindControl(controlId);
    if (!control) {
        WriteGameLog("控件解除失败，控件不存在");
        return 0;
    }
    return UnbindControl(control);
}

std::uint32_t EngineCore::UnbindControl(ControlRecord* control) {
    if (!control) {
        WriteGameLog("控件解除失败，控件不存在");
        return 0;
    }
    Entity* entity = FindEntity(control->entityId);
    if (!entity) {
        WriteGameLog("控件解除失败，未能获取指定实体");
        return 0;
    }
    // The entity may have been bound to another control since, and that binding must not be
    // broken.
    if (entity->GetControlId() == control->controlId) {
        entity->m_dwControlId = 0;
        entity->SetHitTest(0);
    }
    control->entityId = 0;
    control->entity = nullptr;
    control->flags = 0;
    return 1;
}

std::uint32_t EngineCore::AddChildControl(std::uint32_t parentId, std::uint32_t childId) {
    ControlRecord* parent = FindControl(parentId);
    if (!parent) {
        WriteGameLog("控件添加错误：父控件不存在");
        return 0;
    }
    ControlRecord* child = FindControl(childId);
    if (!child) {
        WriteGameLog("控件添加错误：子控件不存在");
        return 0;
    }
    // The link is held in the child alone, so a new parent replaces the former one.
    child->parentId = parent->controlId;
    return 999999;
}

std::uint32_t EngineCore::AddChildControl(ControlRecord* parent, ControlRecord* child) {
    if (!parent || !child) return 0;
    child->parentId = parent->controlId;
    return 999999;
}

std::uint32_t EngineCore::DeleteControl(std::uint32_t id) {
    auto found = m_controls.find(id);
    if (found == m_controls.end()) {
        WriteGameLog("控件删除错误：目标控件不存在");
        return 0;
    }
    ControlRecord& record = found->second;
    // The entity is removed only when both ends still name each other, so a control cannot take
    // along an entity that has since gone to another.
    if ((record.flags & CTRL_REMOVE_ENTITY) && record.entity &&
        FindEntity(record.entityId) == record.entity && record.entity->GetControlId() == id) {
        RemoveEntity(record.entityId);
    }
    // Destroying the entity has already deleted this control if it has CTRL_DIE_WITH_ENTITY, so
    // the old iterator may no longer be used.
    found = m_controls.find(id);
    if (found != m_controls.end()) DestroyControlRecord(found);
    return 1;
}

void EngineCore::DestroyControlRecord(std::map<std::uint32_t, ControlRecord>::iterator found) {
    // Copied because the record may be gone after the owner's release, while the id is needed to
    // the end.
    std::uint32_t id = found->first;
    ControlRecord& record = found->second;
    if (Entity* entity = FindEntity(record.entityId);
        entity && entity == record.entity && entity->GetControlId() == id) {
        // The entity itself stays, without a control and without hit testing.
        entity->SetHitTest(0);
        entity->m_dwControlId = 0;
    }
    record.entity = nullptr;
    record.entityId = 0;
    CoreObject* owner = record.owner;
    // Cleared before the owner is deleted, so that the record does not lead to a dying object in
    // the meantime.
    record.owner = nullptr;
    if (owner) UnregisterObject(owner);
    // The owner's release may have deleted the record already.
    found = m_controls.find(id);
    if (found != m_controls.end()) m_controls.erase(found);
    if (m_dwFocusControl == id) m_dwFocusControl = 0;
}

// Returns 0 when no entity is in front or the front entity has no control.
std::uint32_t EngineCore::GetFrontControl() {
    Entity* entity = FindEntity(m_pScreen->GetFrontEntity());
    return entity ? entity->GetControlId() : 0;
}

// Works only for entities on layer 4. The control in front so far gets CE_UNFRONT before the item
// changes place, and the new one gets CE_FRONT after it.
void EngineCore::BringToFront(std::uint32_t id) {
    ControlRecord* control = FindControl(id);
    if (!control) return;
    Entity* entity = FindEntity(control->entityId);
    if (!entity || entity->GetLayer() != 4) return;
    if (std::uint32_t front = GetFrontControl()) PostEventTo(front, CE_UNFRONT, nullptr, 0);
    m_pScreen->SetFrontItem(entity->GetItemId());
    // Found anew by id, since the receiver of CE_UNFRONT may have deleted this control.
    if (ControlRecord* again = FindControl(id)) again->Notify(CE_FRONT, nullptr);
}

void EngineCore::SendToBack(std::uint32_t id) {
    ControlRecord* control = FindControl(id);
    if (!control) return;
    Entity* entity = FindEntity(control->entityId);
    if (!entity || entity->GetLayer() != 4) return;
    m_pScreen->RemoveFrontItem(entity->GetItemId());
    control->Notify(CE_UNFRONT, nullptr);
    // Asked after the removal, so CE_FRONT goes to the control that has moved up, if there is one.
    if (std::uint32_t front = GetFrontControl()) PostEventTo(front, CE_FRONT, nullptr, 0);
}

// Returns the former focus so that a caller can restore it later. The id is stored unchecked;
// DestroyControlRecord resets the focus to 0 when that control is deleted.
std::uint32_t EngineCore::SetFocusControl(std::uint32_t id) {
    std::uint32_t previous = m_dwFocusControl;
    m_dwFocusControl = id;
    return previous;
}

// Apply and event ids are counted up before use, so 10 makes the next one 11. A value below an id
// still in use would lead to duplicates.
void EngineCore::SetCountersForTesting(std::uint32_t entity, std::uint32_t apply,
                                       std::uint32_t event, std::uint32_t control) {
    m_dwEntityCounter = entity;
    m_dwApplyCounter = apply;
    m_dwEventCounter = event;
    m_dwControlCounter = control;
}
