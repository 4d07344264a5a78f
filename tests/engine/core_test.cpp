// The engine core: entities and their links, events and the pump, controls, the frame.
#include "engine_scene.h"

#include <functional>

#include <type_traits>

namespace {

// A control owner that records the codes it receives.
class Recorder : public CoreObject {
public:
    std::vector<std::uint32_t> codes;
    std::uint32_t result = 1;
    std::uint32_t OnMessage(EventRecord* event) override {
        codes.push_back(event->code);
        return result;
    }
};

Recorder* MakeRecorder(EngineCore* core, ControlRecord** record = nullptr) {
    auto* recorder = new Recorder;
    core->RegisterObject(recorder);
    recorder->AttachCore(core);
    ControlRecord* control = core->NewControl();
    recorder->SetControlRecord(control);
    if (record) *record = control;
    return recorder;
}

Entity* Plain(EngineCore* core, int x = 100, int y = 100, int w = 10, int h = 10) {
    Entity* e = core->CreateEntity(BIT_NONE, "", x, y, w, h, 0.0, 1, 1, 1.0);
    e->AttachToLayer(core->GetScreen(), 2);
    return e;
}

using EngineCoreTest = EngineTest;

TEST_F(EngineCoreTest, EntityIdsCountFromOneAndAreNeverReused) {
    Entity* a = Plain(Core());
    Entity* b = Plain(Core());
    EXPECT_EQ(a->GetId(), 1u);
    EXPECT_EQ(b->GetId(), 2u);
    Core()->RemoveEntity(a->GetId());
    EXPECT_EQ(Core()->FindEntity(1), nullptr);
    EXPECT_EQ(Plain(Core())->GetId(), 3u);
    EXPECT_EQ(Core()->CreateEntity(0x20, "", 0, 0, 1, 1, 0, 1, 1, 1), nullptr);  // no such kind
    // Ids past 2^31 keep working as keys.
    Core()->SetCountersForTesting(0x80000005u, 0, 0, 0x80000005u);
    Entity* high = Plain(Core());
    EXPECT_EQ(high->GetId(), 0x80000006u);
    EXPECT_EQ(Core()->FindEntity(0x80000006u), high);
    ControlRecord* control = Core()->CreateControl(high->GetId(), 0);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->controlId, 0x80000006u);
    EXPECT_EQ(high->GetControlId(), 0x80000006u);
}

TEST_F(EngineCoreTest, RadiusAndOrbit) {
    struct {
        int w, h, radius;
    } cases[] = {{10, 10, 7}, {0, 10, 0}, {11, 11, 8}};
    for (auto c : cases)
        EXPECT_EQ(EntityRadius(c.w, c.h), c.radius) << c.w << "x" << c.h;
    Entity* child = Plain(Core(), 110, 100);
    child->OrbitAbout(100, 100, 90);
    EXPECT_EQ(child->GetX(), 100);
    EXPECT_EQ(child->GetY(), 90);
    EXPECT_DOUBLE_EQ(child->GetAngle(), 90);
}

TEST_F(EngineCoreTest, ChildrenFollowTheirLinks) {
    Entity* parent = Plain(Core());
    Entity* moved = Plain(Core(), 120, 100);
    Entity* kept = Plain(Core(), 130, 100);
    ASSERT_EQ(parent->AddChild(moved, LINK_MOVE | LINK_HIDE), 1u);
    ASSERT_EQ(parent->AddChild(kept, LINK_HIDE), 2u);
    parent->MoveBy(5, -5);
    EXPECT_EQ(moved->GetX(), 125);
    EXPECT_EQ(kept->GetX(), 130);
    moved->MoveBy(1, 1);  // a child does not move its parent
    EXPECT_EQ(parent->GetX(), 105);
    kept->Hide();
    parent->Hide();
    parent->Show();
    EXPECT_TRUE(moved->IsVisible());
    EXPECT_FALSE(kept->IsVisible());  // hidden before its parent was: stays hidden
}

TEST_F(EngineCoreTest, LinksThatWouldCloseALoopAreRefused) {
    Entity* a = Plain(Core());
    Entity* b = Plain(Core());
    Entity* c = Plain(Core());
    EXPECT_EQ(a->AddChild(a, LINK_MOVE), 0u);
    ASSERT_EQ(a->AddChild(b, LINK_MOVE), 1u);
    ASSERT_EQ(b->AddChild(c, LINK_MOVE), 1u);
    EXPECT_EQ(c->AddChild(a, LINK_MOVE), 0u);  // a is c's grandparent
    EXPECT_EQ(Core()->AddChildEntity(c->GetId(), b->GetId(), LINK_MOVE), 0u);
    a->MoveBy(1, 0);  // would never return with a loop
    EXPECT_EQ(c->GetX(), 101);
    Core()->RemoveEntity(a->GetId());
    EXPECT_NE(Core()->FindEntity(b->GetId()), nullptr);
}

TEST_F(EngineCoreTest, RemovingAnEntityTakesItsDestroyLinkedChildren) {
    Entity* parent = Plain(Core());
    Entity* owned = Plain(Core());
    Entity* grandchild = Plain(Core());
    Entity* loose = Plain(Core());
    parent->AddChild(owned, LINK_DESTROY);
    owned->AddChild(grandchild, LINK_DESTROY);
    parent->AddChild(loose, LINK_MOVE);
    std::uint32_t ids[] = {owned->GetId(), grandchild->GetId()};
    Core()->RemoveEntity(parent->GetId());
    for (std::uint32_t id : ids)
        EXPECT_EQ(Core()->FindEntity(id), nullptr);
    ASSERT_EQ(Core()->FindEntity(loose->GetId()), loose);
    EXPECT_EQ(loose->GetParent(), nullptr);
    EXPECT_EQ(Core()->GetScreen()->Layer(2).ItemCount(), 1u);
}

TEST_F(EngineCoreTest, PumpRoutesCodesAndFreesParametersByTheReceiversAnswer) {
    ControlRecord* control = nullptr;
    Recorder* owner = MakeRecorder(Core(), &control);
    std::size_t live = LiveEventParams();
    Core()->PostEvent(30, NewEventParam(8));
    Core()->PostEvent(31, NewEventParam(8));  // an unhandled system command: logged and freed
    Core()->PostEvent(97, nullptr);
    EXPECT_EQ(Core()->PostEvent(0, nullptr), 0u);
    EventRecord targeted{500, NewEventParam(4), control->controlId};
    EXPECT_EQ(Core()->SendEvent(&targeted, 1), 1u);  // queued, for the owner
    scene.PumpEvents();
    EXPECT_EQ(scene.Codes(), (std::vector<std::uint32_t>{30, 97}));
    EXPECT_EQ(owner->codes, std::vector<std::uint32_t>{500});
    EXPECT_EQ(LiveEventParams(), live);
    // A receiver that keeps its parameter answers 0.
    scene.gameEventResult = 0;
    void* kept = NewEventParam(4);
    Core()->PostEvent(40000, kept);
    scene.PumpEvents();
    EXPECT_EQ(EventParamSize(kept), 4u);
    FreeEventParam(kept);
}

// The mouse commands that answer 0 (81, 84, 85, 87) keep no parameter: the block that came
// with them goes, as with the looks.
TEST_F(EngineCoreTest, MouseCommandsThatAnswerZeroLeaveNoParameterBehind) {
    for (std::uint32_t code :
         {SYSCMD_MOUSE_FIRST, SYSCMD_MOUSE_REFRESH, SYSCMD_SET_CURSOR, SYSCMD_MOUSE_LAST}) {
        SCOPED_TRACE(code);
        const std::size_t live = LiveEventParams();
        Core()->PostEvent(code, NewEventParam(sizeof(MouseState)));
        scene.PumpEvents();
        EXPECT_EQ(LiveEventParams(), live);
    }
}

TEST_F(EngineCoreTest, EventsPostedWhileHandlingWaitForTheNextPump) {
    scene.onGameEvent = [](TestScene& s, const EventRecord& e) {
        if (e.code < 1005) s.GetEngineCore()->PostEvent(e.code + 1, nullptr);
    };
    Core()->PostEvent(1000, nullptr);
    scene.PumpEvents();
    EXPECT_EQ(scene.Codes(), std::vector<std::uint32_t>{1000});
    scene.PumpEvents();
    scene.PumpEvents();
    EXPECT_EQ(scene.Codes(), (std::vector<std::uint32_t>{1000, 1001, 1002}));
}

TEST_F(EngineCoreTest, EventsForMissingControlsAreDroppedWithTheirParameters) {
    ControlRecord* control = nullptr;
    MakeRecorder(Core(), &control);
    std::uint32_t id = control->controlId;
    std::size_t live = LiveEventParams();
    EventRecord queued{600, NewEventParam(16), id};
    Core()->SendEvent(&queued, 1);
    Core()->DeleteControl(id);
    scene.PumpEvents();
    EXPECT_EQ(Core()->PostEventTo(id, 601, NewEventParam(16), 0), 0u);
    EXPECT_EQ(LiveEventParams(), live);
    // Events still queued at shut-down go with their parameters too.
    Core()->PostEvent(602, NewEventParam(16));
    Core()->Shutdown();
    EXPECT_EQ(LiveEventParams(), live);
}

TEST_F(EngineCoreTest, SlotTemplatesAndLookCommandsLeaveNoParameterBehind) {
    Entity* e = Plain(Core());
    ControlRecord* control = nullptr;
    Recorder* owner = MakeRecorder(Core(), &control);
    Core()->BindControl(control, e, 0);
    // A slot whose template carries a block: every send delivers its own copy, which the
    // receiver's answer frees, and the slot keeps its own until the record goes.
    void* block = NewEventParam(12);
    control->SetEvent(CE_ENTER, 700, control->controlId, block);
    control->SetEvent(CE_MOVE, 701, control->controlId, nullptr);
    std::size_t live = LiveEventParams();
    scene.OnMouseMove(0, 0, 0);
    scene.OnMouseMove(0, 100, 100);
    scene.OnMouseMove(0, 0, 0);
    scene.OnMouseMove(0, 100, 100);
    EXPECT_EQ(owner->codes, (std::vector<std::uint32_t>{700, 701, 700, 701}));
    EXPECT_EQ(LiveEventParams(), live);
    EXPECT_EQ(EventParamSize(block), 12u);
    // The default looks take the mouse state copy and free it.
    control->SetEventBase(CE_LBUTTONDOWN, SYSCMD_LOOK_BASE, 0, nullptr);
    scene.OnLButtonDown(0, 100, 100);
    EXPECT_EQ(Core()->EventCount(), 1u);
    scene.PumpEvents();
    EXPECT_DOUBLE_EQ(e->GetAlpha(), 0.3);
    EXPECT_EQ(LiveEventParams(), live);
    std::uint32_t id = control->controlId;
    Core()->DeleteControl(id);
    EXPECT_EQ(EventParamSize(block), 0u);  // freed with its record
}

TEST_F(EngineCoreTest, RemovingAnEntityEndsItsAppliesWithTheirCompletions) {
    Entity* e = Plain(Core());
    ASSERT_TRUE(scene.StartMove(e, 0, 300, 300, 1, 30, 7401, nullptr, 0));
    ASSERT_TRUE(scene.StartFade(e, -0.01, 0.0, 0, 0, 7402, NewEventParam(4), 0, 0));
    Tick();
    EXPECT_EQ(Core()->ApplyCount(), 2u);
    Core()->RemoveEntity(e->GetId());
    Tick();
    Tick();
    EXPECT_EQ(Core()->ApplyCount(), 0u);
    EXPECT_EQ(scene.Codes(), (std::vector<std::uint32_t>{7401, 7402}));
    // Completions dropped at shut-down take their parameters with them.
    std::size_t live = LiveEventParams();
    Entity* f = Plain(Core());
    scene.StartFade(f, -0.01, 0.0, 0, 0, 7403, NewEventParam(4), 0, 0);
    Tick();
    Core()->Shutdown();
    EXPECT_EQ(LiveEventParams(), live);
}

TEST_F(EngineCoreTest, ControlSlotsHitTestAndEnabling) {
    Entity* e = Plain(Core());
    ControlRecord* control = nullptr;
    Recorder* owner = MakeRecorder(Core(), &control);
    Core()->BindControl(control, e, 0);
    EXPECT_EQ(control->SetEvent(30, 5, 0, nullptr), 0u);
    EXPECT_EQ(control->events, nullptr);
    control->SetEvent(29, 7, 0, nullptr);
    EXPECT_EQ(e->GetHitTest(), 1u);
    control->SetEvent(29, 0, 0, nullptr);
    control->SetEvent(0, 0, 0, nullptr);  // slot 0 cleared and nothing left: hit test off
    EXPECT_EQ(e->GetHitTest(), 0u);
    control->SetEvent(CE_CLICK, 8, 0, nullptr);
    EXPECT_EQ(e->GetHitTest(), 1u);
    EXPECT_TRUE(control->IsClickable());
    control->SetEnabled(0);
    EXPECT_EQ(control->GetEvent(CE_CLICK), nullptr);
    EXPECT_EQ(owner->codes, std::vector<std::uint32_t>{CE_DISABLED});
    // One slot table has one owner: records move, they do not copy.
    static_assert(!std::is_copy_constructible_v<ControlRecord>);
    static_assert(std::is_move_constructible_v<ControlRecord>);
}

TEST_F(EngineCoreTest, ASecondBindingBreaksTheFirst) {
    Entity* e = Plain(Core());
    ControlRecord* first = Core()->CreateControl(e->GetId(), 0x20);
    ControlRecord* second = Core()->NewControl();
    Core()->BindControl(second, e, 0);
    EXPECT_EQ(first->entity, nullptr);
    EXPECT_EQ(first->flags, 0x20u);
    EXPECT_EQ(e->GetControlId(), second->controlId);
}

TEST_F(EngineCoreTest, ControlsAndTheirEntitiesGoTogetherByFlag) {
    Entity* e = Plain(Core());
    ControlRecord* control = nullptr;
    MakeRecorder(Core(), &control);
    Core()->BindControl(control, e, CTRL_DIE_WITH_ENTITY);
    std::size_t objects = Core()->ObjectCount();
    std::uint32_t id = control->controlId;
    Core()->RemoveEntity(e->GetId());  // 0x80: the record and its owner go with the entity
    EXPECT_EQ(Core()->FindControl(id), nullptr);
    EXPECT_EQ(Core()->ObjectCount(), objects - 1);

    std::uint32_t f = Plain(Core())->GetId();
    ControlRecord* other = Core()->CreateControl(f, CTRL_REMOVE_ENTITY);
    Core()->DeleteControl(other->controlId);  // 0x10: deleting the control removes the entity
    EXPECT_EQ(Core()->FindEntity(f), nullptr);

    Entity* g = Plain(Core());
    ControlRecord* unbound = Core()->CreateControl(g->GetId(), 0x20);
    Core()->RemoveEntity(g->GetId());  // no flag: the control stays, unbound
    EXPECT_EQ(unbound->entity, nullptr);
    EXPECT_EQ(unbound->flags, 0u);
}

TEST_F(EngineCoreTest, FrontControlGetsItsEvents) {
    ControlRecord *a = nullptr, *b = nullptr;
    Recorder* ra = MakeRecorder(Core(), &a);
    Recorder* rb = MakeRecorder(Core(), &b);
    Entity* ea = Core()->CreateEntity(BIT_NONE, "", 10, 10, 5, 5, 0, 1, 1, 1);
    Entity* eb = Core()->CreateEntity(BIT_NONE, "", 20, 20, 5, 5, 0, 1, 1, 1);
    ea->AttachToLayer(Core()->GetScreen(), 4);
    eb->AttachToLayer(Core()->GetScreen(), 4);
    Core()->BindControl(a, ea, 0);
    Core()->BindControl(b, eb, 0);
    a->SetEvent(CE_UNFRONT, CE_UNFRONT, a->controlId, nullptr);
    Core()->BringToFront(a->controlId);
    Core()->BringToFront(a->controlId);  // the front control gets 16 then 15
    EXPECT_EQ(ra->codes, (std::vector<std::uint32_t>{CE_FRONT, CE_UNFRONT, CE_FRONT}));
    Core()->BringToFront(b->controlId);
    EXPECT_EQ(Core()->GetFrontControl(), b->controlId);
    Core()->SendToBack(b->controlId);
    EXPECT_EQ(Core()->GetFrontControl(), a->controlId);
    EXPECT_EQ(rb->codes, (std::vector<std::uint32_t>{CE_FRONT, CE_UNFRONT}));
}

TEST_F(EngineCoreTest, FramesRunEveryIntervalWithTheirHooksInOrder) {
    scene.hooks.clear();
    while (Tick(0)) {
    }  // the first frame is due at once
    scene.hooks.clear();
    EXPECT_FALSE(Tick(10));
    EXPECT_TRUE(scene.hooks.empty());
    EXPECT_TRUE(Tick(25));
    EXPECT_EQ(scene.hooks, (std::vector<std::string>{"BeforeRender", "AfterRender"}));
    // A frame longer than the interval is followed by one frame, not a backlog.
    EXPECT_TRUE(Tick(400));
    EXPECT_FALSE(Tick(0));
}

TEST_F(EngineCoreTest, NothingComposesWhileTheMainWindowIsHidden) {
    Frames(2);
    Entity* e = scene.CreatePlane(2, 50, 50, 20, 20, 0x0000FF, "");
    scene.ShowObject(e, 1);
    g_mainWindowVisible = false;
    for (int i = 0; i < 3000; ++i) {
        e->MoveBy(i % 2 ? 1 : -1, 0);
        e->Refresh();
        Tick();
    }
    EXPECT_EQ(Pixel(50, 50), 0u);
    // The dirty records of the frames not drawn stay bounded.
    EXPECT_LE(Core()->GetScreen()->Layer(2).DirtyCount(), ScreenLayer::kMaxDirtyRecords + 1);
    g_mainWindowVisible = true;
    Tick();
    EXPECT_TRUE(Near(Pixel(50, 50), 0xFF0000u)) << std::hex << Pixel(50, 50);
}

// At a still table the frame timer has nothing to do: no frame composes, nothing goes to the
// window and the engine asks for no tick until something changes.
TEST_F(EngineCoreTest, AStillTableComposesNothingAndAsksForNoTick) {
    Entity* tile = scene.CreatePlane(2, 50, 50, 20, 20, 0x0000FF, "");
    scene.ShowObject(tile, 1);
    Frames(2);
    Screen* screen = Core()->GetScreen();
    const std::uint64_t composed = screen->GetComposeCount();
    EXPECT_EQ(scene.NextTickDelay(), INFINITE);
    for (int i = 0; i < 200; ++i) {  // six seconds on the driven clock
        Tick();
        EXPECT_TRUE(scene.ChangedRects().empty());
    }
    EXPECT_EQ(screen->GetComposeCount(), composed);
    EXPECT_EQ(scene.NextTickDelay(), INFINITE);

    // What wakes it: an event at once, a change or an animation at the next frame.
    struct Case {
        const char* what;
        std::function<void()> cause;
        std::uint32_t delay;
    };
    const Case cases[] = {
        {"an event", [&] { Core()->PostEvent(7001, nullptr); }, 0},
        {"a moved tile", [&] { tile->MoveBy(1, 0), tile->Refresh(); }, 20},
        {"a move animation", [&] { scene.StartMove(tile, 0, 60, 50, 2, 30, 0, nullptr, 0); }, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AdvanceTickCountForTesting(10);  // 10 ms after the last frame
        int woken = 0;
        SetEngineWakeCall([](void* count) { ++*static_cast<int*>(count); }, &woken);
        c.cause();
        SetEngineWakeCall(nullptr, nullptr);
        EXPECT_EQ(woken, 1);
        EXPECT_EQ(scene.NextTickDelay(), c.delay);
        for (int i = 0; i < 100 && scene.NextTickDelay() != INFINITE; ++i)
            Tick();
        EXPECT_EQ(scene.NextTickDelay(), INFINITE);
    }
    EXPECT_GT(screen->GetComposeCount(), composed);
}

// A frame where one tile moved hands the window the tile's old and new rectangles only.
TEST_F(EngineCoreTest, AMovingTileInvalidatesOnlyItsRectangles) {
    Entity* tile = scene.CreatePlane(2, 50, 50, 20, 20, 0x0000FF, "");
    scene.ShowObject(tile, 1);
    Entity* other = scene.CreatePlane(2, 200, 150, 40, 40, 0x00FF00, "");
    scene.ShowObject(other, 1);
    Frames(2);
    tile->MoveBy(30, 0);  // from 40..60 to 70..90 across, 40..60 down
    tile->Refresh();
    ASSERT_TRUE(Tick());
    const std::vector<RECT>& changed = scene.ChangedRects();
    ASSERT_FALSE(changed.empty());
    auto covered = [&](int x, int y) {
        for (const RECT& r : changed)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        return false;
    };
    long area = 0;
    for (const RECT& r : changed) {
        // Within the two places of the tile (a pixel or two of rounding around them).
        EXPECT_GE(r.left, 37);
        EXPECT_LE(r.right, 93);
        EXPECT_GE(r.top, 37);
        EXPECT_LE(r.bottom, 63);
        area += (r.right - r.left) * (r.bottom - r.top);
    }
    EXPECT_LE(area, 2 * 24 * 24);
    for (POINT p : {POINT{41, 41}, POINT{59, 59}, POINT{71, 41}, POINT{89, 59}})
        EXPECT_TRUE(covered(p.x, p.y)) << p.x << "," << p.y;
    EXPECT_FALSE(covered(200, 150));
    EXPECT_TRUE(Near(Pixel(80, 50), 0xFF0000u));
    EXPECT_EQ(Pixel(45, 50), 0u);
}

// With a fixed logical size a resize makes a new device buffer: the next frame stretches the
// whole picture into it and hands the window all of it, though nothing in the scene changed.
TEST_F(EngineCoreTest, AResizeWithAFixedLogicalSizeShowsThePictureAgain) {
    scene.m_dwFixedLogicalSize = 1;
    Entity* tile = scene.CreatePlane(2, 50, 50, 20, 20, 0x0000FF, "");
    scene.ShowObject(tile, 1);
    Frames(2);
    ASSERT_EQ(scene.NextTickDelay(), INFINITE);
    scene.ResizeScreen(&DC(), kWidth / 2, kHeight / 2);
    EXPECT_NE(scene.NextTickDelay(), INFINITE);
    ASSERT_TRUE(Tick());
    ASSERT_EQ(scene.ChangedRects().size(), 1u);
    const RECT whole = scene.ChangedRects()[0];
    EXPECT_EQ(whole.left, 0);
    EXPECT_EQ(whole.top, 0);
    EXPECT_EQ(whole.right, kWidth / 2);
    EXPECT_EQ(whole.bottom, kHeight / 2);
    EXPECT_EQ(scene.GetLogicalWidth(), kWidth);
    EXPECT_TRUE(Near(Shown(25, 25), 0xFF0000u, 40)) << std::hex << Shown(25, 25);
}

// A device below the scene's least size: the logical screen takes the device's proportions at
// the least size, and each frame shows every device pixel as the halftone stretch of the whole
// picture gives it, though a frame that changed one object shrinks only that part again.
TEST_F(EngineCoreTest, ADeviceBelowTheLeastSizeShowsTheLogicalPictureShrunk) {
    Entity* red = scene.CreatePlane(2, 50, 50, 21, 13, 0x0000FF, "");
    Entity* green = scene.CreatePlane(2, 201, 150, 17, 30, 0x00FF00, "");
    scene.ShowObject(red, 1);
    scene.ShowObject(green, 1);
    Frames(2);
    scene.SetLeastLogicalSize(kWidth, kHeight / 2);
    scene.ResizeScreen(&DC(), kWidth / 2, kHeight / 2);
    ASSERT_EQ(scene.GetLogicalWidth(), kWidth);
    ASSERT_EQ(scene.GetLogicalHeight(), kHeight);
    const SIZE tall = scene.LogicalSizeFor(kWidth / 2, kHeight);
    EXPECT_EQ(tall.cx, kWidth);
    EXPECT_EQ(tall.cy, 2 * kHeight);
    const SIZE large = scene.LogicalSizeFor(kWidth, kHeight);
    EXPECT_EQ(large.cx, kWidth);
    EXPECT_EQ(large.cy, kHeight);
    const auto expectWholeStretch = [&](const char* when) {
        MemoryWindow expected(kWidth / 2, kHeight / 2);
        SetStretchBltMode(expected.Handle(), HALFTONE);
        StretchBlt(expected.Handle(), 0, 0, kWidth / 2, kHeight / 2, scene.GetLogicalDC(), 0, 0,
                   kWidth, kHeight, SRCCOPY);
        int differ = 0;
        for (int y = 0; y < kHeight / 2; ++y) {
            for (int x = 0; x < kWidth / 2; ++x) {
                const COLORREF c = GetPixel(expected.Handle(), x, y);
                const std::uint32_t want = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
                differ += Shown(x, y) == want ? 0 : 1;
            }
        }
        EXPECT_EQ(differ, 0) << when;
    };
    expectWholeStretch("after the resize");
    Frames(2);
    expectWholeStretch("after the next frames");
    scene.MoveObject(red, 120, 90);
    ASSERT_TRUE(Tick());
    // Only the moved object's two places went to the window.
    int changed = 0;
    for (const RECT& r : scene.ChangedRects())
        changed += (r.right - r.left) * (r.bottom - r.top);
    EXPECT_LT(changed, kWidth * kHeight / 16);
    expectWholeStretch("after the move");
    // A device point is the logical point under its centre, and back.
    const POINT logical = scene.DeviceToLogical(POINT{60, 45});
    EXPECT_EQ(logical.x, 121);
    EXPECT_EQ(logical.y, 91);
    const POINT device = scene.LogicalToDevice(POINT{120, 90});
    EXPECT_EQ(device.x, 60);
    EXPECT_EQ(device.y, 45);
}

// The logical screen of a view far from the least size's proportions (a table squeezed to a
// thin column or a flat strip) stays bounded: its long side stops at kMaxLogicalStretch times
// the least size's, or at the view's own side when that is longer; views within those
// proportions keep them. The buffers of the bounded screen are made at its size.
TEST_F(EngineCoreTest, TheLogicalScreenOfAViewOfAnOddShapeIsBounded) {
    constexpr int kLeastW = 772, kLeastH = 716;
    constexpr int kStretch = EngineSystem::kMaxLogicalStretch;
    struct Case {
        int w, h;
        SIZE logical;
    };
    const Case cases[] = {
        {400, 740, SIZE{kLeastW, 1429}},               // within the bound
        {10, 700, SIZE{kLeastW, kStretch * kLeastH}},  // a thin column
        {3, 700, SIZE{kLeastW, kStretch * kLeastH}},   // thinner still
        {700, 10, SIZE{kStretch * kLeastW, kLeastH}},  // a flat strip
        {4000, 100, SIZE{4000, kLeastH}},              // wider than the bound itself
        {1, 3000, SIZE{kLeastW, 3000}},                // taller than the bound itself
    };
    scene.SetLeastLogicalSize(kLeastW, kLeastH);
    for (const Case& c : cases) {
        const SIZE logical = scene.LogicalSizeFor(c.w, c.h);
        EXPECT_EQ(logical.cx, c.logical.cx) << c.w << "x" << c.h;
        EXPECT_EQ(logical.cy, c.logical.cy) << c.w << "x" << c.h;
    }
    ASSERT_FALSE(HasFailure()) << "an unbounded screen is not made";
    scene.ResizeScreen(&DC(), 3, 700);
    EXPECT_EQ(scene.GetLogicalWidth(), kLeastW);
    EXPECT_EQ(scene.GetLogicalHeight(), kStretch * kLeastH);
    ASSERT_NE(scene.GetLogicalDC(), nullptr);
    BITMAP bm{};
    ASSERT_TRUE(GetObject(GetCurrentObject(scene.GetLogicalDC(), OBJ_BITMAP), sizeof(bm), &bm));
    EXPECT_EQ(bm.bmWidth, kLeastW);
    EXPECT_EQ(bm.bmHeight, kStretch * kLeastH);
}

}  // namespace
