// The engine system's start operations of the standard applies.
#include "engine/core/ApplyCallbacks.h"
#include "engine/core/EngineSystem.h"

// Turns requests such as move, fade, resize or delay into applies of the engine core. Each start
// operation fills an ApplyParams, with its own values in the numbered w slots, and passes it with
// a matching callback to StartApply, which adds it alone or to a group and returns its id, or 0 on
// refusal. The completion parameter is handed over with the call: on the failure paths here it is
// freed, so a caller must not free it again. StopApplies and PauseApply add nothing but queue a
// request to the core.
std::uint32_t EngineSystem::StartApply(Entity* entity, const ApplyParams& params,
                                       ApplyCallback callback, std::uint32_t group,
                                       std::uint32_t flags) {
    // The core is given an id and not the pointer; operations without an entity, such as
    // StartDelay, pass 0.
    std::uint32_t id = entity ? entity->GetId() : 0;
    std::uint32_t applyId = group ? m_core.AddApplyBlock(id, &params, callback, group, flags, 0, 2)
                                  : m_core.AddApply(id, params, callback, 0, flags, 0, 2);
    // A refused apply takes its completion parameter with it.
    if (!applyId) FreeEventParam(params.completion.param);
    return applyId;
}

namespace {
// Zero and negative periods mean one frame interval: with an interval of 30, a period of 0 or -1
// gives 30, while 50 stays 50.
std::uint32_t PeriodOr(std::int32_t period, std::uint32_t interval) {
    return period < 1 ? interval : static_cast<std::uint32_t>(period);
}
}  // namespace

std::uint32_t EngineSystem::StartMove(Entity* entity, std::uint32_t group, std::int32_t x,
                                      std::int32_t y, std::int32_t speed, std::int32_t period,
                                      std::uint32_t code, void* param, std::uint32_t target) {
    if (!entity) {
        // StartApply is never reached on this path, so the parameter has to be freed here.
        FreeEventParam(param);
        return 0;
    }
    ApplyParams p;
    InitApplyParams(&p, PeriodOr(period, m_core.GetFrameInterval()), code, param, target);
    // The slots are unsigned; the cast keeps the bit pattern, so a negative coordinate is not
    // lost.
    p.w[4] = static_cast<std::uint32_t>(x);
    p.w[5] = static_cast<std::uint32_t>(y);
    // Speed is stored in hundredths, so 5 becomes 500.
    p.w[7] = static_cast<std::uint32_t>(speed * 100);
    return StartApply(entity, p, ApplyMove, group, 0);
}

std::uint32_t EngineSystem::StartMoveEx(Entity* entity, std::uint32_t group, std::int32_t x,
                                        std::int32_t y, std::int32_t speed, std::int32_t speedBound,
                                        std::int32_t speedStep, double speedFactor,
                                        std::int32_t period, std::uint32_t code, void* param,
                                        std::uint32_t target, std::uint32_t removeAtEnd) {
    if (!entity) {
        FreeEventParam(param);
        return 0;
    }
    // A move outside a group first queues a stop request for the entity's applies; a grouped move
    // leaves them alone.
    if (!group) StopApplies(entity->GetId(), 3, 1);
    ApplyParams p;
    InitApplyParams(&p, PeriodOr(period, m_core.GetFrameInterval()), code, param, target);
    p.w[4] = static_cast<std::uint32_t>(x);
    p.w[5] = static_cast<std::uint32_t>(y);
    p.w[7] = static_cast<std::uint32_t>(speed * 100);
    // Unlike the speed above, the bound and the step are stored unscaled.
    p.w[8] = static_cast<std::uint32_t>(speedBound);
    p.w[9] = static_cast<std::uint32_t>(speedStep);
    // The factor is kept in thousandths and cut toward zero: 1.5 becomes 1500, and anything below
    // 0.001 becomes 0.
    p.w[10] = static_cast<std::uint32_t>(static_cast<std::int32_t>(speedFactor * 1000));
    return StartApply(entity, p, ApplyMove, group, removeAtEnd ? APPLY_REMOVE_ENTITY : 0);
}

std::uint32_t EngineSystem::StartDelay(std::uint32_t ms, std::uint32_t code, void* param,
                                       std::uint32_t target, std::uint32_t group) {
    ApplyParams p;
    InitApplyParams(&p, m_core.GetFrameInterval(), code, param, target);
    // The wait goes into w[1], while the period stays one frame interval.
    p.w[1] = ms;
    return StartApply(nullptr, p, ApplyDelay, group, 0);
}

std::uint32_t EngineSystem::StartTimedEvent(std::uint32_t period, std::uint32_t code, void* param,
                                            std::uint32_t target, std::uint32_t group) {
    ApplyParams p;
    // The period is passed on as given: a 0 is not replaced by the frame interval here.
    InitApplyParams(&p, period, code, param, target);
    return StartApply(nullptr, p, ApplyOnce, group, 0);
}

std::uint32_t EngineSystem::StartFrames(Entity* entity, std::uint32_t mode, std::int32_t count,
                                        std::uint32_t startFrame, std::uint32_t group,
                                        std::uint32_t code, void* param, std::uint32_t target) {
    auto* image = dynamic_cast<ImageEntity*>(entity);
    // The cast gives null both for a null entity and for one that is not an image, so this test
    // covers both.
    if (!image || mode > 3) {
        FreeEventParam(param);
        return 0;
    }
    // Selecting the start frame also yields the period of the apply. The image has changed frame
    // from here on, even if StartApply then refuses.
    std::uint32_t period = image->SetFrame(startFrame);
    ApplyParams p;
    InitApplyParams(&p, period, code, param, target);
    p.w[7] = mode;
    p.w[8] = static_cast<std::uint32_t>(count);
    // Only mode 0 with a count other than -1 gets a value of its own in w[1]; the other cases keep
    // what InitApplyParams left there.
    if (mode == 0 && count != -1) {
        std::uint32_t n = static_cast<std::uint32_t>(count);
        p.w[1] =
            image->GetTotalDuration() * n * n - image->GetDurationBetween(0, image->GetFrame());
    }
    return StartApply(image, p, ApplyFrames, group, 0);
}

std::uint32_t EngineSystem::StartRemove(Entity* entity, std::uint32_t group, std::uint32_t target,
                                        std::uint32_t code, void* param) {
    if (!entity) {
        FreeEventParam(param);
        return 0;
    }
    ApplyParams p;
    InitApplyParams(&p, m_core.GetFrameInterval(), code, param, target);
    // The entity is not removed by this call: the flag leaves that to the apply, whose period is
    // one frame interval.
    return StartApply(entity, p, ApplyOnce, group, APPLY_REMOVE_ENTITY);
}

std::uint32_t EngineSystem::StartShowHide(Entity* entity, std::uint32_t show, std::uint32_t group,
                                          std::uint32_t period, std::uint32_t code, void* param,
                                          std::uint32_t removeAtEnd) {
    ApplyParams p;
    InitApplyParams(&p, period ? period : m_core.GetFrameInterval(), code, param, 0);
    p.w[7] = show;
    // There is no null check in this method; a null entity reaches the core as id 0, and
    // StartApply frees the parameter if the core refuses.
    return StartApply(entity, p, ApplyShowHide, group, removeAtEnd ? APPLY_REMOVE_ENTITY : 0);
}

std::uint32_t EngineSystem::StartFade(Entity* entity, double step, double target,
                                      std::uint32_t group, std::uint32_t period, std::uint32_t code,
                                      void* param, std::uint32_t removeAtEnd,
                                      std::uint32_t eventTarget) {
    ApplyParams p;
    InitApplyParams(&p, period ? period : m_core.GetFrameInterval(), code, param, eventTarget);
    // Step and target are kept as whole hundredths, cut toward zero: 0.1 becomes 10 and -0.033
    // becomes -3. A step smaller than 0.01 becomes 0 and would change nothing.
    p.w[7] = static_cast<std::uint32_t>(static_cast<std::int32_t>(step * 100));
    p.w[8] = static_cast<std::uint32_t>(static_cast<std::int32_t>(target * 100));
    return StartApply(entity, p, ApplyFade, group, removeAtEnd ? APPLY_REMOVE_ENTITY : 0);
}

std::uint32_t EngineSystem::StartResize(Entity* entity, std::int32_t w, std::int32_t h,
                                        std::int32_t targetW, std::int32_t targetH,
                                        std::int32_t stepW, std::int32_t stepH, std::uint32_t group,
                                        std::uint32_t period, std::uint32_t code, void* param,
                                        std::uint32_t target) {
    if (entity) {
        // The start size is applied and drawn at once, before the apply exists; only the way to
        // the target size is left to ApplyResize.
        entity->SetSize(w, h);
        entity->Refresh();
    }
    ApplyParams p;
    InitApplyParams(&p, period ? period : m_core.GetFrameInterval(), code, param, target);
    p.w[7] = static_cast<std::uint32_t>(targetW);
    p.w[8] = static_cast<std::uint32_t>(targetH);
    p.w[9] = static_cast<std::uint32_t>(stepW);
    p.w[10] = static_cast<std::uint32_t>(stepH);
    return StartApply(entity, p, ApplyResize, group, 0);
}

std::uint32_t EngineSystem::StartParticles(Entity* entity, std::uint32_t group, std::uint32_t code,
                                           void* param, std::uint32_t flags) {
    auto* particles = dynamic_cast<ParticleEntity*>(entity);
    if (!particles) {
        FreeEventParam(param);
        return 0;
    }
    // The entity is set running before the apply is added, so it stays marked as running even when
    // StartApply returns 0.
    particles->SetRunning(1);
    ApplyParams p;
    InitApplyParams(&p, m_core.GetFrameInterval(), code, param, 0);
    return StartApply(particles, p, ApplyParticles, group, flags);
}

void EngineSystem::StopApplies(std::uint32_t entityId, std::uint32_t level, std::uint32_t mode) {
    ApplyRecord request{};
    request.flags = REQ_STOP_ENTITY;
    // The request reuses the fields of an apply record: successor carries the entity id and paused
    // carries the mode. REQ_STOP_ENTITY tells the core how to read them.
    request.successor = entityId;
    request.level = level;
    request.paused = mode;
    m_core.QueueRequest(request);
}

std::uint32_t EngineSystem::PauseApply(std::uint32_t applyId, std::uint32_t pauser) {
    ApplyRecord request{};
    request.flags = REQ_PAUSE;
    // Here successor carries the id of the apply to pause, not an entity id as in StopApplies.
    request.successor = applyId;
    request.pauser = pauser;
    m_core.QueueRequest(request);
    // A fixed value and not an id; it says nothing about whether the apply was found, since the
    // request is only queued.
    return 999999;
}
