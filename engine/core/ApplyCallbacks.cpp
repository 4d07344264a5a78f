// The standard apply callbacks and the playback of strips and particles.
#include "engine/core/ApplyCallbacks.h"

#include "engine/base/EngineUtil.h"
#include "engine/render/ResourceManager.h"

#include <cmath>
#include <cstdlib>

namespace {
// Runs timed changes of entities as callbacks that are called again tick after tick: 0 asks for
// another tick, 1 ends the apply. What a callback must remember between ticks sits in the words of
// its ApplyParams, and their meaning differs from one callback to the next. Moves, fades and
// resizes work toward a target and report the end on the tick after they reach it. Sequences and
// particles keep their progress with the entity instead: ApplySequence turns the answers of
// AdvanceSequence into redraws, hiding and the end, while MakeParticle and StepParticle handle the
// birth and ageing of a single particle.
std::int32_t Abs(std::int32_t v) {
    return v < 0 ? -v : v;
}
}  // namespace

// Moves in a straight line toward (w[4], w[5]). w[7] is the speed in hundredths of a pixel per
// tick, w[8] its limit, w[9] an amount added each tick and w[10] a growth in thousandths; a 0 in
// one of the last three switches it off.
std::uint32_t ApplyMove(Entity* entity, ApplyParams* p, EngineCore*, std::uint32_t) {
    if (!entity) return 1;
    std::int32_t x = entity->GetX(), y = entity->GetY();
    std::int32_t tx = p->I(4), ty = p->I(5);
    if (x == tx && y == ty) return 1;
    // Whole pixels only: a speed of 250 moves 2 pixels, and one below 100 moves none until w[9] or
    // w[10] has raised it.
    std::int32_t step = p->I(7) / 100;
    if (x == tx) {
        if (Abs(y - ty) > step) {
            y += y <= ty ? step : -step;
        } else {
            y = ty;
        }
    } else if (y == ty && Abs(x - tx) > step) {
        x += x <= tx ? step : -step;
    } else {
        double dx = double(x) - tx, dy = double(y) - ty;
        // At least 1 here, because the position differs from the target, so the divisions below
        // are defined. From (0,0) to (300,400) at speed 5000, step is 50 and dist 500, which gives
        // (30,40).
        std::int32_t dist = static_cast<std::int32_t>(std::sqrt(dx * dx + dy * dy));
        if (step < dist) {
            std::int32_t nx = x + RoundAway(double(step) * (tx - x) / dist);
            std::int32_t ny = y + RoundAway(double(step) * (ty - y) / dist);
            x = nx;
            y = ny;
        } else {
            x = tx;
            y = ty;
        }
    }
    entity->SetPosition(x, y);
    entity->Refresh();
    // The new speed counts from the next tick; this tick's step was taken with the old one.
    std::int32_t speed = p->I(7);
    if (p->w[9]) speed += p->I(9);
    // The product is formed in 64 bits so that a high speed does not overflow: speed 2000 with
    // w[10] = 100 becomes 1100 * 2000 / 1000 = 2200.
    if (p->w[10]) speed = static_cast<std::int32_t>((std::int64_t(p->I(10)) + 1000) * speed / 1000);
    // The quotient is the sign, 1 or -1, so a negative speed stays negative when cut to the limit.
    // A speed of 0 never gets to the division, since it cannot exceed the limit.
    if (p->w[8] && Abs(speed) > Abs(p->I(8))) speed = (speed / Abs(speed)) * Abs(p->I(8));
    p->w[7] = static_cast<std::uint32_t>(speed);
    return 0;
}

// w[7] is the signed change per tick and w[8] the target, both in hundredths of full alpha. From
// 0.95 with a step of 10 and a target of 100, the sum 1.05 is cut to 1.0; the next tick finds the
// target reached and ends. A step of 0 ends at once and leaves the alpha alone.
std::uint32_t ApplyFade(Entity* entity, ApplyParams* p, EngineCore*, std::uint32_t) {
    if (!entity) return 1;
    double a = entity->GetAlpha(), t = p->I(8) / 100.0;
    std::int32_t s = p->I(7);
    if ((a <= t && s < 0) || (a >= t && s > 0)) {
        entity->SetAlpha(t);
        entity->Refresh();
        return 1;
    }
    if (s == 0) return 1;
    double n = a + s / 100.0;
    entity->SetAlpha(((s < 0 && n <= t) || (s > 0 && n >= t)) ? t : n);
    entity->Refresh();
    return 0;
}

namespace {
// One side of a resize: a step below 1 never goes under the target, one of 1 or more never over.
std::int32_t StepToward(std::int32_t value, std::int32_t target, std::int32_t step) {
    // Width 95 with target 100 and step 10 gives 105, cut to 100. The sign of the step must fit
    // the direction: a step that leads away from the target jumps straight to it.
    std::int32_t next = value + step;
    if (step < 1) return next < target ? target : next;
    return next > target ? target : next;
}
}  // namespace

// Targets are w[7] and w[8], steps w[9] and w[10]. The sides are cut separately, so one may arrive
// early and wait at its target while the other goes on.
std::uint32_t ApplyResize(Entity* entity, ApplyParams* p, EngineCore*, std::uint32_t) {
    if (!entity) return 1;
    std::int32_t w = entity->GetWidth(), h = entity->GetHeight();
    if (w == p->I(7) && h == p->I(8)) return 1;
    entity->SetSize(StepToward(w, p->I(7), p->I(9)), StepToward(h, p->I(8), p->I(10)));
    entity->Refresh();
    return 0;
}

std::uint32_t ApplyShowHide(Entity* entity, ApplyParams* p, EngineCore*, std::uint32_t) {
    if (!entity) return 1;
    if (p->w[7]) {
        entity->Show();
    } else {
        entity->Hide();
    }
    entity->Refresh();
    return 1;
}

// w[6] marks that the start time is already held in w[7]; w[1] is the delay in the units of now.
std::uint32_t ApplyDelay(Entity*, ApplyParams* p, EngineCore*, std::uint32_t now) {
    if (!p->w[6]) {
        p->w[7] = now;
        p->w[6] = 1;
    }
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32.
    return now - p->w[7] >= p->w[1] ? 1 : 0;
}

std::uint32_t ApplyOnce(Entity*, ApplyParams*, EngineCore*, std::uint32_t) {
    return 1;
}

// w[1] counts the sends still to come: with 3, three ticks send the event and the fourth ends the
// apply.
std::uint32_t ApplyRepeatEvent(Entity*, ApplyParams* p, EngineCore* core, std::uint32_t) {
    if (p->w[1] == 0) return 1;
    --p->w[1];
    // Each repetition carries its own copy of the parameter; the apply keeps the original.
    EventRecord event = p->completion;
    event.param = CopyEventParam(event.param);
    if (event.code) core->SendEvent(&event, 0);
    // After the last send the stored event is emptied, so that nothing is left to send or free
    // again when the apply ends on the next tick.
    if (p->w[1] == 0) {
        p->completion.code = 0;
        FreeEventParam(p->completion.param);
        p->completion.param = nullptr;
    }
    return 0;
}

// w[7] picks the way of playing: 0 plays by time with an optional limit w[1] and a count w[8], 1
// takes one frame per tick for w[8] ticks, 2 plays for w[8] of clock time, 3 sets a single frame
// and ends. w[2] holds the start time and w[6] the number of ticks so far.
std::uint32_t ApplyFrames(Entity* entity, ApplyParams* p, EngineCore* core, std::uint32_t now) {
    auto* image = dynamic_cast<ImageEntity*>(entity);
    if (!image) return 1;
    if (p->w[6] == 0) p->w[2] = now;
    ++p->w[6];
    std::uint32_t start = p->w[2];
    std::uint32_t count = image->GetFrameCount();
    std::uint32_t total = image->GetTotalDuration();
    switch (p->w[7]) {
        case 0:
            if (!total) return 1;
            if (p->w[1] && now - start > p->w[1]) {
                image->SetFrame(count ? count - 1 : 0);
                return 1;
            }
            // The count drops on a tick that finds the last frame showing. A count of 0 wraps to
            // 0xFFFFFFFF, which reads as negative from then on, so playback continues without a
            // count.
            if (count && image->GetFrame() == count - 1 && p->I(8) >= 0) {
                std::uint32_t was = p->w[8]--;
                if (was == 1) return 1;
            }
            break;
        case 1:
            if (p->I(8) > 0) {
                --p->w[8];
                p->w[3] = image->NextFrame();
                return p->w[8] == 0 ? 1 : 0;
            }
            return 1;
        case 2:
            p->w[1] = now - start;
            if (p->I(8) >= 0 && p->w[1] > p->w[8]) return 1;
            // Frames that last 0 ms in all have nothing to show over time.
            if (!total) return 1;
            break;
        case 3:
            image->SetFrame(p->w[8] & 0xFFFF);
            return 1;
        default:
            return 1;
    }
    if (now == start) return 0;
    // With durations 100, 50 and 100 and 380 elapsed, t is 380 % 250 = 130; the sums 100 and 150
    // pick frame 1. The modes that get here have already refused a total of 0.
    std::uint32_t t = (now - start) % total, sum = 0, frame = 0;
    for (; frame < count; ++frame) {
        sum += image->GetFrameDuration(frame);
        if (sum > t) break;
    }
    // Covers durations that add up to less than the total.
    if (frame >= count) frame = count ? count - 1 : 0;
    if (frame != image->GetFrame()) {
        p->w[3] = image->SetFrame(frame);
    } else {
        p->w[3] = core ? core->GetFrameInterval() : 30;
    }
    return 0;
}

// A stopped emitter keeps its apply waiting with 0. Once nothing is alive or left to emit,
// finished is set, and the following tick stops the entity, clears the mark and ends the apply.
std::uint32_t ApplyParticles(Entity* entity, ApplyParams*, EngineCore*, std::uint32_t now) {
    auto* particles = dynamic_cast<ParticleEntity*>(entity);
    if (!particles) return 1;
    ParticleEmitter* emitter = particles->Emitter();
    if (!emitter || !emitter->running) return 0;
    if (emitter->finished) {
        particles->SetRunning(0);
        emitter->finished = 0;
        return 1;
    }
    particles->Step(now);
    if (emitter->liveCount) return 0;
    if (!emitter->toEmit) emitter->finished = 1;
    return 0;
}

// After hiding, the apply stays in place: AdvanceSequence has cleared SEQ_PLAYING and answers 2 on
// later ticks until the flag is set again.
std::uint32_t ApplySequence(Entity* entity, ApplyParams*, EngineCore*, std::uint32_t now) {
    auto* sequence = dynamic_cast<SequenceEntity*>(entity);
    if (!sequence || !sequence->State()) return 1;
    std::uint32_t r = AdvanceSequence(sequence->State(), now);
    if (r & 1) {
        entity->Refresh();
        return 0;
    }
    if (r & 2) return 0;
    if (r & 0x1000) {
        entity->Hide();
        entity->Refresh();
        return 0;
    }
    return 1;
}

std::uint32_t AdvanceSequence(SequenceState* s, std::uint32_t now) {
    if (!s) return 0;
    if (s->startTime == 0) s->startTime = now;
    if (!(s->flags & SEQ_PLAYING)) {
        // Moves the start along with the clock, so that at speed 1 a resumed playback begins at
        // the start of the frame it was paused in.
        s->startTime = now - s->frameStart;
        return 2;
    }
    if (s->speed == 0.0) return 0;
    std::uint32_t t = static_cast<std::uint32_t>((now - s->startTime) * s->speed);
    FrameStrip* strip = s->strip;
    bool ended = !strip || strip->totalDuration == 0;
    // Passes over whole strips and carries the rest along: t = 2300 over a strip of 1000 leaves
    // 300 after two passes. repeats counts the extra passes, so 2 plays a strip three times before
    // its successor takes over.
    while (!ended && t >= strip->totalDuration) {
        // The start is in clock time and the strip in playback time: 1000 at speed 2 moves the
        // start by 500.
        s->startTime += static_cast<std::uint32_t>(strip->totalDuration / s->speed);
        t -= strip->totalDuration;
        s->frameIndex = 0;
        s->frameStart = 0;
        if (s->repeats) {
            --s->repeats;
        } else if (strip->next) {
            strip = strip->next;
            s->repeats = strip->repeatCount;
        } else if (!(s->flags & SEQ_LOOP_LAST)) {
            ended = true;
        }
        s->strip = strip;
        // A strip that lasts no time would be passed for ever.
        if (strip->totalDuration == 0) ended = true;
    }
    if (ended) {
        s->active = 0;
        s->flags &= ~SEQ_PLAYING;
        if (!(s->flags & SEQ_REWIND_AT_END)) return 0;
        s->frameIndex = 0;
        s->frameStart = 0;
        s->startTime = 0;
        return (s->flags & SEQ_HIDE_AT_END) ? 0x1000 : 1;
    }
    // Goes on from the frame reached last time, so frameStart and frameIndex must be changed
    // together. With frames of 100 and t = 250 it stops at index 2 with frameStart 200.
    while (s->frameIndex < strip->frameCount &&
           s->frameStart + strip->frames[s->frameIndex].duration <= t) {
        s->frameStart += strip->frames[s->frameIndex].duration;
        ++s->frameIndex;
    }
    if (s->frameIndex >= strip->frameCount) {
        s->active = 0;
        return 0;
    }
    const StripFrame& f = strip->frames[s->frameIndex];
    s->imageId = f.imageId;
    s->x = f.x;
    s->y = f.y;
    s->width = strip->frameWidth;
    s->height = strip->frameHeight;
    return 1;
}

// strip->frames must be null or a block of the resource manager, because the old array is freed
// first. The total is left at 0, so SumStripDuration has to run before playback, or
// AdvanceSequence ends at once.
void BuildFrameStrip(FrameStrip* strip, std::uint32_t count, std::uint32_t imageId,
                     std::int32_t width, std::int32_t height, std::uint32_t duration) {
    if (!strip) return;
    ResourceManager* manager = ResourceManager::GetInstance();
    if (strip->frames) manager->FreeMemRes(strip->frames);
    strip->frames = nullptr;
    strip->frameWidth = width;
    strip->frameHeight = height;
    strip->frameCount = 0;
    if (count && count < 0x1000000u) {
        strip->frames =
            static_cast<StripFrame*>(manager->NewMemRes(count * sizeof(StripFrame), nullptr, 0));
        if (strip->frames) {
            strip->frameCount = count;
            for (std::uint32_t i = 0; i < count; ++i)
                strip->frames[i] =
                    StripFrame{imageId, width * static_cast<std::int32_t>(i), 0, duration};
        }
    }
    strip->totalDuration = 0;
    strip->repeatCount = 0;
    strip->next = nullptr;
}

void SumStripDuration(FrameStrip* strip) {
    if (!strip) return;
    std::uint32_t total = 0;
    for (std::uint32_t i = 0; i < strip->frameCount && strip->frames; ++i)
        total += strip->frames[i].duration;
    strip->totalDuration = total;
}

namespace {
// Works on a copy, so the caller's block stays as it is. The life is made positive because
// MakeParticle takes a remainder by it and StepParticle divides by it.
ParticleParams Defaults(void* params) {
    ParticleParams p =
        params ? *static_cast<ParticleParams*>(params) : ParticleParams{10, 10, 100, 10, 1};
    if (p.life <= 0) p.life = 100;
    return p;
}
}  // namespace

// The caller owns the new particle. With the defaults, life is 1 to 100, each origin -5 to 4,
// word1 1 to 10 and word2 1. A spread or rise of 0 or less leaves its field at 0 and avoids a
// remainder by 0.
Particle* MakeParticle(void* params) {
    ParticleParams p = Defaults(params);
    auto* particle = new Particle{};
    particle->alpha = 1.0;
    particle->life = static_cast<std::uint32_t>(EngineRand() % p.life + 1);
    if (p.xSpread > 0) particle->originX = EngineRand() % p.xSpread - p.xSpread / 2;
    if (p.ySpread > 0) particle->originY = EngineRand() % p.ySpread - p.ySpread / 2;
    if (p.rise > 0) particle->word1 = EngineRand() % p.rise + 1;
    if (p.riseGrowth > 0) particle->word2 = EngineRand() % p.riseGrowth + 1;
    return particle;
}

// word1 is the climb per step and grows by word2: from 3 with growth 1, offsetY goes to -4, then
// -9. Pass the same params as at birth, since alpha is the remaining life over p.life. Returns
// false on the step that uses up the life.
bool StepParticle(Particle* particle, void* params) {
    ParticleParams p = Defaults(params);
    particle->word1 += particle->word2;
    particle->offsetY -= particle->word1;
    particle->alpha = double(particle->life) / p.life;
    bool alive = particle->life != 1;
    if (particle->life) --particle->life;
    return alive && particle->life != 0;
}
