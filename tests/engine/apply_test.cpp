// Apply requests (queue, update, serial groups, stops, pauses, completion) and the standard
// callbacks with their arithmetic.
#include "engine/core/ApplyCallbacks.h"
#include "engine_scene.h"

namespace {

using ApplyTest = EngineTest;

// Builds a fully opaque 10 x 10 entity in the scene's core and attaches it to the screen. The
// tests never delete the result themselves; the one that needs it gone asks the core to destroy
// it.
Entity* NewShown(TestScene& scene, int x = 0, int y = 0) {
    Entity* e = scene.GetEngineCore()->CreateEntity(BIT_NONE, "", x, y, 10, 10, 0, 1, 1, 1);
    e->AttachToLayer(scene.GetScreen(), 2);
    return e;
}

// The meaning of the w slots depends on the callback, so each test fills in its own. For ApplyMove
// slots 4 and 5 are the target and 7 the speed in hundredths of a pixel; for ApplyFade 7 is the
// alpha change in hundredths and 8 the target.
ApplyParams Params(std::uint32_t period = 30) {
    ApplyParams p;
    InitApplyParams(&p, period, 0, nullptr, 0);
    return p;
}

TEST(ApplyCallbacks, MoveStepsTowardTheTargetAndSnaps) {
    EngineCore core;
    Entity* e = core.CreateEntity(BIT_NONE, "", 0, 0, 10, 10, 0, 1, 1, 1);
    ApplyParams p = Params();
    p.w[4] = 30;
    p.w[5] = 40;
    p.w[7] = 1000;  // 10 pixels a tick: 50 away, so (6, 8)
    EXPECT_EQ(ApplyMove(e, &p, &core, 0), 0u);
    EXPECT_EQ(e->GetX(), 6);
    EXPECT_EQ(e->GetY(), 8);
    // 60 pixels a tick against the 40 still to go from (6, 8), so the entity must land exactly on
    // the target and not pass it.
    p.w[7] = 6000;  // farther than what is left: snaps
    EXPECT_EQ(ApplyMove(e, &p, &core, 0), 0u);
    EXPECT_EQ(e->GetX(), 30);
    EXPECT_EQ(ApplyMove(e, &p, &core, 0), 1u);  // the arrival ends it at the next tick
    // Speed 5 with a step of 1 pixel a tick, bounded at 8 pixels.
    e->SetPosition(0, 0);
    p.w[4] = 1000;
    p.w[5] = 0;
    p.w[7] = 500;
    // Slot 8 bounds the speed and slot 9 is added to it after each tick, both in hundredths: 500,
    // 600, 700, 800, then 800 for good. The loop records the distance covered per tick, not the
    // position.
    p.w[8] = 800;
    p.w[9] = 100;
    std::vector<int> steps;
    for (int i = 0, x = 0; i < 6; ++i) {
        ApplyMove(e, &p, &core, 0);
        steps.push_back(e->GetX() - x);
        x = e->GetX();
    }
    EXPECT_EQ(steps, (std::vector<int>{5, 6, 7, 8, 8, 8}));
}

TEST(ApplyCallbacks, FadeStopsAtItsTarget) {
    EngineCore core;
    Entity* e = core.CreateEntity(BIT_NONE, "", 0, 0, 10, 10, 0, 1, 1, 1.0);
    ApplyParams p = Params();
    p.w[7] = static_cast<std::uint32_t>(-30);
    p.w[8] = 0;
    std::vector<double> alphas;
    // The call that reaches the target still returns 0 and only the next one ends the fade, so
    // four values are collected. The last step would go from 0.1 to -0.2 and is held at 0.
    while (!ApplyFade(e, &p, &core, 0))
        alphas.push_back(e->GetAlpha());
    ASSERT_EQ(alphas.size(), 4u);
    EXPECT_NEAR(alphas[0], 0.7, 1e-9);
    EXPECT_NEAR(alphas[1], 0.4, 1e-9);
    EXPECT_NEAR(alphas[2], 0.1, 1e-9);
    EXPECT_NEAR(alphas[3], 0.0, 1e-9);
}

TEST(ApplyCallbacks, DelayAndFramesAndParticles) {
    EngineCore core;
    ApplyParams p = Params();
    p.w[1] = 100;
    // The first call only notes the time, so the 100 ms run from 1000: 1090 is 90 ms in and goes
    // on, 1100 is exactly 100 ms and ends. The null entity is allowed because a delay touches
    // none.
    EXPECT_EQ(ApplyDelay(nullptr, &p, &core, 1000), 0u);
    EXPECT_EQ(ApplyDelay(nullptr, &p, &core, 1090), 0u);
    EXPECT_EQ(ApplyDelay(nullptr, &p, &core, 1100), 1u);
    // Particles: a life of 0 in the parameter block counts as the default.
    ParticleParams params{10, 10, 0, 10, 1};
    Particle* particle = MakeParticle(&params);
    EXPECT_GE(particle->life, 1u);
    EXPECT_LE(particle->life, 100u);
    EXPECT_TRUE(StepParticle(particle, &params));
    delete particle;
    // The origin is random, hence the many draws. Without a parameter block it must stay within
    // the ten values from -5 to 4. The caller owns each particle.
    for (int i = 0; i < 200; ++i) {
        Particle* q = MakeParticle(nullptr);
        EXPECT_GE(q->originX, -5);
        EXPECT_LE(q->originX, 4);
        delete q;
    }
}

TEST(ApplyCallbacks, SequencesEndRewindAndNeverSpinOnEmptyStrips) {
    StripFrame frames[2] = {{7, 0, 0, 100}, {7, 16, 0, 100}};
    FrameStrip strip{16, 16, frames, 2, 0, 0, nullptr};
    SumStripDuration(&strip);
    SequenceState s{};
    s.strip = &strip;
    s.speed = 1.0;
    s.flags = SEQ_PLAYING | SEQ_REWIND_AT_END | SEQ_HIDE_AT_END;
    s.active = 1;
    // The first call starts the clock at 1000 and shows frame 0. With 100 ms a frame, 1150 is 150
    // ms in and shows the frame at x 16, and 1250 is past the 200 ms total and ends the strip.
    EXPECT_EQ(AdvanceSequence(&s, 1000), 1u);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(AdvanceSequence(&s, 1150), 1u);
    EXPECT_EQ(s.x, 16);
    EXPECT_EQ(AdvanceSequence(&s, 1250), 0x1000u);  // rewound and hidden
    EXPECT_EQ(AdvanceSequence(&s, 1300), 2u);       // then paused
    // A strip whose frames last 0 ms ends the playback instead of looping for ever.
    StripFrame zero[1] = {{7, 0, 0, 0}};
    FrameStrip empty{16, 16, zero, 1, 0, 0, nullptr};
    SequenceState z{};
    z.strip = &empty;
    z.speed = 1.0;
    z.flags = SEQ_PLAYING | SEQ_LOOP_LAST;
    EXPECT_EQ(AdvanceSequence(&z, 5000), 0u);
}

TEST_F(ApplyTest, SerialGroupRunsOneAfterAnother) {
    Frames(1);
    Entity* e = NewShown(scene);
    std::uint32_t group = scene.NewEventId();
    std::uint32_t first = scene.StartMove(e, group, 20, 0, 10, 30, 7001, nullptr, 0);
    // Both moves share one group, so the second must wait for the first: 10 pixels a period along
    // x to (20, 0), then down to (20, 20). Run together, they would pull the entity towards two
    // targets at once.
    std::uint32_t second = scene.StartMove(e, group, 20, 20, 10, 30, 7002, nullptr, 0);
    ASSERT_TRUE(first && second);
    Tick();
    const std::list<ApplyRecord>& applies = Core()->Applies();
    ASSERT_EQ(applies.size(), 2u);
    EXPECT_EQ(applies.front().successor, second);
    EXPECT_TRUE(applies.front().flags & APPLY_GROUP_HEAD);
    EXPECT_EQ(applies.back().paused, 1u);
    // The bound of 12 keeps a group that never finishes from hanging the test. The tick after the
    // loop delivers the completion still in the queue.
    for (int i = 0; i < 12 && Core()->ApplyCount(); ++i)
        Tick();
    EXPECT_EQ(e->GetX(), 20);
    EXPECT_EQ(e->GetY(), 20);
    Tick();
    EXPECT_EQ(scene.Codes(), (std::vector<std::uint32_t>{7001, 7002}));
}

TEST_F(ApplyTest, StopsRespectLevelsAndKeepOrDropCompletions) {
    Frames(1);
    Entity* e = NewShown(scene);
    // The period is far longer than the test, so neither apply finishes by itself and only the
    // stops can end them.
    ApplyParams p = Params(100000);
    p.completion = EventRecord{7101, nullptr, 0};
    std::uint32_t high = Core()->AddApply(e->GetId(), p, ApplyOnce, 0, 0, 0, 7);
    p.completion = EventRecord{7102, NewEventParam(8), 0};
    std::uint32_t low = Core()->AddApply(e->GetId(), p, ApplyOnce, 0, 0, 0, 3);
    ASSERT_TRUE(high && low);
    // Counted after both requests, so the drop by one below comes from the parameter block of 7102
    // alone.
    std::size_t live = LiveEventParams();
    scene.StopApplies(e->GetId(), 3, 1);  // drops (and frees) the completion of level 3 only
    Tick();
    Tick();
    EXPECT_EQ(Core()->ApplyCount(), 1u);
    EXPECT_EQ(LiveEventParams(), live - 1);
    // Mode 0 keeps the completion: it is sent when the stopped apply ends.
    scene.StopApplies(e->GetId(), 7, 0);
    Tick();
    Tick();
    EXPECT_EQ(scene.Codes(), std::vector<std::uint32_t>{7101});
}

TEST_F(ApplyTest, RemoveSendsItsCompletionThenRemovesOneIntervalLater) {
    Frames(1);
    Entity* e = NewShown(scene);
    // The id is kept because the entity is destroyed during the test, after which the pointer must
    // not be used.
    std::uint32_t id = e->GetId();
    ASSERT_TRUE(scene.StartRemove(e, 0, 0, 7201, nullptr));
    EXPECT_FALSE(Tick(10));
    EXPECT_NE(Core()->FindEntity(id), nullptr);
    Tick(20);  // the next frame, one interval after the request
    EXPECT_EQ(Core()->FindEntity(id), nullptr);
    EXPECT_TRUE(scene.Codes().empty());
    Tick();  // the completion was queued before the removal, and is pumped now
    EXPECT_EQ(scene.Codes(), std::vector<std::uint32_t>{7201});
}

TEST_F(ApplyTest, APausedApplyWaitsOnePeriodAfterItsResume) {
    Frames(1);
    Entity* e = NewShown(scene);
    std::uint32_t id = scene.StartMove(e, 0, 1000, 0, 1, 90, 0, nullptr, 0);
    Tick();
    Tick(100);
    int x = e->GetX();
    EXPECT_GT(x, 0);
    // The pause must hold through the 5000 ms tick. The time spent paused is not made up
    // afterwards: 30 ms after the resume is less than the 90 ms period, and at 100 ms the entity
    // moves one pixel, not dozens.
    EXPECT_EQ(scene.PauseApply(id, 0), 999999u);
    Tick();
    Tick(5000);
    EXPECT_EQ(e->GetX(), x);
    Core()->ResumeApply(id);
    Tick(30);
    EXPECT_EQ(e->GetX(), x);  // not at once
    Tick(70);
    EXPECT_EQ(e->GetX(), x + 1);
}

TEST_F(ApplyTest, AnApplyWhoseEntityVanishedEndsWithoutTouchingIt) {
    Frames(1);
    Entity* e = NewShown(scene);
    std::uint32_t id = e->GetId();
    // The callback captures nothing, so its counter has to be static. It is reset by hand because
    // a static is initialised only once, even when the test runs repeatedly in one process.
    static int calls = 0;
    calls = 0;
    ApplyParams p = Params(30);
    p.completion = EventRecord{7301, nullptr, 0};
    ApplyCallback count = [](Entity*, ApplyParams*, EngineCore*, std::uint32_t) -> std::uint32_t {
        ++calls;
        return 0;
    };
    // Level 8: removing the entity does not stop it, and it asked to remove the entity itself.
    ASSERT_TRUE(Core()->AddApply(id, p, count, 0, APPLY_REMOVE_ENTITY, 0, 8));
    Tick();
    Tick();
    int before = calls;
    EXPECT_GT(before, 0);
    // A bystander that must survive: the removal asked for by the apply may not hit another entity
    // once its own is gone. The completion is still sent.
    Entity* other = NewShown(scene);
    Core()->DestroyEntity(e);
    Tick();
    Tick();
    EXPECT_EQ(calls, before);
    EXPECT_EQ(Core()->ApplyCount(), 0u);
    EXPECT_EQ(Core()->FindEntity(other->GetId()), other);
    EXPECT_EQ(scene.Codes(), std::vector<std::uint32_t>{7301});
}

TEST_F(ApplyTest, IdsPastTwoBillionWarnAndGoOn) {
    Core()->SetCountersForTesting(0, 2000000000u, 2000000000u, 0);
    EXPECT_EQ(Core()->NewApplyId(), 2000000001u);
    EXPECT_EQ(Core()->NewEventId(), 2000000001u);
}

TEST_F(ApplyTest, FramesOfAnImageByModes) {
    Frames(1);
    // Six frames share three durations, which repeat: 100, 200, 300, 100, 200, 300.
    std::uint32_t image = AddTestImage(
        "strip", 4, 4, 6, [](int, int, int f) { return 0xFF000000u | std::uint32_t(f); },
        {100, 200, 300});
    ImageEntity* e = scene.CreateImage(2, 50, 50, image, 0, 0, 0, 0, "", 0xff00ff);
    EXPECT_EQ(e->GetWidth(), 4);
    EXPECT_EQ(e->SetFrame(65537), 200u);  // the low 16 bits, 1, modulo 6
    EXPECT_EQ(e->GetFrame(), 1u);
    // Frames lie below one another in the image, so frame 1 of a 4-pixel-high strip starts at row
    // 4.
    EXPECT_EQ(e->Data()->srcY, 4);
    EXPECT_EQ(e->GetDurationBetween(0, 2), 300u);
    e->SetFrame(0);
    ApplyParams p = Params(30);
    p.w[7] = 3;
    p.w[8] = 5;
    EXPECT_EQ(ApplyFrames(e, &p, Core(), 1000), 1u);
    EXPECT_EQ(e->GetFrame(), 5u);
    // Mode 0 plays by time: at 650 ms of a 1200 ms cycle (100, 200, 300 twice) frame 3.
    ApplyParams q = Params(30);
    q.w[8] = static_cast<std::uint32_t>(-1);
    EXPECT_EQ(ApplyFrames(e, &q, Core(), 1000), 0u);
    // Frames 0 to 2 take 600 ms and frame 3 lasts until 700, so 650 ms falls in frame 3. The count
    // starts from the first call and from frame 0, not from frame 5 set above.
    EXPECT_EQ(ApplyFrames(e, &q, Core(), 1650), 0u);
    EXPECT_EQ(e->GetFrame(), 3u);
}

}  // namespace
