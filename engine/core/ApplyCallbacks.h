// The standard apply callbacks (moves, fades, resizes, showing, delays, repeated events, frames
// of images, particles, sequences), the playback of frame strips and the particle functions.
#pragma once

#include "engine/core/EngineCore.h"
#include "engine/core/EntityKinds.h"

#include <cstdint>

std::uint32_t ApplyMove(Entity* entity, ApplyParams* p, EngineCore* core, std::uint32_t now);
std::uint32_t ApplyFade(Entity* entity, ApplyParams* p, EngineCore* core, std::uint32_t now);
std::uint32_t ApplyResize(Entity* entity, ApplyParams* p, EngineCore* core, std::uint32_t now);
std::uint32_t ApplyShowHide(Entity* entity, ApplyParams* p, EngineCore* core, std::uint32_t now);
std::uint32_t ApplyDelay(Entity* entity, ApplyParams* p, EngineCore* core, std::uint32_t now);
// Finishes at its first due tick (timed events and removals).
std::uint32_t ApplyOnce(Entity* entity, ApplyParams* p, EngineCore* core, std::uint32_t now);
std::uint32_t ApplyRepeatEvent(Entity* entity, ApplyParams* p, EngineCore* core, std::uint32_t now);
std::uint32_t ApplyFrames(Entity* entity, ApplyParams* p, EngineCore* core, std::uint32_t now);
std::uint32_t ApplyParticles(Entity* entity, ApplyParams* p, EngineCore* core, std::uint32_t now);
std::uint32_t ApplySequence(Entity* entity, ApplyParams* p, EngineCore* core, std::uint32_t now);

// Advances a sequence's playback to now: 2 paused, 1 a frame is current, 0 ended, 4096 ended
// with hiding. A strip whose frames last 0 ms in all ends the playback.
std::uint32_t AdvanceSequence(SequenceState* state, std::uint32_t now);
// Fills strip with count frames of width x height side by side in one image, each lasting
// duration ms (the frame array is a block of the resource manager).
void BuildFrameStrip(FrameStrip* strip, std::uint32_t count, std::uint32_t imageId,
                     std::int32_t width, std::int32_t height, std::uint32_t duration);
void SumStripDuration(FrameStrip* strip);

// Parameter block of MakeParticle and StepParticle: x spread, y spread, life, rise, rise growth
// (defaults 10, 10, 100, 10, 1 without a block). A life of 0 or less counts as the default.
struct ParticleParams {
    std::int32_t xSpread;
    std::int32_t ySpread;
    std::int32_t life;
    std::int32_t rise;
    std::int32_t riseGrowth;
};
Particle* MakeParticle(void* params);
bool StepParticle(Particle* particle, void* params);
