// Apply requests: the queue, the per-frame update, ending and completion, serial groups,
// batches, pausing and stopping.
#include "engine/base/EngineUtil.h"
#include "engine/core/EngineCore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Runs timed callbacks, called applies, on entities or on nothing. AddApply only queues a record;
// each Update first takes in the queue, then calls the unpaused records that are due and ends
// those whose callback asks for it. Ending sends the completion event, then resumes the next apply
// of the same serial group or counts down the batch the apply belongs to. Stopping sets a record's
// id to 0, and the following Update erases it, so m_applies can be walked while records are
// stopped.
void InitApplyParams(ApplyParams* out, std::uint32_t period, std::uint32_t code, void* param,
                     std::uint32_t target) {
    std::memset(out, 0, sizeof(*out));
    std::uint32_t now = GetEngineTime();
    // w[0] is the start of the running period and w[3] its length. With a start of 1000 and a
    // period of 40 the apply is due once the time reaches 1040. w[2] begins equal to w[0], which
    // ResumeRecord relies on.
    out->w[0] = now;
    out->w[2] = now;
    out->w[3] = period;
    out->w[4] = static_cast<std::uint32_t>(-100);
    out->w[5] = static_cast<std::uint32_t>(-100);
    out->completion = EventRecord{code, param, target};
}

std::uint32_t EngineCore::NewApplyId() {
    // Id 0 must stay free: it marks a stopped record in m_applies and a control request in the
    // queue. Passing the warning limit is only logged, and the id is still handed out.
    std::uint32_t id = ++m_dwApplyCounter;
    if (id > kIdWarning) WriteGameLog("Apply数量超过2亿，警戒!");
    return id;
}

std::uint32_t EngineCore::NewEventId() {
    std::uint32_t id = ++m_dwEventCounter;
    if (id > kIdWarning) WriteGameLog("Event数量超过2亿，警戒!");
    return id;
}

// Returns the new id, or 0 when the named entity does not exist or is not on screen. Entity id 0
// makes an apply without an entity. The record reaches m_applies only in ProcessRequests, so until
// then FindApply does not see it and PauseApply and ResumeApply return 0 for it.
std::uint32_t EngineCore::AddApply(std::uint32_t entityId, const ApplyParams& params,
                                   ApplyCallback callback, std::uint32_t group, std::uint32_t flags,
                                   std::uint32_t pauser, std::uint32_t level) {
    Entity* entity = nullptr;
    if (entityId) {
        entity = FindEntity(entityId);
        if (!entity || !entity->IsOnScreen()) return 0;
    }
    ApplyRecord record{};
    record.id = NewApplyId();
    record.flags = flags;
    record.params = params;
    // Pointer and id are both kept, so that ApplyEntity can check that the id still leads to the
    // same entity.
    record.entity = entity;
    record.entityId = entityId;
    record.callback = callback;
    record.group = group;
    record.pauser = pauser;
    // An apply given a pauser starts paused and waits for a resume.
    record.paused = pauser ? 1 : 0;
    record.level = level;
    QueueRequest(record);
    return record.id;
}

std::uint32_t EngineCore::AddApplyBlock(std::uint32_t entityId, const ApplyParams* params,
                                        ApplyCallback callback, std::uint32_t group,
                                        std::uint32_t flags, std::uint32_t pauser,
                                        std::uint32_t level) {
    // Groups take their numbers from the event counter, so a number above it was not handed out
    // yet. Group 0 passes and means no group.
    if (!params || group > m_dwEventCounter) return 0;
    return AddApply(entityId, *params, callback, group, flags, pauser, level);
}

std::uint32_t EngineCore::QueueRequest(const ApplyRecord& request) {
    // Asked before the push, so that the answer describes the state without this request.
    bool idle = !HasPendingWork();
    m_requests.push_back(request);
    if (idle) WakeEngineHost();
    return static_cast<std::uint32_t>(m_requests.size());
}

// Null means either that the apply has no entity or that its entity is gone. Callers that must
// tell the two apart test entityId first, as Update does.
Entity* EngineCore::ApplyEntity(const ApplyRecord& record) const {
    if (!record.entityId) return nullptr;
    Entity* entity = FindEntity(record.entityId);
    return entity == record.entity ? entity : nullptr;
}

void EngineCore::Update() {
    std::uint32_t now = UpdateEngineTime();
    m_dwNow = now;
    // Done before the walk, so that queued stops and pauses take effect ahead of this pass's
    // callbacks.
    ProcessRequests();
    for (auto it = m_applies.begin(); it != m_applies.end();) {
        ApplyRecord& record = *it;
        // An apply whose entity was removed by other means ends without touching it.
        bool end = record.id == 0 || (record.entityId && !ApplyEntity(record));
        if (!end && !record.paused) {
            ApplyParams& p = record.params;
            bool due = now >= p.w[0] + p.w[3];
            if (due) {
                // Mode 1 starts the next period now and drops lost time; otherwise it starts at
                // the planned moment and a late apply catches up. With a start of 1000, a period
                // of 40 and now at 1100, the new start is 1100 or 1040. From 1040 the apply is due
                // again at 1080, hence on the very next pass.
                if (GetClockMode() == 1) {
                    p.w[0] = now;
                } else {
                    p.w[0] += p.w[3];
                }
                // Without a callback an apply is a plain delay: it ends the first time it is due.
                if (!record.callback || record.callback(ApplyEntity(record), &p, this, now))
                    end = true;
            }
        }
        if (end) {
            // Must come before the erase, because it still reads the record to find its successor,
            // batch and data.
            EndApply(record, true);
            it = m_applies.erase(it);
        } else {
            ++it;
        }
        if (m_applies.empty()) break;
    }
}

// Turns queued records into live applies, or carries them out when their id is 0. The queue order
// matters: a batch request changes m_dwCurrentBatch for the applies queued behind it.
void EngineCore::ProcessRequests() {
    // Requests queued while these are carried out wait for the next pass.
    std::vector<ApplyRecord> requests;
    requests.swap(m_requests);
    for (ApplyRecord& record : requests) {
        if (record.id == 0) {
            CarryOutRequest(record);
            continue;
        }
        ApplyRecord* predecessor = nullptr;
        if (record.group) {
            // Looks for the tail of the group, the live record that has no successor yet. Queuing
            // A, B and C in one group links A to B and B to C, and B and C start paused.
            for (ApplyRecord& a : m_applies) {
                if (a.id && a.group == record.group && !a.successor) {
                    predecessor = &a;
                    break;
                }
            }
            if (predecessor) predecessor->successor = record.id;
        }
        record.batch = m_dwCurrentBatch;
        if (!record.group || !predecessor) {
            // The head is the one member allowed to run; REQ_RESUME_GROUP and ReleaseBatch look
            // for this flag.
            if (record.group) record.flags |= APPLY_GROUP_HEAD;
            if (m_dwCurrentBatch) {
                record.paused = 1;
                // A chain counts once, because its later members do not come here and EndApply
                // counts down only for a record without a successor. Three chained applies and a
                // single one make 2 pending.
                ++m_groups[m_dwCurrentBatch].pending;
            }
        }
        if (predecessor || record.pauser) record.paused = 1;
        m_applies.push_back(record);
    }
}

// With send false the completion stays in the record for the caller to deal with, and the entity
// is not removed. The successor and the batch are handled either way.
void EngineCore::EndApply(ApplyRecord& record, bool send) {
    if (send && record.params.completion.code) {
        EventRecord completion = record.params.completion;
        // Cleared before sending, since the receiver may be called at once and the parameter may
        // be handed over only once.
        record.params.completion = EventRecord{};
        SendEvent(&completion, 0);
    }
    if (record.successor) {
        if (ApplyRecord* next = FindApply(record.successor)) {
            ResumeRecord(*next);
            // The head flag moves along the chain, so that the group can still be found by its
            // running member.
            if (record.flags & APPLY_GROUP_HEAD) next->flags |= APPLY_GROUP_HEAD;
        }
    } else if (record.batch) {
        CountDownBatch(record.batch);
    }
    // ownsData may be set only for memory from malloc, as it is released with free.
    if (record.params.ownsData) {
        std::free(record.params.data);
        record.params.data = nullptr;
        record.params.ownsData = 0;
    }
    if ((record.flags & APPLY_REMOVE_ENTITY) && send) {
        // Only the entity the apply was made for, and only while it still exists.
        if (Entity* entity = ApplyEntity(record)) DestroyEntity(entity);
    }
    record.flags &= ~APPLY_REMOVE_ENTITY;
}

ApplyRecord* EngineCore::FindApply(std::uint32_t id) {
    // Stopped records carry id 0 and would otherwise match.
    if (!id) return nullptr;
    for (ApplyRecord& a : m_applies) {
        if (a.id == id) return &a;
    }
    return nullptr;
}

// Returns how long the host can wait before Update has work: 0 when requests are queued or a
// record is to be ended, INFINITE when no unpaused apply exists. An apply due at 1040 gives 15 at
// time 1025.
std::uint32_t EngineCore::UntilNextApply() {
    if (!m_requests.empty()) return 0;
    std::uint32_t now = UpdateEngineTime();
    std::uint32_t soonest = INFINITE;
    for (const ApplyRecord& a : m_applies) {
        if (!a.id || (a.entityId && !ApplyEntity(a))) return 0;  // ends at the next update
        if (a.paused) continue;
        std::uint32_t due = a.params.w[0] + a.params.w[3];
        soonest = std::min(soonest, now >= due ? 0 : due - now);
    }
    return soonest;
}

// The period starts again from now, so the time spent paused does not make the apply due at once.
void EngineCore::ResumeRecord(ApplyRecord& record) {
    WakeEngineHost();
    record.paused = 0;
    std::uint32_t now = UpdateEngineTime();
    // Equal values mean that w[0] has not moved on from the first start, so both restart together.
    // Otherwise w[2] keeps the first start.
    if (record.params.w[2] != record.params.w[0]) {
        record.params.w[0] = now;
    } else {
        record.params.w[0] = record.params.w[2] = now;
    }
}

std::uint32_t EngineCore::PauseApply(std::uint32_t id, std::uint32_t pauser) {
    ApplyRecord* record = FindApply(id);
    if (!record) return 0;
    record->paused = 1;
    // Without a pauser the apply's own id stands in, so a result of 0 means that no such apply was
    // found.
    record->pauser = pauser ? pauser : id;
    return record->pauser;
}

std::uint32_t EngineCore::ResumeApply(std::uint32_t id) {
    ApplyRecord* record = FindApply(id);
    if (!record) return 0;
    ResumeRecord(*record);
    return 1;
}

bool EngineCore::IsEventRunning(std::uint32_t group) const {
    for (const ApplyRecord& a : m_applies) {
        if (a.id && a.group == group) return true;
    }
    return false;
}

// Mode 1 frees the completion's parameter and drops the completion, mode 2 drops it without
// freeing, and other modes leave it to be sent when Update ends the record. A successor is still
// resumed at that point.
void EngineCore::StopRecord(ApplyRecord& record, std::uint32_t mode) {
    WakeEngineHost();  // the record ends at the next update
    record.id = 0;
    if (mode == 1 || mode == 2) {
        if (mode == 1) FreeEventParam(record.params.completion.param);
        record.params.completion = EventRecord{};
    }
}

void EngineCore::StopEntityApplies(std::uint32_t entityId, std::uint32_t threshold,
                                   std::uint32_t mode) {
    if (!entityId) return;
    for (ApplyRecord& a : m_applies) {
        // The threshold is inclusive: with 3, an apply of level 3 stops and one of level 4 goes
        // on.
        if (a.id && a.entityId == entityId && a.level <= threshold) StopRecord(a, mode);
    }
}

// Requests reuse the fields of an apply record: flags is the kind of request, successor the target
// entity or apply, level the threshold and paused the stop mode.
void EngineCore::CarryOutRequest(const ApplyRecord& request) {
    switch (request.flags) {
        case REQ_STOP_ENTITY:
            StopEntityApplies(request.successor, request.level, request.paused);
            return;
        case REQ_PAUSE:
            PauseApply(request.successor, request.pauser);
            return;
        case REQ_STOP:
            if (request.successor) {
                for (ApplyRecord& a : m_applies) {
                    if (a.id == request.successor && a.level <= request.level) {
                        StopRecord(a, request.paused);
                        break;
                    }
                }
            } else if (request.group) {
                for (ApplyRecord& a : m_applies) {
                    if (a.id && a.group == request.group && a.level <= request.level)
                        StopRecord(a, request.paused);
                }
            }
            return;
        case REQ_PAUSE_ENTITY:
            for (ApplyRecord& a : m_applies) {
                if (a.id && a.entityId == request.successor && request.successor) {
                    a.paused = 1;
                    a.pauser = request.pauser ? request.pauser : a.id;
                }
            }
            return;
        case REQ_RESUME_ENTITY:
            for (ApplyRecord& a : m_applies) {
                if (a.id && a.entityId == request.successor && request.successor) ResumeRecord(a);
            }
            return;
        // Resuming the head is enough; the members behind it wait for their predecessors to end.
        case REQ_RESUME_GROUP:
            for (ApplyRecord& a : m_applies) {
                if (a.id && a.group == request.group && (a.flags & APPLY_GROUP_HEAD)) {
                    ResumeRecord(a);
                    break;
                }
            }
            return;
        case REQ_BEGIN_BATCH: {
            std::uint32_t b = request.batch;
            std::uint32_t q = m_dwCurrentBatch;
            m_dwCurrentBatch = b;
            // The open batch becomes the enclosing one. It counts the new batch as one more
            // pending item, and next leads CountDownBatch back to it, so it cannot complete before
            // the inner one.
            if (q) {
                ++m_groups[q].pending;
                m_groups[b].next = q;
                m_dwPreviousBatch = q;
            }
            return;
        }
        case REQ_END_BATCH: {
            m_dwCurrentBatch = 0;
            // Goes back one level. With 9 inside 7 inside 5, ending 9 makes 7 current and 5 the
            // previous batch.
            if (std::uint32_t p = m_dwPreviousBatch) {
                m_dwCurrentBatch = p;
                auto found = m_groups.find(p);
                m_dwPreviousBatch = found != m_groups.end() ? found->second.next : 0;
            }
            return;
        }
        case REQ_NEW_BATCH: {
            std::uint32_t n = NewEventId();
            m_groups[n] = BatchRecord{};
            std::uint32_t q = m_dwCurrentBatch;
            if (!q) {
                m_dwCurrentBatch = n;
                return;
            }
            BatchRecord& qr = m_groups[q];
            // Work already counted in q must finish before n may run: CountDownBatch releases the
            // follower when q completes.
            if (qr.pending) {
                qr.follower = n;
                m_groups[n].waitsFor = q;
                m_dwCurrentBatch = n;
            } else if (qr.waitsFor) {
                std::uint32_t w = qr.waitsFor;
                if (auto wf = m_groups.find(w); wf != m_groups.end()) wf->second.follower = n;
                m_groups.erase(q);
                m_groups[n].waitsFor = w;
                m_dwCurrentBatch = n;
            }
            return;
        }
        case REQ_RELEASE_BATCH:
            ReleaseBatch(request.batch);
            return;
        default:
            return;
    }
}

void EngineCore::ReleaseBatch(std::uint32_t batch) {
    auto found = m_groups.find(batch);
    if (found == m_groups.end()) return;
    found->second.waitsFor = 0;
    if (found->second.next == m_dwCurrentBatch) return;
    for (ApplyRecord& a : m_applies) {
        // Chained members other than the head stay paused, as their predecessor resumes them.
        if (a.id && a.batch == batch && (!a.group || (a.flags & APPLY_GROUP_HEAD))) ResumeRecord(a);
    }
    std::vector<std::uint32_t> nested;
    for (const auto& [id, record] : m_groups) {
        if (record.next == batch && id != batch) nested.push_back(id);
    }
    for (std::uint32_t id : nested)
        ReleaseBatch(id);
}

void EngineCore::CountDownBatch(std::uint32_t batch) {
    // Iterative: each completed batch continues the countdown with its next batch.
    for (int guard = 0; batch && guard < 100000; ++guard) {
        auto found = m_groups.find(batch);
        if (found == m_groups.end()) return;
        BatchRecord& record = found->second;
        if (record.pending) --record.pending;
        if (record.pending) return;
        // Copied because the erase destroys the record that the reference names, while its links
        // are needed below.
        BatchRecord done = record;
        m_groups.erase(found);
        if (done.follower) ReleaseBatch(done.follower);
        if (done.resumeGroup) {
            for (ApplyRecord& a : m_applies) {
                if (a.id && a.group == done.resumeGroup && (a.flags & APPLY_GROUP_HEAD)) {
                    ResumeRecord(a);
                    break;
                }
            }
        }
        if (ApplyRecord* a = FindApply(done.resumeApply)) ResumeRecord(*a);
        if (done.completion.code) SendEvent(&done.completion, 0);
        // A finished inner batch was one pending item of the enclosing batch, so that one is
        // counted down next.
        batch = done.next;
    }
}
